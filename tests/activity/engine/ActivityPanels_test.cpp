// The activity's side of its countdown and example list panels: when a
// countdown starts and with what, what the evaluation reads from it, and how
// the example list is made, filled, shown, closed and released.

#include "activity/engine/Activity.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::BridgeCall;
using TestSupport::RecordingHub;

namespace {

// Plays the view's part with a recording bridge: it hands out two made-up panel handles and keeps
// each call with its arguments as text. The activity stores a handle when it first needs the panel
// and passes it back with later calls. A countdown is made, started, stopped for the evaluation
// and closed, and closing forgets the handle. The example list is made once and can be closed and
// shown again with the same handle until it is released. The tests follow these paths by counting
// calls and comparing their arguments.
struct ActivityPanels : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    // Held by pointer so that a test can destroy the activity halfway and look at the calls this
    // causes. The reference below must not be used after that.
    std::unique_ptr<Activity> owned = std::make_unique<Activity>();
    Activity& activity = *owned;
    // Handles the view would give; the activity only passes them back.
    int countdownObject = 0;
    // Two separate objects give two different addresses, so a countdown handle passed to a list
    // call would show in the arguments.
    int listObject = 0;
    CountdownHandle countdown = reinterpret_cast<CountdownHandle>(&countdownObject);
    ExampleListHandle list = reinterpret_cast<ExampleListHandle>(&listObject);

    ActivityPanels()
    {
        bridge.Script("CreateCountdownPanel", countdown);
        bridge.Script("CreateExampleListPanel", list);
    }
    // The activity goes first, while the bridge is still there to take its closing calls. The
    // listeners are then cleared by event id, because the table is static and would carry them
    // into the next test.
    ~ActivityPanels() override
    {
        owned.reset();
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Sets all that StartCountdown asks for: type 6, time circumstances of 1 and, if the caller
    // gives one, a limit above 0. The points per item become the cap on the penalty.
    void MakeTimed(uint16_t limit, int16_t penalty, uint16_t points)
    {
        activity.identity.activityType = 6;
        activity.scoring.timeLimitSeconds = limit;
        activity.scoring.timePenaltyPerSecond = penalty;
        activity.scoring.timeCircumstances = 1;
        activity.exercise.pointsPerItem = points;
    }
    static std::string Of(const void* handle) { return RecordingHub::Format(handle); }
    // Only adds to the activity's list. A panel that already exists gets no row from this, so call
    // it before the first ShowExampleList.
    void AddExample(uint32_t id, uint32_t points, uint32_t possible, const std::wstring& name)
    {
        auto entry = std::make_unique<ExampleEntry>();
        entry->id = id;
        entry->bestPoints = points;
        entry->possiblePoints = possible;
        entry->name = name;
        activity.songs.exampleList.push_back(std::move(entry));
    }
};

TEST_F(ActivityPanels, OnlyATimedExerciseWithALimitGetsACountdown)
{
    // Each case lacks one of the three conditions and meets the other two: the wrong type, a limit
    // of 0, then circumstances of 0.
    struct Case {
        uint16_t type;
        uint16_t limit;
        uint16_t timeCircumstances;
    } cases[] = {{1, 30, 1}, {6, 0, 1}, {6, 30, 0}};
    for (const Case& c : cases) {
        activity.identity.activityType = c.type;
        activity.scoring.timeLimitSeconds = c.limit;
        activity.scoring.timeCircumstances = c.timeCircumstances;
        EXPECT_EQ(activity.StartCountdown(), (TaskOutcome{TaskResult::kNothingToDo, nullptr})) << c.type;
        EXPECT_EQ(bridge.CountOf("CreateCountdownPanel"), 0u) << c.type;
        EXPECT_EQ(activity.timers.countdownPanel, nullptr);
    }
}

TEST_F(ActivityPanels, EveryStartGivesTheLimitPenaltyAndCapOfTheSection)
{
    MakeTimed(30, 2, 5);
    EXPECT_EQ(activity.StartCountdown(), TaskOutcome{});
    EXPECT_EQ(activity.timers.countdownPanel, countdown);
    // A later section with another limit: the same panel shows the new one.
    MakeTimed(10, 0, 3);
    EXPECT_EQ(activity.StartCountdown(), TaskOutcome{});
    // One creation but two starts: the second start reuses the panel and sends all the values
    // again, so the old limit of 30 can't stay on screen.
    EXPECT_EQ(bridge.CountOf("CreateCountdownPanel"), 1u);
    const std::vector<BridgeCall> starts = bridge.CallsTo("StartCountdownPanel");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0].args, (std::vector<std::string>{Of(countdown), "30", "2", "5"}));
    EXPECT_EQ(starts[1].args, (std::vector<std::string>{Of(countdown), "10", "0", "3"}));
}

