// Subactivities and levels, waiting for a click, the milestone chime, the
// score history, practice mode's end and the activity's answer to a quit.

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "activity/engine/SubactivityList.h"
#include "core/song/Song.h"
#include "framework/events/EventTable.h"
#include "framework/resources/MidiResource.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestClock.h"

#include "students/StudentReport.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {
// Checks how an Activity and its SubactivityList count work done, move between subactivities and
// levels, and stop. A test sets public fields, makes a call and reads back the fields, the queued
// task codes and the calls the hub recorded. The tables build a fresh Activity for each row, but
// the rows share the fixture's sampler and hub, so notes and calls are cleared where a row counts
// them. Timed steps show their result only after the manual clock has moved and the main queue was
// pumped.
constexpr uint64_t kMs = 1'000'000;

// A sampler that keeps the notes it was asked to start and stop.
class ChimeSampler : public AppEngine::MidiResource {
public:
    // The handle is counted up before it is returned, so the first note gets 41 and the second 42,
    // and a release can be matched to its start. The row keeps the order note, velocity, cents,
    // instrument, channel.
    uint32_t StartNote(int32_t note, int32_t velocity, int32_t cents, int32_t instrument, int32_t channel) override
    {
        started.push_back({note, velocity, cents, instrument, channel});
        return ++lastHandle;
    }
    void StopChannelNote(uint32_t handle, int32_t instrument, int32_t channel) override
    {
        stopped.push_back({static_cast<int32_t>(handle), instrument, channel});
    }
    std::vector<std::vector<int32_t>> started;
    std::vector<std::vector<int32_t>> stopped;
    uint32_t lastHandle = 40;
};

// The order of the members matters: they are destroyed from last to first, so the sampler is gone
// before the headless set-up and the hub. TearDown therefore takes its pointer out of the script
// while they all still exist.
class ActivityProgress : public ::testing::Test {
protected:
    void SetUp() override { bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler)); }
    // The listeners sit in a table reached through static calls and not in the fixture, so they
    // are cleared here by id; otherwise the next test would start with them.
    void TearDown() override
    {
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(nullptr));
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Takes nanoseconds, hence the factor kMs at the callers. After the clock has moved, two
    // rounds of settling and pumping follow: the first runs what the timers posted, the second
    // what that work posted in turn.
    void Advance(uint64_t ns)
    {
        clock.Advance(ns);
        TestSupport::SettleBriefly();
        headless.mainQueue().Pump();
        TestSupport::SettleBriefly();
        headless.mainQueue().Pump();
    }
    // An activity with a list of `count` records after record 0, each with
    // definition bytes and the given level numbers.
    static void AddRecords(Activity& activity, const std::vector<uint32_t>& levels)
    {
        // Record 0 has no definition of its own. It answers with these bytes of the activity, so
        // they must be filled for it to have one.
        activity.identity.definitionBytes = {1, 2, 3};
        activity.exercise.subactivityList = new SubactivityList(&activity);
        for (uint32_t level : levels) {
            SubactivityRecord record;
            record.levelNumber = level;
            // A nonzero level number marks the record as the start of a level. Levels of 0, 2, 0
            // give record 2 the mark and leave records 1 and 3 without it.
            record.advanceCondition.levelStart = level ? 1 : 0;
            record.definition = {9};
            activity.exercise.subactivityList->AddRecord(record, 1000);
        }
    }

    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    ChimeSampler sampler;
};

void Scores(Activity& activity, std::initializer_list<std::pair<int16_t, int16_t>> entries)
{
    activity.exercise.scoreHistory.clear();
    for (auto [possible, earned] : entries)
        activity.exercise.scoreHistory.push_back(ScoreHistoryEntry{possible, earned});
}
} // namespace

