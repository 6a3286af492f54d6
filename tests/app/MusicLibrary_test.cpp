// File > Open Online Music... in the whole program against a plain-HTTP
// server on 127.0.0.1 that the test runs: the library's folders are listed,
// an ABC file and a MIDI file open into two new "Reading..." tabs whose
// songs hold their notes while the browser stays open, and a picture gives
// the readers' message, its tab gone and the song on screen kept.

#include "activity/engine/Activity.h"
#include "app/StartUp.h"
#include "app/panes/PanelView.h"
#include "app/panes/TitleTabScrollView.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/ResourceManager.h"
#include "platform/dispatch/MainQueue.h"
#include "students/net/Downloader.h"
#include "students/ui/FileBrowser.h"
#include "tests/app/ProgramWalk.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/TestPaths.h"
#include "tests/support/ui/LoopbackHttpServer.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/FloatingPanels.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QAbstractButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

using CantavoCore::Song;
using TestSupport::LoopbackHttpServer;

namespace {

// The test server compares request targets as whole strings, escapes and parameter order included,
// so a change in how the program builds its requests ends in the 404 reply. A file's target is the
// second string plus a slash and its name.
constexpr const char* kList = "/cgi-bin/qzlist.cgi?PIN=284615&PATH=www/MusicLibrary/For%20current%20programs";
constexpr const char* kDown = "/cgi-bin/qzdown.cgi?PIN=284615&PATH=www/MusicLibrary/For%20current%20programs";

// Follows each staff's linked list from its first item and passes over items of other kinds. A
// null song counts as 0, so a failed opening shows up as a wrong number and not as a crash.
int CountNotes(Song* song)
{
    int notes = 0;
    if (song)
        for (CantavoCore::Staff* staff : song->staves)
            for (CantavoCore::StaffItem* item = staff->firstItem; item; item = item->next)
                notes += item->kind == CantavoCore::kStaffItemNote ? 1 : 0;
    return notes;
}

// A file that cannot be opened gives an empty array without an error; the note count at the end of
// the test would then be the first sign of it.
QByteArray ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

} // namespace

