// An activity file in the resource folder is the activity the main view
// launches: its definition is read, its title kept and its embedded song put
// on screen; without a file that reads, no activity starts, an alert names
// the file and the edition's blank grand staff is shown.

#include "app/CantavoView.h"
#include "activity/questions/ui/ActivityPanels.h"
#include "activity/questions/ui/ChoiceBoxesView.h"
#include "activity/questions/ui/CountdownDisplay.h"
#include "activity/questions/ui/ExampleListPanel.h"
#include "app/panes/PlayBarView.h"
#include "app/panes/TopHeaderView.h"
#include "app/widgets/MessagePanel.h"
#include "ui/widgets/NSLabel.h"

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/DefinitionEncoder.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestPdf.h"
#include "tests/app/LaunchedView.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>

using TestSupport::Big32;
using TestSupport::DefinitionEncoder;
using TestSupport::Units;

namespace {

std::vector<uint8_t> ScoredSongBytes()
{
    // The song writer needs the program's file formats in place.
    HeadlessSetUp formats;
    CantavoCore::Song song;
    TestSupport::AppendScoredStaff(song, "clef 4/4 q@180 q@188 q@196 q@203 |");
    return song.WriteToData();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(ActivityLaunch, TheResourceFoldersActivityRunsWithItsTitleAndEmbeddedSong)
{
    const std::string folder = TestSupport::FreshTempFolder("activity-launch");
    std::filesystem::create_directories(folder + "Activities");
    const std::vector<uint8_t> song = ScoredSongBytes();
    ASSERT_FALSE(song.empty());
    WriteFile(folder + "Activities/scales.act", DefinitionEncoder(0x7003, 0x0001)
                                                    .Chunk("AcId", Big32(CantavoView::kEditionActivityId))
                                                    .Chunk("AcTl", Units(u"Scales"))
                                                    .Chunk("TScr", song)
                                                    .bytes);
    LaunchedView launched(folder);
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->identity.activityId, CantavoView::kEditionActivityId);
    EXPECT_EQ(activity->identity.activityTitle, L"Scales");
    CantavoCore::Song* shown = ::GetCurrentSong();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->staves.size(), 1u);
    EXPECT_EQ(TestSupport::NotePitches(*shown->staves.front()), (std::vector<int>{180, 188, 196, 203}));
}

// Without an activity the window still shows the song the edition's activity
// would have, and says which file to reinstall.
void ExpectNoActivityButTheGrandStaff(LaunchedView& launched)
{
    EXPECT_EQ(::GetCurrentActivity(), nullptr);
    CantavoCore::Song* shown = ::GetNotationSong();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->staves.size(), 2u) << "the edition's blank grand staff";
    for (CantavoCore::Staff* staff : shown->staves)
        EXPECT_EQ(TestSupport::Describe(*staff), "clef key 4/4 -w | -w | -w | -w |");
    MessagePanel* alert = launched.view->messagePanel();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->contentView()->messageLabel()->text().toStdString(),
              "MVRes/Melvane.act is missing or damaged: reinstall Melvane");
}

TEST(ActivityLaunch, WithoutTheActivityFileNoActivityStartsAndTheAlertNamesIt)
{
    LaunchedView launched(TestSupport::FreshTempFolder("activity-launch-none"));
    ExpectNoActivityButTheGrandStaff(launched);
}

TEST(ActivityLaunch, AnActivityFileWithAWrongMagicStartsNoActivity)
{
    const std::string folder = TestSupport::FreshTempFolder("activity-launch-bad");
    std::filesystem::create_directories(folder + "Activities");
    std::vector<uint8_t> bytes =
        DefinitionEncoder(0x7003, 0x0001).Chunk("AcId", Big32(CantavoView::kEditionActivityId)).bytes;
    bytes[3] = 'x';
    WriteFile(folder + "Activities/broken.act", bytes);
    LaunchedView launched(folder);
    ExpectNoActivityButTheGrandStaff(launched);
}

