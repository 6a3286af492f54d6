// The sound export's render-and-write path, unpaced on a virtual clock: a
// three-minute song (four staves, 90 measures of 4/4 at 500 ms a quarter)
// stepped every 8 ms through the sampler, the music device rendering each
// step's frames and the sound-file writer taking them through its ring and
// thread into a WAVE file. Beside it, FluidSynth alone renders the same note
// events with the same synth settings and writes them with libsndfile, as
// `fluidsynth -F` does with a MIDI file. Loading the bank is outside both.
// Counters: seconds of sound made per second of wall time for each, and the
// ratios of FluidSynth's time to ours, by the wall clock and by processor
// time (the aim is at least 0.9).
//
//   build/melvane_bench --benchmark_filter=SoundExport

#include "bench/BenchHeadless.h"
#include "core/song/Song.h"
#include "framework/resources/MidiResource.h"
#include "platform/audio/MusicDevice.h"
#include "platform/audio/SoundFileWriter.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/PlayRecord.h"
#include "tests/support/GeneratedScore.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <sndfile.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr double kRate = 44100.0;
constexpr int kStaves = 4;
constexpr int kMeasures = 90;
constexpr uint32_t kStepMs = 8;

std::string BankPath() { return Platform::MusicDevice::FindBank(std::string(MELVANE_BINARY_DIR) + "/MVRes/"); }

// What the sampler was asked to play, at the frame it was asked, so that
// FluidSynth alone can play the same.
struct NoteEvent {
    int64_t frame;
    bool on;
    int32_t program;   // -1: the percussion channel's kit
    int32_t channel;
    int32_t key;
    int32_t velocity;
};

class LoggingSampler : public AppEngine::MidiResource {
public:
    int64_t frame = 0;
    std::vector<NoteEvent> events;

    uint32_t StartNote(int32_t note, int32_t velocity, int32_t cents, int32_t instrument, int32_t channel) override
    {
        const uint32_t handle = MidiResource::StartNote(note, velocity, cents, instrument, channel);
        if (handle) {
            const bool kit = instrument < 1 || instrument > 127;
            const NoteEvent event{frame, true, kit ? -1 : instrument - 1, kit ? 9 : channel, note, velocity};
            events.push_back(event);
            m_sounding[handle] = event;
        }
        return handle;
    }
    void StopChannelNote(uint32_t handle, int32_t instrument, int32_t channel) override
    {
        Stopped(handle);
        MidiResource::StopChannelNote(handle, instrument, channel);
    }
    void StopNote(uint32_t handle) override
    {
        Stopped(handle);
        MidiResource::StopNote(handle);
    }
    void StopInstrumentNote(uint32_t handle, int32_t instrument) override
    {
        Stopped(handle);
        MidiResource::StopInstrumentNote(handle, instrument);
    }

private:
    void Stopped(uint32_t handle)
    {
        auto it = m_sounding.find(handle);
        if (it == m_sounding.end())
            return;
        NoteEvent off = it->second;
        off.frame = frame;
        off.on = false;
        events.push_back(off);
        m_sounding.erase(it);
    }
    std::map<uint32_t, NoteEvent> m_sounding;
};

std::unique_ptr<Song> MakeSong()
{
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    TestSupport::FillGeneratedScore(*song, kStaves, kMeasures);
    song->SetActiveStaff(song->staves.front());
    song->SetTempoPeriod(500);
    song->RelayoutAll();
    return song;
}

using Clock = std::chrono::steady_clock;

// The process's processor time in seconds: every thread's, the writer's too.
// On a machine busy with other work it says more than the wall clock.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

struct Stopwatch {
    Clock::time_point wall = Clock::now();
    double cpu = ProcessSeconds();
    Timing Read() const
    {
        return {std::chrono::duration<double>(Clock::now() - wall).count(), ProcessSeconds() - cpu};
    }
};