// PercentInLast sums both columns over the newest n entries and then divides. For {4, 2}, {4, 4},
// {4, 3} that is 9 earned of 12 possible, or 75. A result of -1 says that there is no percentage,
// which keeps it apart from a real 0.
TEST(ScoreHistory, PercentInLast)
{
    struct Case {
        std::initializer_list<std::pair<int16_t, int16_t>> history;
        int32_t n;
        int32_t percent;
    } cases[] = {
        {{{4, 2}, {4, 4}}, 3, -1},                 // fewer entries than asked
        {{{4, 2}, {4, 4}, {4, 3}}, 3, 75},
        {{{9, 0}, {4, 2}, {4, 4}, {4, 3}}, 3, 75}, // only the newest three count
        {{{4, 2}, {0, 0}, {4, 3}}, 3, -1},         // nothing possible in one of them
        {{{0, 0}, {4, 2}, {4, 4}, {4, 3}}, 3, 75}, // older than the window
        {{{3, 1}}, 1, 33},                         // cut, not rounded
        {{{3, 2}}, 1, 66},
        {{}, 1, -1},
        {{{4, 4}}, 0, -1},
    };
    for (const Case& c : cases) {
        Activity activity;
        Scores(activity, c.history);
        EXPECT_EQ(activity.PercentInLast(c.n), c.percent) << c.n << " " << c.history.size();
    }
}

TEST(ScoreHistory, PercentInLastSumsBeyondSixteenBits)
{
    Activity activity;
    // The four entries add up to 120000 possible and 60000 earned. An entry fits its int16_t, but
    // the sums need a wider type: 120000 cut to sixteen bits would be 54464 and the result 110
    // instead of 50.
    for (int i = 0; i < 4; ++i)
        activity.exercise.scoreHistory.push_back(ScoreHistoryEntry{30000, 15000});
    EXPECT_EQ(activity.PercentInLast(4), 50);
}

// The kind picks the measure: 1 counts points, 2 looks at a percentage over a window, 3 counts
// answered problems. The automatic flag sits in the same field and must be masked off, so the
// second row expects the result of the first. Past the goal the result stays at 0: 70 points of 50
// leave 0, not -20.
TEST(ScoreHistory, RemainingToMilestone)
{
    struct Case {
        uint16_t kind;
        uint32_t targetPoints;
        int16_t targetPercent;
        uint16_t problemCount;
        std::initializer_list<std::pair<int16_t, int16_t>> history;
        uint32_t points;
        uint16_t answered;
        // For kind 2, 80 percent of five problems asks for four fully earned ones. Five entries of
        // one point in two count as none of them, so 4 remain. At 60 percent three are needed, and
        // the one full entry in that row leaves 2.
        int32_t remaining;
    } cases[] = {
        {2, 0, 80, 5, {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}}, 0, 0, 4},
        {2 | kAdvanceAutomatically, 0, 80, 5, {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}}, 0, 0, 4},
        {2, 0, 80, 5, {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 1}}, 0, 0, 0}, // four of five already
        {2, 0, 60, 5, {{2, 2}, {2, 1}, {2, 1}}, 0, 0, 2},
        {2, 0, 80, 0, {}, 0, 0, 0},
        {1, 50, 0, 0, {}, 20, 0, 30},
        {1, 50, 0, 0, {}, 70, 0, 0},
        {3, 0, 0, 5, {}, 0, 2, 3},
        {3, 0, 0, 5, {}, 0, 9, 0},
        {7, 0, 0, 5, {}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Activity activity;
        activity.exercise.advanceCondition =
            AdvanceCondition{c.kind, c.targetPoints, c.targetPercent, c.problemCount, 0, c.problemCount};
        Scores(activity, c.history);
        activity.exercise.pointsEarned = c.points;
        activity.exercise.problemsAnswered = c.answered;
        EXPECT_EQ(activity.RemainingToMilestone(), c.remaining) << c.kind << " " << c.history.size();
    }
}

// With stored examples the points come from the entries' best results and not from pointsEarned.
// The entries hold 2 and 3, so 10 - 5 leaves 5; counting the 9 in pointsEarned would leave 1.
TEST(ScoreHistory, RemainingPointsOfAnExampleListAreItsEntries)
{
    Activity activity;
    activity.exercise.advanceCondition.conditionKind = 1;
    activity.exercise.advanceCondition.targetPoints = 10;
    activity.exercise.pointsEarned = 9;
    for (uint32_t points : {2u, 3u}) {
        activity.songs.exampleList.push_back(std::make_unique<ExampleEntry>());
        activity.songs.exampleList.back()->bestPoints = points;
    }
    EXPECT_EQ(activity.RemainingToMilestone(), 5);
    activity.exercise.subactivityList = new SubactivityList(&activity);
    activity.exercise.subactivityList->records[0]->advanceCondition.targetPoints = 20;
    EXPECT_EQ(activity.RemainingToMilestone(), 15); // refreshed from the current record
}