TEST(ActivityLaunch, TheEndOfAnExerciseBringsBackTheEditionsActivity)
{
    LaunchedView launched(TestSupport::BuiltResourceDir());
    CantavoCore::Activity* exercise = ::GetCurrentActivity();
    ASSERT_NE(exercise, nullptr);
    // The activity on screen stands for an exercise opened in its place.
    exercise->identity.activityId = 0x12345678;
    launched.view->LoadPlaceholderActivity();
    EXPECT_EQ(::GetCurrentActivity(), exercise) << "the caller returns first";
    QCoreApplication::processEvents();
    CantavoCore::Activity* edition = ::GetCurrentActivity();
    ASSERT_NE(edition, nullptr);
    EXPECT_EQ(edition->GetActivityId(), CantavoCore::Activity::kSongwritingActivityId);
    EXPECT_EQ(edition->identity.activityType, 1);
}

TEST(ActivityLaunch, FileOpenOfAnExerciseStartsItAndTheEditorComesBackWithItsSong)
{
    const std::string folder = TestSupport::FreshTempFolder("activity-open-exercise");
    const std::vector<uint8_t> song = ScoredSongBytes();
    WriteFile(folder + "Mine.mv4", song);
    LaunchedView launched(TestSupport::BuiltResourceDir());
    FileHandler handler;
    launched.headless.hub().setFileHandler(&handler);
    CantavoCore::Activity* editor = ::GetCurrentActivity();
    ASSERT_NE(editor, nullptr);
    ::SetSongToOpen(folder + "Mine.mv4");
    editor->DoTask(CantavoCore::Activity::kTaskOpenFromFinder);
    ASSERT_NE(::GetCurrentSong(), nullptr);
    ASSERT_EQ(::GetCurrentSong()->staves.size(), 1u) << "the user's song is open";

    ::SetSongToOpen(TestSupport::BuiltResourceDir() + "Exercises/PlayItBack.act");
    editor->DoTask(CantavoCore::Activity::kTaskOpenFromFinder);
    EXPECT_EQ(::GetCurrentActivity(), editor) << "the caller returns first";
    launched.headless.mainQueue().Pump(); // the launch event's work
    QCoreApplication::processEvents();    // the start, after the caller
    CantavoCore::Activity* exercise = ::GetCurrentActivity();
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetActivityId(), 0x4D560101u);
    EXPECT_EQ(exercise->identity.activityType, 11);
    EXPECT_EQ(::GetSongToOpen(), "") << "an activity file is no song to open";

    // An exam's end, task 31 or File, Close: the editor comes back with the
    // song the user had open.
    launched.view->LoadPlaceholderActivity();
    QCoreApplication::processEvents();
    CantavoCore::Activity* back = ::GetCurrentActivity();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetActivityId(), CantavoView::kEditionActivityId);
    ASSERT_NE(::GetCurrentSong(), nullptr);
    ASSERT_EQ(::GetCurrentSong()->staves.size(), 1u);
    EXPECT_EQ(TestSupport::NotePitches(*::GetCurrentSong()->staves.front()), (std::vector<int>{180, 188, 196, 203}));
    launched.view->endActivity();
    launched.headless.hub().setFileHandler(nullptr);
}

// An exercise with levels starts in its first level and asks its first
// question: nothing else would ask it.
TEST(ActivityLaunch, AnExerciseOpenedFromItsFileAsksItsFirstQuestion)
{
    LaunchedView launched(TestSupport::BuiltResourceDir());
    FileHandler handler;
    launched.headless.hub().setFileHandler(&handler);
    CantavoCore::Activity* editor = ::GetCurrentActivity();
    ASSERT_NE(editor, nullptr);
    ::SetSongToOpen(TestSupport::BuiltResourceDir() + "Exercises/PlayItBack.act");
    editor->DoTask(CantavoCore::Activity::kTaskOpenFromFinder);
    launched.headless.mainQueue().Pump();
    QCoreApplication::processEvents();
    CantavoCore::Activity* exercise = ::GetCurrentActivity();
    ASSERT_NE(exercise, nullptr);
    ASSERT_EQ(exercise->GetActivityId(), 0x4D560101u);
    EXPECT_EQ(exercise->exercise.currentSubactivity, 1);
    EXPECT_EQ(exercise->exercise.levelName, L"First level");
    EXPECT_EQ(exercise->cycle.questionNumber, 0) << "asked once the start is over";
    const std::vector<uint32_t> queued = exercise->timers.pendingTasks;
    EXPECT_NE(std::find(queued.begin(), queued.end(), CantavoCore::Activity::kTaskNextExample), queued.end());
    for (int i = 0; i < 10 && !exercise->timers.pendingTasks.empty(); ++i)
        exercise->RunNextPendingTask();
    EXPECT_EQ(exercise->cycle.questionNumber, 1);
    EXPECT_TRUE(exercise->exercise.c3Word & CantavoCore::kC3PresentingExample);
    launched.view->endActivity();
    launched.headless.hub().setFileHandler(nullptr);
}

