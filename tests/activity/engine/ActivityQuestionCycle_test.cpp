// The question cycle: completed exams, stored examples, section advances,
// generation, display and presentation by question and performance mode,
// the starting-note hint and the start tool.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/events/EventTable.h"
#include "framework/resources/MidiResource.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoggingSampler.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {
// Puts a song with an example staff and a student staff into an Activity, calls NextQuestion and
// checks what it left behind: fields, queued task codes, staff options and the calls the hub
// recorded. Exams, stored examples and section changes take other ways through the same call, and
// some finish only after a delay on the manual clock. Several tables reuse the fixture's one
// activity, so their loops remove the old song and put back the state that the next row depends
// on.
constexpr uint64_t kMs = 1'000'000;

struct QuestionCycle : ::testing::Test {
    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    TestSupport::LoggingSampler sampler;
    std::unique_ptr<Activity> owned = std::make_unique<Activity>();
    Activity& activity = *owned;

    QuestionCycle() { bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler)); }
    // The activity goes first, while the hub and the sampler it may still reach are alive. The
    // sampler is then taken out of the script, because as a later member it is destroyed before
    // the headless set-up and the hub. The reference named activity is dead after the reset.
    ~QuestionCycle() override
    {
        owned->Stop();
        owned.reset();
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(nullptr));
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Each of the three rounds gives the timers time to post and then runs the main queue, so work
    // that posts further work gets done too. Where a task may come later still, the tests wait
    // with Eventually.
    void Advance(uint64_t ns)
    {
        clock.Advance(ns);
        for (int i = 0; i < 3; ++i) {
            TestSupport::SettleBriefly();
            headless.mainQueue().Pump();
        }
    }
    // A song whose top staff holds the (locked) example and a student staff below.
    Song* MakeSong(const std::string& example = "lock clef 4/4 q@180 q@188 h@196 |")
    {
        // The default example fills one bar of 4/4: quarters at pitches 180 and 188 and a half at
        // 196. The new song replaces the activity's pointer without freeing an earlier song, so
        // loops that call this again delete the song and clear the pointer themselves.
        auto* song = new Song;
        TestSupport::AppendScoredStaff(*song, example, 0);
        Staff* student = TestSupport::AppendScoredStaff(*song, "clef 4/4 |", 150);
        student->flags |= kStaffStudent;
        // The example is what a performance is measured against.
        song->activeStaff = song->staves[0];
        activity.songs.song = song;
        return song;
    }
    bool Pending(uint32_t code) const
    {
        const auto& tasks = activity.timers.pendingTasks;
        return std::find(tasks.begin(), tasks.end(), code) != tasks.end();
    }
    void StoreExamples(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto entry = std::make_unique<ExampleEntry>();
            entry->id = static_cast<uint32_t>(i + 1);
            activity.songs.exampleList.push_back(std::move(entry));
        }
    }
};
} // namespace

// ---- exams ----------------------------------------------------------------------

TEST_F(QuestionCycle, AnExamOfNoQuestionsIsCompleteAtOnce)
{
    MakeSong();
    activity.results.timedRun = 1;
    // In an exam passThreshold is the number of questions to ask. With 0 that number is reached
    // before the first one, so NextQuestion goes straight to state 5 and waits for a click.
    activity.scoring.passThreshold = 0;
    activity.NextQuestion();
    EXPECT_EQ(activity.timers.progressMessage, L"Exam is completed");
    EXPECT_EQ(activity.exercise.exampleResultState, 5);
    EXPECT_EQ(activity.cycle.questionNumber, 0) << "no question is built";
    EXPECT_TRUE(activity.exercise.c3Word & kC3WaitingForClick);
    EXPECT_TRUE(activity.exercise.c3Word & kC3LevelPassed);
    ASSERT_EQ(bridge.CountOf("SetProgressMessage"), 1u);
    EXPECT_EQ(bridge.CountOf("ShowChoiceBoxes"), 0u);
}

