// An exercise opened with File, Open gives way to the score editor: a song
// opened from it (Open, Open Recent, a second start) or a new song ends it
// and the editor comes back with that song, after the songs of its tabs; unsaved
// answers are asked about with "Save", "Don't save" and "Cancel"; music saved
// from the exercise opens in it again; and while it runs the header shows
// the exercise's title and progress. Entering an exercise from the editor
// asks first about every song of its tabs with unsaved changes.

#include "tests/app/LaunchedView.h"
#include "tests/app/ScriptedPanels.h"

#include "activity/engine/Activity.h"
#include "app/panes/PanelView.h"
#include "app/panes/RightPanel.h"
#include "app/panes/TitleTabScrollView.h"
#include "app/panes/TopHeaderView.h"
#include "activity/questions/ui/ChoiceBoxesView.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "tests/support/TestPdf.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "app/widgets/MessagePanel.h"
#include "ui/widgets/PanelAnimator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using CantavoCore::Activity;
using CantavoCore::Song;

namespace {

// The activity id expected in the header of a song file saved from the BuildTheChord exercise.
constexpr uint32_t kBuildTheChord = 0x4D56010F;
// The pitches expected from a song written with kFourQuarters. Comparing them shows that the music
// was read, where a title or path would only show that the file was named.
const std::vector<int> kTunePitches{180, 188, 196, 203};

using ScriptedHandler = TestSupport::ScriptedPanels;
using TestSupport::TabTitles;

// Starts the program's main view in the score editor, with scripted answers in place of the file
// panels and the save question, and a tune on disk to leave for. The tests enter an exercise with
// Exercise, choose a way out with Take, let the queued work run with Settle, and then look at the
// current activity, song, tabs and panes.
struct LeavingAnExercise : ::testing::Test {
    std::string folder = TestSupport::FreshTempFolder("leaving-exercise");
    std::string tune = folder + "Tune.mv4";
    // Declared before the handler, so it is destroyed after it. The destructor below therefore has
    // to take the handler out of the hub while both still exist.
    LaunchedView launched{TestSupport::BuiltResourceDir()};
    ScriptedHandler handler;

    // The handler can be set only once the launched view has made its hub. The animations are made
    // instant before the window is shown, so that the start screen is gone when Settle returns.
    LeavingAnExercise()
    {
        TestSupport::WriteSongFile(tune, TestSupport::kFourQuarters);
        launched.headless.hub().setFileHandler(&handler);
        // As in the program, the start screen slides away once drawn.
        PanelAnimator::setInstant(true);
        launched.window->show();
        Settle(launched);
    }
    // The activity ends while the handler can still answer it. Instant animation is a static
    // setting, so it is put back for the tests that follow.
    ~LeavingAnExercise() override
    {
        launched.view->endActivity();
        launched.headless.hub().setFileHandler(nullptr);
        PanelAnimator::setInstant(false);
    }

    // Takes the bare name, so "NameTheInterval" opens Exercises/NameTheInterval.act of the built
    // resources. The result is null when the activity did not change, as when the save question on
    // the way in is cancelled. An exercise already running has its unsaved mark cleared first by
    // OpenExercise, so going from one exercise to the next asks nothing.
    Activity* Exercise(const char* file)
    {
        Activity* exercise = OpenExercise(launched, file);
        Settle(launched);
        return exercise;
    }
    // The exercise's music saved as that file of the folder; its path.
    std::string SaveAs(Activity* exercise, const char* name)
    {
        const std::string path = folder + name;
        // Set before the task runs, as it is the scripted save panel's answer. The path is
        // returned whether or not the file was written, so a caller that depends on the file
        // checks it.
        handler.saveTo = path;
        exercise->DoTask(Activity::kTaskSaveFileAs);
        Settle(launched);
        return path;
    }
    // True only for the activity with the edition id; an exercise, or no activity at all, gives
    // false.
    bool InEditor() const
    {
        const Activity* activity = ::GetCurrentActivity();
        return activity && activity->GetActivityId() == CantavoView::kEditionActivityId;
    }
    std::string Header() const { return launched.view->topHeaderView()->titleLabel()->text().toStdString(); }
};

// The three ways to another song, as the menus and a second start give them.
enum class Way { kOpen, kOpenRecent, kNew };

// One way out together with the name that SCOPED_TRACE prints when a check fails.
struct WayCase {
    const char* name;
    Way way;
};

// The order matters: tests below take kWays[0] as File, Open and kWays[2] as File, New, and one
// pairs its expected tabs with this table by index.
constexpr WayCase kWays[] = {
    {"File, Open", Way::kOpen}, {"Open Recent or a second start", Way::kOpenRecent}, {"File, New", Way::kNew}};

// Only queues the task, so nothing happens until the caller runs Settle. The file reaches the
// program by a different route in each way: as the scripted panel's answer for Open, as the song
// to open for Open Recent, and not at all for New.
void Take(const WayCase& c, Activity* activity, ScriptedHandler& handler, const std::string& file)
{
    switch (c.way) {
    case Way::kOpen:
        handler.toOpen = file;
        activity->QueueTask(Activity::kTaskOpenFile);
        break;
    case Way::kOpenRecent:
        ::SetSongToOpen(file);
        activity->QueueTask(Activity::kTaskOpenFromFinder);
        break;
    case Way::kNew:
        activity->QueueTask(Activity::kTaskNewFile);
        break;
    }
}

} // namespace