// The open panel answers with an exercise file: it starts from the task
// queue alone, with no drawing of the score and no click on it.
TEST(ActivityLaunch, AnExerciseChosenInTheOpenPanelStartsWithoutWaitingForTheScore)
{
    struct ChoosingHandler : FileHandler {
        void ChooseFileToOpen(OpenKind, std::function<void(const std::string&)> chosen) override
        {
            chosen(TestSupport::BuiltResourceDir() + "Exercises/NameTheInterval.act");
        }
    };
    LaunchedView launched(TestSupport::BuiltResourceDir());
    ChoosingHandler handler;
    launched.headless.hub().setFileHandler(&handler);
    CantavoCore::Activity* editor = ::GetCurrentActivity();
    ASSERT_NE(editor, nullptr);
    editor->DoTask(CantavoCore::Activity::kTaskOpenFile);
    for (int i = 0; i < 10 && !editor->timers.pendingTasks.empty(); ++i)
        editor->RunNextPendingTask();
    launched.headless.mainQueue().Pump();
    QCoreApplication::processEvents();
    CantavoCore::Activity* exercise = ::GetCurrentActivity();
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetActivityId(), 0x4D560105u) << "the exercise runs";
    launched.view->endActivity();
    launched.headless.hub().setFileHandler(nullptr);
}

// What the exercises' own buttons and settings open: the countdown of a
// timed exam, the level chooser, the list of stored examples.
TEST(ActivityLaunch, AnExercisesButtonsAndTimeLimitOpenTheirPanels)
{
    LaunchedView launched(TestSupport::BuiltResourceDir());
    FileHandler handler;
    launched.headless.hub().setFileHandler(&handler);

    CantavoCore::Activity* exam = OpenExercise(launched, "PlayItBackExam");
    ASSERT_NE(exam, nullptr);
    EXPECT_EQ(exam->cycle.questionNumber, 1);
    CountdownDisplay* countdown = ActivityPanels::CountdownOf(exam->timers.countdownPanel);
    ASSERT_NE(countdown, nullptr) << "a timed question shows the countdown";
    EXPECT_TRUE(countdown->isVisible());
    // The program's start gives the play bar its chooser.
    PlayBarView::setLevelChooserMaker(ActivityPanels::MakeLevelChooser);
    EXPECT_EQ(launched.view->playBar()->levelChooserPanel(), nullptr);
    exam->DoTask(CantavoCore::Activity::kTaskShowLevelChooser);
    QWidget* levels = launched.view->playBar()->levelChooserPanel();
    ASSERT_NE(levels, nullptr) << "the Levels button opens the chooser";
    EXPECT_TRUE(levels->isVisible());
    levels->close();
    QCoreApplication::processEvents();
    PlayBarView::setLevelChooserMaker({});

    CantavoCore::Activity* reading = OpenExercise(launched, "SightReading");
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(ActivityPanels::CountdownOf(reading->timers.countdownPanel), nullptr) << "untimed";
    reading->DoTask(CantavoCore::Activity::kTaskShowExampleList);
    QCoreApplication::processEvents();
    ExampleListViewPanel* examples = ActivityPanels::ExampleListOf(reading->timers.exampleListPanel);
    ASSERT_NE(examples, nullptr) << "the Examples button opens the list";
    EXPECT_TRUE(examples->isVisible());
    EXPECT_EQ(examples->contentView()->exampleCount(), 3);
    EXPECT_EQ(examples->getIndexedExampleID(0), reading->songs.exampleList[0]->id);
    launched.view->endActivity();
    launched.headless.hub().setFileHandler(nullptr);
}

