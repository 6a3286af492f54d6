// Events raised from worker threads while the main thread registers and
// empties the same lists. Run under ThreadSanitizer in the sanitizer build.

#include "framework/events/EventTable.h"
#include "framework/timers/Timer.h"

#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using AppEngine::EventListenerTable;

namespace {

// The ids that timer threads raise in the program.
constexpr AppEngine::EventId kThreadIds[] = {AppEngine::kEventBeat, AppEngine::kEventPlayEnded,
                                             AppEngine::kEventPlayStopped, AppEngine::kEventHideNotationOverlay};

void ClearAll()
{
    for (AppEngine::EventId id : kThreadIds)
        EventListenerTable::ClearListeners(id);
}

TEST(EventTableStress, RaisingFromWorkersWhileMainRegistersAndEmpties)
{
    ClearAll();
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> valueSum{0};
    // A small pool of listeners, reused, and deleted only when no thread
    // can reach them any more.
    std::vector<std::unique_ptr<AppEngine::ListenerBase>> owned;
    std::vector<AppEngine::ListenerBase*> pool;
    auto keep = [&](AppEngine::ListenerBase* listener) {
        owned.emplace_back(listener);
        pool.push_back(listener);
    };
    for (int i = 0; i < 6; ++i) {
        keep(new AppEngine::Listener([&calls] { calls.fetch_add(1, std::memory_order_relaxed); }));
        keep(AppEngine::MakeListener1<uint64_t>(
            [&valueSum](uint64_t v) { valueSum.fetch_add(v, std::memory_order_relaxed); }));
    }
    // A listener that itself changes the list it is called from.
    keep(new AppEngine::Listener([&pool] { EventListenerTable::AddListener(AppEngine::kEventBeat, pool[0]); }));

    std::atomic<bool> stop{false};
    std::atomic<int> raisersDone{0};
    std::vector<std::thread> raisers;
    for (int t = 0; t < 4; ++t) {
        raisers.emplace_back([&, t] {
            uint64_t i = 0;
            while (!stop.load()) {
                AppEngine::EventId id = kThreadIds[(i + t) % std::size(kThreadIds)];
                if (i % 3 == 0)
                    AppEngine::FireEvent1(id, 1);
                else
                    AppEngine::FireEvent(id);
                ++i;
            }
            raisersDone.fetch_add(1);
        });
    }

    // A timer thread raises the beat event too, as the playback timer does.
    auto timer = std::make_unique<AppEngine::Timer>();
    timer->SetInterval(1'000'000);
    timer->listener = new AppEngine::Listener([] { AppEngine::FireEvent(AppEngine::kEventBeat); });
    timer->Start();

    for (int round = 0; round < 3000; ++round) {
        AppEngine::EventId id = kThreadIds[round % std::size(kThreadIds)];
        EventListenerTable::AddListener(id, pool[round % pool.size()]);
        EventListenerTable::AddListener(id, pool[(round * 7) % pool.size()]);
        if (round % 5 == 0)
            EventListenerTable::ClearListeners(id);
        if (round % 50 == 0)
            std::this_thread::yield();
    }
    stop = true;
    for (std::thread& t : raisers)
        t.join();
    // Destroying the timer waits for a tick in flight, whose walk could still
    // register a listener of the pool after the lists were emptied.
    timer.reset();
    EXPECT_EQ(raisersDone.load(), 4);
    ClearAll();

    // The table is whole afterwards: one listener, one call per raise.
    std::atomic<int> after{0};
    AppEngine::Listener counting([&after] { ++after; });
    EventListenerTable::AddListener(AppEngine::kEventPlayEnded, &counting);
    std::thread raiser([] {
        for (int i = 0; i < 10; ++i)
            AppEngine::FireEvent(AppEngine::kEventPlayEnded);
    });
    raiser.join();
    EXPECT_EQ(after.load(), 10);
    ClearAll();
}

} // namespace