TEST_F(QuestionCycle, AnExamOfFiveEndsAfterTheFifthAnswerAndTheClickBringsBackTheEditor)
{
    MakeSong();
    activity.identity.activityType = 2; // a choice question
    activity.results.timedRun = 1;
    activity.scoring.passThreshold = 5;
    activity.exercise.pointsPerItem = 1;
    activity.exercise.questionMode = 9;
    for (int i = 1; i <= 5; ++i) {
        activity.NextQuestion();
        EXPECT_EQ(activity.cycle.questionNumber, i);
        // Set after the question is built, so that building it can't overwrite the box; choosing 2
        // is then the right answer each time.
        activity.draws.correctBox = 2;
        activity.ChooseBox(2);
        // After the fifth answer this count equals the threshold of 5, and ChooseBox itself ends
        // the exam; no further NextQuestion is needed for it.
        EXPECT_EQ(activity.scoring.examQuestionsAsked, i);
        if (i < 5) {
            EXPECT_NE(activity.timers.progressMessage, L"Exam is completed") << i;
            EXPECT_NE(activity.exercise.exampleResultState, 5) << i;
        }
    }
    EXPECT_EQ(activity.timers.progressMessage, L"Exam is completed");
    EXPECT_EQ(activity.exercise.exampleResultState, 5);
    EXPECT_TRUE(activity.IsWaitingForClick());

    // A new question asked later builds nothing.
    activity.DoTask(Activity::kTaskNewQuestion);
    EXPECT_EQ(activity.cycle.questionNumber, 5);
    EXPECT_EQ(activity.exercise.exampleResultState, 5);

    bridge.ClearCalls();
    activity.ContinueAfterClick();
    Advance(1 * kMs);
    ASSERT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return bridge.CountOf("LoadPlaceholderActivity") == 1u;
    })) << "the exam's end goes back to the placeholder activity";
    EXPECT_EQ(bridge.CountOf("QuitProgram"), 0u) << "the program keeps running";
}

// ---- stored examples and sections --------------------------------------------------

TEST_F(QuestionCycle, StoredExamplesStartAtOneAndMoveByListMode)
{
    // The first call picks the first stored example in both list modes. In mode 1 the second call
    // moves from 1 to 2, in mode 2 it stays at 1. The example number counts from 1, the index
    // beside it from 0.
    struct Case {
        uint16_t listMode;
        int32_t second;
    } cases[] = {{1, 2}, {2, 1}};
    for (const Case& c : cases) {
        Activity local;
        local.songs.exampleListMode = c.listMode;
        local.identity.activityType = 6;
        for (int i = 0; i < 3; ++i) {
            auto entry = std::make_unique<ExampleEntry>();
            entry->id = static_cast<uint32_t>(i + 1);
            local.songs.exampleList.push_back(std::move(entry));
        }
        local.NextQuestion();
        EXPECT_EQ(local.songs.currentExampleNumber, 1) << c.listMode;
        EXPECT_EQ(local.songs.currentExampleIndex, 0u);
        local.NextQuestion();
        EXPECT_EQ(local.songs.currentExampleNumber, c.second) << c.listMode << ": mode 2 waits for task 24";
        local.Stop();
    }
}

