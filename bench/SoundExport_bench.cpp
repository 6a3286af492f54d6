// The sound export's render-and-write path, unpaced on a virtual clock: a
// General MIDI song of four and a half minutes (four staves of piano,
// strings, flute and bass, 90 measures of 4/4 at 500 ms a quarter, with
// four of every eight measures repeated) stepped every 8 ms through the
// sampler, its clock restarted at each repeat's jump as the export's play
// clock is, the music device rendering each step's frames and the
// sound-file writer taking them through its ring and thread into a WAVE
// file.
//
// Beside it, `fluidsynth -F` renders our MIDI export of the same song into a
// WAVE file with the same bank and the same synth settings (rate, gain,
// reverb, chorus, polyphony, given on its command line). Its bank loading is
// counted apart: it also renders our export of an empty song (the header
// and tempo only), and that run's time and output are taken off the song's.
// What is left is the song with its final release, which fluidsynth renders
// past the end.
//
// Counters: seconds of sound made per second of wall time for each
// (ours_x_realtime, fluidsynth_x_realtime) and the ratio of our throughput
// to fluidsynth's, by the wall clock and by processor time (the aim is at
// least 0.9). Each is the best of the iterations, as a busy machine only
// ever slows a run down. `plain_ratio_*` compare with FluidSynth alone fed
// the sampler's note events and writing through libsndfile, in process.
//
//   build/melvane_bench --benchmark_filter=SoundExport

