// Building and stepping a play record: a generated score of 20 staves and
// 200 measures with a repeat every eight measures and a chord symbol on
// every measure, built (its relayout timed apart), then stepped in 1 ms
// steps with a null sampler as the MIDI export steps it: a repeat's jump
// restarts the clock at its target (through the notation controller, as in
// the program), so the steps count the performance with its repeats.
// Counters: the build beyond its relayout, the slowest single step and the
// allocations made by the steps (the tables are reserved at Reset).
//
//   build/melvane_bench --benchmark_filter=PlayRecord

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "bench/BenchHeadless.h"
#include "notation/Notation.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/PlayRecord.h"
#include "tests/support/GeneratedScore.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

std::atomic<bool> g_counting{false};
std::atomic<uint64_t> g_allocations{0};

} // namespace

// The replacement pair below frees what it allocated itself.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace CantavoCore;

namespace {

constexpr int kStaves = 20;
constexpr int kMeasures = 200;

std::unique_ptr<Song> MakeScore()
{
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    TestSupport::FillGeneratedScore(*song, kStaves, kMeasures);
    song->SetActiveStaff(song->staves.front());
    TestSupport::AddGeneratedRepeats(song->staves.front());
    song->RelayoutAll();
    for (int measure = 0; measure < kMeasures; ++measure) {
        auto* chord = new ChordObject(1);
        chord->SetChord(180, 1);
        chord->SetBeat(static_cast<int16_t>(1 + 4 * measure));
        song->AddChord(chord);
    }
    return song;
}

using Clock = std::chrono::steady_clock;

void PlayRecordBuildAndStep(benchmark::State& state)
{
    BenchHeadless();
    // Blocks the steps post wait here for the main thread, as in the program.
    Platform::PumpedMainQueue queue;
    Platform::MainQueue* previous = Platform::MainQueue::Instance();
    Platform::MainQueue::Install(&queue);
    std::unique_ptr<Song> song = MakeScore();
    // The bridge's notation receiver: a jump restarts its clock.
    Notation notation;
    double relayoutMs = 0;
    double buildMs = 0;
    double worstStepUs = 0;
    uint64_t stepAllocations = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        song->RelayoutAll();
        auto t1 = Clock::now();
        PlayRecord record;
        record.synth = nullptr;
        record.Build(song.get(), 1);
        auto t2 = Clock::now();
        relayoutMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        buildMs = std::chrono::duration<double, std::milli>(t2 - t1).count() - relayoutMs;
        record.Reset();
        g_allocations = 0;
        g_counting = true;
        notation.offlineSteps = 0;
        uint32_t elapsed = 0;
        uint64_t steps = 0;
        int overOneMs = 0;
        while (steps < 0x7FFFFFF0u) {
            auto s0 = Clock::now();
            const bool ended = record.Advance(elapsed, 1);
            auto s1 = Clock::now();
            const double us = std::chrono::duration<double, std::micro>(s1 - s0).count();
            if (us > 1000)
                ++overOneMs;
            if (us > worstStepUs) {
                worstStepUs = us;
                state.counters["worst_step_at_ms"] = elapsed;
            }
            if (ended || record.halted)
                break;
            // As Notation::StepOffline: a jump has reset the step count to its target.
            notation.offlineSteps = notation.offlineSteps + 1;
            elapsed = static_cast<uint32_t>(notation.offlineSteps);
            ++steps;
        }
        g_counting = false;
        stepAllocations = g_allocations.load();
        state.counters["posted_blocks"] = static_cast<double>(queue.Pending());
        queue.Pump();
        state.counters["steps"] = static_cast<double>(steps);
        state.counters["steps_over_1ms"] = overOneMs;
    }
    state.counters["relayout_ms"] = relayoutMs;
    state.counters["build_beyond_relayout_ms"] = buildMs;
    state.counters["worst_step_us"] = worstStepUs;
    state.counters["step_allocations"] = static_cast<double>(stepAllocations);
    song.reset();
    Platform::MainQueue::Install(previous);
}
BENCHMARK(PlayRecordBuildAndStep)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