// The list keeps of a level number only whether it is zero: after an addition the nonzero ones are
// renumbered from 1 in list order. Numbers 0, 3, 0, 7 become 0, 1, 0, 2, and the level count is 2.
TEST(SubactivityRecords, RenumberAddAndFind)
{
    Activity activity;
    auto* list = new SubactivityList(&activity);
    activity.exercise.subactivityList = list;
    EXPECT_TRUE(list->IsLevelStart(0)); // a list of one record
    EXPECT_FALSE(list->IsLevelStart(1));
    EXPECT_EQ(list->FindLevelStart(0), 0);
    list->records[0]->levelNumber = 0;
    for (uint32_t level : {3u, 0u, 7u}) {
        SubactivityRecord record;
        record.levelNumber = level;
        record.advanceCondition.levelStart = level ? 1 : 0;
        list->AddRecord(record, 99); // past the end: appended
    }
    std::vector<uint32_t> levels;
    for (auto& record : list->records)
        levels.push_back(record->levelNumber);
    EXPECT_EQ(levels, (std::vector<uint32_t>{0, 1, 0, 2}));
    EXPECT_EQ(activity.exercise.levelCount, 2u);
    EXPECT_EQ(activity.GetLevelCount(), 2u);
    EXPECT_EQ(activity.GetSubactivityCount(), 4);
    EXPECT_FALSE(list->IsLevelStart(0));
    EXPECT_TRUE(list->IsLevelStart(3));
    EXPECT_FALSE(list->IsLevelStart(4));
    // The search goes back from the index to the nearest start. From 2 it finds record 1, an index
    // past the end such as 9 finds the last start at 3, and from 0, where no start lies at or
    // before it, the result is 0.
    EXPECT_EQ(list->FindLevelStart(2), 1);
    EXPECT_EQ(list->FindLevelStart(9), 3);
    EXPECT_EQ(list->FindLevelStart(0), 0);
    SubactivityRecord first;
    // No start mark is set here, so the nonzero number alone makes this record a level. Inserted
    // at 1 it gets number 1 and pushes the old record 1 to number 2.
    first.levelNumber = 5;
    list->AddRecord(first, 1); // inserted before record 1
    EXPECT_EQ(list->records[1]->levelNumber, 1u);
    EXPECT_EQ(list->records[2]->levelNumber, 2u);
    list->KeepFirstOnly();
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetRecord(1), nullptr);
    EXPECT_EQ(list->GetRecord(-1), nullptr);
}

// Record 0 is a view of the activity and not a separate subactivity: what is asked for or written
// at index 0 is the activity's own. The activity's id is filled in before the list is built,
// because the list takes it as ownerId.
TEST(SubactivityRecords, RecordZeroIsTheActivity)
{
    Activity activity;
    activity.identity.activityId = 0x1234;
    activity.identity.definitionBytes = {7, 7};
    activity.exercise.advanceCondition.conditionKind = 3;
    activity.exercise.setupParameters = SetupParameters{1, 2, 3, 4};
    activity.exercise.subactivityList = new SubactivityList(&activity);
    SubactivityList& list = *activity.exercise.subactivityList;
    EXPECT_EQ(list.ownerId, 0x1234u);
    EXPECT_EQ(list.records[0]->levelNumber, 1u);
    EXPECT_EQ(list.records[0]->Definition(), (std::vector<uint8_t>{7, 7}));
    AdvanceCondition condition;
    activity.GetAdvanceCondition(&condition, 0);
    EXPECT_EQ(condition.conditionKind, 3);
    SetupParameters parameters;
    activity.GetSetupParameters(&parameters, 0);
    EXPECT_EQ(parameters, (SetupParameters{1, 2, 3, 4}));
    list.SetDefinition({5}, 0);
    EXPECT_EQ(activity.identity.definitionBytes, (std::vector<uint8_t>{5}));
    EXPECT_EQ(activity.identity.definitionSize, 1u);
    activity.SetCurrentLevelNumber(4);
    EXPECT_EQ(list.records[0]->levelNumber, 4u);
    EXPECT_EQ(activity.exercise.currentLevel, 4u);
}