TEST_F(LeavingAnExercise, EveryWayToAnotherSongEndsTheExerciseAndTheEditorShowsThatSong)
{
    ASSERT_FALSE(launched.view->rightPanel()->showingStartScreen());
    // Three exercises by three ways make nine rounds in one window. Each round starts from the
    // editor that the round before came back to.
    for (const char* file : {"NameTheInterval", "BuildTheChord", "FirstSpecies"}) {
        for (const WayCase& c : kWays) {
            SCOPED_TRACE(std::string(file) + ", " + c.name);
            Activity* exercise = Exercise(file);
            ASSERT_NE(exercise, nullptr);
            ASSERT_FALSE(InEditor());
            // The answer's note tool armed.
            ::SetSelectedTool(kToolWholeNote, kToolSetNoteRest);
            Take(c, exercise, handler, tune);
            Settle(launched);
            ASSERT_TRUE(InEditor()) << "the exercise let go";
            Song* song = ::GetCurrentSong();
            ASSERT_NE(song, nullptr);
            // The program's current song and the editor's own song are kept in separate places and
            // have to agree after the change.
            EXPECT_EQ(::GetCurrentActivity()->songs.song, song);
            // A new song has a title but no file, while an opened one takes its file name,
            // extension included, as its title.
            if (c.way == Way::kNew) {
                EXPECT_EQ(song->GetTitle(), L"Untitled");
                EXPECT_TRUE(song->document.fileURL.empty());
            } else {
                EXPECT_EQ(FileHandler::PathOf(*song), tune);
                EXPECT_EQ(song->GetTitle(), L"Tune.mv4");
                ASSERT_EQ(song->staves.size(), 1u);
                EXPECT_EQ(TestSupport::NotePitches(*song->staves.front()), kTunePitches);
            }
            // The editor's own panes: the song's tab last, and no question
            // left over the score.
            const std::vector<std::wstring> tabs = TabTitles();
            ASSERT_FALSE(tabs.empty());
            // Only the last tab is compared, because tabs from earlier rounds may stand before it.
            EXPECT_EQ(tabs.back(), song->GetTitle());
            auto* panel = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
            ASSERT_NE(panel, nullptr);
            ASSERT_NE(panel->getTitleTabBar(), nullptr);
            EXPECT_FALSE(panel->getTitleTabBar()->isHidden()) << "the tabs show";
            EXPECT_EQ(launched.view->getSelectedTool(), 0) << "no tool of the exercise stays armed";
            ChoiceBoxesView* question = launched.view->getChoiceBoxesView();
            EXPECT_TRUE(!question || question->isHidden());
            EXPECT_EQ(Header(), QString::fromStdWString(song->GetTitle()).toStdString());
            // The request has to be used up. A path left here would be opened by the next activity
            // to start.
            EXPECT_EQ(::GetSongToOpen(), "");
        }
    }
}

TEST_F(LeavingAnExercise, TheEditorComesBackWithItsOwnSongBesideTheOneItCameBackFor)
{
    const std::string mine = folder + "Mine.mv4";
    TestSupport::WriteSongFile(mine, TestSupport::kFourQuarters);
    // The editor keeps its tabs from one way to the next.
    const std::vector<std::wstring> expectedTabs[] = {
        {L"Mine.mv4", L"Tune.mv4"}, {L"Mine.mv4", L"Tune.mv4"}, {L"Mine.mv4", L"Tune.mv4", L"Untitled"}};
    // The two tables are read side by side by index, so a way added without its row of tabs fails
    // to compile.
    static_assert(std::size(expectedTabs) == std::size(kWays));
    // Mine.mv4 is opened anew in each round but gets no second tab, and neither does Tune.mv4 in
    // the second round. The third round adds Untitled behind the two, so the list grows from two
    // tabs to three.
    for (size_t i = 0; i < std::size(kWays); ++i) {
        const WayCase& c = kWays[i];
        SCOPED_TRACE(c.name);
        ::SetSongToOpen(mine);
        ::GetCurrentActivity()->DoTask(Activity::kTaskOpenFromFinder);
        Settle(launched);
        // The editor's own song must be on screen before the exercise starts, or its tab coming
        // back would prove nothing.
        ASSERT_EQ(FileHandler::PathOf(*::GetCurrentSong()), mine);
        Activity* exercise = Exercise("NameTheInterval");
        ASSERT_NE(exercise, nullptr);
        Take(c, exercise, handler, tune);
        Settle(launched);
        ASSERT_TRUE(InEditor());
        const std::wstring other = c.way == Way::kNew ? L"Untitled" : L"Tune.mv4";
        EXPECT_EQ(TabTitles(), expectedTabs[i]);
        ASSERT_NE(::GetCurrentSong(), nullptr);
        EXPECT_EQ(::GetCurrentSong()->GetTitle(), other) << "the song it came back for is on screen";
    }
}

