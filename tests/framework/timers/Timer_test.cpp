/*
 * Tests timers that call a listener from worker threads, mostly on a clock the test moves by hand.
 * An owner sets interval, repeat and listener, then calls Start; a repeating timer ticks at once
 * and then at each interval, a one-shot ticks once after its interval and stops itself. As ticks
 * arrive on another thread, expected ones are awaited with Eventually, and unwanted ones are given
 * a short pause to show up. The gated listener holds a tick open, so that replacing, stopping and
 * restarting can be tried in the middle of it.
 */
#include "framework/timers/Timer.h"

#include "framework/timers/TimerNames.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using AppEngine::Timer;
using TestSupport::Eventually;
using TestSupport::SettleBriefly;

namespace {

// Intervals and the clock both count in nanoseconds.
constexpr uint64_t kMs = 1'000'000;

// The timer takes ownership of the listener, so no test deletes it. The counter is captured by
// reference and has to outlive the ticks.
AppEngine::ListenerBase* Counting(std::atomic<int>& ticks)
{
    return new AppEngine::Listener([&ticks] { ++ticks; });
}

// The clock and the counter belong to the fixture, so they exist before a test body makes its
// timer and are still there when that timer is destroyed.
class TimerOnManualClock : public ::testing::Test {
protected:
    TestSupport::InstalledManualClock clock;
    std::atomic<int> ticks{0};

    // The calling order every owner follows.
    void Arm(Timer& timer, uint64_t intervalNs, bool repeat)
    {
        timer.SetInterval(intervalNs);
        timer.repeat = repeat;
        timer.listener = Counting(ticks);
        timer.Start();
    }
};

TEST_F(TimerOnManualClock, RepeatingTicksAtOnceThenEachInterval)
{
    Timer timer;
    Arm(timer, 10 * kMs, true);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    // One nanosecond short of the interval must not tick; the single nanosecond added below
    // completes it.
    clock.Advance(10 * kMs - 1);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);
    clock.Advance(1);
    ASSERT_TRUE(Eventually([&] { return ticks == 2; }));
    clock.Advance(10 * kMs);
    ASSERT_TRUE(Eventually([&] { return ticks == 3; }));
    EXPECT_TRUE(timer.IsRunning());

    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    clock.Advance(100 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 3);
}