TEST_F(QuestionCycle, ASectionAdvanceBuildsTheFirstQuestionAfterTheChime)
{
    MakeSong();
    activity.identity.activityType = 6;
    activity.identity.definitionBytes = {1, 2, 3};
    activity.exercise.subactivityList = new SubactivityList(&activity);
    SubactivityRecord next;
    next.definition = {9};
    activity.exercise.subactivityList->AddRecord(next, 1000);
    // The condition asks for two answered problems and has the automatic flag. problemsAnswered is
    // set to 2 below, so NextQuestion finds the goal met and changes the section instead of
    // building a question.
    activity.exercise.subactivityList->GetRecord(0)->advanceCondition = {3 | kAdvanceAutomatically, 0, 0, 2, 0, 0};
    StoreExamples(2);
    // The old section stands at the last of its two examples and has points, so the 1 and the
    // zeros checked at the end show that the change of section reset them.
    activity.songs.currentExampleNumber = 2;
    activity.exercise.problemsAnswered = 2;
    activity.scoring.totalPoints = 7;

    activity.NextQuestion();
    EXPECT_EQ(activity.exercise.currentSubactivity, 1);
    EXPECT_EQ(activity.cycle.questionNumber, 0) << "nothing is built while the chime sounds";
    ASSERT_EQ(sampler.log.size(), 1u);
    // The section's definition brings its own stored examples.
    StoreExamples(2);
    // The pause after the chime lasts two seconds. At 1999 ms no question may exist yet; one
    // millisecond more makes the task due that builds it.
    Advance(1999 * kMs);
    EXPECT_EQ(activity.cycle.questionNumber, 0);
    Advance(1 * kMs);
    // The chime's task runs on the task timer's thread: under a loaded
    // machine it may land after the settling that Advance allows.
    ASSERT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return activity.cycle.questionNumber == 1;
    })) << "the first question of the new section is built";
    EXPECT_EQ(activity.songs.currentExampleNumber, 1) << "the section's examples start again";
    EXPECT_EQ(activity.scoring.totalPoints, 0);
    EXPECT_EQ(activity.exercise.problemsAnswered, 0);
    EXPECT_TRUE(activity.exercise.messageC3 & kC3IsFirstQuestion);
    EXPECT_TRUE(activity.exercise.messageC3 & kC3SubactivityJustAdvanced);
    // The mark for a question in preparation is off again. Left on, the next NextQuestion would
    // count as a re-entry and build nothing.
    EXPECT_EQ(activity.cycle.preparingQuestion, 0);
}

TEST_F(QuestionCycle, PracticeModeNeverAdvances)
{
    MakeSong();
    activity.identity.definitionBytes = {1, 2, 3};
    activity.exercise.subactivityList = new SubactivityList(&activity);
    SubactivityRecord next;
    next.definition = {9};
    activity.exercise.subactivityList->AddRecord(next, 1000);
    // The goal is 5 points and 500 are earned, so with practiceMode at 0 this record would be left
    // at once. Practice mode passes over the goal: the question is built and no chime sounds.
    activity.exercise.subactivityList->GetRecord(0)->advanceCondition = {1 | kAdvanceAutomatically, 5, 0, 0, 0, 0};
    activity.exercise.practiceMode = 1;
    activity.exercise.pointsEarned = 500;
    activity.NextQuestion();
    EXPECT_EQ(activity.exercise.currentSubactivity, 0);
    EXPECT_EQ(activity.cycle.questionNumber, 1);
    EXPECT_TRUE(sampler.log.empty());
}

// ---- the new question's state ----------------------------------------------------------

TEST_F(QuestionCycle, ANewQuestionResetsItsStateAndSetsItsWords)
{
    MakeSong();
    activity.identity.activityType = 8;
    auto& ex = activity.exercise;
    ex.c3Word = kC3WaitingForClick | kC3DisplayingScore | kC3ShowingAnswer | kC3LevelPassed | kC3IsFirstQuestion;
    ex.answered = 1;
    ex.retry = 1;
    ex.lastSinglePitch = 180;
    ex.playCount = 3;
    activity.answerBoxes.chosenBox = 2;
    // The first pass starts from the words and fields set above, the second from what the first
    // left. The running score is what the test changes between them, which shows that
    // kC3ScoreIsZero is set at 0 and taken away again at 4.
    for (int32_t running : {0, 4}) {
        activity.scoring.runningScore = running;
        activity.NextQuestion();
        EXPECT_EQ(ex.answered, 0);
        EXPECT_EQ(ex.retry, 0);
        EXPECT_EQ(ex.lastSinglePitch, 0u);
        EXPECT_EQ(ex.playCount, 0);
        EXPECT_EQ(activity.answerBoxes.chosenBox, 0u);
        EXPECT_EQ(ex.c3Word & (kC3WaitingForClick | kC3DisplayingScore | kC3ShowingAnswer | kC3LevelPassed), 0u);
        EXPECT_TRUE(ex.c3Word & kC3PresentingExample);
        EXPECT_TRUE(ex.c3Word & kC3IsFirstQuestion) << "other bits stay";
        EXPECT_EQ((ex.c3Word & kC3ScoreIsZero) != 0, running == 0);
    }
    EXPECT_EQ(activity.cycle.questionNumber, 2);
    EXPECT_EQ(activity.GetNextQuestionNumber(), 3);
}