TEST(ActivityLaunch, FileOpenOfADamagedActivityFileKeepsTheEditor)
{
    const std::string folder = TestSupport::FreshTempFolder("activity-open-damaged");
    WriteFile(folder + "Broken.act", {'T', 'C', 'A', 'c', 0, 0, 0, 4, 0x70});
    LaunchedView launched(TestSupport::BuiltResourceDir());
    FileHandler handler;
    launched.headless.hub().setFileHandler(&handler);
    CantavoCore::Activity* editor = ::GetCurrentActivity();
    ASSERT_NE(editor, nullptr);
    CantavoCore::Song* song = ::GetCurrentSong();
    ::SetSongToOpen(folder + "Broken.act");
    editor->DoTask(CantavoCore::Activity::kTaskOpenFromFinder);
    launched.headless.mainQueue().Pump();
    QCoreApplication::processEvents();
    EXPECT_EQ(::GetCurrentActivity(), editor);
    EXPECT_EQ(::GetCurrentSong(), song);
    EXPECT_EQ(::GetSongToOpen(), "");
    launched.view->endActivity();
    launched.headless.hub().setFileHandler(nullptr);
}

namespace {

// The text of the feedback message over the score; empty without one.
std::string MessageOnScreen(LaunchedView& launched)
{
    ChoiceBoxesView* panel = launched.view->getChoiceBoxesView();
    return panel && !panel->isHidden() ? panel->title().toStdString() : std::string();
}

int VisibleNotes(const CantavoCore::Staff& staff)
{
    int visible = 0;
    for (CantavoCore::StaffItem* note = staff.FirstNote(); note; note = note->GetNextNote())
        if (!(note->flags & CantavoCore::kItemHidden))
            ++visible;
    return visible;
}

} // namespace

// The exercises that play a melody or a rhythm for the student to play or
// tap back write it on their example staff, where the student sees it and
// the performance is graded against it.
TEST(ActivityLaunch, APlayedBackExampleStandsOnItsStaffAndTheAnswerIsGradedAgainstIt)
{
    LaunchedView launched(TestSupport::BuiltResourceDir());
    launched.window->show();
    FileHandler handler;
    launched.headless.hub().setFileHandler(&handler);
    for (const char* file : {"PlayItBack", "PlayItBackExam", "RhythmLayers", "RhythmLayersExam"}) {
        SCOPED_TRACE(file);
        CantavoCore::Activity* exercise = OpenExercise(launched, file);
        ASSERT_NE(exercise, nullptr);
        ASSERT_EQ(exercise->cycle.questionNumber, 1);
        CantavoCore::Song* song = ::GetNotationSong();
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song, exercise->songs.song) << "the question's song is on screen";
        CantavoCore::Staff* example = exercise->GetTopEditableStaff();
        ASSERT_NE(example, nullptr) << "the staff the example is written into";
        const size_t notes = TestSupport::NotePitches(*example).size();
        EXPECT_GT(notes, 0u) << "the composed example is on the staff, not measure rests";
        EXPECT_GT(VisibleNotes(*example), 0) << "and shows";
        // Nothing played: every note of the example is missed.
        exercise->DoTask(CantavoCore::Activity::kTaskEvaluate);
        EXPECT_EQ(exercise->exercise.missingCount, notes);
        EXPECT_TRUE(exercise->exercise.c4Word & CantavoCore::kC4AnswerIsIncomplete);
        EXPECT_EQ(exercise->results.possiblePoints, 2);
    }
    launched.view->endActivity();
    launched.headless.hub().setFileHandler(nullptr);
}

// After an answer the exercise says how it went, in the words its file
// gives, and a click brings the next question with its prompt.
TEST(ActivityLaunch, ARightAndAWrongAnswerShowTheExercisesOwnFeedback)
{
    LaunchedView launched(TestSupport::BuiltResourceDir());
    launched.window->show();
    FileHandler handler;
    launched.headless.hub().setFileHandler(&handler);
    CantavoCore::Activity* exercise = OpenExercise(launched, "NameTheInterval");
    ASSERT_NE(exercise, nullptr);
    const auto runQueued = [&] {
        for (int i = 0; i < 20 && !exercise->timers.pendingTasks.empty(); ++i)
            exercise->RunNextPendingTask();
        launched.headless.mainQueue().Pump();
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(MessageOnScreen(launched), "Which interval do you hear? Choose its name.");
    const int32_t right = exercise->draws.correctBox;
    ASSERT_GT(right, 0);
    exercise->ChooseBox(static_cast<uint32_t>(right));
    runQueued();
    EXPECT_EQ(MessageOnScreen(launched), "Right! 2 points. Click for the next interval.");

    ChoiceBoxesView* panel = launched.view->getChoiceBoxesView();
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 4, 4));
    runQueued();
    EXPECT_EQ(exercise->cycle.questionNumber, 2) << "the click brought the next question";
    EXPECT_EQ(MessageOnScreen(launched), "Which interval do you hear? Choose its name.");
    const int32_t wrong = exercise->draws.correctBox == 1 ? 2 : 1;
    exercise->ChooseBox(static_cast<uint32_t>(wrong));
    runQueued();
    EXPECT_EQ(MessageOnScreen(launched), "Not this one. Click for the next interval.");

    // A performance played back: nothing played.
    CantavoCore::Activity* playing = OpenExercise(launched, "PlayItBack");
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(MessageOnScreen(launched), "Listen to the melody, then play it back on the keyboard.");
    playing->DoTask(CantavoCore::Activity::kTaskEvaluate);
    EXPECT_EQ(MessageOnScreen(launched), "Nothing was played. Press Next for another melody.");
    launched.view->endActivity();
    launched.headless.hub().setFileHandler(nullptr);
}

