// The relayout of a generated score by its number of staves, at a fixed
// length: the placement asks the free space of every note inside its beat
// across the other staves, and each doubling of the staves should cost about
// twice as much (linear), never four times.
//
//   build/melvane_bench --benchmark_filter='LayoutByStaves'

#include "core/song/Song.h"
#include "bench/BenchHeadless.h"
#include "tests/support/GeneratedScore.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace CantavoCore;

namespace {

constexpr int kMeasures = 50;

void LayoutByStaves(benchmark::State& state)
{
    BenchHeadless();
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    TestSupport::FillGeneratedScore(*song, static_cast<int>(state.range(0)), kMeasures);
    song->RelayoutAll();
    for (auto _ : state)
        song->RelayoutAll();
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LayoutByStaves)->Arg(25)->Arg(50)->Arg(100)->Arg(200)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