TEST_F(QuestionCycle, AReentryOnlySelectsTheStartToolAndStartsTheCountdown)
{
    MakeSong();
    activity.identity.activityId = 0x95350134;
    // Set as if a question were already being prepared. NextQuestion then builds no second one and
    // goes on to the start tool; this activity id is one of those that start with tool 921 of set
    // 2004.
    activity.cycle.preparingQuestion = 1;
    const TaskOutcome outcome = activity.NextQuestion();
    // An untimed activity: the countdown's step has nothing to do.
    EXPECT_EQ(outcome, (TaskOutcome{TaskResult::kNothingToDo, nullptr}));
    EXPECT_EQ(activity.cycle.questionNumber, 0);
    EXPECT_EQ(bridge.CountOf("ShowChoiceBoxes"), 0u);
    ASSERT_EQ(bridge.CountOf("SetSelectedTool"), 1u);
    EXPECT_EQ(bridge.CallsTo("SetSelectedTool")[0].args, (std::vector<std::string>{"921", "2004"}));
}

// ---- tables G, D and P -----------------------------------------------------------------

TEST_F(QuestionCycle, GenerationAsksTheGeneratorOfTheQuestionMode)
{
    struct Case {
        uint16_t mode;
        uint16_t type;
        const char* generator; // the first stand-in that answered, or null
    } cases[] = {
        // Every mode's generation and presentation is built: none answers
        // with a stand-in.
        {1, 6, nullptr},  {2, 6, nullptr},  {3, 6, nullptr},  {4, 6, nullptr},  {5, 6, nullptr},  {9, 6, nullptr},
        {15, 6, nullptr}, {13, 32, nullptr}, {14, 6, nullptr}, {13, 6, nullptr}, {16, 6, nullptr},
    };
    for (const Case& c : cases) {
        MakeSong();
        activity.exercise.questionMode = c.mode;
        activity.identity.activityType = c.type;
        activity.exercise.performanceMode = 0;
        const TaskOutcome outcome = activity.NextQuestion();
        // A row without a generator expects kNothingToDo: with performance mode 0 nothing is left
        // to do once the question is built. A name in the row would make the expected outcome
        // kNotAvailable with that name.
        const TaskOutcome expected = c.generator ? TaskOutcome{TaskResult::kNotAvailable, c.generator}
                                                 : TaskOutcome{TaskResult::kNothingToDo, nullptr};
        EXPECT_EQ(outcome, expected)
            << c.mode << ": " << (outcome.unavailable ? outcome.unavailable : "none");
        activity.songs.song->chords.chordLineShown = 1;
        delete activity.songs.song;
        activity.songs.song = nullptr;
    }
}

TEST_F(QuestionCycle, ExampleModesComposeTheExampleAndHandItToTheNotation)
{
    for (uint16_t mode : {9, 15, 1}) {
        Song* song = MakeSong();
        bridge.ClearCalls();
        activity.exercise.questionMode = mode;
        activity.identity.activityType = 6;
        activity.NextQuestion();
        EXPECT_EQ(bridge.CountOf("SetNotationSong"), mode == 1 ? 0u : 1u) << mode;
        if (mode != 1) {
            EXPECT_GT(song->staves[0]->CountNotes(), 0) << mode;
        }
        delete activity.songs.song;
        activity.songs.song = nullptr;
    }
}

TEST_F(QuestionCycle, TheLayerLimitStopsAnExampleAndItsTapping)
{
    Song* song = MakeSong();
    // Two staves come from MakeSong and six are added here, which makes eight and reaches the
    // limit. Performance mode 4 would otherwise queue the tapping task, but without an example
    // there is nothing to tap.
    for (int i = 0; i < 6; ++i)
        TestSupport::AppendScoredStaff(*song, "clef 4/4 |", 300 + 150 * i);
    activity.identity.activityType = 46;
    activity.exercise.questionMode = 9;
    activity.exercise.performanceMode = 4;
    const TaskOutcome outcome = activity.NextQuestion();
    EXPECT_TRUE(activity.exercise.c3Word & kC3ReachedLayerLimit);
    EXPECT_EQ(outcome, (TaskOutcome{TaskResult::kNothingToDo, nullptr})) << "no example was asked for";
    EXPECT_FALSE(Pending(Activity::kTaskTapMelody));
    EXPECT_EQ(activity.exercise.performanceRunning, 0);
}

