// ABC to MIDI over a batch of folk tunes, beside abc2midi converting the
// same tunes: 300 generated tunes (reels, jigs, waltzes and polkas of two
// repeated parts with endings, pickups and chord symbols on the strong
// beats), each imported, laid out and exported as the program's ABC
// import and MIDI export do it, in one process; abc2midi converts the
// same tunes from one file into one MIDI file each, timed as one run of it.
// Counters: the seconds of each, their ratio (the aim is within 10), and
// the MIDI bytes written by each.
//
//   build/melvane_bench --benchmark_filter=AbcToMidi

#include "activity/engine/Activity.h"
#include "bench/BenchHeadless.h"
#include "core/song/Song.h"
#include "files/import/ABCImport.h"
#include "notation/Notation.h"
#include "platform/dispatch/MainQueue.h"
#include "tests/support/GeneratedFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kTunes = 300;

using Clock = std::chrono::steady_clock;

// One run of abc2midi over the batch in a folder of its own, in seconds,
// and the bytes of the files it wrote; a negative time when it is missing.
double Abc2MidiSeconds(const std::vector<std::string>& tunes, double* bytes)
{
    if (std::system("command -v abc2midi >/dev/null 2>&1") != 0)
        return -1;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "melvane-abc2midi-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        std::ofstream batch(folder / "batch.abc", std::ios::binary);
        for (const std::string& tune : tunes)
            batch << tune << "\n";
    }
    const std::string command = "cd '" + folder.string() + "' && abc2midi batch.abc -silent >/dev/null 2>&1";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".mid")
            *bytes += static_cast<double>(entry.file_size());
    std::filesystem::remove_all(folder);
    return status == 0 ? seconds : -1;
}

void AbcToMidi(benchmark::State& state)
{
    BenchHeadless();
    Platform::PumpedMainQueue queue;
    Platform::MainQueue* previous = Platform::MainQueue::Instance();
    Platform::MainQueue::Install(&queue);
    const std::vector<std::string> tunes = TestSupport::GeneratedFolkTunes(kTunes);
    Notation notation;
    double ours = 1e9;
    double theirs = 1e9;
    double ourBytes = 0;
    double theirBytes = 0;
    for (auto _ : state) {
        // Each is the best of the iterations: a busy machine only slows a run.
        const auto start = Clock::now();
        double bytes = 0;
        for (const std::string& tune : tunes) {
            Song song;
            song.layout.onScreen = 0;
            ImportABCFile(song, std::vector<uint8_t>(tune.begin(), tune.end()));
            song.RelayoutAll();
            bytes += static_cast<double>(notation.RenderMIDIFile(&song).size());
            queue.Pump();
        }
        ours = std::min(ours, std::chrono::duration<double>(Clock::now() - start).count());
        ourBytes = bytes;
        const double seconds = Abc2MidiSeconds(tunes, &theirBytes);
        if (seconds >= 0)
            theirs = std::min(theirs, seconds);
    }
    state.counters["ours_s"] = ours;
    state.counters["ours_bytes"] = ourBytes;
    if (theirs < 1e9) {
        state.counters["abc2midi_s"] = theirs;
        state.counters["abc2midi_bytes"] = theirBytes;
        state.counters["ratio"] = ours / theirs;
    }
    Platform::MainQueue::Install(previous);
}
BENCHMARK(AbcToMidi)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
