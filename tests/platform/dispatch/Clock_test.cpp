// A test's clock is taken out of use and destroyed while threads that
// outlive it (a hub's timers, a tick reading the time) go on reading the
// clock in use: taking it out must wait for any reading under way, and no
// reading may reach it afterwards, or a reader calls into a half-destroyed
// clock ("pure virtual method called").

#include "platform/dispatch/Clock.h"

#include "platform/dispatch/TimerSource.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using TestSupport::Eventually;
using TestSupport::SettleBriefly;

// A manual clock that counts the calls under way in it and those made after
// Retire (where a test's clock would start its destruction). The reading
// after HoldNextReading lasts 20 ms: a reader caught between finding the
// clock and being done with it, made long enough to be sure of.
class WatchedClock final : public Platform::ManualClock {
public:
    void HoldNextReading() { m_hold = true; }
    bool HeldReadingUnderWay() const { return m_holding.load(); }
    bool CallUnderWay() const { return m_inside.load() > 0; }
    void Retire()
    {
        m_insideAtRetire = m_inside.load();
        m_retired = true;
    }
    int InsideAtRetire() const { return m_insideAtRetire.load(); }
    int CallsAfterRetire() const { return m_callsAfterRetire.load(); }

    uint64_t NowNs() const override
    {
        const Call call(*this);
        if (m_hold.exchange(false)) {
            m_holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            m_holding = false;
        }
        return ManualClock::NowNs();
    }
    uint64_t SleepNs(uint64_t deadlineNs) const override
    {
        const Call call(*this);
        return ManualClock::SleepNs(deadlineNs);
    }
    bool MovesByItself() const override
    {
        const Call call(*this);
        return false;
    }

private:
    struct Call {
        explicit Call(const WatchedClock& clock) : clock(clock)
        {
            ++clock.m_inside;
            if (clock.m_retired.load())
                ++clock.m_callsAfterRetire;
        }
        ~Call() { --clock.m_inside; }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        const WatchedClock& clock;
    };

    mutable std::atomic<bool> m_hold{false};
    mutable std::atomic<bool> m_holding{false};
    mutable std::atomic<int> m_inside{0};
    mutable std::atomic<int> m_callsAfterRetire{0};
    std::atomic<int> m_insideAtRetire{-1};
    std::atomic<bool> m_retired{false};
};

// Reads the time every 100 us on a thread of its own, as a tick does, until
// it goes.
class TimeReadingThread {
public:
    TimeReadingThread()
        : m_thread([this] {
              while (!m_done.load()) {
                  (void)Platform::MonotonicNowNs();
                  std::this_thread::sleep_for(std::chrono::microseconds(100));
              }
          })
    {
    }
    ~TimeReadingThread()
    {
        m_done = true;
        m_thread.join();
    }
    TimeReadingThread(const TimeReadingThread&) = delete;
    TimeReadingThread& operator=(const TimeReadingThread&) = delete;

private:
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

TEST(InstalledClock, TakingItOutWaitsForTheReadingUnderWayAndNoneFollows)
{
    struct Case {
        const char* reader;
        // Starts readers of the clock in use; they stop when the result goes.
        std::function<std::shared_ptr<void>(Platform::Clock&)> start;
    };
    const Case cases[] = {
        {"a timer source waiting for its next tick",
         [](Platform::Clock& clock) {
             auto source = std::make_shared<Platform::TimerSource>([] {});
             source->SetSchedule(clock.NowNs() + 3'600'000'000'000ULL, 1'000'000'000);
             source->Resume();
             return std::shared_ptr<void>(source);
         }},
        {"a thread reading the time",
         [](Platform::Clock&) { return std::shared_ptr<void>(std::make_shared<TimeReadingThread>()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        auto clock = std::make_unique<WatchedClock>();
        Platform::InstallClock(clock.get());
        std::shared_ptr<void> readers = c.start(*clock);
        clock->HoldNextReading();
        EXPECT_TRUE(Eventually([&] { return clock->HeldReadingUnderWay(); }));
        Platform::InstallClock(nullptr);
        clock->Retire();
        // The held reading ends, and the reader goes on to what follows it.
        EXPECT_TRUE(Eventually([&] { return !clock->CallUnderWay(); }));
        SettleBriefly();
        readers.reset();
        EXPECT_EQ(clock->InsideAtRetire(), 0) << "the clock was taken out during a reading";
        EXPECT_EQ(clock->CallsAfterRetire(), 0) << "the clock was called after it was taken out";
    }
}
