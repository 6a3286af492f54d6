// The activity's object queries, task queue, dispatcher, start and stop,
// listeners, timers and policies.

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "framework/events/EventTable.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/Eventually.h"
#include "tests/support/EditionActivityFile.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace CantavoCore;
using TestSupport::BridgeCall;
using TestSupport::RecordingHub;

namespace {
// Nanoseconds in a millisecond. The manual clock and the timer intervals count in nanoseconds.
constexpr uint64_t kMs = 1'000'000;

// A recording hub on a pumped main queue and a manual clock.
class ActivityOnManualClock : public ::testing::Test {
protected:
    // The listener lists are static and outlive a test, so they are emptied here. Otherwise a
    // later event could call into an activity that is already gone.
    void TearDown() override
    {
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Lets the timers' worker threads post, then runs what they posted.
    void Settle()
    {
        // Two rounds, because a task run by the first pump can start a timer whose worker posts
        // again.
        TestSupport::SettleBriefly();
        headless.mainQueue().Pump();
        TestSupport::SettleBriefly();
        headless.mainQueue().Pump();
    }
    // Moves the clock once and then settles. Several intervals passed in one step are one jump of
    // the clock, so code that reads the time during Settle sees the end of the step.
    void Advance(uint64_t ns)
    {
        clock.Advance(ns);
        Settle();
    }
    // For what must happen: a busy machine can hold a timer's worker back
    // longer than Settle waits.
    template <typename F>
    bool PumpUntil(F done)
    {
        // Pumps on each attempt, since posted work runs only when the test's own thread pumps the
        // queue. Use this for things that must happen; for things that must not happen, use
        // Settle, which waits a bounded time.
        return TestSupport::Eventually([&] {
            headless.mainQueue().Pump();
            return done();
        });
    }

    // The order of these three matters: the clock is in place before the hub is set up, and the
    // hub goes first at the end, while the bridge it refers to still exists.
    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
};

// A call without arguments gives an empty string, so the result has one entry for each call and
// keeps their order.
std::vector<std::string> Args(const std::vector<BridgeCall>& calls)
{
    std::vector<std::string> out;
    for (const BridgeCall& call : calls)
        out.push_back(call.args.empty() ? std::string() : call.args[0]);
    return out;
}
} // namespace

TEST(ActivityObject, Defaults)
{
    // Many tests below build a bare activity and set just the fields they need, so they rest on
    // these values. Changing question mode 9 or list mode 1, for example, changes which branch
    // those tests reach.
    Activity activity;
    EXPECT_EQ(activity.identity.definitionVersion, 0x7003);
    EXPECT_EQ(activity.exercise.questionMode, 9);
    EXPECT_EQ(activity.exercise.subactivityQuestionMode, 9);
    EXPECT_EQ(activity.exercise.answerKind, 3);
    EXPECT_EQ(activity.exercise.performanceMode, 2);
    EXPECT_EQ(activity.exercise.inputTimingMode, 5);
    EXPECT_EQ(activity.exercise.rehearLimit, -1);
    EXPECT_EQ(activity.exercise.currentLevel, 1u);
    EXPECT_EQ(activity.exercise.levelCount, 1u);
    EXPECT_EQ(activity.songs.exampleListMode, 1);
    EXPECT_EQ(activity.music.defaultTempo, 75u);
    EXPECT_EQ(activity.music.clef, (ClefDefinition{14, 1}));
    EXPECT_EQ(activity.music.meter, (MeterDefinition{4, 4, 4, 16}));
    EXPECT_EQ(activity.music.key.scale, 1);
    EXPECT_EQ(activity.exercise.playDisplayMode, 1);
    EXPECT_EQ(activity.exercise.playMarkingMode, 2);
    EXPECT_EQ(activity.exercise.playDisplayOption1, 8);
    EXPECT_EQ(activity.exercise.playDisplayOption2, 8);
    const uint16_t milestones[8] = {1, 0, 0, 1, 1, 1, 1, 0};
    EXPECT_TRUE(std::equal(std::begin(milestones), std::end(milestones), activity.exercise.milestoneSettings));
    EXPECT_EQ(activity.timers.paused.load(), 0);
}

TEST(ActivityObject, EffectiveIdPrecedence)
{
    // Zero means that an id is not set. The subactivity's id comes before the owner's and the
    // owner's before the activity's own; {1, 0, 3} gives 3 even without an owner.
    struct Case {
        uint32_t own, owner, sub, effective;
    } cases[] = {{1, 0, 0, 1}, {1, 2, 0, 2}, {1, 2, 3, 3}, {1, 0, 3, 3}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityId = c.own;
        activity.identity.ownerActivityId = c.owner;
        activity.identity.subactivityId = c.sub;
        EXPECT_EQ(activity.GetActivityId(), c.effective) << c.own << " " << c.owner << " " << c.sub;
    }
}

TEST(ActivityObject, SongOptionBit7ByQuestionModeAndType)
{
    // Type and mode count together: type 8 is refused in mode 2 but accepted in mode 1, and type 7
    // is accepted in mode 2 but refused in mode 9.
    struct Case {
        uint16_t mode;
        uint16_t type;
        int32_t subactivity;
        bool expected;
    } cases[] = {{2, 7, 0, true},  {2, 8, 0, false}, {1, 8, 0, true},  {4, 0, 0, true},
                 {9, 7, 0, false}, {2, 15, 0, true}, {2, 13, 0, true}, {2, 2, 0, false},
                 // From subactivity 1 on, the subactivity's mode counts.
                 {2, 7, 1, true}};
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityType = c.type;
        // The last row sets only the level's mode to 2 and leaves questionMode at 9. Type 7 is
        // refused in mode 9, so a true result can come only from the level's mode.
        activity.exercise.currentSubactivity = c.subactivity;
        if (c.subactivity)
            activity.exercise.subactivityQuestionMode = c.mode;
        else
            activity.exercise.questionMode = c.mode;
        EXPECT_EQ(activity.NeedsSongOptionBit7(), c.expected) << c.mode << " " << c.type;
    }
}