TEST_F(LeavingAnExercise, UnsavedAnswersAreAskedAboutWithSaveDontSaveAndCancel)
{
    using Answer = FileHandler::SaveAnswer;
    // What each answer leads to: whether the exercise is left, and how many save panels open.
    // Saving needs one panel, because the exercise's music has no file yet.
    struct Case {
        const char* name;
        Answer answer;
        bool leaves;
        int savePanels;
    } cases[] = {
        {"Cancel", Answer::kCancel, false, 0},
        {"Don't save", Answer::kDontSave, true, 0},
        {"Save", Answer::kSave, true, 1},
    };
    // Numbers the target files, so each round has its own. Counting all nine rounds, the Save
    // rounds write Answer3, Answer6 and Answer9, and none can find a file written by another.
    int saved = 0;
    for (const WayCase& way : kWays) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            // After Cancel the former exercise is still running with its answer unsaved.
            // OpenExercise clears that mark, so this opening does not ask before the round has
            // begun.
            Activity* exercise = Exercise("BuildTheChord");
            ASSERT_NE(exercise, nullptr);
            // An answer entered on the student's staff.
            exercise->songs.song->unsaved = 1;
            // The records are cleared after the exercise has opened, so they count only what
            // leaving it asks.
            handler.asked.clear();
            handler.savePanels = 0;
            handler.openPanels = 0;
            handler.answers = {c.answer};
            handler.saveTo = folder + "Answer" + std::to_string(++saved) + ".mv4";
            Take(way, exercise, handler, tune);
            Settle(launched);
            EXPECT_EQ(handler.asked.size(), 1u) << "asked once, before any panel";
            EXPECT_EQ(handler.savePanels, c.savePanels);
            EXPECT_EQ(InEditor(), c.leaves);
            if (!c.leaves) {
                // The same pointer, so Cancel keeps the running exercise itself and does not start
                // it afresh.
                EXPECT_EQ(::GetCurrentActivity(), exercise);
                EXPECT_EQ(exercise->songs.song->unsaved, 1) << "the answer is kept";
                // The question comes before the Open panel, so a cancelled File, Open never shows
                // that panel.
                EXPECT_EQ(handler.openPanels, 0);
            }
            if (c.savePanels) {
                std::ifstream written(handler.saveTo, std::ios::binary);
                EXPECT_TRUE(written.good()) << "the answer was written before the exercise went";
            }
            // A cancelled way may leave its path waiting in the handler or as the song to open,
            // where the next round could pick it up.
            handler.toOpen.clear();
            ::SetSongToOpen(std::string());
        }
    }
}

TEST_F(LeavingAnExercise, MusicSavedFromTheExerciseOpensInItAgain)
{
    Activity* exercise = Exercise("BuildTheChord");
    ASSERT_NE(exercise, nullptr);
    const std::string saved = SaveAs(exercise, "MyChord.mv4");
    ASSERT_TRUE(std::ifstream(saved).good());
    {
        // The file names the exercise it was saved from.
        CantavoCore::ScopedSongFileFormats formats(&CantavoCore::ProgramSongFormats());
        // Read into a song of its own, so the file is checked without touching the exercise's
        // current song.
        Song reread;
        ASSERT_TRUE(reread.ReadFromData(TestSupport::ReadFileBytes(saved), nullptr).HasSong());
        EXPECT_EQ(reread.document.headerActivityId, kBuildTheChord);
    }
    // The next question, then the saved music again.
    exercise->DoTask(Activity::kTaskNextExample);
    Settle(launched);
    ::SetSongToOpen(saved);
    exercise->QueueTask(Activity::kTaskOpenFromFinder);
    Settle(launched);
    // The same pointer, so the exercise was not replaced. With the tune, which was not saved from
    // an exercise, the same task ends the exercise.
    EXPECT_EQ(::GetCurrentActivity(), exercise) << "its own music keeps the exercise";
    ASSERT_NE(::GetCurrentSong(), nullptr);
    EXPECT_EQ(FileHandler::PathOf(*::GetCurrentSong()), saved);
    EXPECT_EQ(Header(), "Build the chord: Major and minor");
}

TEST_F(LeavingAnExercise, TheHeaderShowsTheExercisesTitleAndProgress)
{
    struct Case {
        const char* file;
        const char* title;
        const wchar_t* progress;
    } cases[] = {
        // A level's milestone: points still to earn before the first level is passed.
        {"NameTheInterval", "Name the interval: Seconds and thirds", L"Points: 0 Next milestone: 20"},
        {"BuildTheChord", "Build the chord: Major and minor", L"Points: 0 Next milestone: 20"},
        {"PlayItBack", "Play it back: First level", L"Points: 0 Next milestone: 10"},
        {"FirstSpecies", "First species: Six measures", L"Points: 0 Next milestone: 40"},
        // A list of examples names the example, and counts no milestone.
        {"SightReading", "Sight reading:Steps up and down", L"Points: 0"},
        // An exam counts its questions.
        {"PlayItBackExam", "Play it back exam: First level", L"Question 1 of 5"},
    };
    // Each exercise is opened from the one before without a return to the editor, so title and
    // progress also have to be replaced and not only set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Activity* exercise = Exercise(c.file);
        ASSERT_NE(exercise, nullptr);
        EXPECT_EQ(Header(), c.title);
        // The progress is read from the activity, whereas the title is read from the header's
        // label.
        EXPECT_EQ(exercise->timers.progressMessage, c.progress);
    }
    // A right answer counts.
    Activity* intervals = Exercise("NameTheInterval");
    ASSERT_NE(intervals, nullptr);
    // Chooses the box that the question itself drew as the right one, so the test holds whatever
    // interval was asked. The points go from 0 to 2 while the milestone stays at 20.
    intervals->ChooseBox(static_cast<uint32_t>(intervals->draws.correctBox));
    Settle(launched);
    EXPECT_EQ(intervals->timers.progressMessage, L"Points: 2 Next milestone: 20");
    EXPECT_EQ(Header(), "Name the interval: Seconds and thirds");
}

