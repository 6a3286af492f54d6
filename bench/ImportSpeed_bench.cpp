// Importing long files, as opening them does: the bytes read, the staves and
// items made and the song laid out. The files are generated
// (tests/support/GeneratedFiles.h): a MIDI file of 16 tracks, an ABC tune of
// 8 voices and a MusicXML part with a lyric under every note, all in 4/4 with
// quarters, eighths and halves.
//
// ImportGrowth imports a file of n measures and one of 4n in each iteration
// and prints the fastest time of each and their ratio (growth): about 4 when
// the import is linear, 16 when it is quadratic. Each format has two rows: a
// small n, whose song the processor's caches hold while the one of 4n
// outgrows them, and an n of some 50,000 notes, where neither fits. The
// MusicXML 4n stays within the longest song (32,767 beats: 8,191 measures
// of 4/4). ImportGrowthAbcMeterFields imports a tune that gives its meter
// again every 50 bars, with lyrics; ImportGrowthAbcMeterChanges and
// ImportGrowthMusicXMLMeterChanges files whose meter changes every few bars.
// ImportOneStaff imports one staff of 8,000
// measures of each format. DeleteSongWithLyrics deletes an imported song
// with a syllable under every note, as closing or replacing it does.
//
//   build/melvane_bench --benchmark_filter=Import

#include "bench/BenchHeadless.h"
#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/ABCImport.h"
#include "files/import/MIDIImport.h"
#include "files/import/MusicXMLImport.h"
#include "tests/support/GeneratedFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace CantavoCore;

