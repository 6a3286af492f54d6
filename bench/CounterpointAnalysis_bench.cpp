// One counterpoint analysis of a seeded four-voice piece of 60 slices (four
// staves of 60 quarter notes), with and without a chord symbol on every
// measure, under the empty style and each of the eight presets. The
// analyzer runs in silent mode, so the song is only re-timed; the layout of
// the same piece is timed apart. Divide by 6 voice pairs x 60 slices for
// the time per voice pair per slice.
//
//   build/melvane_bench --benchmark_filter=Counterpoint

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/style/CounterpointStyle.h"
#include "bench/BenchHeadless.h"
#include "bench/BenchSongs.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace CantavoCore;

namespace {

constexpr int kVoices = 4;
constexpr int kQuartersPerStaff = 60;
constexpr int kQuarterCode = 32 + 3;
constexpr int kBarCode = 162;

std::unique_ptr<Song> MakePiece(bool chordSymbols)
{
    std::unique_ptr<Song> song = BenchSongs::MakeQuarterPiece(kVoices, kQuartersPerStaff, 60);
    if (chordSymbols) {
        static const int kRoots[] = {180, 203, 211, 219};
        static const int kTypes[] = {1, 1, 1, 2};
        for (int measure = 0; measure < kQuartersPerStaff / 4; ++measure) {
            auto* chord = new ChordObject(kTypes[measure % 4]);
            chord->SetChord(kRoots[measure % 4], kTypes[measure % 4]);
            chord->SetFlags(0x400); // its own pitches
            song->chords.currentBeat = 1 + 4 * measure;
            song->AddChord(chord);
        }
    }
    song->RelayoutAll();
    return song;
}

// range(0): 0 the empty style, 1 to 8 the presets; range(1): chord symbols.
void BM_CounterpointAnalysis(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakePiece(state.range(1) != 0);
    Analyzer analyzer(nullptr);
    CounterpointStyle style;
    if (state.range(0) > 0)
        style.SetPreset(static_cast<CounterpointPreset>(state.range(0) - 1));
    analyzer.SetStyle(style);
    analyzer.SetOptions(kAnalyzerSilentMode);
    for (auto _ : state)
        analyzer.Analyze(song.get());
    // Seconds per voice pair per slice.
    state.counters["per_pair_slice"] =
        benchmark::Counter(6.0 * kQuartersPerStaff, benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_CounterpointAnalysis)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1}})
    ->ArgNames({"style", "chords"})
    ->Unit(benchmark::kMicrosecond);

// The harmonic words alone of the Palestrina (0) and Bach vocal (1)
// presets, with and without chord symbols: the harmonic family's share of
// an analysis.
void BM_CounterpointHarmonicWords(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakePiece(state.range(1) != 0);
    const uint32_t* words =
        CounterpointPresetWords(state.range(0) == 0 ? CounterpointPreset::kPalestrina : CounterpointPreset::kBachVocal);
    CounterpointStyleRecord record;
    record.ruleWords[6] = words[6];
    record.ruleWords[7] = words[7];
    Analyzer analyzer(nullptr);
    analyzer.SetStyleRecord(&record);
    analyzer.SetOptions(kAnalyzerSilentMode);
    for (auto _ : state)
        analyzer.Analyze(song.get());
}
BENCHMARK(BM_CounterpointHarmonicWords)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"bach", "chords"})
    ->Unit(benchmark::kMicrosecond);

// The notes heard over two beats from every slice of the piece, as the
// written-harmony rule asks for them: the share of CollectNotesBetween.
void BM_CounterpointCollectNotesBetween(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakePiece(true);
    constexpr int32_t kQuarterTicks = 16 * 945;
    Staff::NoteWindowRecord heard[Staff::kNoteWindowRecords];
    for (auto _ : state)
        for (int slice = 0; slice < kQuartersPerStaff; ++slice) {
            song->CollectNotesBetween(slice * kQuarterTicks, (slice + 2) * kQuarterTicks, heard);
            benchmark::DoNotOptimize(heard);
        }
}
BENCHMARK(BM_CounterpointCollectNotesBetween)->Unit(benchmark::kMicrosecond);

// A seeded one-staff melody of 400 measures of quarter notes, analysed in
// repair mode under the first-species words, as the example generator runs
// it: analyses per second.
void BM_CounterpointMelodyRepair(benchmark::State& state)
{
    BenchHeadless();
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    std::mt19937 random(400);
    auto* staff = new Staff(song.get());
    song->AppendStaff(staff);
    staff->yPosition = 100;
    staff->AppendItem(staff->CreateItem(kStaffItemClef, 1, 0));
    staff->AppendItem(staff->CreateItem(kStaffItemKeySignature, 0, 0));
    static constexpr int kScale[] = {180, 188, 196, 203, 211, 219, 227, 234, 242, 250};
    for (int n = 0; n < 4 * 400; ++n) {
        StaffItem* note = staff->CreateItem(kStaffItemNote, kQuarterCode, kScale[random() % std::size(kScale)]);
        note->SetVoice(1);
        staff->AppendItem(note);
        if (n % 4 == 3)
            staff->AppendItem(staff->CreateItem(kStaffItemBar, kBarCode, 0));
    }
    staff->Reformat();
    song->RelayoutAll();
    Analyzer analyzer(nullptr);
    CounterpointStyle style;
    style.SetFirstSpecies();
    analyzer.SetStyle(style);
    analyzer.SetOptions(kAnalyzerRepairMode);
    for (auto _ : state)
        analyzer.Analyze(song.get());
    state.counters["analyses"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CounterpointMelodyRepair)->Unit(benchmark::kMillisecond);

// The layout the analyzer's callers run once after a silent or repair run.
void BM_CounterpointPieceLayout(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakePiece(true);
    for (auto _ : state)
        song->RelayoutAll();
}
BENCHMARK(BM_CounterpointPieceLayout)->Unit(benchmark::kMicrosecond);

} // namespace