TEST_F(LeavingAnExercise, EnteringAnExerciseAsksAboutEachUnsavedSongOfTheTabsFirst)
{
    using Answer = FileHandler::SaveAnswer;
    // What the changed song's file holds afterwards: its one staff, or the
    // staff added since it was opened as well.
    struct Case {
        const char* name;
        Answer answer;
        bool starts;
        // 1 when the file is as first written, 2 when the staff added in memory was saved as well.
        size_t stavesOnDisk;
    } cases[] = {
        {"Cancel", Answer::kCancel, false, 1},
        {"Don't save", Answer::kDontSave, true, 1},
        {"Save", Answer::kSave, true, 2},
    };
    // Counts the staves in the file itself and not in the open song. An unreadable file gives 0,
    // which no case expects, so it fails the comparison.
    auto stavesInFile = [](const std::string& path) -> size_t {
        CantavoCore::ScopedSongFileFormats formats(&CantavoCore::ProgramSongFormats());
        Song reread;
        if (!reread.ReadFromData(TestSupport::ReadFileBytes(path), nullptr).HasSong())
            return 0;
        return reread.staves.size();
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InEditor());
        // New file names in each round, because the editor still has the tabs of earlier rounds
        // and a repeated name would make them hard to tell apart.
        const std::string number = std::to_string(++round);
        const std::string changedFile = folder + "Changed" + number + ".mv4";
        const std::string keptFile = folder + "Kept" + number + ".mv4";
        TestSupport::WriteSongFile(changedFile, TestSupport::kFourQuarters);
        TestSupport::WriteSongFile(keptFile, TestSupport::kFourQuarters);
        Activity* editor = ::GetCurrentActivity();
        // A saved song on screen, and a later tab whose song has a staff
        // more than its file.
        ::SetSongToOpen(keptFile);
        editor->DoTask(Activity::kTaskOpenFromFinder);
        Settle(launched);
        Song* shown = ::GetCurrentSong();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(FileHandler::PathOf(*shown), keptFile);
        ASSERT_EQ(shown->unsaved, 0);
        ::SetSongToOpen(changedFile);
        editor->DoTask(Activity::kTaskOpenFromFinder);
        Settle(launched);
        Song* changed = ::GetCurrentSong();
        ASSERT_NE(changed, nullptr);
        ASSERT_EQ(FileHandler::PathOf(*changed), changedFile);
        // The song now has two staves while its file has one, which lets the file show afterwards
        // whether it was written.
        TestSupport::AppendScoredStaff(*changed, "clef 4/4 h@188 h@196 |", 240);
        changed->unsaved = 1;
        // Finds the saved song's tab and brings it to the front, so the unsaved song is behind it.
        // A question about only the song on screen would miss it.
        TitleTabView* keptTab = nullptr;
        for (TitleTabView* tab : TestSupport::Tabs())
            if (tab->getSong() == shown)
                keptTab = tab;
        ASSERT_NE(keptTab, nullptr);
        keptTab->activate();
        ASSERT_EQ(::GetCurrentSong(), shown);
        // Taken after the tab was activated, as the state that Cancel has to leave untouched.
        const std::vector<std::wstring> tabsBefore = TabTitles();

        handler.asked.clear();
        handler.savePanels = 0;
        handler.answers = {c.answer};
        Activity* exercise = Exercise("NameTheInterval");
        EXPECT_EQ(handler.asked, (std::vector<std::wstring>{L"Changed" + std::to_wstring(round) + L".mv4"}))
            << "only the unsaved song is asked about, once";
        // Unlike an exercise's answer, this song already has a file, so Save writes there and
        // opens no save panel.
        EXPECT_EQ(handler.savePanels, 0) << "a song with its file is written there";
        // Cancel and "Don't save" leave 1 staff in the file and "Save" makes it 2. The other file
        // keeps its 1 staff in each case.
        EXPECT_EQ(stavesInFile(changedFile), c.stavesOnDisk);
        EXPECT_EQ(stavesInFile(keptFile), 1u);
        if (!c.starts) {
            // Exercise returns null here because the current activity is still the editor.
            EXPECT_EQ(exercise, nullptr);
            ASSERT_EQ(::GetCurrentActivity(), editor) << "the editor stays";
            EXPECT_EQ(TabTitles(), tabsBefore);
            EXPECT_EQ(::GetCurrentSong(), shown) << "the song on screen stays";
            EXPECT_EQ(editor->songs.song, shown);
            bool kept = false;
            for (TitleTabView* tab : TestSupport::Tabs())
                kept = kept || tab->getSong() == changed;
            ASSERT_TRUE(kept) << "the unsaved song keeps its tab";
            EXPECT_EQ(changed->unsaved, 1);
            // The song in memory keeps its 2 staves although its file has 1, so Cancel neither
            // saved the change nor dropped it.
            EXPECT_EQ(changed->staves.size(), 2u) << "and its changes";
            // Given up here, so that the next round asks about its own song only.
            changed->unsaved = 0;
            // The editor was never left in this round, so there is no exercise to come back from.
            continue;
        }
        ASSERT_NE(exercise, nullptr) << "the exercise starts once the song is saved or given up";
        EXPECT_FALSE(InEditor());
        // Back to the editor for the next round: its tabs come back in
        // their order, the changed song as its file now holds it.
        exercise->QueueTask(Activity::kTaskNewFile);
        Settle(launched);
        ASSERT_TRUE(InEditor());
        const std::vector<std::wstring> tabs = TabTitles();
        // The check looks for this round's pair side by side, since tabs of earlier rounds and the
        // new song stand in the same list.
        const auto kept = std::find(tabs.begin(), tabs.end(), L"Kept" + std::to_wstring(round) + L".mv4");
        ASSERT_NE(kept, tabs.end());
        // Checked before the next tab is read, since the kept tab might be the last one.
        ASSERT_NE(kept + 1, tabs.end());
        EXPECT_EQ(*(kept + 1), L"Changed" + std::to_wstring(round) + L".mv4");
        // The song is taken from its tab again and not from the pointer held before the exercise.
        // It has 1 staff after "Don't save" and 2 after "Save", with nothing unsaved in either
        // case.
        for (TitleTabView* tab : TestSupport::Tabs())
            if (tab->title().toStdWString() == *(kept + 1)) {
                ASSERT_NE(tab->getSong(), nullptr);
                EXPECT_EQ(tab->getSong()->staves.size(), c.stavesOnDisk);
                EXPECT_EQ(tab->getSong()->unsaved, 0);
            }
    }
}