TEST(ActivityObject, KeyboardPanelByType)
{
    // Eight of these types keep the panel closed. The others, among them 100, stand for the open
    // default, so a new type opens the panel unless it is added to the closed ones.
    for (uint16_t type : {0, 1, 3, 44, 100, 2, 8, 20, 27, 29, 31, 33, 43}) {
        Activity activity;
        activity.identity.activityType = type;
        const bool closed = type == 2 || type == 8 || type == 20 || type == 27 || type == 29 || type == 31 ||
                            type == 33 || type == 43;
        EXPECT_EQ(activity.OpensKeyboardPanel(), !closed) << type;
    }
}

TEST(ActivityObject, ViewPositionsAndDrags)
{
    Activity activity;
    double x = 0, y = 0;
    // No position is recorded yet for this view, so the answer is the default point (100, 300).
    activity.GetViewPosition(2012, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 300);
    activity.SetDraggableViewPosition(2012, 40.9, -7.5);
    activity.SetDraggableViewPosition(7, 1, 2);
    activity.SetDraggableViewPosition(2012, 55.2, 66.8); // the same view: one record, last position
    ASSERT_EQ(activity.playBar.viewPositions.size(), 2u);
    // The fractions are cut off, not rounded: 55.2 gives 55 and 66.8 gives 66.
    activity.GetViewPosition(2012, &x, &y);
    EXPECT_EQ(x, 55);
    EXPECT_EQ(y, 66);
}

TEST(ActivityObject, NeverStartedActivityLeavesTheInterfaceAlone)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    {
        Activity activity;
        // Gives the destructor a song to deal with, so that the check covers more than an empty
        // activity.
        activity.songs.auxiliarySong = new Song;
    }
    // `rfind("Get", 0) == 0` is true only for names that begin with "Get", so any call that
    // changes the interface fails here.
    for (const BridgeCall& call : bridge.Calls())
        EXPECT_TRUE(call.name.rfind("Get", 0) == 0) << call.name; // only the hub's timers are looked up
}

TEST(ActivityObject, StopTwiceAndDrawAfterStop)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Activity activity;
    activity.Stop();
    // The first Stop has already dropped the random generator, so the second one runs with a null
    // pointer there.
    activity.Stop();
    EXPECT_EQ(activity.music.randomGenerator, nullptr);
    // The bound is included in the range: 5 itself is a legal draw. Asking for a number is what
    // creates the generator again.
    EXPECT_LE(activity.RandomUpTo(5), 5); // a new generator
    EXPECT_NE(activity.music.randomGenerator, nullptr);
}

TEST_F(ActivityOnManualClock, QueuePacesOneTaskEveryHalfSecond)
{
    Activity activity;
    activity.identity.activityId = Activity::kSongwritingActivityId;
    // Code 93 shows the music library browser: its calls mark each run.
    activity.QueueTask(Activity::kTaskOpenOnlineMusic);
    activity.QueueTask(Activity::kTaskOpenOnlineMusic); // already waiting
    activity.QueueTask(0);                              // ignored
    activity.QueueTask(Activity::kTaskShowIdeasPanel);
    // Nothing has been pumped yet, so even the first task is still in the list. The repeated 93
    // and the 0 left no entry.
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{93, 96}));
    EXPECT_TRUE(PumpUntil([&] { return bridge.CountOf("ShowMusicLibraryBrowser") == 1u; })); // the first at once
    EXPECT_EQ(bridge.CountOf("ShowIdeasPanel"), 0u);
    // 499 ms and then 1 ms more test both sides of the 500 ms interval: the second task must not
    // run early and must run at the half second.
    Advance(499 * kMs);
    EXPECT_EQ(bridge.CountOf("ShowIdeasPanel"), 0u);
    Advance(1 * kMs);
    EXPECT_TRUE(PumpUntil([&] { return bridge.CountOf("ShowIdeasPanel") == 1u; }));
    EXPECT_TRUE(activity.timers.pendingTasks.empty());
    EXPECT_EQ(bridge.CountOf("ShowMusicLibraryBrowser"), 1u);
    // A code queued while the timer still runs waits for its tick.
    activity.QueueTask(Activity::kTaskOpenOnlineMusic);
    // The list is empty but its timer has not stopped, so this code does not run at once as the
    // very first one did. It waits for the running interval to end.
    Settle();
    EXPECT_EQ(bridge.CountOf("ShowMusicLibraryBrowser"), 1u);
    Advance(500 * kMs);
    EXPECT_TRUE(PumpUntil([&] { return bridge.CountOf("ShowMusicLibraryBrowser") == 2u; }));
    // The next tick finds the list empty and stops the timer.
    Advance(500 * kMs);
    // The timer stops itself only on a tick that finds no code, one interval after the last task
    // has run.
    EXPECT_TRUE(PumpUntil([&] { return !headless.hub().getActivityTaskTimer()->IsRunning(); }));
    activity.Stop();
}