TEST_F(QuestionCycle, DisplayHidesRevealsOrMarksTheExampleStaff)
{
    // Hiding the music and showing the question mark are two separate option bits, and the
    // question mode and the variant decide them together. Mode 2 hides the staff with variants 1
    // and 3 but marks it only with 1, while mode 3 with variant 1 marks a staff that stays
    // visible.
    struct Case {
        uint16_t mode;
        uint16_t variant;
        bool hidden;
        bool questionMark;
    } cases[] = {
        {1, 1, true, true}, {1, 2, false, false}, {2, 1, true, true},  {2, 3, true, false},
        {2, 2, false, false}, {3, 1, false, true}, {4, 1, true, true}, {4, 3, false, false},
    };
    for (const Case& c : cases) {
        Song* song = MakeSong();
        activity.exercise.questionMode = c.mode;
        activity.settings.questionVariant = c.variant;
        activity.identity.activityType = 6;
        activity.NextQuestion();
        Staff* example = song->FindReadOnlyStaffBelow(0);
        ASSERT_NE(example, nullptr);
        EXPECT_EQ((example->options & Staff::kOptionMusicHidden) != 0, c.hidden) << c.mode << " " << c.variant;
        EXPECT_EQ((example->options & Staff::kOptionQuestionShown) != 0, c.questionMark) << c.mode << " " << c.variant;
        delete song;
        activity.songs.song = nullptr;
    }
}

// What follows a question depends on the performance mode, the question mode and the answer kind
// together. Performance modes 5 and 9 under question mode 9 queue the melody on the keys, wait for
// a performance and prepare the expected events; under question mode 1, performance mode 5 does
// none of this. Performance mode 3 prepares events for answer kind 10 but not for 3.
TEST_F(QuestionCycle, PresentationFollowsThePerformanceMode)
{
    struct Case {
        uint16_t mode;
        uint16_t performance;
        uint16_t answerKind;
        uint32_t queued;          // a task queued, or 0
        uint32_t afterPlayAction; // taskAfterPlayback
        uint8_t awaiting;         // awaitingPerformance
        bool expectedEvents;
    } cases[] = {
        {9, 5, 3, Activity::kTaskPlayMelodyOnKeys, 4, 1, true},
        {9, 9, 3, Activity::kTaskPlayMelodyOnKeys, 4, 1, true},
        {9, 4, 3, Activity::kTaskTapMelody, 4, 1, false},
        {9, 3, 10, 0, 0, 0, true},
        {9, 3, 3, 0, 0, 0, false},
        {12, 8, 3, 0, 0, 0, false},
        {2, 10, 3, Activity::kTaskPlayExample, 0, 0, false},
        {2, 11, 3, Activity::kTaskLoadSampleSongs, 2, 0, false},
        {4, 12, 3, 0, 2, 0, false},
        {1, 11, 3, Activity::kTaskLoadSampleSongs, 2, 0, false},
        {1, 5, 3, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        Song* song = MakeSong();
        // A stored example: the generator leaves the song's example as it is.
        activity.songs.exampleListMode = 2;
        activity.exercise.questionMode = c.mode;
        activity.exercise.performanceMode = c.performance;
        activity.exercise.answerKind = c.answerKind;
        activity.exercise.afterPlayAction = 0;
        activity.exercise.performanceRunning = 0;
        activity.identity.activityType = 10;
        activity.timers.pendingTasks.clear();
        activity.exercise.expectedEvents.clear();
        activity.NextQuestion();
        const std::string row = std::to_string(c.mode) + "/" + std::to_string(c.performance);
        if (c.queued) {
            EXPECT_TRUE(Pending(c.queued)) << row;
        }
        EXPECT_EQ(activity.exercise.afterPlayAction, c.afterPlayAction) << row;
        EXPECT_EQ(activity.exercise.performanceRunning, c.awaiting) << row;
        EXPECT_EQ(!activity.exercise.expectedEvents.empty(), c.expectedEvents) << row;
        activity.exercise.expectedEvents.clear();
        // Timed tasks are stopped before the song is deleted; one that came due later would find
        // it gone.
        activity.StopPendingTasks();
        delete song;
        activity.songs.song = nullptr;
    }
}

TEST_F(QuestionCycle, AnExampleOfAMelodyModePlaysAfterTwoHundredMilliseconds)
{
    MakeSong();
    activity.songs.exampleListMode = 2; // the song's example stays
    activity.identity.activityType = 10;
    activity.exercise.questionMode = 9;
    activity.exercise.performanceMode = 2;
    activity.exercise.answerKind = 10;
    activity.NextQuestion();
    EXPECT_FALSE(activity.exercise.expectedEvents.empty()) << "answer kind 10 prepares the performance";
    EXPECT_EQ(bridge.CountOf("NotationPlay"), 0u);
    // The delay is checked from both sides: nothing may play at 199 ms, and the millisecond after
    // it makes the playing task due.
    Advance(199 * kMs);
    EXPECT_EQ(bridge.CountOf("NotationPlay"), 0u);
    Advance(1 * kMs);
    EXPECT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return bridge.CountOf("NotationPlay") == 1u;
    })) << "task 1 ran";
}