namespace {

// The palette buttons of the bottom panel's tool bar that show.
int ShownPaletteButtons()
{
    auto* panel = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
    // No count is possible without the tool bar; -1 also fails the check that more than 3 buttons
    // show.
    if (!panel || !panel->toolBar())
        return -1;
    int shown = 0;
    // Asks whether a button is hidden within the bar, so the count does not depend on whether the
    // bar itself is on screen.
    for (const OSXButton* button : panel->toolBar()->findChildren<OSXButton*>())
        shown += button->isVisibleTo(panel->toolBar()) ? 1 : 0;
    return shown;
}

} // namespace

TEST_F(LeavingAnExercise, CancelAtTheSaveQuestionOfAnExerciseOpenedFromTheMenuKeepsTheEditorAsItWas)
{
    // Both rounds run in the same editor, and the song gains a staff in each, so the staff count
    // is taken anew every time.
    for (const char* file : {"FirstSpecies", "NameTheInterval"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(InEditor());
        Activity* editor = ::GetCurrentActivity();
        Song* song = ::GetCurrentSong();
        ASSERT_NE(song, nullptr);
        TestSupport::AppendScoredStaff(*song, "clef 4/4 h@188 h@196 |", 240);
        song->unsaved = 1;
        const size_t staves = song->staves.size();
        const std::vector<std::wstring> tabsBefore = TabTitles();
        const int buttonsBefore = ShownPaletteButtons();
        // Ensures that there are buttons to lose; with none showing, the comparison after Cancel
        // would pass without meaning.
        ASSERT_GT(buttonsBefore, 3);
        // The note palette open, its button lit.
        auto* bottom = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
        ASSERT_NE(bottom, nullptr);
        OSXButton* notes = bottom->toolButton(kToolSetNoteRest);
        ASSERT_NE(notes, nullptr);
        // Clicked only when the palette is not open yet, since the second round finds it open from
        // the first.
        if (!launched.view->getToolsPalette(kToolSetNoteRest))
            notes->click();
        Settle(launched);
        ASSERT_NE(launched.view->getToolsPalette(kToolSetNoteRest), nullptr);
        ASSERT_TRUE(notes->selected());

        handler.asked.clear();
        handler.answers = {FileHandler::SaveAnswer::kCancel};
        handler.toOpen = TestSupport::BuiltResourceDir() + "Exercises/" + file + ".act";
        // Goes through the Open panel as the menu does, with the exercise file as the scripted
        // choice, where the Exercise helper would hand the path over directly.
        editor->QueueTask(Activity::kTaskOpenFile);
        Settle(launched);
        handler.toOpen.clear();

        EXPECT_EQ(handler.asked.size(), 1u);
        ASSERT_EQ(::GetCurrentActivity(), editor) << "the editor stays";
        auto* panel = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->getTitleTabBar(), nullptr);
        EXPECT_TRUE(panel->getTitleTabBar()->isVisibleTo(panel)) << "the tab strip shows";
        EXPECT_EQ(TabTitles(), tabsBefore);
        EXPECT_EQ(ShownPaletteButtons(), buttonsBefore);
        EXPECT_NE(launched.view->getToolsPalette(kToolSetNoteRest), nullptr) << "the open palette stays open";
        EXPECT_TRUE(notes->selected()) << "with its button lit";
        // Compared by pointer, so the editor has to keep the very same song object and not a copy
        // read back from somewhere.
        EXPECT_EQ(::GetCurrentSong(), song);
        EXPECT_EQ(editor->songs.song, song);
        EXPECT_EQ(song->unsaved, 1);
        EXPECT_EQ(song->staves.size(), staves) << "the song is unchanged";
        EXPECT_EQ(::GetSongToOpen(), "");
        song->unsaved = 0;
    }
}