TEST_F(ActivityOnManualClock, TwoDelayedTasksRunTheThirdIsDropped)
{
    Activity activity;
    // There is room for two delayed tasks. All three share one delay, so the third cannot be
    // missing merely because its time has not come.
    activity.SetDelayedTask(100, Activity::kTaskShowIdeasPanel);
    activity.SetDelayedTask(100, Activity::kTaskOpenOnlineMusic);
    activity.SetDelayedTask(100, Activity::kTaskCompletePrinting);
    Advance(99 * kMs);
    EXPECT_EQ(bridge.CountOf("ShowIdeasPanel") + bridge.CountOf("ShowMusicLibraryBrowser"), 0u);
    Advance(1 * kMs);
    // Both tasks fall due at the same moment, and the condition accepts them in either order.
    EXPECT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return bridge.CountOf("ShowIdeasPanel") == 1 && bridge.CountOf("ShowMusicLibraryBrowser") == 1;
    }));
    // Gives a third task that had wrongly been kept the time to run before its absence is checked.
    Settle();
    EXPECT_EQ(bridge.CountOf("CompletePrinting"), 0u);
}

TEST_F(ActivityOnManualClock, DelayedTaskAfterTheActivityIsGoneDoesNothing)
{
    {
        // The inner scope destroys the activity while its delayed task is still waiting.
        Activity activity;
        activity.SetDelayedTask(100, Activity::kTaskShowIdeasPanel);
    }
    // Twice the delay, so the task would have fallen due if the timer were still running.
    Advance(200 * kMs);
    EXPECT_EQ(bridge.CountOf("ShowIdeasPanel"), 0u);
    EXPECT_FALSE(headless.hub().getDelayedTaskTimer()->IsRunning());
}

