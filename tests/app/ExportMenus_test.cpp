// The File menu's MusicXML export (tag 1019): the panel's answer gets the ".xml"
// extension and the song's title as the suggested name; the current song's
// document is written there; a cancelled panel writes nothing; a file that
// cannot be written is reported on the message panel.

#include "app/MenuBar.h"

#include "app/AppFileHandler.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/export/MusicXMLExport.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ui/NotationView.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPdf.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>

#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using TestSupport::RecordingHub;

// Both tests swap AppFileHandler's askForMusicXMLFile for a lambda, so no dialog opens and the
// panel's answer is scripted. The first calls ChooseMusicXMLExportFile directly and reads the
// returned path and the name offered to the panel. The second goes through the menu's action and
// judges it by the folder's content, the bytes written and the calls the recording hub counted.
TEST(ExportMenus, TheChosenMusicXMLFileEndsInXmlAndTheTitleIsSuggested)
{
    // An empty answer stays empty, so a cancelled panel never turns into a file named ".xml". The
    // ending is compared without regard to case, and ".musicxml" does not count as ".xml":
    // "song.musicxml" becomes "song.musicxml.xml".
    struct Case {
        const char* chosen;
        const char* answered;
    } cases[] = {
        {"", ""},
        {"/music/song.xml", "/music/song.xml"},
        {"/music/song.XML", "/music/song.XML"},
        {"/music/song", "/music/song.xml"},
        {"/music/song.musicxml", "/music/song.musicxml.xml"},
    };
    AppFileHandler handler;
    QString suggested;
    for (const Case& c : cases) {
        handler.askForMusicXMLFile = [&](const QString& name) {
            suggested = name;
            return QString(c.chosen);
        };
        EXPECT_EQ(handler.ChooseMusicXMLExportFile(L"Autumn tune.mv4"), c.answered) << c.chosen;
        EXPECT_EQ(suggested, "Autumn tune");
    }
}

TEST(ExportMenus, TheMenuWritesTheCurrentSongsDocumentWhereThePanelSays)
{
    RecordingHub bridge;
    HeadlessSetUp headless(bridge);
    const std::string folder = TestSupport::FreshTempFolder("app-musicxml-export");
    AppFileHandler handler;
    // The hub is declared before the handler and the song, so it outlives both; its pointers to
    // them are cleared at the end of the test.
    bridge.setFileHandler(&handler);
    CantavoCore::Song song;
    auto* staff = new CantavoCore::Staff(&song);
    song.AppendStaff(staff);
    TestSupport::WriteScore(*staff, "clef key 4/4 q q@188 h |");
    staff->Reformat();
    bridge.SetCurrentSong(&song);
    QMainWindow window;
    // The window takes ownership of its central widget, so the view is not deleted here.
    auto* view = new NotationView(Platform::CGRect{{0, 0}, {400, 300}});
    window.setCentralWidget(view);
    MenuBar menus(window, *view, handler);
    QAction* action = menus.action(1019);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Export MusicXML...");

    handler.askForMusicXMLFile = [](const QString&) { return QString(); };
    action->trigger();
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "cancelled";

    handler.askForMusicXMLFile = [&](const QString&) { return QString::fromStdString(folder + "tune"); };
    action->trigger();
    const std::vector<uint8_t> written = TestSupport::ReadFileBytes(folder + "tune.xml");
    ASSERT_GE(written.size(), 2u);
    // FF FE is the byte order mark of little-endian UTF-16; the size check before it keeps these
    // two reads inside the vector.
    EXPECT_EQ(written[0], 0xFF);
    EXPECT_EQ(written[1], 0xFE);
    EXPECT_EQ(written, CantavoCore::ExportMusicXMLFile(song));
    // Still zero here, so the single message counted below can only come from the failed write.
    EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 0u);

    // The parent folder does not exist, which makes the write fail; the last check shows that the
    // export does not create it either.
    handler.askForMusicXMLFile = [&](const QString&) {
        return QString::fromStdString(folder + "no such folder/tune.xml");
    };
    action->trigger();
    EXPECT_EQ(bridge.CountOf("ShowMessagePanel"), 1u) << "the failed write is reported";
    EXPECT_FALSE(std::filesystem::exists(folder + "no such folder"));

    bridge.SetCurrentSong(nullptr);
    bridge.setFileHandler(nullptr);
}