TEST_F(LeavingAnExercise, MusicSavedFromAnExerciseOpenedInTheEditorSaysWhereItBelongs)
{
    Activity* exercise = Exercise("BuildTheChord");
    ASSERT_NE(exercise, nullptr);
    // The one real file saved from an exercise; the two made below are copies of it that differ
    // only in the activity id.
    const std::string chord = SaveAs(exercise, "MyChord.mv4");
    exercise->QueueTask(Activity::kTaskNewFile);
    Settle(launched);
    ASSERT_TRUE(InEditor());
    // The same music as saved by another activity: the header's activity
    // id, bytes 20 to 23, changed.
    const auto savedBy = [&](const char* name, std::array<uint8_t, 4> id, uint32_t expected) {
        const std::string path = folder + name;
        std::vector<uint8_t> bytes = TestSupport::ReadFileBytes(chord);
        // Bytes 20 to 23 are overwritten in place, so the file must be longer than that before the
        // copy.
        EXPECT_GT(bytes.size(), 24u);
        std::copy(id.begin(), id.end(), bytes.begin() + 20);
        // The stream is a temporary, closed at the end of this statement, so the whole file is on
        // disk when it is read again below.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        CantavoCore::ScopedSongFileFormats formats(&CantavoCore::ProgramSongFormats());
        // Reading the id back shows that the right four bytes were changed. They stand most
        // significant first: 0B AD F0 0D is read as 0x0BADF00D.
        Song reread;
        EXPECT_TRUE(reread.ReadFromData(TestSupport::ReadFileBytes(path), nullptr).HasSong());
        EXPECT_EQ(reread.document.headerActivityId, expected);
        return path;
    };
    // One the program has no file for, and the other score editor.
    const std::string stranger = savedBy("Stranger.mv4", {0x0B, 0xAD, 0xF0, 0x0D}, 0x0BADF00Du);
    const std::string document = savedBy("Document.mv4", {0x38, 0x49, 0x20, 0x6C}, 0x3849206Cu);
    struct Case {
        const char* name;
        std::string file;
        const char* message; // null: none
    } cases[] = {
        {"saved from an exercise", chord, "This music belongs to Build the chord and should be opened from it."},
        {"saved from an unknown activity", stranger,
         "This music belongs to a different activity and should be opened from it."},
        {"saved from the editor", tune, nullptr},
        {"saved from the other score editor", document, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A message left from the case before would be taken for this one, above all in the cases
        // that expect none. The deferred deletion is sent explicitly so that the old panel is
        // really gone.
        launched.view->dismissMessagePanel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Activity* editor = ::GetCurrentActivity();
        ::SetSongToOpen(c.file);
        editor->QueueTask(Activity::kTaskOpenFromFinder);
        Settle(launched);
        // The editor opens even an exercise's music as an ordinary song and only tells where it
        // belongs; it does not start that exercise.
        EXPECT_EQ(::GetCurrentActivity(), editor) << "the editor opens it as a song";
        ASSERT_NE(::GetCurrentSong(), nullptr);
        EXPECT_EQ(FileHandler::PathOf(*::GetCurrentSong()), c.file);
        MessagePanel* panel = launched.view->messagePanel();
        if (!c.message) {
            EXPECT_TRUE(!panel || !panel->isVisible());
            continue;
        }
        ASSERT_NE(panel, nullptr);
        auto* label = panel->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), c.message);
    }
    launched.view->dismissMessagePanel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Told once, when opened: the editor's tabs coming back after a later
    // exercise say nothing of it again.
    Activity* other = Exercise("NameTheInterval");
    ASSERT_NE(other, nullptr);
    ::ReturnToEditor(0);
    Settle(launched);
    ASSERT_TRUE(InEditor());
    // Without this check the last one could pass merely because the exercise's music had not come
    // back at all.
    bool chordBack = false;
    for (TitleTabView* tab : TestSupport::Tabs())
        chordBack = chordBack || (tab->getSong() && FileHandler::PathOf(*tab->getSong()) == chord);
    EXPECT_TRUE(chordBack) << "the exercise's music has its tab again";
    MessagePanel* panel = launched.view->messagePanel();
    EXPECT_TRUE(!panel || !panel->isVisible());
}

