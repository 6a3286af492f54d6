// Answer evaluation: points, penalties and time, retries, level passes,
// streaks, single notes in the four comparison modes, what follows an
// answer, the reward note and the awards.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/items/StaffItem.h"
#include "core/music/Pitch.h"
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
// The manual clock counts in nanoseconds, so waits are written as a number of milliseconds times
// this.
constexpr uint64_t kMs = 1'000'000;
// The staff script in the fixture spells this code as the literal w@180. The two must change
// together, or the drawn note and the expected pitch drift apart.
constexpr int kC4 = 180;
constexpr int kD4 = 188;
constexpr int kC5 = kC4 + kPitchCodesPerOctave;

// B sharp in the octave below middle C: sounds as C4, spelled apart.
int BSharp3()
{
    // The search walks down from the code just below C4 and stops before the C an octave lower. It
    // matches on letter and accidental rather than on a fixed code, and a result of 0 means no
    // such spelling was found, which the caller must check.
    for (int code = kC4 - 1; code > kC4 - kPitchCodesPerOctave; --code)
        if (LetterOfSlot(PitchSlot(code)) == 1 && AccidentalOffsetOfSlot(PitchSlot(code)) == 1)
            return code;
    return 0;
}

// Drives one Activity through EvaluateExample without a real screen or synth. A test sets fields
// of the activity, answers through Answer or AnswerAgain, and then reads the flag words, the
// scores and the pending tasks. Hub calls get scripted replies from the bridge, notes end up in
// the sampler's log, and time moves just when Advance is called. Members are built in the order
// declared, so the clock and the bridge exist before the set-up and the activity that rely on
// them.
struct Evaluation : ::testing::Test {
    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    TestSupport::LoggingSampler sampler;
    std::unique_ptr<Activity> owned = std::make_unique<Activity>();
    // Bound once to the first activity. A test that puts another object into owned must work
    // through owned from then on, because this reference does not follow.
    Activity& activity = *owned;

    Evaluation()
    {
        // The cast fixes the pointer type handed to the script; the destructor uses the same type
        // when it replaces the reply with null.
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
        auto* song = new Song;
        TestSupport::AppendScoredStaff(*song, "lock clef 4/4 w@180 |", 0);
        activity.songs.song = song;
        activity.identity.activityType = 2; // a choice question
        // With these defaults a right answer is worth 4 points, a wrong one costs 1, and box 2 is
        // right while any other box is wrong. Tests that need other figures override them before
        // answering.
        activity.exercise.pointsPerItem = 4;
        activity.scoring.errorPenalty = 1;
        activity.draws.correctBox = 2;
    }
    ~Evaluation() override
    {
        // The activity is stopped and destroyed while the sampler and the hub still exist. After
        // that the synth reply is set to null, so no pointer to this fixture's sampler stays in
        // the script, and the listeners are cleared because the event table is shared through
        // static calls and would carry them into the next test.
        owned->Stop();
        owned.reset();
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(nullptr));
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    void Advance(uint64_t ns)
    {
        // Moving the clock may make work due that reaches the main queue a little later. Each of
        // the three rounds lets things settle and then drains the queue, so a task that posts
        // another one still gets its follow-up run.
        clock.Advance(ns);
        for (int i = 0; i < 3; ++i) {
            TestSupport::SettleBriefly();
            headless.mainQueue().Pump();
        }
    }
    // A new question answered with the box.
    void Answer(uint32_t box)
    {
        // These three fields mark the question as untouched. If they kept their values, the
        // evaluation would treat the answer as a further try at the same question, which is what
        // AnswerAgain relies on.
        activity.exercise.answered = 0;
        activity.exercise.retry = 0;
        activity.draws.evaluationsOfExample = 0;
        AnswerAgain(box);
    }
    // The same question answered again.
    void AnswerAgain(uint32_t box)
    {
        // In the single-note tests the box is passed as 0 and the answer is read from
        // lastSinglePitch instead.
        activity.answerBoxes.chosenBox = box;
        activity.EvaluateExample();
    }
    bool Pending(uint32_t code) const
    {
        const auto& tasks = activity.timers.pendingTasks;
        return std::find(tasks.begin(), tasks.end(), code) != tasks.end();
    }
    uint32_t C3() const { return activity.exercise.c3Word; }
    uint32_t C4() const { return activity.exercise.c4Word; }
};
} // namespace