// TryAdvance returns true only when it moved to another record. A goal met without the automatic
// flag sets advanceDone and sounds one chime. With the flag it moves on, leaves advanceDone at 0
// and sounds nothing itself. On the last record there is nowhere to go: it stays, sets both bits
// and chimes once.
TEST_F(ActivityProgress, AdvanceStateMachine)
{
    // (state, event) -> state: where the activity stands, what it earned, and
    // where it stands after TryAdvance.
    struct Case {
        const char* what;
        int32_t at;            // current subactivity, of records 0..2
        uint16_t kind;
        uint8_t advanceDone;
        uint16_t answered;     // problems answered; the condition needs 3
        bool advanced;
        int32_t after;
        uint8_t doneAfter;
        uint32_t bits;         // C3 bits set
        size_t chimes;
    } cases[] = {
        {"not met", 0, 3 | kAdvanceAutomatically, 0, 2, false, 0, 0, 0, 0},
        {"met, chime only", 0, 3, 0, 3, false, 0, 1, 0, 1},
        {"met, automatic", 0, 3 | kAdvanceAutomatically, 0, 3, true, 1, 0, kC3SubactivityJustAdvanced, 0},
        {"met, automatic, from 1", 1, 3 | kAdvanceAutomatically, 0, 3, true, 2, 0, kC3SubactivityJustAdvanced, 0},
        {"met, automatic, last", 2, 3 | kAdvanceAutomatically, 0, 3, false, 2, 1,
         kC3SubactivityJustAdvanced | kC3RequestingPastLastExample, 1},
        {"already met here", 0, 3 | kAdvanceAutomatically, 1, 3, false, 0, 1, 0, 0},
        {"unknown kind", 0, 4 | kAdvanceAutomatically, 0, 3, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Activity activity;
        AddRecords(activity, {0, 0});
        SubactivityList& list = *activity.exercise.subactivityList;
        for (auto& record : list.records)
            record->advanceCondition = AdvanceCondition{c.kind, 0, 0, 3, 0, 3};
        list.current = c.at;
        activity.exercise.currentSubactivity = c.at;
        activity.exercise.advanceDone = c.advanceDone;
        activity.exercise.problemsAnswered = c.answered;
        sampler.started.clear();
        EXPECT_EQ(list.TryAdvance(activity), c.advanced) << c.what;
        EXPECT_EQ(activity.exercise.currentSubactivity, c.after) << c.what;
        EXPECT_EQ(list.current, c.after) << c.what; // the two indexes move together
        EXPECT_EQ(activity.exercise.advanceDone, c.doneAfter) << c.what;
        EXPECT_EQ(activity.exercise.c3Word, c.bits) << c.what;
        EXPECT_EQ(sampler.started.size(), c.chimes) << c.what;
        // A chime can leave a timed task behind. It is dropped here, before the activity of this
        // row goes out of scope.
        activity.StopPendingTasks();
    }
}

// Two seconds after the last subactivity's goal of 5 is met, a task raises its problemCount to
// 10000. Later answers then fall short of the goal, and the end isn't announced again.
TEST_F(ActivityProgress, AutomaticKind3OnTheLastSubactivityIsNeverMetAgain)
{
    Activity activity;
    AddRecords(activity, {0});
    SubactivityList& list = *activity.exercise.subactivityList;
    list.records[1]->advanceCondition = AdvanceCondition{3 | kAdvanceAutomatically, 0, 0, 5, 0, 5};
    list.current = 1;
    activity.exercise.currentSubactivity = 1;
    activity.exercise.problemsAnswered = 5;
    EXPECT_FALSE(list.TryAdvance(activity));
    EXPECT_EQ(activity.exercise.c3Word & (kC3SubactivityJustAdvanced | kC3RequestingPastLastExample),
              kC3SubactivityJustAdvanced | kC3RequestingPastLastExample);
    ASSERT_EQ(sampler.started.size(), 1u);
    EXPECT_EQ(sampler.started[0], (std::vector<int32_t>{84, 80, 0, 12, 5}));
    Advance(1999 * kMs);
    EXPECT_EQ(list.records[1]->advanceCondition.problemCount, 5);
    Advance(1 * kMs);
    EXPECT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return list.records[1]->advanceCondition.problemCount == 10000;
    }));
    // advanceDone is cleared by hand because it would hold back a second milestone by itself. With
    // it at 0, the refusal at 9999 answers comes from the raised count.
    activity.exercise.advanceDone = 0;
    activity.exercise.problemsAnswered = 9999;
    EXPECT_FALSE(list.TryAdvance(activity));
    EXPECT_EQ(activity.exercise.advanceDone, 0);
    activity.StopPendingTasks();
}