TEST_F(LeavingAnExercise, TheEditorsOtherTabsComeBackWhenTheExerciseEnds)
{
    // How the exercise ends: the song it gives way to, or none (an exam's
    // last click), and the tabs and the song on screen after it.
    struct Case {
        const char* name;
        // Without a way the test calls ReturnToEditor, and the song on screen when the exercise
        // began is expected back.
        std::optional<WayCase> way;
        std::vector<std::wstring> tabs;
        std::wstring shown;
    } cases[] = {
        {"File, Open", kWays[0], {L"A.mv4", L"B.mv4", L"C.mv4", L"Tune.mv4"}, L"Tune.mv4"},
        {"File, New", kWays[2], {L"A.mv4", L"B.mv4", L"C.mv4", L"Untitled"}, L"Untitled"},
        {"the editor back without a song", std::nullopt, {L"A.mv4", L"B.mv4", L"C.mv4"}, L"B.mv4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(InEditor());
        // The editor with three songs of its own, the middle one on screen.
        for (TitleTabView* tab : TestSupport::Tabs())
            if (tab->getSong())
                tab->getSong()->unsaved = 0;
        Activity* editor = ::GetCurrentActivity();
        // A blank song is opened first, so that every other tab can be closed while one remains.
        // With A, B and C open the blank one is closed too, which leaves the same three tabs at
        // the start of each case.
        editor->QueueTask(Activity::kTaskNewFile);
        Settle(launched);
        for (TitleTabView* tab : TestSupport::Tabs())
            if (tab->getSong() != ::GetCurrentSong())
                tab->userRequestedClose();
        Settle(launched);
        Song* blank = ::GetCurrentSong();
        for (const char* name : {"A", "B", "C"}) {
            const std::string path = folder + name + ".mv4";
            TestSupport::WriteSongFile(path, TestSupport::kFourQuarters);
            ::SetSongToOpen(path);
            editor->DoTask(Activity::kTaskOpenFromFinder);
            Settle(launched);
        }
        for (TitleTabView* tab : TestSupport::Tabs())
            if (tab->getSong() == blank)
                tab->userRequestedClose();
        Settle(launched);
        ASSERT_EQ(TabTitles(), (std::vector<std::wstring>{L"A.mv4", L"B.mv4", L"C.mv4"}));
        // The middle tab is activated, so that a return to simply the first or the last tab would
        // be noticed.
        for (TitleTabView* tab : TestSupport::Tabs())
            if (tab->title() == "B.mv4")
                tab->activate();
        ASSERT_EQ(::GetCurrentSong()->GetTitle(), L"B.mv4");

        Activity* exercise = Exercise("NameTheInterval");
        ASSERT_NE(exercise, nullptr);
        if (c.way)
            Take(*c.way, exercise, handler, tune);
        else
            ::ReturnToEditor(0);
        Settle(launched);
        ASSERT_TRUE(InEditor());
        EXPECT_EQ(TabTitles(), c.tabs);
        ASSERT_NE(::GetCurrentSong(), nullptr);
        EXPECT_EQ(::GetCurrentSong()->GetTitle(), c.shown);
        EXPECT_EQ(::GetCurrentActivity()->songs.song, ::GetCurrentSong());
        for (TitleTabView* tab : TestSupport::Tabs()) {
            ASSERT_NE(tab->getSong(), nullptr);
            // The tabs have to come back with their music and not only with their titles. The
            // untitled song is left out because it never held the tune.
            if (tab->getSong()->GetTitle() != L"Untitled") {
                EXPECT_EQ(TestSupport::NotePitches(*tab->getSong()->staves.front()), kTunePitches)
                    << tab->title().toStdString();
            }
        }
    }
}

// Every exercise left by File, New with no answer entered: nothing is asked
// (the question it wrote is no work of the student's), no palette button of
// the exercise stays lit over a palette that is gone, and the editor's bottom
// panel stands on the window's bottom edge with its tabs above the tool bar
// and the score ending at its top, as in a window just opened.
TEST_F(LeavingAnExercise, ByNewWithNoAnswerTheEditorComesBackAsAFreshWindowHasIt)
{
    const char* files[] = {"BeamTheNotes",  "AddTheBarLines", "MelodicDictation", "NameTheScale",
                           "BuildTheChord", "NameTheInterval", "RhythmLayersExam", "WhichStaff",
                           "PlayItBack",    "NameTheDegree",   "TransposeTheMelody", "PlayItBackExam",
                           "FirstSpecies",  "RhythmLayers",    "SightReading",     "NameTheChord"};
    auto* panel = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
    ASSERT_NE(panel, nullptr);
    QWidget* score = Cantavo::cantavo()->notationScrollView();
    ASSERT_NE(score, nullptr);
    // Checks the editor's panes from the top of the bottom panel downwards: tabs, tool bar,
    // keyboard. It is run once on the fresh window, so the layout after each exercise is held to
    // the same rules as the one before any.
    const auto expectEditorPanes = [&] {
        const int m = launched.view->height();
        ASSERT_NE(panel->getTitleTabBar(), nullptr);
        EXPECT_FALSE(panel->getTitleTabBar()->isHidden()) << "the tabs show";
        const int strip = TitleTabScrollView::kHeight;
        EXPECT_EQ(panel->getTitleTabBar()->geometry(), QRect(0, 0, panel->width(), strip));
        EXPECT_EQ(panel->toolBar()->y(), strip);
        // Were the tabs 30 high and the tool bar 40, the bar would start at 30 and the keyboard at
        // 70.
        EXPECT_EQ(panel->keyboardView()->y(), strip + PanelView::kToolBarHeight);
        // Open, the whole panel fits above the window's bottom edge. Closed, only the tabs and the
        // tool bar do: with those same heights and a view 700 high the panel would start at 630,
        // its keyboard below the edge.
        if (panel->percentOpen() > 0) {
            EXPECT_EQ(panel->y() + panel->height(), m) << "open, the panel stands on the bottom edge";
            EXPECT_EQ(panel->keyboardView()->y() + panel->keyboardView()->height(), panel->height());
        } else {
            EXPECT_EQ(panel->y(), m - PanelView::kToolBarHeight - strip);
        }
        EXPECT_EQ(score->y() + score->height(), panel->y()) << "the score ends at the panel's top";
        // Goes through the tool sets from clef to chord, both included. A button counts as lit by
        // two separate properties, and both have to agree with whether its palette exists and is
        // not hidden.
        for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetChord; ++toolSet) {
            SCOPED_TRACE(toolSet);
            const OSXButton* button = panel->toolButton(toolSet);
            const QWidget* palette = launched.view->getToolsPalette(toolSet);
            const bool open = palette && !palette->isHidden();
            EXPECT_EQ(button->selected(), open);
            EXPECT_EQ(button->state() != OSXButton::kStateOff, open) << "lit only over its open palette";
        }
    };
    expectEditorPanes();
    for (const char* file : files) {
        SCOPED_TRACE(file);
        Activity* exercise = Exercise(file);
        ASSERT_NE(exercise, nullptr);
        // Cleared after the exercise opened, so an entry here could come only from leaving it.
        handler.asked.clear();
        // Were it asked, the answer lets it go on.
        handler.answers = {FileHandler::SaveAnswer::kDontSave};
        Take(kWays[2], exercise, handler, tune);
        Settle(launched);
        EXPECT_TRUE(handler.asked.empty()) << "no answer was entered";
        ASSERT_TRUE(InEditor());
        expectEditorPanes();
    }
}