// ---- points ----------------------------------------------------------------------------

TEST_F(Evaluation, TimeBeyondTheLimitCostsPointsCutToThePossiblePoints)
{
    // Both cases use 13 seconds against a limit of 10, at 2 points a second: 3 * 2 = 6. From 10
    // points that leaves 4; from 3 points the penalty is cut to 3 and the score is 0, never
    // negative.
    struct Case {
        uint16_t points;
        int32_t penalty;
        int32_t score;
    } cases[] = {{10, 6, 4}, {3, 3, 0}};
    // A countdown on screen, which reports the whole seconds of its last tick.
    int countdownObject = 0;
    // Here the handle just has to be non-null. The seconds come from the scripted reply, not from
    // the object it points to.
    activity.timers.countdownPanel = reinterpret_cast<CountdownHandle>(&countdownObject);
    for (const Case& c : cases) {
        activity.exercise.pointsPerItem = c.points;
        activity.scoring.timeLimitSeconds = 10;
        activity.scoring.timePenaltyPerSecond = 2;
        bridge.Script("CountdownPanelSecondsUsed", 13.0f);
        Answer(2);
        EXPECT_EQ(activity.cycle.timePenalty, c.penalty) << c.points;
        EXPECT_EQ(activity.results.deductions, c.penalty);
        EXPECT_EQ(activity.results.examplePoints, c.score);
        EXPECT_TRUE(C4() & kC4TimeBeyondDoubleMargin) << "nothing was possible when the time was judged";
    }
    // Nine seconds stay under the limit of 10, which is still set from the loop above, as are the
    // 3 points per item.
    bridge.Script("CountdownPanelSecondsUsed", 9.0f);
    Answer(2);
    EXPECT_EQ(activity.cycle.timePenalty, 0);
    EXPECT_TRUE(C4() & kC4TimeWithinMargin);
    // Without a countdown no time is charged.
    activity.timers.countdownPanel = nullptr;
    // The same 13 seconds that were charged before are scripted again, so the missing panel is the
    // sole reason for the zero penalty.
    bridge.Script("CountdownPanelSecondsUsed", 13.0f);
    Answer(2);
    EXPECT_EQ(activity.cycle.timePenalty, 0);
    EXPECT_TRUE(C4() & kC4TimeWithinMargin);
}

TEST_F(Evaluation, RetriesEarnByTheScoringFlags)
{
    // Flag 1 lets the second answer be graded and counted as a try, but it earns no level points.
    // Adding flag 4 makes the improved answer earn its 4 points. Without flag 1 the second answer
    // changes nothing.
    struct Case {
        uint16_t flags;
        bool graded;    // the second answer is graded
        int32_t level;  // level points after a wrong then a right answer
        bool improved;
    } cases[] = {
        {0, false, 0, false},
        {1, true, 0, false},
        {1 | 4, true, 4, true},
    };
    for (const Case& c : cases) {
        activity.scoring.scoringFlags = c.flags;
        activity.scoring.levelPoints = 0;
        activity.scoring.totalPoints = 0;
        Answer(1);
        // The try count runs on from case to case, so it is taken after the first answer and
        // compared as a difference.
        const uint32_t tries = activity.exercise.exampleTryCount;
        AnswerAgain(2);
        EXPECT_EQ(activity.exercise.exampleTryCount, tries + (c.graded ? 1 : 0)) << c.flags;
        EXPECT_EQ(activity.scoring.levelPoints, c.level) << c.flags;
        EXPECT_EQ((C3() & kC3ImprovedExampleScore) != 0, c.improved) << c.flags;
        if (c.graded) {
            EXPECT_TRUE(C3() & kC3ThisIsARetry);
        }
    }
}

