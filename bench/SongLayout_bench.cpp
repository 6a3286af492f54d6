// Laying out a song: a generated score of 20 staves and 200 measures (the
// rhythms differ from staff to staff, so every staff pushes the shared beat
// grid somewhere) laid out from scratch, and again after a one-note edit,
// on the headless set-up with the built glyphs, as the window measures.
// The first layout of long scores (one staff of 8,000 measures, 20 staves of
// 800) grows the beat table beat by beat. The measure counts of the
// complexity benchmarks show how the time grows: the relayout of 20 staves
// is linear in the measures, each doubling costing about twice as much;
// ChainWalkByMeasures times a bare walk over the same items beside it.
//
//   build/melvane_bench --benchmark_filter='Layout|ChainWalk'

#include "core/items/StaffItem.h"
#include "core/music/Duration.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "bench/BenchHeadless.h"
#include "tests/support/GeneratedScore.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace CantavoCore;

namespace {

constexpr int kStaves = 20;
constexpr int kMeasures = 200;

std::unique_ptr<Song> MakeScore(int staves, int measures)
{
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    TestSupport::FillGeneratedScore(*song, staves, measures);
    return song;
}

// A note near the middle of the score.
StaffItem* MiddleNote(Song& song)
{
    Staff* staff = song.staves[song.staves.size() / 2];
    StaffItem* item = staff->firstItem;
    for (uint32_t k = 0; item && k < staff->itemCount / 2; ++k)
        item = item->GetNext();
    while (item && item->kind != kStaffItemNote)
        item = item->GetNext();
    return item;
}

// The first layout of a score made afresh for each iteration, as after
// reading a file or pasting.
void TimeFirstLayouts(benchmark::State& state, int staves, int measures)
{
    BenchHeadless();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Song> song = MakeScore(staves, measures);
        state.ResumeTiming();
        song->RelayoutAll();
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
}

void LayoutFromScratch(benchmark::State& state) { TimeFirstLayouts(state, kStaves, kMeasures); }
BENCHMARK(LayoutFromScratch)->Unit(benchmark::kMillisecond);

void LayoutAfterOneNoteEdit(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakeScore(kStaves, kMeasures);
    song->RelayoutAll();
    StaffItem* note = MiddleNote(*song);
    const int32_t pitch = note->GetPitch();
    bool up = false;
    for (auto _ : state) {
        // The edit: the note a step up or back down, then the relayout that
        // ends every edit.
        up = !up;
        note->SetPitch(up ? pitch + 7 : pitch);
        song->RelayoutAll();
    }
}
BENCHMARK(LayoutAfterOneNoteEdit)->Unit(benchmark::kMillisecond);

void LayoutByMeasures(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakeScore(kStaves, static_cast<int>(state.range(0)));
    song->RelayoutAll();
    for (auto _ : state)
        song->RelayoutAll();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LayoutByMeasures)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Arg(1600)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

// The floor under LayoutByMeasures: one walk over the same scores' items in
// chain order, reading two fields of each and writing one, with the same
// requests for the items ahead and no other work. It shows what the
// machine's memory alone makes of a doubling once the items outgrow the
// caches.
void ChainWalkByMeasures(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakeScore(kStaves, static_cast<int>(state.range(0)));
    song->RelayoutAll();
    int64_t sum = 0;
    for (auto _ : state) {
        for (Staff* staff : song->staves)
            for (StaffItem* item = staff->firstItem; item; item = item->next) {
                PrefetchChainAhead(*staff, item);
                sum += item->beatNumber + item->layoutX;
                item->perMille ^= 1;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ChainWalkByMeasures)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Arg(1600)->Complexity(benchmark::oN)->Unit(benchmark::kMicrosecond);

// Long scores: arguments are staves and measures.
void FirstLayout(benchmark::State& state)
{
    TimeFirstLayouts(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(FirstLayout)->Args({1, 8000})->Args({20, 800})->Unit(benchmark::kMillisecond);

// The first layout of one staff by its measures: linear, not quadratic.
void FirstLayoutByMeasures(benchmark::State& state)
{
    TimeFirstLayouts(state, 1, static_cast<int>(state.range(0)));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(FirstLayoutByMeasures)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace
