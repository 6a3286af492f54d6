// How far the playback timer's ticks fall from their schedule, beside a
// thread that sleeps until each tick time as the floor of what the machine
// allows. Counters: median, 99th percentile and worst lateness in
// microseconds over the run, the ticks missed, and whether the timer
// thread ran in its real-time class.
//
//   build/melvane_bench --benchmark_filter=Playback

#include "framework/timers/Timer.h"
#include "framework/timers/TimerNames.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RealTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kIntervalNs = AppEngine::kBeatTimer.intervalNs;

// Lateness of each time after the schedule point it belongs to (start +
// k x interval; ticks are never early). A timer that falls more than an
// interval behind drops the ticks it missed instead of bunching them, so
// those are counted apart as "missed".
void Report(benchmark::State& state, const std::vector<uint64_t>& times, uint64_t startNs)
{
    std::vector<double> late;
    late.reserve(times.size());
    uint64_t lastSlot = 0;
    for (uint64_t t : times) {
        const uint64_t since = t >= startNs ? t - startNs : 0;
        lastSlot = since / kIntervalNs;
        late.push_back(static_cast<double>(since % kIntervalNs) / 1000.0);
    }
    std::vector<double> sorted = late;
    std::sort(sorted.begin(), sorted.end());
    state.counters["ticks"] = static_cast<double>(times.size());
    state.counters["missed"] = times.empty() ? 0 : static_cast<double>(lastSlot + 1 - times.size());
    state.counters["median_us"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    state.counters["p99_us"] = sorted.empty() ? 0 : sorted[sorted.size() * 99 / 100];
    state.counters["worst_us"] = sorted.empty() ? 0 : sorted.back();
}

// The "beattimer" as the notation controller arms it, for range(0) seconds.
void BM_PlaybackTimer(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0) * 1'000'000'000LL / static_cast<int64_t>(kIntervalNs));
    for (auto _ : state) {
        std::vector<uint64_t> times(count);
        std::atomic<size_t> seen{0};
        std::atomic<bool> realTime{false};
        AppEngine::Timer timer;
        timer.SetName(AppEngine::kBeatTimer.label);
        const uint64_t start = Platform::MonotonicNowNs();
        timer.SetInterval(kIntervalNs);
        timer.repeat = true;
        timer.listener = new AppEngine::Listener([&] {
            size_t k = seen.load(std::memory_order_relaxed);
            if (k == 0)
                realTime.store(Platform::InRealTimeClass());
            if (k < count) {
                times[k] = Platform::MonotonicNowNs();
                seen.store(k + 1, std::memory_order_release);
            }
        });
        timer.Start();
        while (seen.load(std::memory_order_acquire) < count)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        timer.Stop();
        Report(state, times, start);
        // 1 when the timer thread got its real-time class (it needs the
        // right to it: root, an rtprio limit for the user, or RealtimeKit
        // in the running program).
        state.counters["realtime"] = realTime.load() ? 1 : 0;
    }
}

// The floor: std::this_thread::sleep_until driven on the same schedule.
void BM_PlaybackSleepUntilFloor(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0) * 1'000'000'000LL / static_cast<int64_t>(kIntervalNs));
    for (auto _ : state) {
        std::vector<uint64_t> times(count);
        const uint64_t start = Platform::MonotonicNowNs();
        std::thread sleeper([&] {
            for (size_t k = 0; k < count; ++k) {
                std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                    std::chrono::nanoseconds(start + k * kIntervalNs)));
                times[k] = Platform::MonotonicNowNs();
            }
        });
        sleeper.join();
        Report(state, times, start);
    }
}

} // namespace

BENCHMARK(BM_PlaybackTimer)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackSleepUntilFloor)->Arg(4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