TEST_F(ActivityOnManualClock, IdlePauseAndResume)
{
    Activity activity;
    activity.identity.activityType = 6;
    activity.Start();
    Settle();
    // From here on the last user action is at 1 s, not at the start. The steps below count from
    // there.
    Advance(1'000 * kMs); // the bottom panel's delayed task, a user action too
    bridge.ClearCalls();
    Advance(179'000 * kMs); // idle ticks up to 180 s after the start: 179 s idle
    EXPECT_EQ(activity.timers.paused.load(), 0);
    // Running a task counts as a user action, so the idle time starts again at 180 s.
    activity.QueueTask(Activity::kTaskShowIdeasPanel); // waits behind nothing: runs
    EXPECT_TRUE(PumpUntil([&] { return bridge.CountOf("ShowIdeasPanel") == 1u; }));
    // The clock stands at 360 s and the idle time is exactly 180 s. The pause needs more than
    // that, so it comes on the tick at 370 s.
    Advance(180'000 * kMs);
    EXPECT_EQ(activity.timers.paused.load(), 0); // 180 s idle at the last tick
    Advance(10'000 * kMs);
    EXPECT_TRUE(PumpUntil([&] { return bridge.CountOf("AlertUserActivityPaused") == 1u; }));
    EXPECT_EQ(activity.timers.paused.load(), 1);
    // Written straight into the list, so that QueueTask does not start its timer and run the code,
    // which would end the pause.
    activity.timers.pendingTasks = {96};
    Advance(10'000 * kMs); // ticks while paused do nothing more
    EXPECT_EQ(bridge.CountOf("AlertUserActivityPaused"), 1u);
    activity.DoTask(Activity::kTaskShowIdeasPanel); // a user action resumes
    EXPECT_EQ(activity.timers.paused.load(), 0);
    EXPECT_EQ(bridge.CountOf("DismissPausedAlert"), 1u);
    activity.Stop();
    EXPECT_FALSE(headless.hub().getIdleTimer()->IsRunning());
}

TEST_F(ActivityOnManualClock, IdleTickChecksAgainOnTheMainThread)
{
    // The limit itself does not pause but one millisecond more does. An activity that is not the
    // current one, or is already paused, does nothing however long it has been idle.
    struct Case {
        uint64_t idleMs;
        bool current;
        uint8_t paused;
        bool pauses;
    } cases[] = {{180'000, true, 0, false}, {180'001, true, 0, true}, {500'000, false, 0, false},
                 {500'000, true, 1, false}};
    for (const Case& c : cases) {
        Activity activity;
        activity.timers.pendingTasks = {5, 6};
        activity.timers.paused.store(c.paused);
        bridge.ClearCalls();
        // The hub's answer decides whether this activity counts as the current one, so the tick
        // can be tested without a Start call.
        bridge.Script("GetCurrentActivity", c.current ? &activity : static_cast<Activity*>(nullptr));
        // The time of the last action is kept in milliseconds, so the clock's nanoseconds are
        // divided first.
        activity.timers.lastUserAction.store(clock.NowNs() / kMs - c.idleMs);
        activity.IdleTick();
        EXPECT_EQ(bridge.CountOf("AlertUserActivityPaused"), c.pauses ? 1u : 0u) << c.idleMs;
        EXPECT_EQ(activity.timers.pendingTasks.empty(), c.pauses) << c.idleMs; // the pause drops waiting codes
    }
    // The last case's activity is destroyed by now, so the scripted pointer to it must not stay
    // behind for the teardown.
    bridge.Script("GetCurrentActivity", static_cast<Activity*>(nullptr));
}

TEST_F(ActivityOnManualClock, Type1HasNoIdleTimer)
{
    Activity activity;
    activity.identity.activityType = 1;
    activity.Start();
    // More than twice the 180 s after which a type 6 activity would pause.
    Advance(400'000 * kMs);
    EXPECT_EQ(activity.timers.paused.load(), 0);
    EXPECT_FALSE(headless.hub().getIdleTimer()->IsRunning());
}

TEST_F(ActivityOnManualClock, BlinkAlternates)
{
    Activity activity;
    activity.identity.activityType = 6;
    activity.songs.embeddedSong = {1}; // the blink needs a song
    activity.Start();
    activity.exercise.expectedPitches[0] = 60;
    activity.exercise.expectedPitches[1] = 64;
    activity.exercise.expectedPitches[2] = 67;
    // Only the address matters: it makes the keyboard answer non-null. The bytes are not a
    // Keyboard object, so this works only while nothing reads through the pointer.
    alignas(8) static char keyboard[8];
    bridge.Script("GetKeyboardObject", reinterpret_cast<CantavoCore::Keyboard*>(keyboard));
    bridge.ClearCalls();
    activity.StartBlink();
    // Waits for at least the wanted number of calls. The exact comparisons afterwards catch any
    // extra ones.
    auto pumpUntil = [&](const char* call, size_t count) {
        return TestSupport::Eventually([&] {
            headless.mainQueue().Pump();
            return bridge.CountOf(call) >= count;
        });
    };
    ASSERT_TRUE(pumpUntil("ShowKeyboardKeyUp", 3));
    EXPECT_EQ(Args(bridge.CallsTo("ShowKeyboardKeyUp")), (std::vector<std::string>{"60", "64", "67"}));
    // Each phase lasts 750 ms and sends one call for each of the three expected pitches. Up, down
    // and up again make six key-up calls in all.
    Advance(750 * kMs);
    ASSERT_TRUE(pumpUntil("ShowKeyboardKeyDown", 3));
    EXPECT_EQ(Args(bridge.CallsTo("ShowKeyboardKeyDown")), (std::vector<std::string>{"60", "64", "67"}));
    Advance(750 * kMs);
    ASSERT_TRUE(pumpUntil("ShowKeyboardKeyUp", 6));
    EXPECT_EQ(bridge.CountOf("ShowKeyboardKeyUp"), 6u);
    activity.Stop();
    bridge.Script("GetKeyboardObject", static_cast<CantavoCore::Keyboard*>(nullptr));
    EXPECT_FALSE(headless.hub().getBlinkTimer()->IsRunning());
}

TEST_F(ActivityOnManualClock, CaretBlinkIsNotStoppedByTheActivity)
{
    // The caret and the activity's key blink share this one timer, so Stop may halt it only if the
    // activity itself began a blink.
    AppEngine::Timer* blink = headless.hub().getBlinkTimer();
    blink->SetInterval(500 * kMs);
    blink->listener = new AppEngine::Listener([] {});
    blink->Start();
    {
        Activity activity;
        activity.identity.activityType = 6;
        activity.Start();
        activity.Stop();
    }
    EXPECT_TRUE(blink->IsRunning());
    blink->Stop();
}

TEST_F(ActivityOnManualClock, ListenerListsHoldTheRunningActivitysTen)
{
    Activity first;
    first.Start();
    // Starting the second activity takes the lists over from the first, which has not been
    // stopped. The first must not receive the events fired below.
    Activity second;
    // Index 2 belongs to play bar button 3, as the array counts from zero and the buttons from
    // one.
    second.playBar.playBarTasks[2] = Activity::kTaskShowIdeasPanel;
    second.Start();
    bridge.ClearCalls();
    AppEngine::FireEvent(AppEngine::kEventPlayBarButton3);
    EXPECT_EQ(second.timers.pendingTasks, (std::vector<uint32_t>{96}));
    EXPECT_TRUE(first.timers.pendingTasks.empty());
    AppEngine::FireEvent(AppEngine::kEventPlayBarButton1); // no code: nothing queued
    EXPECT_EQ(second.timers.pendingTasks.size(), 1u);
    second.Stop();
    // The lists are empty after Stop, so firing an event reaches no activity at all.
    AppEngine::FireEvent(AppEngine::kEventPlayStopped); // lists emptied
    EXPECT_TRUE(second.timers.pendingTasks.empty());
}

TEST_F(ActivityOnManualClock, HeadlessLaunchThenNothingTouchesTheDestroyedActivity)
{
    std::unique_ptr<Activity> activity = TestSupport::LaunchedEditionActivity();
    ASSERT_NE(activity->songs.song, nullptr);
    EXPECT_EQ(activity->songs.song->GetTempoBPM(), 75);
    EXPECT_EQ(headless.hub().currentActivity(), activity.get());
    // Comparing the whole list of calls also shows that the launch sends the tempo just once.
    EXPECT_EQ(bridge.CallsTo("SetTempoQNotesPerMinute"), (std::vector<BridgeCall>{{"SetTempoQNotesPerMinute", {"75"}}}));
    EXPECT_TRUE(activity->IsDocumentActivity());
    // The panel's task is still waiting at this point, so the reset below destroys the activity
    // with a timer running.
    EXPECT_TRUE(headless.hub().getDelayedTaskTimer()->IsRunning()); // code 83 at 750 ms
    activity.reset();
    EXPECT_EQ(headless.hub().currentActivity(), nullptr);
    EXPECT_EQ(headless.hub().GetCurrentSong(), nullptr);
    bridge.ClearCalls();
    // Past the 750 ms of the waiting task. The events and the long advance that follow try the
    // listeners and the idle timer in the same way.
    Advance(800 * kMs);
    for (uint32_t id : Activity::ListenerEventIds())
        AppEngine::FireEvent(id);
    Advance(400'000 * kMs);
    EXPECT_EQ(bridge.CountOf("OpenBottomPanel"), 0u);
    EXPECT_EQ(bridge.CountOf("AlertUserActivityPaused"), 0u);
}

TEST_F(ActivityOnManualClock, TheEditionsPlayBarButtonOpensTheIdeasPanel)
{
    std::unique_ptr<Activity> activity = TestSupport::LaunchedEditionActivity();
    // The arguments are the button's number, the number of buttons and the label.
    EXPECT_EQ(bridge.CallsTo("CreateButton"), (std::vector<BridgeCall>{{"CreateButton", {"1", "1", "Ideas"}}}));
    EXPECT_EQ(activity->GetPlayButtonTip(1), L"Show ideas panel");
    bridge.ClearCalls();
    // Firing the button's event only queues its code. The task runs in the direct
    // RunNextPendingTask call, so no clock step is needed.
    AppEngine::FireEvent(AppEngine::kEventPlayBarButton1);
    EXPECT_EQ(activity->timers.pendingTasks, (std::vector<uint32_t>{Activity::kTaskShowIdeasPanel}));
    activity->RunNextPendingTask();
    EXPECT_EQ(bridge.CountOf("ShowIdeasPanel"), 1u);
    activity.reset();
}

TEST_F(ActivityOnManualClock, StartShowsTheSongAtItsStoredZoomAndHidesTextControlsOutsideTheEditor)
{
    struct Case {
        uint16_t type;
        uint8_t hidden;
    } cases[] = {{6, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Activity activity;
        activity.identity.activityType = c.type;
        // The song goes through its stored bytes: the zoom of 1.5 is written here and must come
        // back from the data when Start reads it.
        Song embedded;
        embedded.AddStaff(0);
        embedded.layout.zoom = 1.5f;
        activity.songs.embeddedSong = embedded.WriteToData();
        // The size has a field of its own and must be set to match the bytes.
        activity.songs.embeddedSongSize = static_cast<uint32_t>(activity.songs.embeddedSong.size());
        bridge.ClearCalls();
        activity.Start();
        ASSERT_NE(activity.songs.song, nullptr);
        EXPECT_EQ(activity.songs.song->staves[0]->hideTextControls, c.hidden);
        // The zoom the start leaves, whatever showing the song did before.
        ASSERT_FALSE(bridge.CallsTo("SetNotationZoomFactor").empty());
        // Only the last call counts, because showing the song may set other zoom values on the
        // way.
        EXPECT_EQ(Args(bridge.CallsTo("SetNotationZoomFactor")).back(), "1.5");
        EXPECT_EQ(Args(bridge.CallsTo("SetZoom")).back(), "1.5");
        activity.Stop();
    }
}

TEST_F(ActivityOnManualClock, HeadlessLaunchOpensTheBottomPanelAfter750Ms)
{
    std::unique_ptr<Activity> activity = TestSupport::LaunchedEditionActivity();
    int opened = 0;
    // Counts the event itself, so the test does not depend on what the interface does with it. The
    // listener lives on the stack and has to leave the table before the test returns.
    AppEngine::Listener countOpened([&opened] { ++opened; });
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventOpenBottomPanel, &countOpened);
    // One millisecond short of the delay, so that opening early and opening late are told apart.
    Advance(749 * kMs);
    EXPECT_EQ(opened, 0);
    Advance(1 * kMs);
    EXPECT_TRUE(TestSupport::Eventually([&] {
        headless.mainQueue().Pump();
        return opened == 1;
    }));
    activity.reset();
    AppEngine::EventListenerTable::ClearListeners(AppEngine::kEventOpenBottomPanel);
}

TEST(ActivityDispatcher, CodesReachTheirHandlers)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // An outcome of `{}` means that the task was done. kNothingToDo means that a handler exists
    // but found nothing to work on, and kNoCase that the dispatcher does not know the code. A
    // handler may still make a call before it reports kNothingToDo, as code 23 does. A new code
    // needs a row here, with and without a song where that changes its path.
    struct Case {
        uint32_t code;
        bool withSong;
        TaskOutcome outcome;
        const char* call; // a bridge call the handler makes, or null
    } cases[] = {
        {5, true, {}, "ShowProgress"}, // type 6 graded note by note
        {5, false, {TaskResult::kNothingToDo, nullptr}, nullptr},
        {6, false, {}, "ShowProgress"}, // evaluates first: without a song only the end runs
        {7, false, {}, "PressStop"},
        {8, false, {}, "ClearCurrentMessage"}, // the shown answer's words match no message
        {9, false, {}, "NotationStartLiveChord"}, // the tonic chord of C major
        {12, true, {}, nullptr}, // asks for a name: the song has no file
        {17, true, {}, nullptr}, // a song without staves: only the snapshot
        {17, false, {TaskResult::kNothingToDo, nullptr}, nullptr},
        {18, true, {}, "ShowMessagePanel"}, // a song without a second staff
        {23, false, {TaskResult::kNothingToDo, nullptr}, "ShowChoiceBoxes"}, // untimed: no countdown
        {24, false, {}, "ReleaseAllKeyboardKeys"},
        {27, false, {TaskResult::kNothingToDo, nullptr}, nullptr}, // no levels
        {31, false, {}, "QuitButtonPressed"},
        {32, false, {}, "ShowEditionInstructions"},
        {37, false, {}, "ShowMelodyOptionsChooser"}, // question mode 9
        {43, false, {TaskResult::kNothingToDo, nullptr}, nullptr}, // no song to compose into
        {43, true, {TaskResult::kNothingToDo, nullptr}, nullptr}, // a song without a staff to receive it

        {59, false, {}, "SetPlayButtonHidden"},
        {63, false, {TaskResult::kNothingToDo, nullptr}, nullptr}, // not a layered recording (type 46)
        {67, false, {}, "ShowLevelChooser"},
        {68, false, {}, "NotationRecord"},
        {70, false, {}, "ShowScoreTransposePanel"},
        {76, false, {}, "ShowScoreInfo"},
        {79, false, {}, nullptr},
        {84, false, {}, "BringKeyboardPanelForward"},
        {85, false, {}, "CompletePrinting"},
        {89, false, {TaskResult::kNothingToDo, nullptr}, nullptr}, // not a document activity
        {93, false, {}, "ShowMusicLibraryBrowser"},
        {95, false, {}, "QuitProgram"},
        {96, false, {}, "ShowIdeasPanel"},
        {97, false, {TaskResult::kNothingToDo, nullptr}, nullptr},
        {97, true, {}, nullptr}, // a song without chord symbols: nothing to fit
        {98, false, {TaskResult::kNothingToDo, nullptr}, nullptr},
        {98, true, {}, nullptr}, // a song without an active staff: nothing to compose on
        {73, false, {TaskResult::kNothingToDo, nullptr}, nullptr},
        {73, true, {}, nullptr}, // a song without beats: no chord symbols
        {104, true, {}, "NotationStopLiveMetronome"},
        {4, false, {TaskResult::kNoCase, nullptr}, nullptr},
        {101, false, {}, nullptr},             // releases the milestone chime
        {103, false, {}, nullptr},             // releases the reward note
        {99, false, {TaskResult::kNoCase, nullptr}, nullptr},
        {0, false, {TaskResult::kNoCase, nullptr}, nullptr},
        {106, false, {TaskResult::kNoCase, nullptr}, nullptr},
        {0xFFFFFFFF, false, {TaskResult::kNoCase, nullptr}, nullptr},
    };
    for (const Case& c : cases) {
        // A new activity for each row, because a task can change state that the next one would
        // read.
        Activity activity;
        activity.identity.activityType = 6;
        if (c.withSong)
            activity.songs.song = new Song;
        bridge.ClearCalls();
        EXPECT_EQ(activity.DoTask(c.code), c.outcome) << c.code;
        // The named call must come exactly once. Other calls by the same handler are not checked.
        if (c.call) {
            EXPECT_EQ(bridge.CountOf(c.call), 1u) << c.code << " " << c.call;
        }
    }
}

TEST(ActivityDispatcher, RehearingLimit)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // A limit of 2 allows the first play and two more, so three of five requests play. Types 1, 31
    // and 50 are exempt for the codes 1 and 3 tried here, but code 58 is limited for them too.
    struct Case {
        uint16_t type;
        uint32_t code;
        int plays; // of five requests
    } cases[] = {{6, 58, 3}, {6, 1, 3}, {1, 1, 5}, {31, 3, 5}, {50, 1, 5}, {1, 58, 3}, {31, 58, 3}, {50, 58, 3}};
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityType = c.type;
        activity.exercise.rehearLimit = 2;
        Song song;
        activity.songs.song = &song;
        bridge.ClearCalls();
        for (int i = 0; i < 5; ++i)
            activity.DoTask(c.code);
        // The song is on the stack, so the activity must let go of it before either is destroyed.
        activity.songs.song = nullptr;
        EXPECT_EQ(bridge.CountOf("ShowPlayStarted"), static_cast<size_t>(c.plays))
            << c.type << " " << c.code;
        // A refused request shows a message instead, so plays and messages add up to five.
        EXPECT_EQ(bridge.CountOf("ShowSmallMessage"), static_cast<size_t>(5 - c.plays)) << c.type << " " << c.code;
    }
}

TEST(ActivityDispatcher, OpenFileInBothKindsOfActivity)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // Both activities use this one song in turn, which is why the pointer is cleared and set again
    // between the steps.
    Song song;
    Activity document;
    document.identity.activityId = Activity::kSongwritingActivityId;
    document.songs.song = &song;
    EXPECT_EQ(document.DoTask(Activity::kTaskOpenFile), TaskOutcome{});
    document.songs.song = nullptr;
    Activity exercise;
    exercise.identity.activityType = 6;
    exercise.songs.song = &song;
    // Saved: the open panel at once (the hub's own handler has none to show).
    EXPECT_EQ(exercise.DoTask(Activity::kTaskOpenFile), TaskOutcome{});
    // This changes the path, not the outcome: the task reports success with or without unsaved
    // changes.
    song.unsaved = 1;
    EXPECT_EQ(exercise.DoTask(Activity::kTaskOpenFile), TaskOutcome{}); // saved first, then opened
    document.songs.song = &song;
    EXPECT_EQ(document.DoTask(Activity::kTaskOpenFile), TaskOutcome{});
    document.songs.song = nullptr;
    exercise.songs.song = nullptr;
}

TEST(ActivityDispatcher, TapMelodyRunsAsPlayMelodyOnKeysInMode5)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    Activity activity;
    activity.identity.activityType = 6;
    activity.songs.song = &song;
    // In this mode the tap task shows the hint for playing the melody on keys, and comparing the
    // whole list shows that it appears just once.
    activity.exercise.performanceMode = 5;
    activity.DoTask(Activity::kTaskTapMelody);
    EXPECT_EQ(Args(bridge.CallsTo("ShowSmallMessage")),
              (std::vector<std::string>{"The arrow above the staff tells you which note to play."}));
    activity.songs.song = nullptr;
}

TEST(ActivityPolicies, ItemAndSignatureEdits)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // The last two rows share one own id and differ in the subactivity's. With 0x3BBEC1CF there,
    // the first three answers equal those of row one, where it is the own id. Clicks stay refused
    // in both, as they follow the own id.
    struct Case {
        uint32_t own, sub;
        int32_t edition;
        bool signatures, anyItem, deleting, clicks;
    } cases[] = {
        {0x3BBEC1CF, 0, 235, true, false, true, true},
        {0xA33CCBBF, 0, 235, false, true, true, true},
        {0x1C0582EE, 0, 567, true, true, true, true},
        {0x1C0582EC, 0, 567, false, true, true, true},
        {0x3849206D, 0, 567, false, true, true, true},
        {0x173D0689, 0xA3BAACD3, 235, true, true, false, false}, // the sub id judges, except clicks
        {0x173D0689, 0x3BBEC1CF, 235, true, false, true, false},
    };
    for (const Case& c : cases) {
        // The edition code is set before the activity is asked, because the expected answers
        // belong to that edition.
        bridge.Script("GetEditionCode", c.edition);
        Activity activity;
        activity.identity.activityId = c.own;
        activity.identity.subactivityId = c.sub;
        EXPECT_EQ(activity.AllowsSignatureEdits(), c.signatures) << std::hex << c.own;
        EXPECT_EQ(activity.AllowsItemEdit(4), c.anyItem) << std::hex << c.own;
        // Kind 9 may be edited in each of these cases, including those where kind 4 is refused.
        EXPECT_TRUE(activity.AllowsItemEdit(9));
        EXPECT_EQ(activity.AllowsDeletingSelection(), c.deleting) << std::hex << c.own;
        EXPECT_EQ(activity.AcceptsNotationClicks(), c.clicks) << std::hex << c.own;
    }
}

TEST(ActivityPolicies, LockedStaffSetAndSongReadFlags)
{
    // The members are single ids, not a range. The loop below tries the neighbours on both sides
    // of the first pair, and zero, and expects a refusal.
    for (uint32_t id : {0xF2E49AE2u, 0xF2E49AE3u, 0xF420FA67u, 0xF420FA68u})
        EXPECT_TRUE([&] { Activity a; a.identity.activityId = id; return a.IsInLockedStaffSet(); }()) << std::hex << id;
    for (uint32_t id : {0xF2E49AE1u, 0xF2E49AE4u, 0u})
        EXPECT_FALSE([&] { Activity a; a.identity.activityId = id; return a.IsInLockedStaffSet(); }()) << std::hex << id;
    // The flag needs both a listed id and list mode 2. Only the activity's own id is compared: a
    // listed id in the subactivity's place gives 0, and an unlisted one there does not take the
    // flag away.
    struct Case {
        uint32_t own, sub;
        uint16_t mode;
        uint32_t flags;
    } cases[] = {{0xE780A5B7, 0, 2, 32}, {0x57950B4F, 0, 2, 32}, {0x359000D7, 7, 2, 32}, {0xE780A5B7, 0, 1, 0}, {5, 0xE780A5B7, 2, 0}};
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityId = c.own;
        activity.identity.subactivityId = c.sub;
        activity.songs.exampleListMode = c.mode;
        EXPECT_EQ(activity.GetSongReadFlags(), c.flags) << std::hex << c.own;
    }
}

TEST(ActivityPolicies, ChoiceBoxesOriginByType)
{
    // Types 0 and 48 both get (400, 500), while the types before them have points of their own.
    // Types can share a point, as 2 and 47 do.
    struct Case {
        uint16_t type;
        double x, y;
    } cases[] = {{1, 100, 400}, {2, 200, 400}, {47, 200, 400}, {3, 100, 300}, {42, 100, 300}, {6, 400, 320},
                 {26, 400, 320}, {21, 600, 400}, {33, 500, 400}, {34, 400, 300}, {0, 400, 500}, {48, 400, 500}};
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityType = c.type;
        double x = 0, y = 0;
        activity.GetChoiceBoxesOrigin(&x, &y);
        EXPECT_EQ(x, c.x) << c.type;
        EXPECT_EQ(y, c.y) << c.type;
    }
}

TEST(ActivityPolicies, FeaturesByActivity)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("GetEditionCode", int32_t{235});
    // Some features depend on the id: feature 11 is open for 0x3849206C and closed for 0x1C0582ED,
    // both of type 6. Feature 42 shows the type at work, with id 0 allowed for type 31 and refused
    // for type 1.
    struct Case {
        uint32_t id;
        uint16_t type;
        int32_t feature;
        bool available;
    } cases[] = {
        {0x3849206D, 1, 8, true},   {0x12345678, 6, 8, false}, {0x1C0582ED, 6, 9, true},
        {0x12C62589, 6, 31, true},  {0x12345678, 6, 22, false}, {0x3849206C, 6, 11, true},
        {0x1C0582ED, 6, 11, false}, {0x3849206D, 1, 15, false}, {0, 31, 42, true},
        {0, 1, 42, false},          {0, 6, 51, true},          {0x42CA380B, 6, 2, false},
        {0x9FBD84AC, 6, 1, false},  {0x9FBD84AC, 6, 2, true},  {0, 6, 52, true},
        {0, 6, 0, true},            {0, 6, 33, true},
    };
    for (const Case& c : cases) {
        Activity activity;
        activity.identity.activityId = c.id;
        activity.identity.activityType = c.type;
        EXPECT_EQ(activity.IsFeatureAvailable(c.feature), c.available) << std::hex << c.id << std::dec << " " << c.feature;
    }
}

TEST(ActivityPolicies, PlayButtonTips)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Activity activity;
    // The count may be larger than the array, so GetPlayButtonTip has to check the number against
    // six as well as against the count.
    activity.playBar.playBarButtonCount = 9; // more than the six buttons there are
    const uint16_t codes[6] = {96, 79, 95, 0, 0, 96};
    std::copy(std::begin(codes), std::end(codes), activity.playBar.playBarTasks);
    // Buttons count from one, so 0 names no button. Button 1 reads the first code, 96.
    EXPECT_EQ(activity.GetPlayButtonTip(0), L"");
    EXPECT_EQ(activity.GetPlayButtonTip(1), L"Show ideas panel");
    EXPECT_EQ(activity.GetPlayButtonTip(2), L"");
    EXPECT_EQ(activity.GetPlayButtonTip(3), L"");
    EXPECT_EQ(activity.GetPlayButtonTip(6), L"Show ideas panel");
    EXPECT_EQ(activity.GetPlayButtonTip(7), L""); // past the six: nothing read
    // The code 96 is still in the sixth place, but with a count of 2 the button is not there and
    // has no tip.
    activity.playBar.playBarButtonCount = 2;
    EXPECT_EQ(activity.GetPlayButtonTip(6), L"");
}