TEST_F(Evaluation, APenaltyOfAOnePointExampleLowersLevelPointsOnlyFromTwo)
{
    // With one point per item and a penalty of 1, a wrong answer takes level 2 to 1 and 5 to 4,
    // but leaves 1 and 0 alone. The total follows the level: it drops from 10 to 9 just when the
    // level drops.
    activity.exercise.pointsPerItem = 1;
    for (int32_t level : {2, 5, 1, 0}) {
        activity.scoring.levelPoints = level;
        activity.scoring.totalPoints = 10;
        Answer(3);
        const int32_t expected = level >= 2 ? level - 1 : level;
        EXPECT_EQ(activity.scoring.levelPoints, expected) << level;
        EXPECT_EQ(activity.scoring.totalPoints, level >= 2 ? 9 : 10) << level;
    }
}

TEST_F(Evaluation, TheSecondRulePassesALevelAtTheNextMultiple)
{
    // The answer raises the level from 12 to 20. That is 5 points since the last pass at 15, short
    // of the 10 the first rule asks for, but 20 is a multiple of 10 above 15, so the second rule
    // passes it. The pass mark then moves to 20.
    activity.scoring.passThreshold = 10;
    activity.cycle.levelPointsAtLastPass = 15;
    activity.scoring.levelPoints = 12;
    activity.exercise.pointsPerItem = 8;
    Answer(2);
    EXPECT_EQ(activity.scoring.levelPoints, 20);
    EXPECT_TRUE(C3() & kC3LevelPassed);
    EXPECT_TRUE(C3() & kC3PerfectScoreForLevel) << "no error so far";
    EXPECT_EQ(activity.cycle.levelPointsAtLastPass, 20);
    EXPECT_EQ(activity.exercise.exampleResultState, 1);

    // The first rule alone: 10 points since the last pass.
    activity.scoring.levelPoints = 20;
    // Now the level goes from 20 to 24: a gain of 4 is under 10, and the next multiple would be
    // 30.
    activity.cycle.levelPointsAtLastPass = 20;
    activity.exercise.pointsPerItem = 4;
    Answer(2);
    EXPECT_FALSE(C3() & kC3LevelPassed) << "24 reaches neither rule";
}

// Outside an exam a level is passed when its advance condition is met,
// once: the message waits for the click that lets the question flow open
// the next level.
TEST_F(Evaluation, OutsideAnExamALevelPassesWhenItsAdvanceConditionIsMet)
{
    // Right answers bring 4 points each, so the 8-point condition is met at the second answer (4 +
    // 4) and the three-problem condition at the third. The exam and practice rows use the same
    // 8-point condition and must not pass at all.
    struct Case {
        const char* name;
        AdvanceCondition condition;
        uint8_t exam, practice;
        std::vector<bool> passed; // after each right answer of four points
    } cases[] = {
        {"8 points", {1, 8, 0, 0, 1, 0}, 0, 0, {false, true, false}},
        {"8 points, moving on", {1 | kAdvanceAutomatically, 8, 0, 0, 1, 0}, 0, 0, {false, true, false}},
        {"three problems", {3, 0, 0, 3, 1, 3}, 0, 0, {false, false, true}},
        {"8 points in an exam", {1, 8, 0, 0, 1, 0}, 1, 0, {false, false, false}},
        {"8 points in practice mode", {1, 8, 0, 0, 1, 0}, 0, 1, {false, false, false}},
    };
    for (const Case& c : cases) {
        // Each case gets a new activity so that points, streaks and level state do not leak from
        // one row into the next. The old one is stopped before it is replaced.
        owned->Stop();
        owned = std::make_unique<Activity>();
        Activity& fresh = *owned;
        auto* song = new Song;
        TestSupport::AppendScoredStaff(*song, "lock clef 4/4 w@180 |", 0);
        fresh.songs.song = song;
        fresh.identity.activityType = 2;
        fresh.exercise.pointsPerItem = 4;
        fresh.draws.correctBox = 2;
        fresh.results.timedRun = c.exam;
        // Three answers give 12 points at most, so the exam threshold of 20 is out of reach and
        // cannot cause a pass by itself.
        fresh.scoring.passThreshold = c.exam ? 20 : 0;
        fresh.exercise.practiceMode = c.practice;
        fresh.exercise.subactivityList = new SubactivityList(&fresh);
        SubactivityRecord level;
        level.advanceCondition = c.condition;
        // The record's number, the number it is added under and currentSubactivity are all 1, so
        // the evaluation finds this record as the current level.
        level.levelNumber = 1;
        level.definition = {1};
        fresh.exercise.subactivityList->AddRecord(level, 1);
        fresh.exercise.currentSubactivity = 1;
        for (size_t i = 0; i < c.passed.size(); ++i) {
            // These steps repeat Answer by hand, because Answer works on the fixture's first
            // activity and not on this one.
            fresh.exercise.answered = 0;
            fresh.exercise.retry = 0;
            fresh.draws.evaluationsOfExample = 0;
            fresh.answerBoxes.chosenBox = 2;
            fresh.EvaluateExample();
            const uint32_t c3 = fresh.exercise.c3Word;
            EXPECT_EQ((c3 & kC3LevelPassed) != 0, c.passed[i]) << c.name << ", answer " << i + 1;
            if (c.passed[i]) {
                EXPECT_TRUE(c3 & kC3WaitingForClick) << c.name << ": the message waits for the click";
                EXPECT_EQ(fresh.exercise.exampleResultState, 1) << c.name << ": the click goes on";
                // The question flow acts on it at the next question: not passed again.
                fresh.exercise.advanceDone = 1;
            }
        }
    }
}