TEST_F(ActivityPanels, NoPanelFromTheViewMeansNoCountdown)
{
    // Replaces the handle scripted by the fixture with an empty one. The exercise is otherwise fit
    // for a countdown, so only the missing panel can stop it.
    bridge.Script("CreateCountdownPanel", CountdownHandle{});
    MakeTimed(30, 2, 5);
    EXPECT_EQ(activity.StartCountdown(), (TaskOutcome{TaskResult::kNothingToDo, nullptr}));
    EXPECT_EQ(bridge.CountOf("StartCountdownPanel"), 0u);
}

TEST_F(ActivityPanels, TheEvaluationStopsTheCountdownAndReadsTheSecondsUsed)
{
    // Without a countdown on screen no time counts.
    activity.StopCountdownForEvaluation();
    EXPECT_FALSE(activity.cycle.countdownShown);
    EXPECT_EQ(bridge.CountOf("StopCountdownPanel"), 0u);

    MakeTimed(30, 2, 5);
    activity.StartCountdown();
    bridge.Script("CountdownPanelSecondsUsed", 12.0f);
    activity.StopCountdownForEvaluation();
    EXPECT_TRUE(activity.cycle.countdownShown);
    // 12 is exact as a float, so a plain comparison works here.
    EXPECT_EQ(activity.cycle.countdownSecondsUsed, 12.0f);
    ASSERT_EQ(bridge.CountOf("StopCountdownPanel"), 1u);
    EXPECT_EQ(bridge.CallsTo("StopCountdownPanel")[0].args, (std::vector<std::string>{Of(countdown)}));
}

TEST_F(ActivityPanels, EvaluatingAnAnswerStopsTheCountdownFirst)
{
    MakeTimed(10, 2, 5);
    activity.StartCountdown();
    // 13 seconds lie beyond the limit of 10. The activity must store them as read, without cutting
    // them to the limit.
    bridge.Script("CountdownPanelSecondsUsed", 13.0f);
    activity.EvaluateExample();
    EXPECT_EQ(bridge.CountOf("StopCountdownPanel"), 1u);
    EXPECT_EQ(activity.cycle.countdownSecondsUsed, 13.0f);
}

TEST_F(ActivityPanels, ClosingTheCountdownLetsGoOfItOnce)
{
    MakeTimed(30, 2, 5);
    activity.StartCountdown();
    activity.CloseCountdownPanel();
    EXPECT_EQ(activity.timers.countdownPanel, nullptr);
    // The handle is already gone, so the second close must not reach the view.
    activity.CloseCountdownPanel();
    ASSERT_EQ(bridge.CountOf("CloseCountdownPanelOf"), 1u);
    EXPECT_EQ(bridge.CallsTo("CloseCountdownPanelOf")[0].args, (std::vector<std::string>{Of(countdown)}));
    // The next question makes a new panel.
    activity.StartCountdown();
    EXPECT_EQ(bridge.CountOf("CreateCountdownPanel"), 2u);
}

