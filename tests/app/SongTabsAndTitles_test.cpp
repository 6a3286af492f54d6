// Songs, their tabs and their titles in the score editor: new songs are
// Untitled, Untitled2 ...; a song opened or saved under a new name is named
// by its file in its tab and the header; a file already open shows its tab;
// a refused file adds no tab; quitting asks about the changed songs by
// their names; and a run started with a file has one tab for it, which
// shows it when chosen.

#include "tests/app/LaunchedView.h"
#include "tests/app/ScriptedPanels.h"

#include "activity/engine/Activity.h"
#include "activity/questions/ui/ChoiceBoxesView.h"
#include "app/panes/TopHeaderView.h"
#include "app/widgets/MessagePanel.h"
#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "notation/ui/NotationScrollView.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestPdf.h"
#include "ui/widgets/NSLabel.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using CantavoCore::Activity;
using CantavoCore::Song;
using TestSupport::TabTitles;
using TestSupport::Tabs;

namespace {

struct SongTabs : ::testing::Test {
    std::string folder = TestSupport::FreshTempFolder("song-tabs");
    std::string mine = folder + "Mine.mv4";
    TestSupport::ScriptedPanels handler;
    std::unique_ptr<LaunchedView> launched;

    SongTabs() { TestSupport::WriteSongFile(mine, TestSupport::kFourQuarters); }
    ~SongTabs() override
    {
        if (launched) {
            launched->view->endActivity();
            launched->headless.hub().setFileHandler(nullptr);
        }
    }
    // The program started, with a file to open or without one.
    void Start(const std::string& songToOpen = std::string())
    {
        launched = std::make_unique<LaunchedView>(TestSupport::BuiltResourceDir(), songToOpen);
        launched->headless.hub().setFileHandler(&handler);
        Settle(*launched);
    }
    Activity* Editor() const { return ::GetCurrentActivity(); }
    void Run(uint32_t task)
    {
        Editor()->QueueTask(static_cast<int32_t>(task));
        Settle(*launched);
    }
    // Open Recent, or a second start with the path.
    void Open(const std::string& path)
    {
        ::SetSongToOpen(path);
        Run(Activity::kTaskOpenFromFinder);
    }
    std::wstring Header() const { return launched->view->topHeaderView()->titleLabel()->text().toStdWString(); }
    TitleTabView* ActiveTab() const
    {
        TitleTabView* active = nullptr;
        for (TitleTabView* tab : Tabs())
            if (tab->isActive()) {
                EXPECT_EQ(active, nullptr) << "one tab is active";
                active = tab;
            }
        return active;
    }
};

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

} // namespace

TEST_F(SongTabs, NewSongsAreNumberedAndASongSavedUnderANewNameTakesTheFilesName)
{
    Start();
    Run(Activity::kTaskNewFile);
    Run(Activity::kTaskNewFile);
    EXPECT_EQ(TabTitles(), (std::vector<std::wstring>{L"Untitled", L"Untitled2", L"Untitled3"}));
    EXPECT_EQ(Header(), L"Untitled3");

    handler.saveTo = folder + "Song.mv4";
    Run(Activity::kTaskSaveFileAs);
    ASSERT_TRUE(std::filesystem::exists(folder + "Song.mv4"));
    EXPECT_EQ(TabTitles(), (std::vector<std::wstring>{L"Untitled", L"Untitled2", L"Song.mv4"}));
    EXPECT_EQ(Header(), L"Song.mv4");
    EXPECT_EQ(::GetCurrentSong()->GetTitle(), L"Song.mv4");

    // Saved again under another name, and a save that fails keeps the last.
    handler.saveTo = folder + "Chorus.mv4";
    Run(Activity::kTaskSaveFileAs);
    EXPECT_EQ(TabTitles().back(), L"Chorus.mv4");
    handler.saveTo = folder + "no such folder/Verse.mv4";
    Run(Activity::kTaskSaveFileAs);
    EXPECT_EQ(TabTitles().back(), L"Chorus.mv4");
    EXPECT_EQ(Header(), L"Chorus.mv4");

    // A song saved from the save question of its tab's close box is named too.
    Tabs().front()->activate();
    ::GetCurrentSong()->unsaved = 1;
    handler.saveTo = folder + "First.mv4";
    handler.answers = {FileHandler::SaveAnswer::kSave};
    EXPECT_TRUE(handler.AskToSaveSongBeforeClosing(::GetCurrentSong()));
    EXPECT_EQ(TabTitles().front(), L"First.mv4");
}

