// Pasting a whole tune into its own staff as Edit, Select All, Copy and
// Paste do: the music goes into the staff's measures item by item and the
// song is laid out after it. At the end of the tune, or into as many
// measures of rests that follow it. The measure counts show how the time
// grows: linear, each doubling costing about twice as much.
//
//   build/melvane_bench --benchmark_filter=PasteTune

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "bench/BenchHeadless.h"
#include "tests/support/GeneratedScore.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace CantavoCore;

namespace {

constexpr int kQuarter = 3;
constexpr int kEighth = 4;
constexpr int kHalf = 2;
constexpr int kWholeRest = 1;

// A tune of `measures` measures of a quarter, two eighths and a half, and
// `rests` measures of whole rests after it, laid out, with the tune on the
// clipboard and the insertion point at the end of the tune or on the first
// rest.
std::unique_ptr<Song> MakeCopiedTune(int measures, int rests)
{
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    Staff* staff = song->AddStaff(kStaffEditable);
    TestSupport::AppendStaffHeader(staff, 0);
    for (int measure = 0; measure < measures; ++measure) {
        TestSupport::AppendNote(staff, kQuarter, 180);
        TestSupport::AppendNote(staff, kEighth, 188);
        TestSupport::AppendNote(staff, kEighth, 196);
        TestSupport::AppendNote(staff, kHalf, 203);
        TestSupport::AppendBar(staff);
    }
    StaffItem* end = staff->lastItem;
    for (int measure = 0; measure < rests; ++measure) {
        TestSupport::AppendRest(staff, kWholeRest);
        TestSupport::AppendBar(staff);
    }
    staff->Reformat();
    song->SetActiveStaff(staff);
    song->RelayoutAll();
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        item->Select();
        if (item == end)
            break;
    }
    song->CopySelection();
    song->DeselectAll();
    staff->insertionItem = rests > 0 ? end->GetNext() : end;
    return song;
}

void TimePastes(benchmark::State& state, bool intoRests)
{
    BenchHeadless();
    const int measures = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Song> song = MakeCopiedTune(measures, intoRests ? measures : 0);
        state.ResumeTiming();
        song->PasteClipboard();
        state.PauseTiming();
        song.reset();
        ::SetStaffItemClipboard(nullptr);
        state.ResumeTiming();
    }
    state.SetComplexityN(measures);
}

void PasteTuneAtItsEnd(benchmark::State& state) { TimePastes(state, false); }
BENCHMARK(PasteTuneAtItsEnd)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void PasteTuneIntoRests(benchmark::State& state) { TimePastes(state, true); }
BENCHMARK(PasteTuneIntoRests)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