// File, New with the start screen over the panes: in the editor the new
// song's tab waits under it, the bottom panel keeping no room for a strip it
// does not show, and shows once the start screen goes; leaving an exercise,
// the editor's start takes the start screen away and the tabs show. Either
// way the panel stands on the bottom edge and the score ends at its top.
TEST_F(LeavingAnExercise, ANewSongsTabWaitsUnderTheStartScreen)
{
    auto* panel = dynamic_cast<PanelView*>(Cantavo::cantavo()->bottomPanel());
    ASSERT_NE(panel, nullptr);
    QWidget* score = Cantavo::cantavo()->notationScrollView();
    RightPanel* start = launched.view->rightPanel();
    const int m = launched.view->height();
    // The tabs take up height only while they show. Hidden, they count as 0 and the tool bar moves
    // to the very top of the panel, which the score above has to follow.
    const auto expectPanes = [&](bool stripShows) {
        ASSERT_NE(panel->getTitleTabBar(), nullptr);
        EXPECT_EQ(panel->getTitleTabBar()->isHidden(), !stripShows);
        const int strip = stripShows ? TitleTabScrollView::kHeight : 0;
        EXPECT_EQ(panel->toolBar()->y(), strip);
        if (panel->percentOpen() > 0) {
            EXPECT_EQ(panel->y() + panel->height(), m);
        } else {
            // Closed, the tool bar ends on the bottom edge, so the panel starts lower by the
            // height of the tabs when they are hidden.
            EXPECT_EQ(panel->y() + PanelView::kToolBarHeight + strip, m);
        }
        EXPECT_EQ(score->y() + score->height(), panel->y());
    };
    // The editor's case goes first, while no exercise has run in this window yet.
    for (const bool viaExercise : {false, true}) {
        SCOPED_TRACE(viaExercise ? "leaving an exercise" : "in the editor");
        if (viaExercise) {
            ASSERT_NE(Exercise("NameTheInterval"), nullptr);
        }
        // The animation is instant here by the fixture's setting, so the start screen is fully
        // open once Settle returns.
        start->openWithAnimation();
        Settle(launched);
        ASSERT_TRUE(start->showingStartScreen());
        ::GetCurrentActivity()->QueueTask(Activity::kTaskNewFile);
        Settle(launched);
        ASSERT_TRUE(InEditor());
        // In the editor the start screen stays up over the new song; leaving an exercise removes
        // it without being asked.
        EXPECT_EQ(start->showingStartScreen(), !viaExercise);
        expectPanes(!start->showingStartScreen());
        start->closeWithAnimation();
        Settle(launched);
        ASSERT_FALSE(start->showingStartScreen());
        // Whichever case it was, both have to end in the same layout once the start screen is
        // gone.
        expectPanes(true);
        EXPECT_EQ(TabTitles().back(), ::GetCurrentSong()->GetTitle());
    }
}
