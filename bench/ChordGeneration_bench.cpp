// Chord progressions of 400 measures at each harmony level in a major, a
// minor and an other-family key; chord suggestion over a seeded four-voice
// piece of 60 slices (the counterpoint benchmark's shape) and over a
// one-staff melody of 400 measures. The counters give transitions picked
// and candidate records scored per second.
//
//   build/melvane_bench --benchmark_filter=Chord

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyDefinition.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "generation/composer/Composer.h"
#include "bench/BenchHeadless.h"
#include "bench/BenchSongs.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

using namespace CantavoCore;

namespace {

std::unique_ptr<Song> MakePiece(int staves, int quarters, unsigned seed)
{
    std::unique_ptr<Song> song = BenchSongs::MakeQuarterPiece(staves, quarters, seed);
    song->activeStaff = song->staves.front();
    song->RelayoutAll();
    return song;
}

// range(0): harmony level; range(1): scale (1 major, 2 minor, 14 other).
void BM_ChordProgression(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = BenchSongs::MakeKeySong(static_cast<int>(state.range(1)));
    MelodyDescription settings;
    settings.length = 400;
    settings.harmonyLevel = static_cast<uint16_t>(state.range(0));
    settings.flags = MelodyDescription::kLengthInMeasures | MelodyDescription::kStartOnTonic |
                     MelodyDescription::kEndOnTonic;
    double transitions = 0;
    srandom(1);
    for (auto _ : state) {
        Composer composer;
        composer.SetParameters(&settings);
        composer.ComposeChordProgression(song.get());
        transitions += composer.transitionsPicked;
    }
    state.counters["transitions"] = benchmark::Counter(transitions, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChordProgression)
    ->ArgsProduct({{1, 2, 3, 4}, {1, 2, 14}})
    ->ArgNames({"level", "scale"})
    ->Unit(benchmark::kMillisecond);

// range(0): staves; range(1): quarter notes per staff.
void BM_ChordSuggestion(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = MakePiece(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 60);
    double candidates = 0;
    for (auto _ : state) {
        Composer composer;
        composer.ComposeOverProgression(song.get());
        candidates += composer.candidatesScored;
    }
    state.counters["candidates"] = benchmark::Counter(candidates, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChordSuggestion)
    ->Args({4, 60})
    ->Args({1, 1600})
    ->ArgNames({"staves", "quarters"})
    ->Unit(benchmark::kMillisecond);

} // namespace
