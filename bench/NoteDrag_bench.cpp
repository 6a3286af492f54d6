// Dragging a selection: every note of a generated score selected, and one
// mouse move of the drag, sideways (which moves the notes' beats and lays the
// song out again) and up or down (which steps the pitches).
//
//   build/melvane_bench --benchmark_filter='Drag'

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "bench/BenchHeadless.h"
#include "framework/geometry/Geometry.h"
#include "tests/support/GeneratedScore.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace CantavoCore;

namespace {

std::unique_ptr<Song> MakeSelectedScore(int staves, int measures)
{
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    TestSupport::FillGeneratedScore(*song, staves, measures);
    song->RelayoutAll();
    for (Staff* staff : song->staves)
        staff->SelectAll();
    return song;
}

// Arguments: staves, measures; the moves go back and forth so that every
// one of them changes the notes.
void DragSelectionSideways(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakeSelectedScore(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    float dx = 3;
    for (auto _ : state) {
        song->MouseDraggedOnStaves(Point2D{dx, 0});
        dx = -dx;
    }
}
BENCHMARK(DragSelectionSideways)->Args({1, 200})->Args({1, 800})->Args({20, 100})->Unit(benchmark::kMillisecond);

void DragSelectionVertically(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakeSelectedScore(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    float dy = 7;
    for (auto _ : state) {
        song->MouseDraggedOnStaves(Point2D{0, dy});
        dy = -dy;
    }
}
BENCHMARK(DragSelectionVertically)->Args({1, 200})->Args({1, 800})->Args({20, 100})->Unit(benchmark::kMillisecond);

} // namespace