// An exam of five opened from its file runs to its end from the window:
// five questions answered, "Exam is completed", and the click on the last
// message brings the editor back while the program keeps running.
TEST(ActivityLaunch, AnExamOpenedFromItsFileRunsToItsEndAndTheEditorComesBack)
{
    for (const char* file : {"PlayItBackExam", "RhythmLayersExam"}) {
        SCOPED_TRACE(file);
        // Timers move only when the test moves them: an exam's delayed tasks
        // (the question's replay, the reward's pause) would otherwise fire
        // into whatever question a slow run has reached by then.
        TestSupport::InstalledManualClock clock;
        LaunchedView launched(TestSupport::BuiltResourceDir());
        launched.window->show();
        FileHandler handler;
        launched.headless.hub().setFileHandler(&handler);
        CantavoCore::Activity* exam = OpenExercise(launched, file);
        ASSERT_NE(exam, nullptr);
        const auto runQueued = [&] {
            for (int i = 0; i < 20 && !exam->timers.pendingTasks.empty(); ++i)
                exam->RunNextPendingTask();
            launched.headless.mainQueue().Pump();
            QCoreApplication::processEvents();
        };
        // The exam's first button is its "Next".
        ASSERT_EQ(exam->playBar.playBarTasks[0], CantavoCore::Activity::kTaskNextExample);
        const auto pressNext = [&] {
            launched.view->playBar()->buttonPressed(1);
            runQueued();
        };
        for (int question = 1; question <= 5; ++question) {
            ASSERT_EQ(exam->cycle.questionNumber, question);
            ASSERT_EQ(::GetCurrentActivity(), exam);
            // Nothing played or tapped; "Next" grades the answer first. A
            // tapped rhythm is graded when its tapping time is over.
            if (!exam->exercise.answered) {
                EXPECT_NE(exam->timers.progressMessage, L"Exam is completed");
                pressNext();
            }
            ASSERT_TRUE(exam->exercise.answered);
            if (question < 5) {
                const std::string message = MessageOnScreen(launched);
                EXPECT_TRUE(message.rfind("Nothing was", 0) == 0 || message.rfind("Not quite", 0) == 0) << message;
                pressNext();
            }
        }
        EXPECT_EQ(exam->timers.progressMessage, L"Exam is completed");
        EXPECT_EQ(exam->exercise.exampleResultState, 5);
        EXPECT_EQ(MessageOnScreen(launched), "The exam is over. Click to return to the editor.");
        // A further question is refused while the exam waits for its click.
        exam->DoTask(CantavoCore::Activity::kTaskNewQuestion);
        EXPECT_EQ(exam->cycle.questionNumber, 5);

        ChoiceBoxesView* panel = launched.view->getChoiceBoxesView();
        ASSERT_NE(panel, nullptr);
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(panel->width() - 4, 4));
        launched.headless.mainQueue().Pump();
        QCoreApplication::processEvents();
        CantavoCore::Activity* back = ::GetCurrentActivity();
        ASSERT_NE(back, nullptr) << "the program goes on";
        EXPECT_EQ(back->GetActivityId(), CantavoView::kEditionActivityId);
        launched.view->endActivity();
        launched.headless.hub().setFileHandler(nullptr);
    }
}