#include "bench/BenchHeadless.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/MidiResource.h"
#include "notation/Notation.h"
#include "platform/audio/MusicDevice.h"
#include "platform/audio/SoundFileWriter.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/PlayRecord.h"
#include "tests/support/GeneratedScore.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>
#include <sndfile.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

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
    // Piano, strings, flute and bass: sustained sounds with long releases
    // beside the piano's, as a General MIDI song has.
    constexpr int32_t kInstruments[kStaves] = {1, 49, 74, 33};
    for (int s = 0; s < kStaves; ++s)
        song->GetStaff(s)->instrument = kInstruments[s];
    song->SetActiveStaff(song->staves.front());
    TestSupport::AddGeneratedRepeats(song->staves.front());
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
// record's build is not timed). The notation controller is the bridge's:
// a jump restarts its clock, and the steps go on from the jump's target.
// Returns the frames made and fills the sampler's log.
int64_t RenderExport(Song& song, Notation& notation, Platform::MusicDevice& device, LoggingSampler& sampler,
                     const std::string& path, Timing* timing)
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
    notation.offlineSteps = 0;
    for (uint64_t played = 0; played < 0x7FFFFFF0u; played += kStepMs) {
        sampler.frame = frames;
        const bool ended = record.Advance(static_cast<uint32_t>(notation.offlineSteps), kStepMs);
        const auto due = static_cast<int64_t>(std::llround(static_cast<double>(played + kStepMs) * kRate / 1000.0)) -
                         frames;
        device.Pull(left.data(), right.data(), static_cast<int32_t>(due));
        frames += due;
        if (ended || record.halted)
            break;
        notation.offlineSteps = notation.offlineSteps + kStepMs;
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

// The synth settings of the music device, as `fluidsynth` options: the
// device sets the rate, turns chorus off and keeps FluidSynth's own gain,
// reverb and polyphony, read here from the library's defaults.
std::vector<std::string> DeviceSettingsAsOptions()
{
    fluid_settings_t* defaults = new_fluid_settings();
    double gain = 0.2;
    int reverb = 1;
    int polyphony = 256;
    fluid_settings_getnum(defaults, "synth.gain", &gain);
    fluid_settings_getint(defaults, "synth.reverb.active", &reverb);
    fluid_settings_getint(defaults, "synth.polyphony", &polyphony);
    delete_fluid_settings(defaults);
    return {"-r", std::to_string(static_cast<int>(kRate)), "-g", std::to_string(gain), "-R", reverb ? "1" : "0",
            "-C", "0", "-o", "synth.polyphony=" + std::to_string(polyphony), "-o", "synth.midi-channels=16",
            "-o", "synth.cpu-cores=1"};
}

// The fluidsynth program on the PATH, or empty.
std::string FindFluidsynth()
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin";
    size_t from = 0;
    while (from <= folders.size()) {
        const size_t to = std::min(folders.find(':', from), folders.size());
        const std::string candidate = folders.substr(from, to - from) + "/fluidsynth";
        if (to > from && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return {};
}

struct PeerRun {
    Timing timing;
    int64_t frames = -1;   // the output's length; -1 when it failed
};

// `fluidsynth -F` on a MIDI file: the wall clock around it and the processor
// time of the process, both from start to exit, bank loading included.
PeerRun RunFluidsynth(const std::string& program, const std::string& bank, const std::string& midi,
                      const std::string& wav)
{
    std::vector<std::string> args = {program, "-q", "-n", "-i", "-F", wav};
    for (std::string& option : DeviceSettingsAsOptions())
        args.push_back(std::move(option));
    args.push_back(bank);
    args.push_back(midi);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    PeerRun run;
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    run.timing.wall = std::chrono::duration<double>(Clock::now() - start).count();
    run.timing.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.frames = Platform::ReadSoundFile(wav, false).frames;
    return run;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void KeepBest(Timing& best, const Timing& run)
{
    best.wall = std::min(best.wall, run.wall);
    best.cpu = std::min(best.cpu, run.cpu);
}

void SoundExportRenderAndWrite(benchmark::State& state)
{
    BenchHeadless();
    const std::string bank = BankPath();
    if (bank.empty()) {
        state.SkipWithError("no General MIDI bank in the resource folder");
        return;
    }
    const std::string fluidsynth = FindFluidsynth();
    if (fluidsynth.empty()) {
        state.SkipWithError("fluidsynth is not installed (Debian package fluidsynth)");
        return;
    }
    Platform::PumpedMainQueue queue;
    Platform::MainQueue* previous = Platform::MainQueue::Instance();
    Platform::MainQueue::Install(&queue);
    std::unique_ptr<Song> song = MakeSong();
    auto empty = std::make_unique<Song>();
    empty->layout.onScreen = 0;
    empty->SetTempoPeriod(500);
    const std::string folder = std::filesystem::temp_directory_path().string() + "/melvane-sound-bench-";
    const std::vector<std::string> files = {"ours.wav", "plain.wav", "song.mid", "empty.mid", "peer.wav",
                                            "peer-empty.wav"};
    Notation notation;
    // Our MIDI export of the song and of an empty song, as the user would write them.
    WriteBytes(folder + "song.mid", notation.RenderMIDIFile(song.get()));
    WriteBytes(folder + "empty.mid", notation.RenderMIDIFile(empty.get()));
    queue.Pump();
    constexpr double kNever = std::numeric_limits<double>::max();
    Timing ours{kNever, kNever};
    Timing plain{kNever, kNever};
    Timing peer{kNever, kNever};
    Timing peerLoad{kNever, kNever};
    int64_t frames = 0;
    int64_t peerFrames = 0;
    int64_t peerLoadFrames = 0;
    double loadSeconds = 0;
    for (auto _ : state) {
        Platform::MusicDevice device(Platform::MusicDevice::Options{bank, false, kRate});
        LoggingSampler sampler;
        sampler.Initialize();
        sampler.SetDevice(&device);
        Timing run;
        frames = RenderExport(*song, notation, device, sampler, folder + "ours.wav", &run);
        KeepBest(ours, run);
        KeepBest(plain, RenderPlain(bank, sampler.events, frames, folder + "plain.wav", &loadSeconds));
        const PeerRun loading = RunFluidsynth(fluidsynth, bank, folder + "empty.mid", folder + "peer-empty.wav");
        const PeerRun rendering = RunFluidsynth(fluidsynth, bank, folder + "song.mid", folder + "peer.wav");
        if (loading.frames < 0 || rendering.frames < 0) {
            state.SkipWithError("fluidsynth -F failed");
            break;
        }
        KeepBest(peerLoad, loading.timing);
        KeepBest(peer, rendering.timing);
        peerLoadFrames = loading.frames;
        peerFrames = rendering.frames;
        queue.Pump();
    }
    for (const std::string& file : files)
        std::remove((folder + file).c_str());
    Platform::MainQueue::Install(previous);
    if (peer.wall == kNever)
        return;
    const double soundSeconds = static_cast<double>(frames) / kRate;
    const double peerSeconds = static_cast<double>(peerFrames - peerLoadFrames) / kRate;
    const Timing peerNet{peer.wall - peerLoad.wall, peer.cpu - peerLoad.cpu};
    state.counters["sound_s"] = soundSeconds;
    state.counters["fluidsynth_sound_s"] = peerSeconds;
    state.counters["ours_x_realtime"] = soundSeconds / ours.wall;
    state.counters["fluidsynth_x_realtime"] = peerSeconds / peerNet.wall;
    state.counters["ratio_wall"] = (soundSeconds / ours.wall) / (peerSeconds / peerNet.wall);
    state.counters["ratio_cpu"] = (soundSeconds / ours.cpu) / (peerSeconds / peerNet.cpu);
    state.counters["fluidsynth_load_s"] = peerLoad.wall;
    state.counters["plain_ratio_wall"] = plain.wall / ours.wall;
    state.counters["plain_ratio_cpu"] = plain.cpu / ours.cpu;
    state.counters["plain_load_s"] = loadSeconds;
}
BENCHMARK(SoundExportRenderAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