namespace {

enum Format {
    kMidi,
    kAbc,
    kMusicXML,
    kAbcMeterFields,
    kAbcMeterFieldsBarStartsLines,
    kAbcMeterChanges,
    kMusicXMLMeterChanges
};

std::vector<uint8_t> FileOf(Format format, int staves, int measures)
{
    switch (format) {
    case kMidi:
        return TestSupport::GeneratedMidiFile(staves, measures);
    case kAbc: {
        const std::string text = TestSupport::GeneratedAbcTune(staves, measures);
        return {text.begin(), text.end()};
    }
    case kAbcMeterFields:
    case kAbcMeterFieldsBarStartsLines: {
        const std::string text =
            TestSupport::GeneratedAbcTuneWithMeterFields(measures, format == kAbcMeterFieldsBarStartsLines);
        return {text.begin(), text.end()};
    }
    case kAbcMeterChanges: {
        const std::string text = TestSupport::GeneratedAbcTuneWithMeterChanges(measures, staves);
        return {text.begin(), text.end()};
    }
    case kMusicXMLMeterChanges: {
        const std::string text = TestSupport::GeneratedMusicXMLPartWithMeterChanges(measures, staves);
        return {text.begin(), text.end()};
    }
    case kMusicXML:
        break;
    }
    const std::string text = TestSupport::GeneratedMusicXMLPart(measures);
    return {text.begin(), text.end()};
}

SongReadOutcome ImportBytes(Format format, Song& song, const std::vector<uint8_t>& bytes)
{
    switch (format) {
    case kMidi:
        return ImportMIDIData(song, bytes);
    case kAbc:
    case kAbcMeterFields:
    case kAbcMeterFieldsBarStartsLines:
    case kAbcMeterChanges:
        return ImportABCFile(song, bytes);
    case kMusicXML:
    case kMusicXMLMeterChanges:
        break;
    }
    return ImportMusicXMLFile(song, bytes);
}

// Imports the bytes into a new song; returns the seconds taken, or a
// negative value when the file was refused. The song is deleted untimed.
double TimedImport(Format format, const std::vector<uint8_t>& bytes, size_t* items = nullptr)
{
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    const auto start = std::chrono::steady_clock::now();
    const SongReadOutcome outcome = ImportBytes(format, *song, bytes);
    const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
    if (items) {
        *items = 0;
        for (const Staff* staff : song->staves)
            *items += staff->itemCount;
    }
    return outcome.HasSong() ? taken.count() : -1;
}

// The heap keeps the memory a song gives back for the next import, for
// both sizes alike. Left to itself it keeps the memory of a small song and
// gives a large one's back to the system (above 64 MB once it has seen a
// block of 32 MB), so only the large imports paid for fresh pages, which
// cost up to 4 us each on a virtual machine. Afterwards the thresholds are
// those the heap's own rule ends with.
struct HeapKeepsFreedMemory {
    static constexpr int kMmapThreshold = 32 << 20;
    HeapKeepsFreedMemory()
    {
        mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    }
    ~HeapKeepsFreedMemory() { mallopt(M_TRIM_THRESHOLD, 2 * kMmapThreshold); }
    HeapKeepsFreedMemory(const HeapKeepsFreedMemory&) = delete;
    HeapKeepsFreedMemory& operator=(const HeapKeepsFreedMemory&) = delete;
};

// Arguments: staves (tracks or voices; the MusicXML part is always one) and
// measures n; each iteration imports n and 4n measures. The growth is that
// of the fastest import of each size, which a busy machine disturbs least.
void ImportGrowth(benchmark::State& state, Format format)
{
    BenchHeadless();
    const HeapKeepsFreedMemory keep;
    const int staves = static_cast<int>(state.range(0));
    const int measures = static_cast<int>(state.range(1));
    const std::vector<uint8_t> small = FileOf(format, staves, measures);
    const std::vector<uint8_t> large = FileOf(format, staves, 4 * measures);
    double smallSeconds = 1e9;
    double largeSeconds = 1e9;
    size_t smallItems = 0;
    size_t largeItems = 0;
    for (auto _ : state) {
        // Each size twice in a row: the second import takes the memory the
        // first gave back in the same order, as the first of a size after
        // the other size does not, which would time the heap, not the import.
        double taken = 0;
        for (const auto& [bytes, items, fastest] : {std::tie(small, smallItems, smallSeconds),
                                                    std::tie(large, largeItems, largeSeconds)}) {
            for (int k = 0; k < 2; ++k) {
                const double seconds = TimedImport(format, bytes, &items);
                if (seconds < 0) {
                    state.SkipWithError("the file was refused");
                    return;
                }
                fastest = std::min(fastest, seconds);
                taken += seconds;
            }
        }
        state.SetIterationTime(taken);
    }
    state.counters["n_ms"] = 1000 * smallSeconds;
    state.counters["4n_ms"] = 1000 * largeSeconds;
    state.counters["growth"] = largeSeconds / smallSeconds;
    state.counters["n_items"] = static_cast<double>(smallItems);
    state.counters["4n_items"] = static_cast<double>(largeItems);
}

void ImportGrowthMidi(benchmark::State& state) { ImportGrowth(state, kMidi); }
void ImportGrowthAbc(benchmark::State& state) { ImportGrowth(state, kAbc); }
void ImportGrowthMusicXML(benchmark::State& state) { ImportGrowth(state, kMusicXML); }
BENCHMARK(ImportGrowthMidi)->Args({16, 100})->Args({16, 1000})->Args({1, 1500})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportGrowthAbc)->Args({8, 250})->Args({8, 1000})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportGrowthMusicXML)->Args({1, 1000})->Args({1, 2000})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// An ABC tune in 3/8 that gives "[M:3/8]" every 50 bars, with a lyric line
// under each line of music; the second row's lines also open with a bar
// line, which the timing drops. The staff is one; the argument pair's
// second is the bars n.
void ImportGrowthAbcMeterFields(benchmark::State& state) { ImportGrowth(state, kAbcMeterFields); }
void ImportGrowthAbcMeterFieldsBarStartsLines(benchmark::State& state)
{
    ImportGrowth(state, kAbcMeterFieldsBarStartsLines);
}
BENCHMARK(ImportGrowthAbcMeterFields)->Args({1, 1000})->Args({1, 4000})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportGrowthAbcMeterFieldsBarStartsLines)->Args({1, 1000})->Args({1, 4000})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Meter changes: an ABC tune going from 3/8 to 6/8 and back by "M:" lines,
// with lyrics, and a MusicXML part going from 3/4 to 2/4 to 2/2, with a
// syllable under every note (its 4n of 12,000 measures stays within the
// longest score). The argument pair is the bars between changes and the
// bars n.
void ImportGrowthAbcMeterChanges(benchmark::State& state) { ImportGrowth(state, kAbcMeterChanges); }
void ImportGrowthMusicXMLMeterChanges(benchmark::State& state) { ImportGrowth(state, kMusicXMLMeterChanges); }
BENCHMARK(ImportGrowthAbcMeterChanges)->Args({32, 1000})->Args({32, 5000})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportGrowthMusicXMLMeterChanges)->Args({3, 750})->Args({3, 3000})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// One staff of the given measures.
void ImportOneStaff(benchmark::State& state, Format format)
{
    BenchHeadless();
    const std::vector<uint8_t> bytes = FileOf(format, 1, static_cast<int>(state.range(0)));
    size_t items = 0;
    for (auto _ : state) {
        const double taken = TimedImport(format, bytes, &items);
        if (taken < 0) {
            state.SkipWithError("the file was refused");
            return;
        }
        state.SetIterationTime(taken);
    }
    state.counters["items"] = static_cast<double>(items);
}

void ImportOneStaffMidi(benchmark::State& state) { ImportOneStaff(state, kMidi); }
void ImportOneStaffAbc(benchmark::State& state) { ImportOneStaff(state, kAbc); }
void ImportOneStaffMusicXML(benchmark::State& state) { ImportOneStaff(state, kMusicXML); }
BENCHMARK(ImportOneStaffMidi)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportOneStaffAbc)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ImportOneStaffMusicXML)->Arg(8000)->UseManualTime()->Unit(benchmark::kMillisecond);

// Deleting a song of one part with a syllable under every note; the
// argument is its measures.
void DeleteSongWithLyrics(benchmark::State& state)
{
    BenchHeadless();
    const std::vector<uint8_t> bytes = FileOf(kMusicXML, 1, static_cast<int>(state.range(0)));
    size_t texts = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto song = std::make_unique<Song>();
        song->layout.onScreen = 0;
        if (!ImportMusicXMLFile(*song, bytes).HasSong()) {
            state.SkipWithError("the file was refused");
            return;
        }
        texts = 0;
        for (Staff* staff : song->staves)
            for (StaffItem* text = staff->firstTextItem; text; text = text->GetNext())
                ++texts;
        state.ResumeTiming();
        song.reset();
    }
    state.counters["texts"] = static_cast<double>(texts);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DeleteSongWithLyrics)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