TEST(ActivityPolicies, PlayBarButtonsLeaveGaps)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Activity activity;
    activity.playBar.playBarButtonCount = 6;
    for (int i = 0; i < 6; ++i) {
        activity.playBar.playBarTasks[i] = static_cast<uint16_t>(i + 1);
        activity.playBar.playBarLabels[i][0] = u'A' + i;
    }
    // A button without a code is left out, but the others keep their numbers and the count stays
    // 6, so the row shows a gap at 3 instead of closing up.
    activity.playBar.playBarTasks[2] = 0;
    activity.CreatePlayBarButtons();
    std::vector<std::vector<std::string>> args;
    for (const BridgeCall& call : bridge.CallsTo("CreateButton"))
        args.push_back(call.args);
    EXPECT_EQ(args, (std::vector<std::vector<std::string>>{
                        {"1", "6", "A"}, {"2", "6", "B"}, {"4", "6", "D"}, {"5", "6", "E"}, {"6", "6", "F"}}));
    // One step outside the range from 1 to 6 on either side: then no button is made at all, not
    // even the first six of seven.
    for (uint32_t count : {0u, 7u}) {
        bridge.ClearCalls();
        activity.playBar.playBarButtonCount = count;
        activity.CreatePlayBarButtons();
        EXPECT_EQ(bridge.CountOf("CreateButton"), 0u) << count;
    }
}