TEST_F(Evaluation, StreaksSetTheLastFiveBits)
{
    // The flag appears on exactly the fifth right answer in a row. The sixth lengthens the streak
    // to 6 but no longer sets it.
    for (int i = 1; i <= 6; ++i) {
        Answer(2);
        EXPECT_EQ(activity.cycle.correctStreak, i);
        EXPECT_EQ((C3() & kC3PerfectScoreForLastFive) != 0, i == 5) << i;
        EXPECT_TRUE(C3() & kC3PerfectScoreForProblem);
    }
    EXPECT_EQ(activity.cycle.correctWithoutRehearing, 6);
    // The first wrong answer sets the correct streak back to 0 and starts the wrong one, whose
    // flag likewise appears at the fifth.
    for (int i = 1; i <= 5; ++i) {
        Answer(3);
        EXPECT_EQ(activity.cycle.correctStreak, 0);
        EXPECT_EQ(activity.cycle.mostlyWrongStreak, i);
        EXPECT_EQ((C3() & kC3MostlyWrongForLastFive) != 0, i == 5) << i;
    }
}

TEST_F(Evaluation, NoBoxChosenCostsTheErrorPenaltyAndKeepsEnteredNothing)
{
    // The two penalties differ on purpose: a deduction of 2, not 7 or 9, shows that the error
    // penalty alone was charged.
    activity.scoring.errorPenalty = 2;
    activity.scoring.directionPenalty = 7;
    Answer(0);
    EXPECT_EQ(activity.results.deductions, 2);
    EXPECT_TRUE(C3() & kC3StudentEnteredNothing);
    EXPECT_FALSE(C4() & kC4AnswerHasNoError);
    // A wrong box still counts as something entered, so the flag from the answer before must be
    // gone.
    Answer(3);
    EXPECT_FALSE(C3() & kC3StudentEnteredNothing);
}

TEST_F(Evaluation, PracticeRecordsNothing)
{
    // The answer is right and would earn 4 points, so the zeros below come from practice mode
    // alone.
    activity.exercise.practiceMode = 1;
    Answer(2);
    EXPECT_EQ(activity.results.examplePoints, 0);
    EXPECT_EQ(activity.scoring.levelPoints, 0);
    EXPECT_EQ(activity.cycle.sumOfferedPoints, 0);
    EXPECT_TRUE(activity.exercise.scoreHistory.empty());
    EXPECT_TRUE(C3() & kC3InPracticeMode);

    // The same answer outside practice leaves a history of one entry, which also shows that the
    // practice answer added none.
    activity.exercise.practiceMode = 0;
    Answer(2);
    ASSERT_EQ(activity.exercise.scoreHistory.size(), 1u);
    EXPECT_EQ(activity.exercise.scoreHistory[0].possible, 4);
    EXPECT_EQ(activity.exercise.scoreHistory[0].earned, 4);
    EXPECT_EQ(activity.scoring.levelPoints, 4);
}