TEST_F(ActivityProgress, ChimeIsReleasedByTask101TheNextChimeAndStop)
{
    Activity activity;
    activity.PlayMilestoneChime();
    EXPECT_TRUE(headless.hub().getDelayedTaskTimer()->IsRunning()); // task 101 in 1.5 s
    // The clock hasn't moved, so the first note's own release isn't due yet; it is this second
    // call that stops handle 41.
    activity.PlayMilestoneChime(); // the first is released first
    ASSERT_EQ(sampler.stopped.size(), 1u);
    EXPECT_EQ(sampler.stopped[0], (std::vector<int32_t>{41, 12, 5}));
    Advance(1500 * kMs);
    EXPECT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return sampler.stopped.size() == 2;
    }));
    EXPECT_EQ(sampler.stopped[1], (std::vector<int32_t>{42, 12, 5}));
    activity.PlayMilestoneChime();
    activity.Stop();
    EXPECT_EQ(sampler.stopped.size(), 3u);
    EXPECT_EQ(activity.exercise.chimeHandle, 0u);
}

// GoToLevel takes a record index and not a level number. Levels 0, 2, 0 put the start of level 2
// at index 2, so GoToLevel(2) lands there, while index 3 lies inside that level and causes no
// switch. A switch clears the counters of the old level but keeps the student record's id.
TEST_F(ActivityProgress, GoToLevelSwitchesAndResetsTheLevelsCounters)
{
    Activity activity;
    activity.identity.activityType = 6;
    activity.identity.activityId = 0x1111;
    AddRecords(activity, {0, 2, 0});
    SubactivityList& list = *activity.exercise.subactivityList;
    activity.identity.activityId = 0x2222; // a subactivity's definition may change it
    activity.exercise.pointsEarned = 12;
    activity.exercise.problemsAnswered = 4;
    activity.exercise.advanceDone = 1;
    activity.exercise.scoreHistory = {{4, 4}};
    activity.exercise.ownToolChoice = 1;
    activity.exercise.messageC3 = kC3WaitingForClick;
    activity.results.studentRecordId = 77;
    const TaskOutcome outcome = activity.GoToLevel(2);
    EXPECT_EQ(outcome, TaskOutcome{});
    EXPECT_EQ(list.current, 2);
    EXPECT_EQ(activity.exercise.currentSubactivity, 2);
    EXPECT_EQ(activity.exercise.currentLevel, 2u);
    EXPECT_EQ(activity.exercise.chosenLevel, 2u);
    EXPECT_EQ(activity.exercise.pointsEarned, 0u);
    EXPECT_EQ(activity.exercise.problemsAnswered, 0);
    EXPECT_EQ(activity.exercise.advanceDone, 0);
    EXPECT_TRUE(activity.exercise.scoreHistory.empty());
    EXPECT_EQ(activity.exercise.ownToolChoice, 0);
    // The list was built while the id was 0x1111 and kept it as ownerId. The switch puts that id
    // back, so the 0x2222 set above is gone.
    EXPECT_EQ(activity.identity.activityId, 0x1111u);
    EXPECT_EQ(activity.results.studentRecordId, 77u);
    // The new level's words were shown afresh and are the words on screen.
    EXPECT_EQ(activity.exercise.messageC3, kC3SubactivityJustAdvanced | kC3IsFirstQuestion);
    EXPECT_EQ(activity.exercise.c3Word, kC3SubactivityJustAdvanced | kC3IsFirstQuestion);
    EXPECT_EQ(activity.exercise.answered, 1);
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskNextExample}));
    EXPECT_EQ(bridge.CountOf("ShowProgress"), 1u);
    EXPECT_EQ(bridge.CountOf("SetTopHeaderTitle"), 1u);
    activity.StopPendingTasks();

    // A level that does not start at the index: no switch, the words still reset.
    activity.exercise.pointsEarned = 3;
    EXPECT_EQ(activity.GoToLevel(3), TaskOutcome{});
    EXPECT_EQ(list.current, 2);
    EXPECT_EQ(activity.exercise.pointsEarned, 3u);
    EXPECT_EQ(activity.exercise.c3Word, kC3SubactivityJustAdvanced | kC3IsFirstQuestion);
    activity.StopPendingTasks();

    // Index 1 without a level there takes the activity itself.
    EXPECT_EQ(activity.GoToLevel(1), TaskOutcome{});
    EXPECT_EQ(list.current, 0);
    EXPECT_EQ(activity.exercise.currentSubactivity, 0);
    activity.StopPendingTasks();

    Activity withoutLevels;
    EXPECT_EQ(withoutLevels.GoToLevel(1), (TaskOutcome{TaskResult::kNothingToDo, nullptr}));
}