TEST(ActivityPolicies, ReturnKey)
{
    RecordingHub bridge;
    // The queued task's tick posts to this queue, which the test never pumps,
    // so the queue is read before any task runs.
    HeadlessSetUp headless(bridge);
    // With the right panel partly open the key counts as handled and queues nothing, even for type
    // 31, which otherwise leaves it alone. For type 6, list mode 2 queues code 24. In list mode 1
    // an answered question queues 6 and an open one 5.
    struct Case {
        uint16_t type, listMode;
        uint8_t answered;
        float rightPanel;
        bool handled;
        std::vector<uint32_t> queued;
    } cases[] = {
        {31, 1, 0, 0.0f, false, {}}, {1, 1, 0, 0.0f, false, {}},  {31, 1, 0, 0.5f, true, {}},
        {6, 2, 0, 0.0f, true, {24}}, {6, 1, 1, 0.0f, true, {6}}, {6, 1, 0, 0.0f, true, {5}},
    };
    for (const Case& c : cases) {
        bridge.Script("RightPanelPercentOpen", c.rightPanel);
        Activity activity;
        activity.identity.activityType = c.type;
        activity.songs.exampleListMode = c.listMode;
        activity.exercise.answered = c.answered;
        EXPECT_EQ(activity.HandleReturnKey(), c.handled) << c.type;
        EXPECT_EQ(activity.timers.pendingTasks, c.queued) << c.type;
        // Queueing a code starts the hub's task timer, so it is stopped before this activity goes
        // out of scope.
        activity.StopPendingTasks();
    }
}