TEST_F(Evaluation, NothingIsGradedWithoutASongOrInTheDocumentActivity)
{
    // The fixture's song is still there and box 2 is right, so the activity type alone keeps the
    // answer from being graded.
    activity.identity.activityType = 1;
    Answer(2);
    EXPECT_EQ(activity.exercise.problemsAnswered, 0u);
    EXPECT_EQ(activity.exercise.retry, 1) << "the end still runs";
    EXPECT_EQ(bridge.CountOf("ShowProgress"), 0u);
}

// ---- single notes --------------------------------------------------------------------------

TEST_F(Evaluation, SingleNotesInTheFourComparisonModes)
{
    const int bSharp = BSharp3();
    ASSERT_NE(bSharp, 0);
    // Mode 1 wants the exact pitch and spelling, mode 2 accepts another octave, mode 3 accepts
    // another spelling of the same sound, and mode 4 accepts both. D4 is wrong in all four. The
    // octave flag is set for C5 even where the answer counts as right, so it must not be read as
    // an error.
    struct Case {
        uint16_t mode;
        int answer;
        bool correct;
        bool octave;
    } cases[] = {
        {1, kC4, true, false},  {1, kC5, false, true}, {1, bSharp, false, false}, {1, kD4, false, false},
        {2, kC4, true, false},  {2, kC5, true, true},  {2, bSharp, false, false}, {2, kD4, false, false},
        {3, kC4, true, false},  {3, kC5, false, true}, {3, bSharp, true, false},  {3, kD4, false, false},
        {4, kC4, true, false},  {4, kC5, true, true},  {4, bSharp, true, false},  {4, kD4, false, false},
        {1, 0, false, false},
    };
    activity.identity.activityType = 6;
    activity.exercise.questionMode = 1;
    for (const Case& c : cases) {
        activity.exercise.pitchComparisonMode = c.mode;
        // Set anew for each row, because a wrong answer can move the example note to another
        // octave.
        activity.draws.examplePitches[0] = kC4;
        activity.exercise.lastSinglePitch = static_cast<uint32_t>(c.answer);
        Answer(0);
        const std::string row = std::to_string(c.mode) + " " + std::to_string(c.answer);
        EXPECT_EQ((C4() & kC4AnswerHasNoError) != 0, c.correct) << row;
        EXPECT_EQ(activity.results.examplePoints, c.correct ? 4 : 0) << row;
        EXPECT_EQ((C4() & kC4CorrectButForOctave) != 0, c.octave) << row;
        EXPECT_EQ((C3() & kC3StudentEnteredNothing) != 0, c.answer == 0) << row;
    }
    // The empty answer is the last row, so the count is read straight after it.
    EXPECT_EQ(activity.exercise.missingCount, 1u) << "the empty answer";
}

TEST_F(Evaluation, AWrongPitchClassMovesTheExampleNoteNearTheAnswer)
{
    activity.identity.activityType = 6;
    activity.exercise.questionMode = 1;
    activity.exercise.pitchComparisonMode = 2;
    activity.draws.examplePitches[0] = kC4;
    // This is D5, which lies 8 codes above C5 and a whole octave more above C4. The example is
    // therefore moved up to C5, both in the drawn pitches and in the note on the staff.
    activity.exercise.lastSinglePitch = kD4 + kPitchCodesPerOctave;
    Answer(0);
    EXPECT_EQ(activity.draws.examplePitches[0], kC5);
    EXPECT_EQ(activity.songs.song->GetTopStaffFirstNote()->GetPitch(), kC5);

    // Mode 4 keeps the note where it is when the same example is answered again.
    activity.exercise.pitchComparisonMode = 4;
    activity.settings.afterEvaluationAction = 2;
    // D3 lies far below the C5 left by the first half, so a move would show up in the drawn pitch.
    activity.exercise.lastSinglePitch = kD4 - kPitchCodesPerOctave;
    Answer(0);
    EXPECT_EQ(activity.draws.examplePitches[0], kC5);
}

// ---- what follows ---------------------------------------------------------------------------