// An activity id in the song's record holds back the next example when GoToLevel is called
// directly. The task clears that id before it changes the level, so with the same song the example
// is queued.
TEST_F(ActivityProgress, LevelChangeAsksForTheNextExampleOnlyWithoutTheSongsActivityRecord)
{
    struct Case {
        uint32_t code;      // 0: GoToLevel itself
        uint32_t songActivity;
        std::vector<uint32_t> queued;
    } cases[] = {
        {0, 0, {Activity::kTaskNextExample}},
        {0, 0x5555, {}},
        {Activity::kTaskGoToLevel2, 0x5555, {Activity::kTaskNextExample}}, // the task clears the record first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Activity activity;
        activity.identity.activityType = 6;
        AddRecords(activity, {0, 2});
        Song song;
        song.document.activityRecord.activityId = c.songActivity;
        activity.songs.song = &song;
        if (c.code)
            activity.DoTask(c.code);
        else
            activity.GoToLevel(2);
        EXPECT_EQ(activity.timers.pendingTasks, c.queued);
        EXPECT_EQ(song.HasActivityId(), c.songActivity != 0 && !c.code);
        activity.StopPendingTasks();
        // The song is declared after the activity and so is destroyed before it. Clearing the
        // pointer keeps the activity from holding a dead song.
        activity.songs.song = nullptr;
    }
}

TEST_F(ActivityProgress, NextExampleAtTheEndOfTheListMovesToTheNextSublevel)
{
    Activity activity;
    activity.identity.activityType = 6;
    AddRecords(activity, {0, 3});
    activity.songs.exampleList.push_back(std::make_unique<ExampleEntry>());
    activity.songs.currentExampleNumber = 1;
    activity.exercise.answered = 1;
    activity.DoTask(Activity::kTaskNextExample);
    EXPECT_EQ(activity.exercise.currentSubactivity, 1);
    EXPECT_NE(activity.exercise.c3Word & kC3SubactivityJustAdvanced, 0u);
    EXPECT_NE(activity.exercise.c3Word & kC3PresentingExample, 0u);
    // The next record starts a level: example-list advance stops there.
    activity.DoTask(Activity::kTaskNextExample);
    EXPECT_EQ(activity.exercise.currentSubactivity, 1);
}

