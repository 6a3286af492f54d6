// The microphone pitch detector on tones made here (sines) and rendered by
// FluidSynth from the General MIDI bank (piano, flute, strings, choir), for
// MIDI notes 31 to 96: which notes it presses, and after how many blocks.
// The analysis of one 4096-sample block must stay well inside the 93 ms
// the block lasts at 44,100 Hz.
//
//   build/melvane_bench --benchmark_filter=PitchDetector

#include "instruments/CantavoPitchDetector.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBlock = CantavoPitchDetector::kBlockSize;
constexpr double kRate = 44100.0;
constexpr int kBlocksTried = 8;
// Half of the block's own 93 ms: the audio thread keeps room to spare.
constexpr double kBlockBudgetMs = 46.0;

std::vector<float> Sine(int note, int blocks)
{
    std::vector<float> samples(static_cast<size_t>(blocks * kBlock));
    const double frequency = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * static_cast<double>(i) / kRate));
    return samples;
}

std::string SoundBank()
{
    for (const char* path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/usr/share/sounds/sf2/default-GM.sf2"})
        if (std::filesystem::exists(path))
            return path;
    return {};
}

// One held note of a General MIDI program, rendered offline at 44,100 Hz.
std::vector<float> Rendered(const std::string& bank, int program, int note, int blocks)
{
    std::vector<float> left(static_cast<size_t>(blocks * kBlock));
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    const int font = fluid_synth_sfload(synth, bank.c_str(), 1);
    if (font != FLUID_FAILED) {
        fluid_synth_program_change(synth, 0, program);
        fluid_synth_noteon(synth, 0, note, 100);
        std::vector<float> right(left.size());
        fluid_synth_write_float(synth, static_cast<int>(left.size()), left.data(), 0, 1, right.data(), 0, 1);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return left;
}

// The block at which the detector first holds a key, and that key; 0 and 0
// when it holds none within the samples.
std::pair<int, int> FirstHeld(const std::vector<float>& samples)
{
    auto detector = std::make_unique<CantavoPitchDetector>();
    for (int block = 0; block * kBlock < static_cast<int>(samples.size()); ++block) {
        detector->AppendSamples(samples.data() + block * kBlock, kBlock);
        if (detector->CurrentNote() != 0)
            return {block + 1, detector->CurrentNote()};
    }
    return {0, 0};
}

void BM_PitchDetectorBlock(benchmark::State& state)
{
    auto detector = std::make_unique<CantavoPitchDetector>();
    const std::vector<float> samples = Sine(69, 1);
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        detector->AppendSamples(samples.data(), kBlock);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
    }
    state.counters["worst_ms"] = worstMs;
    if (worstMs > kBlockBudgetMs)
        state.SkipWithError("one block took more than half of its 93 ms");
}
BENCHMARK(BM_PitchDetectorBlock)->Unit(benchmark::kMillisecond);

// Prints the table of the README: per sound and note, the block of the
// press and the key pressed ("-" for none).
void BM_PitchDetectorNotes(benchmark::State& state)
{
    const std::string bank = SoundBank();
    struct Sound {
        const char* name;
        int program; // -1: a sine
    };
    const Sound sounds[] = {{"sine", -1}, {"piano", 0}, {"flute", 73}, {"strings", 48}, {"choir", 52}};
    int right = 0;
    int tried = 0;
    for (auto _ : state) {
        std::printf("\n%-8s", "note");
        for (const Sound& sound : sounds)
            std::printf(" %-9s", sound.name);
        std::printf("\n");
        for (int note = 31; note <= 96; ++note) {
            std::printf("%-8d", note);
            for (const Sound& sound : sounds) {
                std::vector<float> samples;
                if (sound.program < 0)
                    samples = Sine(note, kBlocksTried);
                else if (!bank.empty())
                    samples = Rendered(bank, sound.program, note, kBlocksTried);
                const auto [block, key] = samples.empty() ? std::pair<int, int>{0, 0} : FirstHeld(samples);
                ++tried;
                if (key == note)
                    ++right;
                char cell[32];
                if (key == 0)
                    std::snprintf(cell, sizeof cell, "-");
                else if (key == note)
                    std::snprintf(cell, sizeof cell, "%d", block);
                else
                    std::snprintf(cell, sizeof cell, "%d:%d", block, key);
                std::printf(" %-9s", cell);
            }
            std::printf("\n");
        }
    }
    state.counters["right"] = right;
    state.counters["tried"] = tried;
}
BENCHMARK(BM_PitchDetectorNotes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