TEST_F(TimerOnManualClock, OneShotTicksOnceAfterItsIntervalAndStopsItself)
{
    Timer timer;
    Arm(timer, AppEngine::DelayedTaskIntervalNs(4000), false);
    SettleBriefly();
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(timer.IsRunning());
    clock.Advance(3999 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 0);
    clock.Advance(kMs);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    // The count goes up inside the tick and the timer stops itself around it, so the stopped state
    // may show a moment later and is awaited separately.
    ASSERT_TRUE(Eventually([&] { return !timer.IsRunning(); }));
    clock.Advance(10'000 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);

    // Armed again, it ticks once more, again after its interval.
    Arm(timer, 250 * kMs, false);
    clock.Advance(249 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);
    clock.Advance(kMs);
    ASSERT_TRUE(Eventually([&] { return ticks == 2 && !timer.IsRunning(); }));
}

TEST_F(TimerOnManualClock, SecondStartAndSecondStopDoNothing)
{
    Timer timer;
    Arm(timer, 10 * kMs, true);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    timer.Start(); // must not restart the schedule or tick again
    SettleBriefly();
    EXPECT_EQ(ticks, 1);
    clock.Advance(10 * kMs);
    ASSERT_TRUE(Eventually([&] { return ticks == 2; }));

    timer.Stop();
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    clock.Advance(30 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 2);

    // Started again without a new interval: the missed ticks are not made up,
    // one tick comes at once and the schedule goes on.
    timer.Start();
    // Three intervals passed while the timer was stopped, yet the count goes from 2 to 3 only.
    ASSERT_TRUE(Eventually([&] { return ticks == 3; }));
    SettleBriefly();
    EXPECT_EQ(ticks, 3);
}

// Owners re-arm a timer without stopping it first; the schedule is the one
// of the kind the timer has when started again, not the kind it had before.
TEST_F(TimerOnManualClock, PendingOneShotReArmedAsRepeating)
{
    Timer timer;
    Arm(timer, AppEngine::DelayedTaskIntervalNs(4000), false);
    clock.Advance(kMs);
    // The one-shot still had 3999 ms to go. If its schedule were kept, the tick awaited next would
    // not come, as the clock stands still.
    Arm(timer, 10 * kMs, true);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    for (int expected = 2; expected <= 4; ++expected) {
        // Waiting for the tick after each advance keeps the ticks apart; one large step could let
        // several intervals pass as one.
        clock.Advance(10 * kMs);
        ASSERT_TRUE(Eventually([&] { return ticks == expected; })) << "tick " << expected;
    }
    EXPECT_TRUE(timer.IsRunning());
}

TEST_F(TimerOnManualClock, RunningRepeatingReArmedAsOneShot)
{
    Timer timer;
    Arm(timer, 10 * kMs, true);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    clock.Advance(5 * kMs);
    // Halfway through a 10 ms period the timer becomes a one-shot, so the tick due 5 ms later must
    // be dropped and none comes at once.
    Arm(timer, AppEngine::DelayedTaskIntervalNs(4000), false);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);
    clock.Advance(3999 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);
    EXPECT_TRUE(timer.IsRunning());
    clock.Advance(kMs);
    ASSERT_TRUE(Eventually([&] { return ticks == 2 && !timer.IsRunning(); }));
    clock.Advance(10'000 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 2);
}

TEST_F(TimerOnManualClock, NotStartedTimerNeverTicks)
{
    Timer timer;
    timer.listener = Counting(ticks);
    // Setting an interval does not arm the timer; without Start the clock can pass ten intervals
    // and nothing ticks.
    timer.SetInterval(10 * kMs);
    clock.Advance(100 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(timer.IsRunning());

    // Started with no interval ever set, a timer has no schedule to tick on.
    Timer bare;
    bare.listener = Counting(ticks);
    bare.Start();
    clock.Advance(100 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 0);
}

TEST_F(TimerOnManualClock, ReplacedListenerOfAStoppedTimer)
{
    Timer timer;
    std::atomic<int> oldTicks{0};
    timer.SetInterval(10 * kMs);
    timer.listener = Counting(oldTicks);
    timer.Start();
    ASSERT_TRUE(Eventually([&] { return oldTicks == 1; }));
    timer.Stop();

    timer.SetInterval(10 * kMs);
    timer.listener = Counting(ticks);
    timer.Start();
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    clock.Advance(10 * kMs);
    ASSERT_TRUE(Eventually([&] { return ticks == 2; }));
    // The first listener got its one tick before the stop and must get none after it was replaced.
    EXPECT_EQ(oldTicks, 1);
}

TEST_F(TimerOnManualClock, IntervalsBelowOneMillisecondAreRaised)
{
    Timer timer;
    Arm(timer, 10, true); // the auto-scroll's old 10 ns
    EXPECT_EQ(timer.interval, Timer::kMinimumIntervalNs);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    clock.Advance(kMs - 1);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);
    clock.Advance(1);
    ASSERT_TRUE(Eventually([&] { return ticks == 2; }));
}

TEST_F(TimerOnManualClock, SetNameKeepsTheLabelAndRestartsTheSchedule)
{
    Timer timer;
    EXPECT_EQ(timer.name, "");
    EXPECT_EQ(timer.interval, 0u);
    EXPECT_TRUE(timer.repeat);
    EXPECT_FALSE(timer.IsRunning());

    Arm(timer, 10 * kMs, true);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    clock.Advance(6 * kMs);
    timer.SetName(AppEngine::kBlinkTimer.label);
    EXPECT_EQ(timer.name, "org.melvane.blinktimer");
    // The schedule starts again now: a tick at once, the next 10 ms later.
    ASSERT_TRUE(Eventually([&] { return ticks == 2; }));
    // This makes 10 ms since the first tick, when the old schedule would have ticked. The new one
    // started at 6 ms, so its next tick is due at 16 ms.
    clock.Advance(4 * kMs);
    SettleBriefly();
    EXPECT_EQ(ticks, 2);
    clock.Advance(6 * kMs);
    ASSERT_TRUE(Eventually([&] { return ticks == 3; }));

    // A null label is stored as an empty name.
    timer.SetName(nullptr);
    EXPECT_EQ(timer.name, "");
}

TEST(TimerNames, LabelsEndInTheSystemNames)
{
    // The null stands for an entry that has no label. It keeps its place so that the names after
    // it stay in line with the table.
    const char* const names[] = {"beattimer", "livechordtimer", "activitytasktimer", "delayedtasktimer",
                                 "delayedtasktimer2", "idletimer", "blinktimer", "countdowntimer",
                                 nullptr, "insertionpointtimer", "progressTimer"};
    ASSERT_EQ(std::size(AppEngine::kSystemTimers), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        const char* label = AppEngine::kSystemTimers[i].label;
        if (!names[i]) {
            EXPECT_EQ(label, nullptr);
            continue;
        }
        std::string l = label;
        // For a label without a dot, rfind gives npos and adding 1 wraps to 0, so the whole label
        // is compared.
        EXPECT_EQ(l.substr(l.rfind('.') + 1), names[i]);
    }
    EXPECT_EQ(AppEngine::kBeatTimer.intervalNs, 8'333'333u);
    EXPECT_EQ(AppEngine::DelayedTaskIntervalNs(1500), 1'500'000'000u);
    EXPECT_GE(AppEngine::kVerticalScrollTimer.intervalNs, Timer::kMinimumIntervalNs);
}

// A listener that reports whether it still exists, and can be held inside
// its tick until the test lets it go.
struct Gate {
    // The mutex guards the plain flags. alive is atomic because the listener's destructor clears
    // it without taking the lock.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool firedAfterDeath = false;
    std::atomic<bool> alive{true};
};

class GatedListener final : public AppEngine::ListenerBase {
public:
    explicit GatedListener(Gate& gate) : m_gate(gate) {}
    ~GatedListener() override { m_gate.alive = false; }
    void Fire() override
    {
        std::unique_lock<std::mutex> lock(m_gate.mutex);
        m_gate.entered = true;
        m_gate.changed.notify_all();
        // Waiting gives up the mutex, so the test can lock it to set released. The predicate
        // covers spurious wake-ups and a release that came first.
        m_gate.changed.wait(lock, [this] { return m_gate.released; });
        // Touch our own state after the owner replaced us.
        if (!m_gate.alive)
            m_gate.firedAfterDeath = true;
    }
    void FireWithArgument(const void*) override {}

private:
    Gate& m_gate;
};

TEST_F(TimerOnManualClock, ListenerReplacedWhileATickRunsStaysAlive)
{
    // The gate is declared before the timer, so it is destroyed later and the listener's reference
    // to it stays valid.
    Gate gate;
    Timer timer;
    timer.SetInterval(10 * kMs);
    timer.listener = new GatedListener(gate);
    timer.Start();
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        // Once entered is seen, the listener is known to be inside Fire. The time limit makes a
        // tick that fails to come a failed test and not a hang.
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate.entered; }));
    }
    // The owner installs its next listener while the first is mid-tick.
    timer.listener = Counting(ticks);
    // The timer no longer refers to the first listener, so the tick in progress must be what keeps
    // it alive.
    EXPECT_TRUE(gate.alive);

    // Stopping does not wait for the tick in flight.
    std::atomic<bool> stopped{false};
    // Stop is called from another thread so that this one can watch whether it returns while the
    // gate is still closed.
    std::thread stopper([&] {
        timer.Stop();
        stopped = true;
    });
    EXPECT_TRUE(Eventually([&] { return stopped.load(); }));
    stopper.join();

    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        // Setting the flag under the mutex means the listener cannot check it, miss the change and
        // then sleep through the notification.
        gate.released = true;
    }
    gate.changed.notify_all();
    // The tick ends and lets the old listener go.
    ASSERT_TRUE(Eventually([&] { return !gate.alive; }));
    // This can be read without the lock: alive turns false in the destructor, which runs after
    // Fire has made its last write.
    EXPECT_FALSE(gate.firedAfterDeath);

    timer.Start();
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
}