TEST_F(SongTabs, AnOpenedSongIsNamedByItsFileUnlessItHasATitleOfItsOwn)
{
    WriteText(folder + "Reel.abc", "X:1\nT:The Silver Spear\nM:4/4\nL:1/4\nK:C\nCDEF|\n");
    WriteText(folder + "Jig.abc", "X:1\nM:6/8\nL:1/8\nK:G\nGAB d2e|\n");
    struct Case {
        std::string file;
        const wchar_t* title;
    } cases[] = {
        {mine, L"Mine.mv4"},
        {folder + "Jig.abc", L"Jig.abc"},
        {folder + "Reel.abc", L"The Silver Spear"},
    };
    Start();
    std::vector<std::wstring> expected{L"Untitled"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Open(c.file);
        expected.push_back(c.title);
        EXPECT_EQ(TabTitles(), expected);
        EXPECT_EQ(Header(), c.title);
    }
}

TEST_F(SongTabs, OpeningAFileAlreadyOpenShowsItsTab)
{
    std::filesystem::create_symlink(mine, folder + "Linked.mv4");
    Start();
    Open(mine);
    Song* opened = ::GetCurrentSong();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(FileHandler::PathOf(*opened), mine);
    // A change not saved yet stays with it.
    opened->unsaved = 1;
    struct Case {
        const char* name;
        std::string path;
        bool panel;
    } cases[] = {
        {"Open Recent", mine, false},
        {"a file URL", "file://" + mine, false},
        {"another spelling of the path", folder + "./Mine.mv4", false},
        {"a link to it", folder + "Linked.mv4", false},
        {"File, Open", mine, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Run(Activity::kTaskNewFile);
        const std::vector<std::wstring> before = TabTitles();
        if (c.panel) {
            handler.toOpen = c.path;
            Run(Activity::kTaskOpenFile);
        } else {
            Open(c.path);
        }
        EXPECT_EQ(TabTitles(), before) << "no second tab";
        EXPECT_EQ(::GetCurrentSong(), opened);
        EXPECT_EQ(Editor()->songs.song, opened);
        ASSERT_NE(ActiveTab(), nullptr);
        EXPECT_EQ(ActiveTab()->getSong(), opened);
        EXPECT_EQ(opened->unsaved, 1);
        EXPECT_EQ(Header(), L"Mine.mv4");
        EXPECT_EQ(::GetSongToOpen(), "");
    }
}

TEST_F(SongTabs, ARefusedFileAddsNoTabAndKeepsTheSongOnScreen)
{
    WriteText(folder + "Notes.txt", "shopping list: eggs, milk\n");
    WriteText(folder + "Empty.mv4", "");
    WriteText(folder + "Cut.mid", "MThd");
    struct Case {
        const char* name;
        std::string path;
        uint32_t panelTask; // 0: opened as a second start opens it
    } cases[] = {
        {"text that is no music", folder + "Notes.txt", 0},
        {"an empty file", folder + "Empty.mv4", 0},
        {"a file that is not there", folder + "Gone.mv4", 0},
        {"a MIDI file cut short, opened", folder + "Cut.mid", Activity::kTaskOpenFile},
        {"a MIDI file cut short, imported", folder + "Cut.mid", Activity::kTaskImportMIDI},
    };
    Start();
    Open(mine);
    Run(Activity::kTaskNewFile);
    Song* shown = ::GetCurrentSong();
    const std::vector<std::wstring> before = TabTitles();
    ASSERT_EQ(before, (std::vector<std::wstring>{L"Untitled", L"Mine.mv4", L"Untitled2"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.panelTask) {
            handler.toOpen = c.path;
            Run(c.panelTask);
        } else {
            Open(c.path);
        }
        EXPECT_EQ(TabTitles(), before);
        EXPECT_EQ(::GetCurrentSong(), shown);
        ASSERT_NE(ActiveTab(), nullptr);
        EXPECT_EQ(ActiveTab()->getSong(), shown);
        ChoiceBoxesView* message = launched->view->getChoiceBoxesView();
        ASSERT_NE(message, nullptr);
        EXPECT_FALSE(message->title().isEmpty()) << "the user is told why";
    }
}

TEST_F(SongTabs, QuitAsksAboutEachChangedSongByItsName)
{
    Start();
    Open(mine);
    TestSupport::WriteSongFile(folder + "Tune.mv4", TestSupport::kFourQuarters);
    Open(folder + "Tune.mv4");
    Run(Activity::kTaskNewFile);
    ASSERT_EQ(TabTitles(), (std::vector<std::wstring>{L"Untitled", L"Mine.mv4", L"Tune.mv4", L"Untitled2"}));
    for (TitleTabView* tab : Tabs())
        tab->getSong()->unsaved = tab->title() == "Tune.mv4" ? 0 : 1;
    handler.answers = {FileHandler::SaveAnswer::kDontSave, FileHandler::SaveAnswer::kDontSave,
                       FileHandler::SaveAnswer::kDontSave};
    EXPECT_TRUE(Editor()->ConfirmQuit());
    EXPECT_EQ(handler.asked, (std::vector<std::wstring>{L"Untitled", L"Mine.mv4", L"Untitled2"}));
}

TEST_F(SongTabs, ARunStartedWithAFileHasOneTabForItThatShowsItWhenChosen)
{
    Start(mine);
    ASSERT_EQ(TabTitles(), (std::vector<std::wstring>{L"Mine.mv4"}));
    Song* opened = ::GetCurrentSong();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(Header(), L"Mine.mv4");
    Run(Activity::kTaskNewFile);
    ASSERT_EQ(TabTitles(), (std::vector<std::wstring>{L"Mine.mv4", L"Untitled"}));
    // Each tab, clicked, shows its own song.
    for (int round = 0; round < 2; ++round) {
        for (TitleTabView* tab : Tabs()) {
            QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(20, 10));
            EXPECT_EQ(::GetCurrentSong(), tab->getSong());
            EXPECT_EQ(ActiveTab(), tab);
            EXPECT_EQ(Header(), tab->title().toStdWString());
        }
    }
    EXPECT_EQ(Tabs().front()->getSong(), opened);
}

// A save the disk refuses is told in the message panel over the score, with
// the file and the system's reason; the file keeps its old bytes, and the
// song stays changed, so quitting still asks about it.
TEST_F(SongTabs, ASaveTheDiskRefusesIsToldOverTheScoreAndTheSongStaysChanged)
{
    Start(mine);
    const std::vector<uint8_t> old = TestSupport::ReadFileBytes(mine);
    ASSERT_FALSE(old.empty());
    ::GetCurrentSong()->unsaved = 1;
    {
        TestSupport::ScopedFileSizeLimit limit(100);
        Run(Activity::kTaskSaveFile);
    }
    EXPECT_EQ(TestSupport::ReadFileBytes(mine), old);
    EXPECT_EQ(::GetCurrentSong()->unsaved, 1);
    MessagePanel* panel = launched->view->messagePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const QString message = panel->contentView()->messageLabel()->text();
    EXPECT_TRUE(message.contains("Mine.mv4")) << message.toStdString();
    EXPECT_TRUE(message.contains("File too large")) << message.toStdString();
    EXPECT_EQ(handler.asked, std::vector<std::wstring>{}) << "no question yet";
    EXPECT_FALSE(Editor()->ConfirmQuit()) << "the quit question was cancelled";
    EXPECT_EQ(handler.asked, std::vector<std::wstring>{L"Mine.mv4"});
}

// The zoom slider and its read-out show the zoom of the song shown, however
// it came to be shown: a new song, a tab clicked, a file opened, a tab
// closed. Each song keeps the zoom it was drawn at.
TEST_F(SongTabs, TheZoomSliderShowsTheZoomOfTheSongShown)
{
    Start(mine);
    auto* panel = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
    ASSERT_NE(panel, nullptr);
    auto* scroll = dynamic_cast<NotationScrollView*>(Cantavo::cantavo()->notationScrollView());
    ASSERT_NE(scroll, nullptr);
    // The user's zoom, through the slider, on the song shown.
    const auto zoomTo = [&](int value) {
        panel->zoomSlider()->setValue(value);
        Settle(*launched);
    };
    const auto expectShown = [&](int value, const char* text, const char* how) {
        EXPECT_EQ(panel->zoomSlider()->value(), value) << how;
        EXPECT_EQ(panel->zoomText()->text().toStdString(), text) << how;
        EXPECT_NEAR(scroll->getZoomFactor(), value / 100.0, 0.005) << how << ": the score's own zoom";
    };
    const auto click = [&](TitleTabView* tab) {
        QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(20, 10));
        Settle(*launched);
    };

    zoomTo(195);
    Run(Activity::kTaskNewFile);
    ASSERT_EQ(TabTitles(), (std::vector<std::wstring>{L"Mine.mv4", L"Untitled"}));
    expectShown(100, "1.00", "a new song");
    zoomTo(62);

    click(Tabs().at(0));
    expectShown(195, "1.95", "the first tab clicked");
    click(Tabs().at(1));
    expectShown(62, "0.62", "the second tab clicked");

    TestSupport::WriteSongFile(folder + "Tune.mv4", TestSupport::kFourQuarters);
    Open(folder + "Tune.mv4");
    ASSERT_EQ(TabTitles().back(), L"Tune.mv4");
    expectShown(100, "1.00", "a file opened");
    zoomTo(140);

    // Closing the tab shown shows another song, at its own zoom.
    ASSERT_EQ(::GetCurrentSong(), Tabs().back()->getSong());
    Tabs().back()->userRequestedClose();
    Settle(*launched);
    ASSERT_EQ(TabTitles(), (std::vector<std::wstring>{L"Mine.mv4", L"Untitled"}));
    Song* shown = ::GetCurrentSong();
    ASSERT_NE(shown, nullptr);
    const int expected = static_cast<int>(100.0f * shown->layout.zoom);
    EXPECT_NE(expected, 140) << "the song closed was the one at 1.40";
    EXPECT_EQ(panel->zoomSlider()->value(), expected) << "a tab closed";
    EXPECT_NEAR(scroll->getZoomFactor(), shown->layout.zoom, 0.005) << "a tab closed";
}