TEST_F(Evaluation, ARightAnswerIsFollowedByTheAfterCorrectAction)
{
    // Action 1 queues the next example, 2 sets an action for after playing, and 5 to 7 wait for a
    // click with continue mode 1. Action 4 sets continue mode 3 without waiting, while 3 and 8
    // leave all four values at rest.
    struct Case {
        uint16_t action;
        bool nextQueued;
        bool waits;
        uint16_t continueMode;
        uint32_t afterPlay;
    } cases[] = {
        {1, true, false, 0, 0}, {2, false, false, 0, 1}, {3, false, false, 0, 0}, {4, false, false, 3, 0},
        {5, false, true, 1, 0}, {6, false, true, 1, 0},  {7, false, true, 1, 0},  {8, false, false, 0, 0},
    };
    activity.identity.activityType = 6;
    activity.exercise.questionMode = 1;
    activity.exercise.pitchComparisonMode = 1;
    for (const Case& c : cases) {
        // A next-example task queued by an earlier row would otherwise still be found by Pending.
        // The two fields reset below would mislead in the same way, since several rows expect them
        // to be 0.
        activity.StopPendingTasks();
        activity.settings.afterCorrectAction = c.action;
        activity.exercise.exampleResultState = 0;
        activity.exercise.afterPlayAction = 0;
        activity.draws.examplePitches[0] = kC4;
        activity.exercise.lastSinglePitch = kC4;
        Answer(0);
        EXPECT_EQ(Pending(Activity::kTaskNextExample), c.nextQueued) << c.action;
        EXPECT_EQ((C3() & kC3WaitingForClick) != 0, c.waits) << c.action;
        EXPECT_EQ(activity.exercise.exampleResultState, c.continueMode) << c.action;
        EXPECT_EQ(activity.exercise.afterPlayAction, c.afterPlay) << c.action;
        EXPECT_EQ(activity.exercise.answered, 1) << c.action;
    }
}

TEST_F(Evaluation, AWrongAnswerIsFollowedByTheAfterEvaluationAction)
{
    // Continue mode 1 goes with a closed question and mode 2 with one that may be answered again.
    // Actions 3 and 4 differ from 5 and 6 just by the blinking. Action 2 reopens the question at
    // once, without a click.
    struct Case {
        uint16_t action;
        bool nextQueued;
        bool waits;
        uint16_t continueMode;
        uint8_t answered; // 0: the student may answer again
        bool blinks;
    } cases[] = {
        {1, true, false, 0, 1, false}, {2, false, false, 0, 0, false}, {3, false, true, 1, 1, true},
        {4, false, true, 2, 0, true},  {5, false, true, 1, 1, false},  {6, false, true, 2, 0, false},
        {7, false, false, 0, 1, false}, {9, false, true, 3, 1, true},
    };
    activity.identity.activityType = 6;
    activity.exercise.questionMode = 1;
    activity.exercise.pitchComparisonMode = 1;
    for (const Case& c : cases) {
        activity.StopPendingTasks();
        // Stops a blink timer left by the row before, so that a non-null timer belongs to this
        // row's answer.
        activity.StopExampleTimer();
        activity.settings.afterEvaluationAction = c.action;
        activity.exercise.exampleResultState = 0;
        activity.draws.examplePitches[0] = kC4;
        activity.exercise.lastSinglePitch = kD4;
        Answer(0);
        EXPECT_EQ(Pending(Activity::kTaskNextExample), c.nextQueued) << c.action;
        EXPECT_EQ((C3() & kC3WaitingForClick) != 0, c.waits) << c.action;
        EXPECT_EQ(activity.exercise.exampleResultState, c.continueMode) << c.action;
        EXPECT_EQ(activity.exercise.answered, c.answered) << c.action;
        EXPECT_EQ(activity.timers.blinkTimer != nullptr, c.blinks) << c.action;
    }
    // Action 9 with nothing entered goes on at the click.
    activity.StopExampleTimer();
    // Action 9 is still set from the last row, where a wrong note gave continue mode 3. An empty
    // answer gives 1 instead.
    activity.exercise.lastSinglePitch = 0;
    Answer(0);
    EXPECT_EQ(activity.exercise.exampleResultState, 1);
}

