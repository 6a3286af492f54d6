// Whole seeded melodies composed by TireloComposer::Compose: rhythm, pitches
// and the re-layouts between them, for 4, 100 and 400 measures under a few
// rhythms and scales; then the rhythm generator and the pitch assignment
// alone. The counters give melodies, rhythm patterns and pitch candidates
// per second.
//
//   build/melvane_bench --benchmark_filter=Compose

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

using namespace CantavoCore;

namespace {

MelodyDescription SettingsOf(const benchmark::State& state)
{
    MelodyDescription settings;
    settings.length = static_cast<uint16_t>(state.range(0));
    settings.rhythm = static_cast<uint16_t>(state.range(1));
    settings.allowedScales = 0;
    settings.scale = static_cast<uint16_t>(state.range(2));
    settings.allowRests = 1;
    settings.allowTies = 1;
    settings.flags = MelodyDescription::kLengthInMeasures | MelodyDescription::kStartOnTonic |
                     MelodyDescription::kEndOnTonic;
    return settings;
}

// range(0): measures; range(1): rhythm; range(2): scale.
void BM_ComposeMelody(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = BenchSongs::MakeKeySong(static_cast<int>(state.range(2)));
    const MelodyDescription settings = SettingsOf(state);
    double patterns = 0;
    double candidates = 0;
    srandom(1);
    for (auto _ : state) {
        TireloComposer composer;
        composer.SetParameters(&settings);
        composer.Compose(song.get());
        patterns += composer.patternsChosen;
        candidates += composer.candidatesTried;
    }
    state.counters["melodies"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["patterns"] = benchmark::Counter(patterns, benchmark::Counter::kIsRate);
    state.counters["candidates"] = benchmark::Counter(candidates, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeMelody)
    ->ArgsProduct({{4, 100, 400}, {4, 0x4002, 0x4004}, {1, 5, 15}})
    ->ArgNames({"measures", "rhythm", "scale"})
    ->Unit(benchmark::kMillisecond);

// The rhythm alone, written again each time over the last one.
void BM_ComposeRhythm(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = BenchSongs::MakeKeySong(static_cast<int>(state.range(2)));
    const MelodyDescription settings = SettingsOf(state);
    srandom(1);
    TireloComposer composer;
    composer.SetParameters(&settings);
    for (auto _ : state)
        composer.ComposeRhythm(song.get());
    state.counters["patterns"] = benchmark::Counter(composer.patternsChosen, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ComposeRhythm)
    ->ArgsProduct({{100, 400}, {4, 0x4002, 0x4004}, {1}})
    ->ArgNames({"measures", "rhythm", "scale"})
    ->Unit(benchmark::kMillisecond);

// The pitches of one composed melody assigned again and again.
void BM_AssignPitches(benchmark::State& state)
{
    BenchHeadless();
    std::unique_ptr<Song> song = BenchSongs::MakeKeySong(static_cast<int>(state.range(2)));
    const MelodyDescription settings = SettingsOf(state);
    srandom(1);
    TireloComposer composer;
    composer.SetParameters(&settings);
    composer.Compose(song.get());
    composer.candidatesTried = 0;
    for (auto _ : state)
        composer.AssignPitches(song.get());
    state.counters["candidates"] = benchmark::Counter(composer.candidatesTried, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AssignPitches)
    ->ArgsProduct({{100, 400}, {0x4002}, {1, 5, 15}})
    ->ArgNames({"measures", "rhythm", "scale"})
    ->Unit(benchmark::kMillisecond);

} // namespace
