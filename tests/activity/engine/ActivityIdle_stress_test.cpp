// The idle timer ticks on its worker thread while the main thread runs user
// actions, pauses and resumes, and stops or destroys the activity. Nothing
// of an activity may run after it is gone, and the flags the tick reads are
// shared without a race. Run under ThreadSanitizer in the sanitizer build.

#include "activity/engine/Activity.h"
#include "framework/events/EventTable.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace CantavoCore;

namespace {
constexpr uint64_t kMs = 1'000'000;

class ActivityIdleStress : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }

    // Moves the clock on in idle-timer steps from a thread of its own until stopped.
    class Ticker {
    public:
        Ticker(TestSupport::InstalledManualClock& clock, int steps)
            : m_thread([this, &clock, steps] {
                  for (int i = 0; i < steps && !m_done.load(); ++i) {
                      clock.Advance(10'000 * kMs);
                      std::this_thread::sleep_for(std::chrono::microseconds(300));
                  }
              })
        {
        }
        ~Ticker()
        {
            m_done.store(true);
            m_thread.join();
        }

    private:
        std::atomic<bool> m_done{false};
        std::thread m_thread;
    };

    TestSupport::InstalledManualClock clock;
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
};
} // namespace

TEST_F(ActivityIdleStress, IdleTicksRaceUserActionsAndTheActivitysEnd)
{
    for (int round = 0; round < 20; ++round) {
        auto activity = std::make_unique<Activity>();
        activity->identity.activityType = 6;
        activity->Start();
        activity->timers.lastUserAction.store(0);
        {
            Ticker ticker(clock, 40);
            for (int i = 0; i < 5; ++i) {
                activity->DoTask(Activity::kTaskShowIdeasPanel);
                headless.mainQueue().Pump();
            }
            if (round % 2)
                activity->Stop();
            activity.reset();
        }
        headless.mainQueue().Pump();
    }
    bridge.ClearCalls();
    clock.Advance(400'000 * kMs);
    TestSupport::SettleBriefly();
    headless.mainQueue().Pump();
    EXPECT_EQ(bridge.CountOf("AlertUserActivityPaused"), 0u);
}

TEST_F(ActivityIdleStress, PausesAndResumesWhileTicksRun)
{
    // Idle for good at every tick: each posted pause meets user actions,
    // queued tasks and the activity's stop on the main thread.
    for (int round = 0; round < 10; ++round) {
        Activity activity;
        activity.identity.activityType = 6;
        activity.Start();
        {
            Ticker ticker(clock, 60);
            for (int i = 0; i < 30; ++i) {
                activity.timers.lastUserAction.store(0);
                headless.mainQueue().Pump();
                if (i % 3 == 0)
                    activity.QueueTask(Activity::kTaskShowIdeasPanel);
                if (i % 5 == 0)
                    activity.RegisterUserAction();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            activity.Stop();
        }
        headless.mainQueue().Pump();
        EXPECT_FALSE(headless.hub().getIdleTimer()->IsRunning());
    }
    // Once stopped, no tick pauses or alerts any more.
    bridge.ClearCalls();
    clock.Advance(400'000 * kMs);
    TestSupport::SettleBriefly();
    headless.mainQueue().Pump();
    EXPECT_EQ(bridge.CountOf("AlertUserActivityPaused"), 0u);
}