TEST_F(ActivityOnManualClock, ReturnAfterATimedRunStopsTheActivityAfterTheCall)
{
    Activity activity;
    activity.identity.activityType = 6;
    activity.Start();
    // These two values put the activity at the end of a timed run, where Return means stop instead
    // of the next question.
    activity.results.timedRun = 1;
    activity.exercise.exampleResultState = 5;
    EXPECT_TRUE(activity.HandleReturnKey());
    // The stop is posted to the main queue, so the activity stays current until its own method has
    // returned. It ends at the pump below.
    EXPECT_EQ(headless.hub().currentActivity(), &activity); // not inside the call
    headless.mainQueue().Pump();
    EXPECT_EQ(headless.hub().currentActivity(), nullptr);
    EXPECT_EQ(bridge.CountOf("LoadPlaceholderActivity"), 1u);
}

TEST(ActivityReceivedDocument, HeadNeedsTwentyBytes)
{
    // The id is read from bytes 14 to 17 and the kind from bytes 18 and 19, highest byte first:
    // 0x12345678 and 3. With 19 bytes the kind's second byte is missing, so the read is refused.
    std::vector<uint8_t> data(20, 0);
    data[14] = 0x12; data[15] = 0x34; data[16] = 0x56; data[17] = 0x78; data[18] = 0x00; data[19] = 0x03;
    uint32_t id = 0;
    uint16_t kind = 0;
    ASSERT_TRUE(Activity::ReadTemplateHead(data, &id, &kind));
    EXPECT_EQ(id, 0x12345678u);
    EXPECT_EQ(kind, 3);
    data.resize(19);
    EXPECT_FALSE(Activity::ReadTemplateHead(data, &id, &kind));
    Activity activity;
    // The same short data reaches the full load, which reports that there was nothing to do
    // instead of starting to read.
    EXPECT_EQ(activity.LoadReceivedDocument(data), (TaskOutcome{TaskResult::kNothingToDo, nullptr}));
    // Activities that take any file of one kind.
    Activity pick;
    pick.identity.activityId = 0x12C62589;
    pick.songs.ownSongStamp = 1;
    // This id takes any file of kind 3 and refuses kind 2. Accepting a file has a side effect: its
    // id, 0x55, replaces the stamp of 1 set above.
    EXPECT_FALSE(pick.AcceptsReceivedFile(0x55, 2));
    EXPECT_TRUE(pick.AcceptsReceivedFile(0x55, 3));
    EXPECT_EQ(pick.songs.ownSongStamp, 0x55u);
}
