#include "platform/dispatch/TimerSource.h"

#include "platform/dispatch/Clock.h"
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
    TestSupport::InstalledManualClock clock;
};

} // namespace

TEST_F(ManualClockTest, TicksAtStartThenEachInterval)
{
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
    ASSERT_TRUE(Eventually([&] { return ticks == 3; }));
    SettleBriefly();
    EXPECT_EQ(ticks, 3);
}

TEST_F(ManualClockTest, ZeroIntervalTicksOnceAndSuspendStops)
{
    std::atomic<int> ticks{0};
    Platform::TimerSource source([&] { ++ticks; });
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
    source = new Platform::TimerSource([&] {
        delete source;
        done = true;
    });
    source->SetSchedule(Platform::MonotonicNowNs(), 1'000'000);
    source->Resume();
    EXPECT_TRUE(Eventually([&] { return done.load(); }));
}