TEST_F(ActivityPanels, TheExampleListIsMadeOnceWithARowPerExample)
{
    AddExample(11, 7, 10, L"Minuet");
    AddExample(12, 0, 0, L"Gavotte");
    EXPECT_EQ(activity.ShowExampleList(), TaskOutcome{});
    EXPECT_EQ(activity.ShowExampleList(), TaskOutcome{});
    EXPECT_EQ(bridge.CountOf("CreateExampleListPanel"), 1u);
    // Read after two shows: two rows for two examples mean that the second show filled nothing in
    // again.
    const std::vector<BridgeCall> rows = bridge.CallsTo("AddExampleListRow");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].args, (std::vector<std::string>{Of(list), "11", "7", "10", RecordingHub::Format(std::wstring(L"Minuet"))}));
    EXPECT_EQ(rows[1].args, (std::vector<std::string>{Of(list), "12", "0", "0", RecordingHub::Format(std::wstring(L"Gavotte"))}));
    EXPECT_EQ(bridge.CountOf("ShowExampleListPanelOf"), 2u);
}

TEST_F(ActivityPanels, TheListShowsWithTheCurrentExampleSelected)
{
    AddExample(11, 0, 0, L"Minuet");
    AddExample(12, 0, 0, L"Gavotte");
    // Examples count from 1, so 2 selects the second row and 0 selects none. The number is read at
    // each show, not when the panel is made.
    activity.songs.currentExampleNumber = 2;
    activity.ShowExampleList();
    activity.songs.currentExampleNumber = 0;
    activity.ShowExampleList();
    const std::vector<BridgeCall> shows = bridge.CallsTo("ShowExampleListPanelOf");
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0].args, (std::vector<std::string>{Of(list), "2"}));
    EXPECT_EQ(shows[1].args, (std::vector<std::string>{Of(list), "0"}));
}

TEST_F(ActivityPanels, ClosingKeepsTheListAndReleasingLetsItGo)
{
    AddExample(11, 0, 0, L"Minuet");
    activity.ShowExampleList();
    activity.CloseExampleListPanel();
    // Closing only hides the list. The handle stays, which is why the next show creates nothing.
    EXPECT_EQ(activity.timers.exampleListPanel, list);
    EXPECT_EQ(bridge.CountOf("CloseExampleListPanelOf"), 1u);
    activity.ShowExampleList();
    EXPECT_EQ(bridge.CountOf("CreateExampleListPanel"), 1u);
    activity.ReleaseExampleListPanel();
    EXPECT_EQ(activity.timers.exampleListPanel, nullptr);
    EXPECT_EQ(bridge.CountOf("ReleaseExampleListPanelOf"), 1u);
    // Built afresh from the examples of the moment.
    activity.ShowExampleList();
    EXPECT_EQ(bridge.CountOf("CreateExampleListPanel"), 2u);
}

TEST_F(ActivityPanels, ARowsScoreFollowsTheStudentsPoints)
{
    ExampleEntry entry;
    entry.id = 11;
    entry.bestPoints = 3;
    entry.possiblePoints = 5;
    // The score comes from the entry passed in, not from the list: the listed example with the
    // same id has 0 of 0, yet the row must get 3 of 5.
    activity.UpdateExampleListScore(entry);
    EXPECT_EQ(bridge.CountOf("UpdateExampleListScore"), 0u) << "no panel";
    AddExample(11, 0, 0, L"Minuet");
    activity.ShowExampleList();
    activity.UpdateExampleListScore(entry);
    ASSERT_EQ(bridge.CountOf("UpdateExampleListScore"), 1u);
    EXPECT_EQ(bridge.CallsTo("UpdateExampleListScore")[0].args, (std::vector<std::string>{Of(list), "11", "3", "5"}));
}

TEST_F(ActivityPanels, TheActivityTakesItsPanelsAlongWhenItGoes)
{
    MakeTimed(30, 2, 5);
    activity.StartCountdown();
    activity.ShowExampleList();
    // The bridge outlives the activity here, so the calls made while it is destroyed can still be
    // counted.
    owned.reset();
    EXPECT_EQ(bridge.CountOf("CloseCountdownPanelOf"), 1u);
    EXPECT_EQ(bridge.CountOf("ReleaseExampleListPanelOf"), 1u);
}

} // namespace