TEST_F(QuestionCycle, ANegativeMarkingModeMarksTheStartPitch)
{
    Song* song = MakeSong();
    activity.identity.activityType = 6;
    activity.exercise.questionMode = 9;
    // The field is unsigned, so -1 is stored as 65535. NextQuestion has to read it as a signed
    // number to see a negative mode; taken as it stands, it would just be a large one.
    activity.exercise.playMarkingMode = static_cast<uint16_t>(-1);
    activity.NextQuestion();
    // The generated example's first pitch is the question's start pitch.
    ASSERT_EQ(bridge.CountOf("MarkKeyboardPitch"), 1u);
    EXPECT_NE(activity.question.startPitch, 0);
    EXPECT_EQ(activity.question.startPitch, song->staves[0]->FirstNotePitch());
    EXPECT_EQ(bridge.CallsTo("MarkKeyboardPitch")[0].args[0], std::to_string(activity.question.startPitch));
}

TEST_F(QuestionCycle, KeySignatureTypesWithoutKeyToolsGetAllFifteen)
{
    for (uint16_t type : {26, 44}) {
        Activity local;
        local.identity.activityType = type;
        local.NextQuestion();
        // Tool lists are indexed by the number of their set less 2001, so set 2013 is at index 12.
        // The values run from 0 to 7 and from 9 to 15; 8 is left out, which makes fifteen.
        EXPECT_EQ(local.playBar.toolLists[2013 - 2001],
                  (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15}));
        local.Stop();
    }
    Activity given;
    given.identity.activityType = 44;
    given.playBar.toolLists[2013 - 2001] = {3, 4};
    given.NextQuestion();
    EXPECT_EQ(given.playBar.toolLists[2013 - 2001], (std::vector<int32_t>{3, 4}));
    given.Stop();
}

// ---- hint and start tool -----------------------------------------------------------------

TEST_F(QuestionCycle, TheStartingNoteHintMarksTheExamplesFirstNote)
{
    // The bar opens with an entry that has no pitch, so the first note isn't the first item: the
    // search has to go past it to reach 188.
    Song* song = MakeSong("lock clef 4/4 -q q@188 h@196 |");
    activity.exercise.playMarkingMode = 4;
    activity.settings.startNoteMarker = 1;
    EXPECT_EQ(activity.ShowStartingNoteHint(), TaskOutcome{});
    ASSERT_EQ(bridge.CountOf("MarkKeyboardPitch"), 1u);
    EXPECT_EQ(bridge.CallsTo("MarkKeyboardPitch")[0].args[0], "188");
    (void)song;

    // Without an example staff nothing is marked.
    Activity bare;
    bare.exercise.playMarkingMode = 4;
    // This song has no staves, so both calls below find no first note and must leave the keyboard
    // unmarked.
    bare.songs.song = new Song;
    bridge.ClearCalls();
    bare.ShowStartingNoteHint();
    bare.MarkStartingNoteOnKeyboard();
    EXPECT_EQ(bridge.CountOf("MarkKeyboardPitch"), 0u);
    bare.Stop();
}

