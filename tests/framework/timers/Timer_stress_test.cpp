// Owners restart timers and replace their listeners on the main thread while
// ticks run on worker threads. Run under ThreadSanitizer in the sanitizer
// build.

#include "framework/timers/Timer.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Counts the listeners alive and notices a call on one already destroyed.
struct Census {
    std::atomic<int> alive{0};
    std::atomic<int> calls{0};
    std::atomic<int> callsOnDead{0};
};

class CheckedListener final : public AppEngine::ListenerBase {
public:
    explicit CheckedListener(Census& census) : m_census(census) { ++m_census.alive; }
    ~CheckedListener() override
    {
        m_live.store(false);
        --m_census.alive;
    }
    void Fire() override
    {
        if (!m_live.load())
            ++m_census.callsOnDead;
        ++m_census.calls;
    }
    void FireWithArgument(const void*) override {}

private:
    Census& m_census;
    std::atomic<bool> m_live{true};
};

TEST(TimerStress, RestartsAndListenerReplacementDuringTicks)
{
    Census census;
    {
        std::vector<std::unique_ptr<AppEngine::Timer>> timers;
        for (int i = 0; i < 4; ++i)
            timers.push_back(std::make_unique<AppEngine::Timer>());
        for (int round = 0; round < 2000; ++round) {
            AppEngine::Timer& timer = *timers[round % timers.size()];
            switch (round % 4) {
            case 0: // the owner's full arming order
                timer.SetInterval(1'000'000);
                timer.repeat = (round % 8) != 0;
                timer.listener = new CheckedListener(census);
                timer.Start();
                break;
            case 1:
                timer.listener = new CheckedListener(census);
                break;
            case 2:
                timer.Stop();
                timer.Start();
                break;
            default:
                timer.Stop();
                break;
            }
        }
        // At least one tick for sure, whatever the machine's speed.
        timers[0]->SetInterval(1'000'000);
        timers[0]->repeat = true;
        timers[0]->listener = new CheckedListener(census);
        timers[0]->Start();
        EXPECT_TRUE(TestSupport::Eventually([&] { return census.calls.load() > 0; }));
        for (auto& timer : timers)
            timer->Stop();
    }
    // Every timer is gone: so is every listener, and none was called dead.
    EXPECT_EQ(census.alive.load(), 0);
    EXPECT_EQ(census.callsOnDead.load(), 0);
    EXPECT_GT(census.calls.load(), 0);
}

} // namespace
