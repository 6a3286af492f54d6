// Silent rhythm repairs as the example generator runs them: a two-voice
// piece of 100 measures of 4/4 whose lower voice opens every measure after
// a quarter rest with an eighth (one repairable fault a measure), analysed
// again and again until no repair is left. Each repair ends its analysis,
// so a piece takes 101 analyses. Counters: repairs and analyses per piece.
//
//   build/melvane_bench --benchmark_filter=RhythmicRepair

#include "core/items/StaffItem.h"
#include "core/music/Duration.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "bench/BenchHeadless.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace CantavoCore;

namespace {

constexpr int kMeasures = 100;
constexpr int kWhole = 1;
constexpr int kQuarter = 3;
constexpr int kEighth = 4;
constexpr int kBarCode = 162;

Staff* AddStaff(Song* song, int32_t y)
{
    auto* staff = new Staff(song);
    song->AppendStaff(staff);
    staff->yPosition = y;
    staff->AppendItem(staff->CreateItem(kStaffItemClef, 1, 0));
    staff->AppendItem(staff->CreateItem(kStaffItemKeySignature, 0, 0));
    return staff;
}

void AddNote(Staff* staff, int code, int pitch)
{
    StaffItem* note = staff->CreateItem(kStaffItemNote, 32 + code, pitch);
    note->SetVoice(1);
    staff->AppendItem(note);
}

std::unique_ptr<Song> MakePiece()
{
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    Staff* upper = AddStaff(song.get(), 100);
    Staff* lower = AddStaff(song.get(), 250);
    for (int m = 0; m < kMeasures; ++m) {
        AddNote(upper, kWhole, 234 - 8 * (m % 3));
        upper->AppendItem(upper->CreateItem(kStaffItemBar, kBarCode, 0));
        lower->AppendItem(lower->CreateItem(kStaffItemRest, 176 + kQuarter, 0));
        AddNote(lower, kEighth, 180);
        AddNote(lower, kQuarter | kDurationDotted, 188);
        AddNote(lower, kQuarter, 196);
        lower->AppendItem(lower->CreateItem(kStaffItemBar, kBarCode, 0));
    }
    upper->Reformat();
    lower->Reformat();
    song->RelayoutAll();
    return song;
}

void BM_RhythmicRepairSilentRuns(benchmark::State& state)
{
    BenchHeadless();
    CounterpointStyleRecord record;
    record.ruleWords[2] = 1; // passages begin with a beat or more
    uint32_t repairs = 0;
    uint32_t analyses = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Song> song = MakePiece();
        Analyzer analyzer(nullptr);
        analyzer.SetStyleRecord(&record);
        analyzer.SetOptions(kAnalyzerSilentMode);
        state.ResumeTiming();
        analyses = 0;
        uint32_t before = 0;
        do {
            before = analyzer.rhythmRepairCount;
            analyzer.Analyze(song.get());
            ++analyses;
        } while (analyzer.rhythmRepairCount != before);
        repairs = analyzer.rhythmRepairCount;
    }
    state.counters["repairs"] = repairs;
    state.counters["analyses"] = analyses;
}
BENCHMARK(BM_RhythmicRepairSilentRuns)->Unit(benchmark::kMillisecond);

} // namespace
