#include "platform/dispatch/TimerSource.h"

#include "platform/dispatch/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Waits (real time, bounded) until the condition holds.
template <typename F>
bool Eventually(F done, int timeoutMs = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override { Platform::InstallClock(&clock); }
    void TearDown() override { Platform::InstallClock(nullptr); }
    Platform::ManualClock clock;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ticks, 1);
    clock.Advance(1);
    ASSERT_TRUE(Eventually([&] { return ticks == 2; }));
    // A late tick is not repeated for the intervals it missed.
    clock.Advance(5500);
    ASSERT_TRUE(Eventually([&] { return ticks == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ticks, 3);
}

TEST_F(ManualClockTest, ZeroIntervalTicksOnceAndSuspendStops)
{
    std::atomic<int> ticks{0};
    Platform::TimerSource source([&] { ++ticks; });
    source.SetSchedule(clock.NowNs() + 50, 0);
    source.Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ticks, 0);
    clock.Advance(50);
    ASSERT_TRUE(Eventually([&] { return ticks == 1; }));
    clock.Advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ticks, 1);

    source.SetSchedule(clock.NowNs(), 10);
    source.Suspend();
    clock.Advance(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