TEST_F(TimerOnManualClock, OneShotRestartedDuringItsTickKeepsRunning)
{
    Gate gate;
    Timer timer;
    timer.SetInterval(5 * kMs);
    timer.repeat = false;
    timer.listener = new GatedListener(gate);
    timer.Start();
    // A one-shot does not tick on Start, so the clock has to move a full interval before the gate
    // can be entered.
    clock.Advance(5 * kMs);
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        ASSERT_TRUE(gate.changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate.entered; }));
    }
    // While the first run's listener is busy, the owner arms it again.
    timer.Stop();
    timer.SetInterval(5 * kMs);
    timer.listener = Counting(ticks);
    timer.Start();
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.released = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(Eventually([&] { return !gate.alive; }));
    // The first run ends after the second has started. Its stopping of itself must apply to its
    // own run and leave the new one going.
    EXPECT_TRUE(timer.IsRunning());
    clock.Advance(5 * kMs);
    ASSERT_TRUE(Eventually([&] { return ticks == 1 && !timer.IsRunning(); }));
}

TEST(Timer, DestroyedByItsOwnListener)
{
    std::atomic<bool> done{false};
    auto* timer = new Timer;
    timer->SetInterval(kMs);
    // The closure still reaches done after deleting the timer, so the tick has to keep the
    // listener alive beyond the timer. The destructor must also not wait for the tick it is called
    // from, or done would stay false.
    timer->listener = new AppEngine::Listener([&] {
        delete timer;
        done = true;
    });
    timer->Start();
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
}

TEST(Timer, RealClockOneShot)
{
    std::atomic<int> ticks{0};
    Timer timer;
    // No manual clock is installed here, so the 2 ms really pass and the test covers the path from
    // the system clock to the tick.
    timer.SetInterval(2 * kMs);
    timer.repeat = false;
    timer.listener = Counting(ticks);
    timer.Start();
    ASSERT_TRUE(Eventually([&] { return ticks == 1 && !timer.IsRunning(); }));
}

} // namespace