TEST(MusicLibraryProgram, FoldersAreListedAndSongsOpenIntoNewTabs)
{
    // Has to stand before the replies, since the MIDI reply is read from this folder while the map
    // is built.
    SKIP_WITHOUT_TESTDATA("midi-suite/midi");
    // The listing separates its names with tabs and wraps a folder's name in # signs; its closing
    // tab must not make a fifth row. The picture's bytes contain zeros, so their length of 16 is
    // passed explicitly, or the array would end at the first zero.
    std::map<std::string, LoopbackHttpServer::Reply> replies = {
        {kList, {200, "#Blues#\tTune.abc\tScale.mid\tPicture.png\t"}},
        {std::string(kDown) + "/Tune.abc", {200, "X:1\nT:Tune\nM:4/4\nL:1/4\nK:C\nC D E F|G A B c|\n"}},
        {std::string(kDown) + "/Scale.mid",
         {200, ReadAll(TestSupport::TestDataFolder("midi-suite/midi") + "/test-c-major-scale.mid")}},
        {std::string(kDown) + "/Picture.png", {200, QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "image/png"}},
    };
    // The handler holds the map by reference, so the map must be declared before the server and
    // outlive it.
    LoopbackHttpServer server([&replies](const QByteArray& target) {
        const auto found = replies.find(target.toStdString());
        return found != replies.end() ? found->second
                                      : LoopbackHttpServer::Reply{404, "<html>Not Found</html>", "text/html"};
    });
    TestSupport::ScopedSetting address(Downloader::kServerSetting, server.address());
    TestSupport::ScopedSetting pin(Downloader::kPinSetting, std::nullopt);
    // Filled during the walk and checked once the program has ended. The -1 values mark steps that
    // the walk never reached.
    struct Seen {
        std::vector<std::string> listed;
        int tabsBefore = -1, tabsAfterOpens = -1, tabsAfterPicture = -1;
        std::vector<int> notes;
        bool browserStayed = false;
        bool songKept = false;
    } seen;
    // The songs opened from the library are new and unsaved: the walk's end
    // answers "Don't save" for each.
    const int result = TestSupport::RunWalk([&] {
        using TestSupport::kPatientMs;
        auto* window = qobject_cast<QMainWindow*>(Cantavo::cantavo()->mainView()->window());
        auto* panel = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
        // Leaving early skips only the rest of the walk: RunWalk still closes the window, and the
        // untouched values fail the checks below.
        if (!window || !panel)
            return;
        auto tabs = [panel] { return panel->getTitleTabBar() ? panel->getTitleTabBar()->getTitleCount() : 0; };
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == "File")
                for (QAction* item : menu->menu()->actions())
                    if (item->text() == "Open Online Music...")
                        item->trigger();
        FileBrowser* browser = nullptr;
        // The walk runs inside a callback of the program's own loop, so each poll must handle
        // events itself or the listing would never arrive.
        TestSupport::Eventually(
            [&] {
                QCoreApplication::processEvents();
                browser = dynamic_cast<FileBrowser*>(FloatingPanels::OpenPanel(FileBrowser::kPanelKind));
                return browser && browser->view()->listView()->rows().size() == 4;
            },
            kPatientMs);
        if (!browser)
            return;
        // Becomes null by itself if the browser is destroyed, so the later checks never touch a
        // deleted widget.
        QPointer<FileBrowser> kept = browser;
        for (FileListEntry* row : browser->view()->listView()->rows())
            seen.listed.push_back(row->getTitle());
        seen.tabsBefore = tabs();
        Song* onScreen = ::GetCurrentSong();
        // One file at a time: each opens after the score's next drawing.
        for (const char* name : {"Tune.abc", "Scale.mid"}) {
            const int before = tabs();
            for (FileListEntry* row : browser->view()->listView()->rows())
                if (row->getTitle() == name)
                    row->choseOpen();
            TestSupport::Eventually(
                [&] {
                    QCoreApplication::processEvents();
                    Song* song = ::GetCurrentSong();
                    // The tab count can rise while the song still has its placeholder title. With
                    // 2 tabs before, the wait ends only at 3 tabs and a different song under its
                    // real title, when its notes can be counted.
                    return tabs() == before + 1 && song && song != onScreen && song->title != L"Reading...";
                },
                kPatientMs);
            seen.notes.push_back(CountNotes(::GetCurrentSong()));
            // The next file must replace this song in its turn, not just differ from the one shown
            // at the start.
            onScreen = ::GetCurrentSong();
        }
        seen.tabsAfterOpens = tabs();
        seen.browserStayed = !kept.isNull() && kept->isVisible();
        if (kept) {
            for (FileListEntry* row : kept->view()->listView()->rows())
                if (row->getTitle() == "Picture.png")
                    row->choseOpen();
            CantavoCore::Activity* activity = ::GetCurrentActivity();
            // The tab count is the same before the picture's tab appears and after it goes, so it
            // cannot prove the end alone; the activity must also hold no received file object or
            // data.
            TestSupport::Eventually(
                [&] {
                    QCoreApplication::processEvents();
                    return activity && activity->timers.receivedFileObject == nullptr &&
                           activity->timers.receivedFileData.empty() && tabs() == seen.tabsAfterOpens;
                },
                kPatientMs);
            seen.tabsAfterPicture = tabs();
            seen.songKept = ::GetCurrentSong() == onScreen;
        }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(seen.listed, (std::vector<std::string>{"Blues", "Tune.abc", "Scale.mid", "Picture.png"}));
    // Stops here if the walk gave up before the listing, since the sums below would mean nothing
    // with -1.
    ASSERT_GE(seen.tabsBefore, 0);
    EXPECT_EQ(seen.tabsAfterOpens, seen.tabsBefore + 2);
    ASSERT_EQ(seen.notes.size(), 2u);
    // The tune has two measures of four quarter notes, C D E F and G A B c, so 4 + 4 = 8.
    EXPECT_EQ(seen.notes[0], 8);
    EXPECT_EQ(seen.notes[1], 8);
    EXPECT_TRUE(seen.browserStayed);
    EXPECT_EQ(seen.tabsAfterPicture, seen.tabsAfterOpens) << "the picture's tab went";
    EXPECT_TRUE(seen.songKept);
}