// Our path: the record stepped, the device pulled, the writer writing (the
// record's build is not timed). Returns the frames made and fills the
// sampler's log.
int64_t RenderExport(Song& song, Platform::MusicDevice& device, LoggingSampler& sampler, const std::string& path,
                     Timing* timing)
{
    PlayRecord record;
    record.synth = &sampler;
    record.offLine = 1;
    record.metronomeOn = 0;
    record.Build(&song, kPlayModeNormal);
    record.metronomeOn = 0;
    record.Reset();
    const Stopwatch watch;
    Platform::SoundFileWriter writer(device, path, Platform::SoundFileType::Wave);
    writer.Start();
    std::vector<float> left(4096), right(4096);
    int64_t frames = 0;
    for (uint32_t elapsed = 0; elapsed < 0x7FFFFFF0u; elapsed += kStepMs) {
        sampler.frame = frames;
        const bool ended = record.Advance(elapsed, kStepMs);
        const auto due = static_cast<int64_t>(std::llround((elapsed + kStepMs) * kRate / 1000.0)) - frames;
        device.Pull(left.data(), right.data(), static_cast<int32_t>(due));
        frames += due;
        if (ended || record.halted)
            break;
    }
    writer.Close();
    *timing = watch.Read();
    return frames;
}

// FluidSynth alone on the same events and settings, written with libsndfile.
Timing RenderPlain(const std::string& bank, const std::vector<NoteEvent>& events, int64_t frames,
                   const std::string& path, double* loadSeconds)
{
    const auto t0 = Clock::now();
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.midi-channels", 16);
    fluid_synth_t* synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, bank.c_str(), 1);
    *loadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const Stopwatch watch;

    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    constexpr int kBlock = 64;
    std::vector<float> interleaved(2 * kBlock);
    size_t next = 0;
    for (int64_t at = 0; at < frames; at += kBlock) {
        for (; next < events.size() && events[next].frame <= at; ++next) {
            const NoteEvent& e = events[next];
            if (e.on) {
                if (e.program >= 0)
                    fluid_synth_program_change(synth, e.channel, e.program);
                fluid_synth_noteon(synth, e.channel, e.key, e.velocity);
            } else {
                fluid_synth_noteoff(synth, e.channel, e.key);
            }
        }
        const int n = static_cast<int>(std::min<int64_t>(kBlock, frames - at));
        fluid_synth_write_float(synth, n, interleaved.data(), 0, 2, interleaved.data(), 1, 2);
        sf_writef_float(file, interleaved.data(), n);
    }
    sf_close(file);
    const Timing timing = watch.Read();
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return timing;
}

void SoundExportRenderAndWrite(benchmark::State& state)
{
    BenchHeadless();
    const std::string bank = BankPath();
    if (bank.empty()) {
        state.SkipWithError("no General MIDI bank in the resource folder");
        return;
    }
    Platform::PumpedMainQueue queue;
    Platform::MainQueue* previous = Platform::MainQueue::Instance();
    Platform::MainQueue::Install(&queue);
    std::unique_ptr<Song> song = MakeSong();
    const std::string folder = std::filesystem::temp_directory_path().string() + "/melvane-sound-bench-";
    Timing ours;
    Timing plain;
    double soundSeconds = 0;
    double loadSeconds = 0;
    for (auto _ : state) {
        Platform::MusicDevice device(Platform::MusicDevice::Options{bank, false, kRate});
        LoggingSampler sampler;
        sampler.Initialize();
        sampler.SetDevice(&device);
        const int64_t frames = RenderExport(*song, device, sampler, folder + "ours.wav", &ours);
        plain = RenderPlain(bank, sampler.events, frames, folder + "plain.wav", &loadSeconds);
        soundSeconds = static_cast<double>(frames) / kRate;
        queue.Pump();
    }
    std::remove((folder + "ours.wav").c_str());
    std::remove((folder + "plain.wav").c_str());
    Platform::MainQueue::Install(previous);
    state.counters["sound_s"] = soundSeconds;
    state.counters["ours_x_realtime"] = soundSeconds / ours.wall;
    state.counters["fluidsynth_x_realtime"] = soundSeconds / plain.wall;
    state.counters["ratio_wall"] = plain.wall / ours.wall;
    state.counters["ratio_cpu"] = plain.cpu / ours.cpu;
    state.counters["bank_load_s"] = loadSeconds;
}
BENCHMARK(SoundExportRenderAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
