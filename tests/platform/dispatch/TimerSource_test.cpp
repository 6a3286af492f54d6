/*
 * Runs timer sources through their schedules and checks what their handlers record. Ticks arrive
 * on another thread, so results go through atomics, and the tests poll with Eventually for a tick
 * that must come and call SettleBriefly before checking that no further one came. The schedule
 * tests move a manual clock by hand to make ticks due; the others start from MonotonicNowNs and
 * run in real time.
 */
#include "platform/dispatch/TimerSource.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/RealTime.h"
#include "tests/support/Eventually.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TestSupport::Eventually;
using TestSupport::SettleBriefly;

class ManualClockTest : public ::testing::Test {
protected:
    // As a fixture member it outlives the sources local to a test body, so they are destroyed
    // while their clock still exists.
    TestSupport::InstalledManualClock clock;
};

} // namespace

TEST_F(ManualClockTest, TicksAtStartThenEachInterval)
{
    // Declared before the source and so destroyed after it: the handler holds a reference to it.
    std::atomic<int> ticks{0};
    Platform::TimerSource source([&] { ++ticks; });
    source.SetSchedule(clock.NowNs(), 1000);
    source.Resume();
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    clock.Advance(999);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);
    clock.Advance(1);
    ASSERT_TRUE(Eventually([&] { return ticks == 2; }));
    // A late tick is not repeated for the intervals it missed.
    clock.Advance(5500);
    // The clock now stands 6500 past the start: the ticks due at 2000, 3000, 4000, 5000 and 6000
    // have come down to one.
    ASSERT_TRUE(Eventually([&] { return ticks == 3; }));
    SettleBriefly();
    EXPECT_EQ(ticks, 3);
}

TEST_F(ManualClockTest, ZeroIntervalTicksOnceAndSuspendStops)
{
    std::atomic<int> ticks{0};
    Platform::TimerSource source([&] { ++ticks; });
    // Due 50 ns ahead, so resuming alone gives no tick; with interval 0, the 1000 ns after the
    // first tick add none.
    source.SetSchedule(clock.NowNs() + 50, 0);
    source.Resume();
    SettleBriefly();
    EXPECT_EQ(ticks, 0);
    clock.Advance(50);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    clock.Advance(1000);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);

    // Suspended first: a schedule due now would otherwise tick at once.
    source.Suspend();
    source.SetSchedule(clock.NowNs(), 10);
    clock.Advance(100);
    SettleBriefly();
    EXPECT_EQ(ticks, 1);
}

TEST(TimerSource, DestroyedFromItsOwnTick)
{
    std::atomic<bool> done{false};
    Platform::TimerSource* source = nullptr;
    // The delete runs inside the tick, so the destructor cannot wait for that tick to end. The
    // handler then still writes done through its capture, which has to survive the source.
    source = new Platform::TimerSource([&] {
        delete source;
        done = true;
    });
    source->SetSchedule(Platform::MonotonicNowNs(), 1'000'000);
    source->Resume();
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
}

TEST(TimerSource, TicksKnowTheyRunOnATimerThread)
{
    EXPECT_FALSE(Platform::IsTimerThread());
    // -1 means no tick yet, which keeps a wrong answer (0) apart from a missing one.
    std::atomic<int> onTimerThread{-1};
    Platform::TimerSource source([&] { onTimerThread = Platform::IsTimerThread() ? 1 : 0; });
    source.SetSchedule(Platform::MonotonicNowNs(), 0);
    source.Resume();
    EXPECT_TRUE(Eventually([&] { return onTimerThread.load() != -1; }));
    EXPECT_EQ(onTimerThread.load(), 1);
    // Starts true so that the check passes only if the worker really wrote false.
    bool workerSeesOne = true;
    std::thread([&] { workerSeesOne = Platform::IsTimerThread(); }).join();
    EXPECT_FALSE(workerSeesOne) << "other threads are no timer threads";
}

#ifndef NDEBUG
TEST(TimerSourceDeathTest, ATickThatWaitsForTheMainThreadAsserts)
{
    // This style runs the test program anew for the child instead of relying on a bare fork, which
    // copies only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Platform::PumpedMainQueue queue;
            Platform::ScopedMainQueue installed(&queue);
            std::atomic<bool> done{false};
            Platform::TimerSource source([&] {
                // The main thread is polling in Eventually and does not pump its queue, so this
                // wait could not be served.
                Platform::RunOnMainThreadAndWait([] {});
                done = true;
            });
            source.SetSchedule(Platform::MonotonicNowNs(), 0);
            source.Resume();
            Eventually([&] { return done.load(); });
        },
        "waits for the main thread");
}
#endif

// The playback-rate source asks for the real-time class and a slow one stays
// normal; moving a source to a slow schedule gives the class back. Where the
// system grants no real-time class at all, every source must stay normal.
TEST(TimerSourceClass, FastSourcesRunInTheRealTimeClassWhereGranted)
{
    bool granted = false;
    // Asked on a short-lived thread, so the test's own thread keeps its class.
    std::thread probe([&] { granted = Platform::EnterRealTimeClass(); });
    probe.join();

    struct Case {
        uint64_t intervalNs;
        bool realTime;
    } cases[] = {
        {8'333'333, granted},   // playback
        {20'000'000, granted},  // the slowest that still counts
        {20'000'001, false},
        {750'000'000, false},   // blink
        {0, false},             // one-shot delayed task
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervalNs);
        std::atomic<int> seen{-1};
        Platform::TimerSource source([&] { seen = Platform::InRealTimeClass() ? 1 : 0; });
        source.SetSchedule(Platform::MonotonicNowNs(), c.intervalNs);
        source.Resume();
        ASSERT_TRUE(Eventually([&] { return seen != -1; }));
        EXPECT_EQ(seen, c.realTime ? 1 : 0);
    }

    std::atomic<int> seen{-1};
    Platform::TimerSource source([&] { seen = Platform::InRealTimeClass() ? 1 : 0; });
    source.SetSchedule(Platform::MonotonicNowNs(), 8'333'333);
    source.Resume();
    ASSERT_TRUE(Eventually([&] { return seen != -1; }));
    EXPECT_EQ(seen, granted ? 1 : 0);
    source.Suspend();
    // Cleared while suspended, so that the next value comes from a tick of the slow schedule.
    seen = -1;
    source.SetSchedule(Platform::MonotonicNowNs(), 500'000'000);
    source.Resume();
    ASSERT_TRUE(Eventually([&] { return seen != -1; }));
    EXPECT_EQ(seen, 0);
}