// The click counts only while messageC3 holds kC3WaitingForClick. What follows depends on the exam
// flag, the result state and the list mode. A passed level in state 3 returns to state 1 and
// queues 24 in list mode 2 but 6 in mode 1; in an exam it goes to state 5 and queues 31. An exam
// already in state 5 queues nothing and stops.
TEST_F(ActivityProgress, ContinueAfterClick)
{
    struct Case {
        uint32_t messageC3;
        uint16_t timedRun, state, listMode;
        std::vector<uint32_t> queued;
        uint16_t stateAfter;
        bool stopped;
    } cases[] = {
        {0, 0, 1, 1, {}, 1, false}, // no wait: nothing
        {kC3WaitingForClick | kC3LevelPassed, 0, 3, 2, {24}, 1, false},
        {kC3WaitingForClick | kC3LevelPassed, 0, 3, 1, {6}, 1, false},
        {kC3WaitingForClick, 0, 1, 1, {6}, 1, false},
        {kC3WaitingForClick, 0, 5, 1, {31}, 5, false},
        {kC3WaitingForClick, 0, 3, 1, {}, 3, false},
        {kC3WaitingForClick | kC3LevelPassed, 1, 3, 1, {31}, 5, false},
        {kC3WaitingForClick, 1, 1, 1, {6}, 1, false}, // an exam's answered question goes on
        {kC3WaitingForClick, 1, 3, 1, {}, 3, false},
        {kC3WaitingForClick, 1, 5, 1, {}, 5, true},
    };
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityType = 6;
        activity.Start();
        bridge.ClearCalls();
        activity.exercise.messageC3 = c.messageC3;
        // The low eight bits are set in c3Word, yet the first row, with a messageC3 of 0, expects
        // nothing to be queued: bits left here must not pass for a wait.
        activity.exercise.c3Word = 0xFF;
        activity.results.timedRun = c.timedRun;
        activity.exercise.exampleResultState = c.state;
        activity.songs.exampleListMode = c.listMode;
        activity.StopPendingTasks();
        activity.ContinueAfterClick();
        EXPECT_EQ(activity.timers.pendingTasks, c.queued) << c.messageC3 << " " << c.state;
        EXPECT_EQ(activity.exercise.exampleResultState, c.stateAfter) << c.messageC3 << " " << c.state;
        // The activity is stopped only after the call.
        EXPECT_EQ(headless.hub().currentActivity(), &activity);
        headless.mainQueue().Pump();
        EXPECT_EQ(headless.hub().currentActivity() == nullptr, c.stopped) << c.messageC3 << " " << c.state;
        EXPECT_EQ(bridge.CountOf("LoadPlaceholderActivity"), c.stopped ? 1u : 0u);
        activity.Stop();
    }
}

// ConfirmQuit returns whether the quit may go on. An unsaved song needs an answer in types 1 and
// 31, while type 6 lets it go. With a tab bar the answer is that of CloseSongsBeforeQuitting, so
// an unsaved song may go when it says true and a saved one stays when it says false.
TEST_F(ActivityProgress, ConfirmQuit)
{
    struct Case {
        uint16_t type;
        bool song, unsaved, tabs, tabsAnswer;
        bool mayQuit;
    } cases[] = {
        {1, false, false, false, false, true},
        {1, true, false, false, false, true},
        {6, true, true, false, false, true},
        // The question is the file handler's; the hub's own has no panel and
        // answers as cancelled: "Don't quit", nothing is lost.
        {1, true, true, false, false, false},
        {31, true, true, false, false, false},
        {1, true, true, true, true, true},     // the tabs ask for their songs
        {1, true, false, true, false, false},
    };
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityType = c.type;
        activity.songs.embeddedSong = {1}; // the start makes a song
        activity.Start();
        if (!c.song) {
            // The song the start made goes.
            headless.hub().SetCurrentSong(nullptr);
            delete activity.songs.song;
            activity.songs.song = nullptr;
        }
        if (c.song) {
            activity.songs.song->unsaved = c.unsaved;
            activity.songs.song->input.queuedTaskCodes = {Activity::kTaskShowIdeasPanel};
        }
        bridge.Script("HasTitleTabBar", c.tabs);
        bridge.Script("CloseSongsBeforeQuitting", c.tabsAnswer);
        activity.timers.pendingTasks = {93};
        bridge.ClearCalls();
        EXPECT_EQ(activity.ConfirmQuit(), c.mayQuit) << c.type << c.song << c.unsaved << c.tabs;
        EXPECT_TRUE(activity.timers.pendingTasks.empty());
        // The song's queued tasks run before anything stops.
        EXPECT_EQ(bridge.CountOf("ShowIdeasPanel"), c.song ? 1u : 0u);
        if (c.song) {
            EXPECT_TRUE(activity.songs.song->input.queuedTaskCodes.empty());
        }
        // A refused quit starts the timers again.
        EXPECT_EQ(headless.hub().getActivityTaskTimer()->IsRunning(), !c.mayQuit);
        activity.Stop();
    }
    bridge.Script("HasTitleTabBar", false);
}