TEST_F(QuestionCycle, TheListedActivitiesStartWithTheQuarterNote)
{
    const uint32_t quarter[] = {0x100E04B1, 0x359000D7, 0x3590CBE0, 0x3590CCCC, 0x3590CCCD,
                                0x95350134, 0xA2FB03B6, 0x43DFB94B, 0x57950B4F, 0xE4D39E76,
                                0xE780A5B7, 0xF5EF61A8, 0x02DF189A, 0x6D95CD07, 0x5D430E34};
    // These ids bring a start tool without startToolGiven being set beforehand. The hub records
    // the tool first and then its set.
    for (uint32_t id : quarter) {
        Activity local;
        local.identity.activityId = id;
        bridge.ClearCalls();
        local.ApplyStartTool();
        ASSERT_EQ(bridge.CountOf("SetSelectedTool"), 1u) << std::hex << id;
        EXPECT_EQ(bridge.CallsTo("SetSelectedTool")[0].args, (std::vector<std::string>{"921", "2004"}));
        EXPECT_EQ(bridge.CountOf("ShowToolPalette"), 1u);
        local.Stop();
    }
    struct Case {
        uint32_t id;
        uint16_t toolSet;
        const char* tool;
        bool given;
    } cases[] = {
        {0x3590C984, 2004, "919", true},
        {0x3F15D0CF, 0, "919", false}, // selected at once; nothing kept
        {0x12345678, 2005, "540", true},
    };
    for (const Case& c : cases) {
        Activity local;
        local.identity.activityId = c.id;
        // An id that has no start tool of its own falls back on what the activity was given, here
        // tool 540 of set 2005.
        if (c.id == 0x12345678) {
            local.identity.startToolGiven = 1;
            local.identity.startToolSet = 2005;
            local.identity.startTool = 540;
        }
        bridge.ClearCalls();
        local.ApplyStartTool();
        ASSERT_EQ(bridge.CountOf("SetSelectedTool"), 1u);
        EXPECT_EQ(bridge.CallsTo("SetSelectedTool")[0].args[0], c.tool);
        EXPECT_EQ(local.identity.startToolGiven != 0, c.given);
        local.Stop();
    }
}

// The hooks the question flow reaches the interface through: the answer boxes
// back to normal at every new question, and a platform text on the message
// line as the analyzer's.
TEST_F(QuestionCycle, TheChoiceBoxAndMessageHooksReachTheBridge)
{
    activity.EnableChoiceBoxesHook();
    EXPECT_EQ(bridge.CountOf("EnableChoiceBoxes"), 1u);
    MakeSong();
    activity.identity.activityType = 8;
    activity.NextQuestion();
    EXPECT_EQ(bridge.CountOf("EnableChoiceBoxes"), 2u) << "a new question enables the boxes";

    // The bytes are UTF-8: E2 80 9C is U+201C, C3 B6 is U+00F6 and E2 99 AA is U+266A. The literal
    // is split because a hex escape takes in as many hex digits as follow it.
    const std::string text = "\xE2\x80\x9C" "Sch\xC3\xB6n" "\xE2\x80\x9D could not be read \xE2\x99\xAA";
    activity.ShowMessageFromNSString(text);
    ASSERT_FALSE(bridge.CallsTo("ShowMessage").empty());
    // The expected wide string goes through the hub's own Format, so the comparison is about the
    // decoded characters and doesn't depend on how the hub writes its arguments down.
    EXPECT_EQ(bridge.CallsTo("ShowMessage").back().args.at(0),
              RecordingHub::Format(std::wstring(L"\u201CSch\u00F6n\u201D could not be read \u266A")));
}