TEST_F(Evaluation, TheRevealModeDecidesWhenTheExampleShows)
{
    // Modes 0 and 1 reveal after a right answer, modes 2, 3 and 6 after a wrong one. Modes 4 and 5
    // are checked with a right answer, which reveals nothing.
    struct Case {
        uint16_t mode;
        bool right;
        bool revealed;
    } cases[] = {
        {1, true, true},  {1, false, false}, {2, false, true},  {3, false, true},  {4, true, false},
        {5, true, false}, {6, true, false},  {6, false, true},  {0, true, true},   {0, false, false},
    };
    Staff* example = activity.songs.song->staves[0];
    for (const Case& c : cases) {
        activity.settings.revealMode = c.mode;
        // The bit means the staff still shows the question, and the evaluation clears it to reveal
        // the example. It has to be set again before each row, or a reveal from an earlier row
        // would be counted.
        example->options |= Staff::kOptionQuestionShown;
        Answer(c.right ? 2 : 3);
        EXPECT_EQ((example->options & Staff::kOptionQuestionShown) == 0, c.revealed)
            << c.mode << (c.right ? " right" : " wrong");
    }
}

TEST_F(Evaluation, ANextButtonOnThePlayBarTakesTheNextExample)
{
    // After-correct action 1 normally queues the next example by itself. With a button for that
    // task on the play bar, the right answer below must leave nothing queued.
    activity.settings.afterCorrectAction = 1;
    activity.exercise.questionMode = 9;
    activity.identity.activityType = 6;
    activity.identity.hasPlayBarChunk = 1;
    activity.playBar.playBarTasks[3] = Activity::kTaskNextExample;
    EXPECT_TRUE(activity.HasPlayBarTask6());
    EXPECT_FALSE(activity.HasPlayBarTask1());
    // Back to a choice question, so that box 2 is graded as right.
    activity.identity.activityType = 2;
    Answer(2);
    EXPECT_FALSE(Pending(Activity::kTaskNextExample));
    activity.playBar.playBarTasks[4] = Activity::kTaskPlayExample;
    EXPECT_FALSE(activity.HasPlayBarTask1()) << "the fifth entry is not looked at";
}

// ---- reward and awards ------------------------------------------------------------------------

TEST_F(Evaluation, TheRewardNoteIsReleasedByTask103AndByTheNextReward)
{
    activity.PlayRewardSound();
    ASSERT_EQ(sampler.log, (std::vector<std::string>{"start 57 #1"}));
    // The note is due to stop 1500 ms after it starts: at 1499 the log still holds just the start,
    // and one more millisecond releases it.
    Advance(1499 * kMs);
    EXPECT_EQ(sampler.log.size(), 1u);
    Advance(1 * kMs);
    // The stop may be logged after Advance has returned, so the queue is pumped again on each try
    // until it shows up.
    EXPECT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return sampler.log.size() == 2u;
    }));
    EXPECT_EQ(sampler.log.back(), "stop #1");

    // Two rewards within the delay leave no note sounding.
    sampler.log.clear();
    // The second reward comes after 500 ms, while note #2 still sounds. It must stop #2 before
    // starting #3, since there is one handle to remember a sounding note by.
    activity.PlayRewardSound();
    Advance(500 * kMs);
    activity.PlayRewardSound();
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 57 #2", "stop #2", "start 57 #3"}));
    Advance(1500 * kMs);
    EXPECT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return sampler.log.back() == "stop #3";
    }));
    EXPECT_EQ(activity.cycle.rewardNoteHandle, 0u);
}

TEST_F(Evaluation, ARightAnswerWithTheRewardSoundPlaysIt)
{
    activity.scoring.rewardSound = 1;
    Answer(2);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 57 #1"}));
    // A wrong answer adds nothing to the log, so its size stays at 1.
    Answer(3);
    EXPECT_EQ(sampler.log.size(), 1u);
}

