// The ideas panel's "Generate a melody idea in active staff, including chord
// symbols" as a press runs it: a chord progression, the melody of task 43
// with its cadence and its repair rounds, the fit to the chords, the chord
// suggestion and the play patterns, on a seeded activity's one-staff song of
// 4, 100 and 400 measures of 4/4 in C major. The counters give the repair
// rounds of a press and the analyses a second.
//
//   build/melvane_bench --benchmark_filter=Ideas
//
// On the 8-core machine, shared, at a load average of 22 to 25 (CPU time):
// 4 measures 17 ms, 100 measures 0.84 s, 400 measures 4.0 s, each long
// press 200 rounds (the README gives the spread).

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyDefinition.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Random.h"
#include "generation/composer/IdeaRequests.h"
#include "generation/description/MelodyDescription.h"
#include "hub/CoreHub.h"
#include "bench/BenchHeadless.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace CantavoCore;

namespace {

Song* MakeSong()
{
    auto* song = new Song;
    song->layout.onScreen = 0;
    auto* staff = new Staff(song);
    song->AppendStaff(staff);
    staff->yPosition = 100;
    song->activeStaff = staff;
    staff->AppendItem(staff->CreateItem(kStaffItemClef, 1, 0));
    StaffItem* key = staff->CreateItem(kStaffItemKeySignature, 0, 0);
    key->SetKey(KeyDefinition{});
    staff->AppendItem(key);
    staff->Reformat();
    return song;
}

// range(0): measures.
void BM_IdeasMelodyWithChords(benchmark::State& state)
{
    HeadlessSetUp& headless = BenchHeadless();
    Activity activity;
    headless.hub().SetCurrentActivity(&activity);
    MelodyDescription ticked;
    ticked.allowedScales = 1; // major
    ticked.length = static_cast<uint16_t>(state.range(0));
    ticked.flags |= MelodyDescription::kLengthInMeasures;
    double rounds = 0;
    double analyses = 0;
    int seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        delete activity.songs.song;
        activity.songs.song = MakeSong();
        activity.music.randomGenerator->SetSeed(seed++);
        std::unique_ptr<IdeaSteps> steps = MakeActivityIdeaSteps(&activity);
        state.ResumeTiming();
        RunIdeaRequest(IdeaRequest::kMelodyWithChords, ticked, *steps);
        rounds += activity.music.melodyRepairRounds;
        // A repair and a check, then two repairs and a check a round.
        analyses += 2 + 3.0 * activity.music.melodyRepairRounds;
    }
    state.counters["rounds"] = benchmark::Counter(rounds, benchmark::Counter::kAvgIterations);
    state.counters["analyses"] = benchmark::Counter(analyses, benchmark::Counter::kIsRate);
    headless.hub().SetCurrentActivity(nullptr);
    activity.Stop();
}
BENCHMARK(BM_IdeasMelodyWithChords)->Arg(4)->Arg(32)->Arg(100)->Arg(400)->ArgNames({"measures"})->Unit(benchmark::kMillisecond);

} // namespace