// The entry has its high bytes first: points in bytes 16 to 19, seconds in 20 to 23 and a year in
// 30 and 31. Points of 0x01020304 therefore appear as 1, 2, 3, 4.
TEST_F(ActivityProgress, StampSessionRecordWritesTheRunsPointsAndSecondsIntoAWholeEntry)
{
    StudentReport report;
    Activity activity;
    activity.results.runPoints = 0x01020304;
    activity.results.runSeconds = 0xA0B0C0D0;
    auto filled = [](uint32_t size) {
        auto* bytes = new uint8_t[size];
        std::fill(bytes, bytes + size, 0xEE);
        return bytes;
    };
    DataRecord whole(filled(32), 32);
    // One byte too short: the year's second byte belongs at offset 31. The call must refuse before
    // it writes anything, hence the check that the 31 bytes are unchanged.
    DataRecord shortRecord(filled(31), 31);
    activity.results.scoreEntry = &whole;
    EXPECT_FALSE(activity.StampSessionRecord()); // no student record
    bridge.Script("GetStudentReport", &report);
    activity.results.scoreEntry = &shortRecord;
    EXPECT_FALSE(activity.StampSessionRecord());
    EXPECT_EQ(std::vector<uint8_t>(shortRecord.bytes, shortRecord.bytes + 31), std::vector<uint8_t>(31, 0xEE));
    activity.results.scoreEntry = &whole;
    ASSERT_TRUE(activity.StampSessionRecord());
    const std::vector<uint8_t> entry(whole.bytes, whole.bytes + 32);
    EXPECT_EQ(std::vector<uint8_t>(entry.begin() + 16, entry.begin() + 24),
              (std::vector<uint8_t>{1, 2, 3, 4, 0xA0, 0xB0, 0xC0, 0xD0}));
    EXPECT_EQ(entry[24], 0xEE);
    EXPECT_GE(entry[28], 1);
    EXPECT_LE(entry[29], 12);
    EXPECT_GE((entry[30] << 8) | entry[31], 2020);
    // A run that lost points adds none.
    activity.results.runPoints = -5;
    ASSERT_TRUE(activity.StampSessionRecord());
    // Minus 5 written as it stands would appear as FF FF FF FB, a huge gain when read unsigned. It
    // is stored as 0 instead.
    EXPECT_EQ(std::vector<uint8_t>(whole.bytes + 16, whole.bytes + 20), (std::vector<uint8_t>{0, 0, 0, 0}));
    bridge.Script("GetStudentReport", static_cast<StudentReport*>(nullptr));
}

// The fields checked below are first given values that differ from their empty state, so a check
// fails unless the call cleared its field.
TEST_F(ActivityProgress, ClearExampleStateAndNames)
{
    Activity activity;
    activity.exercise.afterPlayAction = 4;
    activity.exercise.messageC3 = 5;
    activity.exercise.expectedNoteCount = 3;
    activity.exercise.levelName = L"Level";
    activity.exercise.subactivityName = L"Part";
    activity.identity.subactivityTitle[0] = u'P';
    activity.answerBoxes.choiceTexts = {L"a"};
    activity.playBar.meterList = {MeterDefinition{}};
    activity.playBar.toolLists[3] = {7};
    activity.ClearExampleState();
    headless.mainQueue().Pump(); // the keys are released on the main queue
    EXPECT_EQ(activity.exercise.afterPlayAction, 0u);
    EXPECT_EQ(activity.exercise.messageC3, 0u);
    EXPECT_EQ(activity.exercise.expectedNoteCount, 0u);
    EXPECT_TRUE(activity.exercise.levelName.empty());
    EXPECT_TRUE(activity.exercise.subactivityName.empty());
    EXPECT_EQ(activity.identity.subactivityTitle[0], 0);
    EXPECT_TRUE(activity.answerBoxes.choiceTexts.empty());
    EXPECT_TRUE(activity.playBar.meterList.empty());
    EXPECT_TRUE(activity.playBar.toolLists[3].empty());
    EXPECT_EQ(bridge.CountOf("RemoveChoiceBoxes"), 1u);
    EXPECT_EQ(bridge.CountOf("ReleaseAllKeyboardKeys"), 1u);
}