TEST_F(Evaluation, CheckAwardForEveryIndex)
{
    // Awards are tied to this activity id; the last test shows that an activity without it keeps
    // no best streak.
    activity.identity.activityId = 0x173D0689;
    activity.cycle.awardGroup = 2;
    // An award code is the group times 1000 plus the index: in group 2, index 7 is code 2007 and
    // asks for 200 problems.
    struct Count {
        int index;
        int32_t n;
    } counts[] = {{1, 10}, {4, 50}, {5, 100}, {7, 200}, {9, 500}, {10, 1000}, {11, 5000}, {12, 10000}};
    for (const Count& c : counts) {
        activity.exercise.storedProblemCounter = c.n;
        activity.cycle.questionNumber = c.n;
        // CheckAward raises the milestone to the count when it grants an award, which is why the
        // second call is refused. It is set back to 0 here and again below, so that each later
        // refusal has a single cause.
        activity.cycle.questionMilestone = 0;
        activity.exercise.c3Word = kC3PerfectScoreForProblem;
        EXPECT_TRUE(activity.CheckAward(2000 + c.index)) << c.index;
        EXPECT_EQ(activity.cycle.questionMilestone, c.n);
        EXPECT_FALSE(activity.CheckAward(2000 + c.index)) << "only once";
        activity.cycle.questionMilestone = 0;
        EXPECT_FALSE(activity.CheckAward(1000 + c.index)) << "another group";
        activity.exercise.c3Word = 0;
        EXPECT_FALSE(activity.CheckAward(2000 + c.index)) << "not perfect";
        activity.exercise.c3Word = kC3PerfectScoreForProblem;
        // The perfect flag is back and the question number still equals the full count, so being
        // one short in the stored counter is what refuses the award.
        activity.exercise.storedProblemCounter = c.n - 1;
        EXPECT_FALSE(activity.CheckAward(2000 + c.index)) << "not reached";
    }
    // Index 2 needs a streak of 3, index 3 needs 5 and index 6 needs 10; index 8 needs 10 right
    // answers without rehearing. The streak must also beat the best so far: 3 against a best of 3
    // earns nothing.
    struct Streak {
        int index;
        int32_t streak;
        int32_t withoutRehearing;
        int32_t best;
        bool award;
    } streaks[] = {
        {2, 3, 0, 2, true},  {2, 3, 0, 3, false}, {3, 5, 0, 4, true},   {3, 4, 0, 0, false},
        {6, 10, 0, 9, true}, {6, 9, 0, 0, false}, {8, 0, 10, 9, true},  {8, 0, 9, 0, false},
    };
    for (const Streak& s : streaks) {
        activity.cycle.correctStreak = s.streak;
        activity.cycle.correctWithoutRehearing = s.withoutRehearing;
        // Index 8 is measured against its own best value, so the row's best goes there and the
        // other one is held at 0.
        activity.cycle.bestCorrectStreak = s.index == 8 ? 0 : s.best;
        activity.cycle.bestCorrectWithoutRehearing = s.index == 8 ? s.best : 0;
        EXPECT_EQ(activity.CheckAward(2000 + s.index), s.award) << s.index;
    }
    // The two tables cover indexes 1 to 12, so 0 and 13 lie just outside. The remaining codes do
    // not belong to group 2.
    for (int32_t code : {2000, 2013, 999, 4001, 3000})
        EXPECT_FALSE(activity.CheckAward(code)) << code;
}

TEST_F(Evaluation, TrackAwardsKeepsTheBestStreaks)
{
    activity.identity.activityId = 0x173D0689;
    activity.cycle.awardGroup = 1;
    // The counters differ to show which one is kept: the milestone becomes the question number,
    // 50, not the stored 60.
    activity.exercise.storedProblemCounter = 60;
    activity.cycle.questionNumber = 50;
    activity.exercise.c3Word = kC3PerfectScoreForProblem;
    activity.cycle.correctStreak = 4;
    activity.TrackAwards();
    EXPECT_EQ(activity.cycle.questionMilestone, 50);
    EXPECT_EQ(activity.cycle.bestCorrectStreak, 4);

    // Has the same streak of 4 but no activity id set, so its best streak must stay at 0.
    Activity other;
    other.cycle.correctStreak = 4;
    other.TrackAwards();
    EXPECT_EQ(other.cycle.bestCorrectStreak, 0) << "only the activity with awards";
    other.Stop();
}
