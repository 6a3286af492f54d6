// The program's file handler: the sound export's save panel answers a path
// that ends in ".wav" and creates nothing; a cancelled panel exports
// nothing; the menu's action exports the current song to the chosen path.

#include "app/AppFileHandler.h"

#include "core/song/Song.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPdf.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>

using TestSupport::RecordingHub;

TEST(AppFileHandler, TheChosenSoundFileEndsInWav)
{
    struct Case {
        const char* chosen;
        const char* answered;
    } cases[] = {
        {"", ""},
        {"/music/song.wav", "/music/song.wav"},
        {"/music/song.WAV", "/music/song.WAV"},
        {"/music/song", "/music/song.wav"},
        {"/music/song.aiff", "/music/song.aiff.wav"},
        {"/music/wav", "/music/wav.wav"},
    };
    AppFileHandler handler;
    for (const Case& c : cases) {
        handler.askForSoundFile = [&] { return QString(c.chosen); };
        EXPECT_EQ(handler.ExportSoundFile(), c.answered) << c.chosen;
    }
}

TEST(AppFileHandler, TheMenuExportsTheCurrentSongWhereThePanelSaysAndNothingOnCancel)
{
    RecordingHub bridge;
    HeadlessSetUp headless(bridge);
    const std::string folder = TestSupport::FreshTempFolder("app-file-handler");
    AppFileHandler handler;
    bridge.setFileHandler(&handler);
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    QMenu menu;
    AddSoundExportAction(menu);
    ASSERT_EQ(menu.actions().size(), 1);
    QAction* action = menu.actions().at(0);

    handler.askForSoundFile = [] { return QString(); };
    action->trigger();
    EXPECT_EQ(bridge.CountOf("NotationPlaySoundExport"), 0u) << "cancelled";

    handler.askForSoundFile = [&] { return QString::fromStdString(folder + "take one"); };
    action->trigger();
    const auto calls = bridge.CallsTo("NotationPlaySoundExport");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args.at(0), folder + "take one.wav");
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the panel creates no file";
    bridge.SetCurrentSong(nullptr);
    bridge.setFileHandler(nullptr);
}
