// Ends of play runs fired from worker threads while the main thread presses
// play, pause and stop and pumps the posted ends: the flags that the ticks
// read stay consistent and the buttons are only touched on the main thread
// (built with ThreadSanitizer too).

#include "hub/Transport.h"

#include "tests/hub/FakeTransportButtons.h"
#include "tests/support/RecordingHub.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

TEST(TransportStress, EndsFiredByWorkersWhileTheMainThreadPressesPlayAndStop)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    CantavoCore::Activity activity;
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    bridge.SetCurrentActivity(&activity);
    TestSupport::FakeTransportButtons buttons;
    {
        CantavoCore::Transport transport(buttons);
        // Each worker fires a fixed number of ends, paced so that the main
        // thread's pumps drain what they post.
        constexpr int kWorkers = 3;
        constexpr int kEndsEach = 1500;
        std::atomic<int> finished{0};
        std::atomic<int> readers{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w)
            workers.emplace_back([&] {
                for (int end = 0; end < kEndsEach; ++end) {
                    AppEngine::FireEvent(AppEngine::kEventPlayEnded);
                    // What a play tick asks of the bar.
                    if (transport.playing() || transport.paused())
                        readers.fetch_add(1);
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                }
                finished.fetch_add(1);
            });
        for (int round = 0; finished.load() < kWorkers; ++round) {
            transport.pressPlay();
            if (round % 3 == 0)
                transport.pressPlay();
            if (round % 5 == 0)
                headless.mainQueue().Pump();
            if (round % 2 == 0)
                transport.stopButtonPressed();
            else
                transport.pressStop();
            headless.mainQueue().Pump();
        }
        for (std::thread& worker : workers)
            worker.join();
        headless.mainQueue().Pump();
        EXPECT_FALSE(transport.playing());
        EXPECT_FALSE(transport.paused());
        EXPECT_EQ(buttons.playState, 0);
        EXPECT_FALSE(buttons.stopLit);
    }
    // Ends still posted for the transport that went are dropped.
    buttons.calls.clear();
    std::thread late([] { AppEngine::FireEvent(AppEngine::kEventPlayEnded); });
    late.join();
    headless.mainQueue().Pump();
    EXPECT_TRUE(buttons.calls.empty());
    bridge.SetCurrentActivity(nullptr);
    bridge.SetCurrentSong(nullptr);
    bridge.setMessagedActivity(nullptr);
}
