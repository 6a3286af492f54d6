/*
 * Mixes a FluidSynth synthesizer and at most one playing sound file into stereo float blocks and
 * hands each block to the installed tap. Render is the one path for the sound, and it runs on the
 * driver's callback thread, on the silent pump's thread or in Pull. Calls that change notes or
 * pause the output take callMutex, which Render never takes; it reads the tap through an atomic
 * pointer and only tries the sound file's lock. The constructor finishes the bank and the tunings
 * before it starts a driver or a pump, since either may render at once.
 */
#include "platform/audio/MusicDevice.h"

#include "platform/dispatch/Clock.h"
#include "platform/paths/Paths.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

namespace Platform {
namespace {

// The banks in order of preference: the larger FluidR3 first.
constexpr const char* kBankNames[] = {"FluidR3_GM.sf2", "TimGM6mb.sf2"};
constexpr int kChannels = 16;
// Within this bank the tuning program equals the channel number: channel 3 uses tuning 3, so
// retuning a key there leaves the other channels alone.
constexpr int kTuningBank = 0;
// The pump's buffer size and its largest block: 2500 frames due are rendered as 1024, 1024 and
// 452.
constexpr int kPumpBlock = 1024;

// While this thread probes sound outputs, the drivers' complaints about a
// missing device are expected and kept off the terminal.
thread_local bool t_probing = false;

// FluidSynth's level numbers grow as severity falls, so only FLUID_PANIC and FLUID_ERR are
// printed. The probing flag belongs to one thread; errors raised on others meanwhile still appear.
void FluidLog(int level, const char* message, void*)
{
    if (t_probing || level > FLUID_ERR)
        return;
    std::fprintf(stderr, "Melvane sound: %s\n", message);
}

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Runs before a device creates its settings, so messages from the set-up already pass through the
// filter.
void InstallFluidLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, FluidLog, nullptr);
    });
}

} // namespace

// The FluidSynth objects are raw pointers released by ~MusicDevice. Each may be null after a
// set-up step failed, so the methods test them or rely on a test that implies it.
struct MusicDevice::Impl {
    double sampleRate = 44100.0;
    std::string bankPath;
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    // Borrowed from the synthesizer, which frees it. A non-null bank therefore implies a non-null
    // synth.
    fluid_sfont_t* bank = nullptr;
    bool openOutput = false;
    // Stays true during a pause although the driver is then null; this is how ResumeOutput knows
    // to open one again.
    std::atomic<bool> hasDevice{false};
    std::atomic<bool> problemTaken{false};

    // Serialises every call that changes the synthesizer's state, so that a
    // retune and its note start are one step.
    std::mutex callMutex;
    fluid_audio_driver_t* driver = nullptr;
    int pauseCount = 0;

    // The tap the render calls. A replaced tap is kept until the device goes,
    // so a render still calling it never waits and never finds it freed (the
    // sound export installs one a run).
    std::atomic<const Tap*> tap{nullptr};
    // Orders callers of SetTap among themselves; the render does not take it.
    std::mutex tapsMutex;
    std::vector<std::unique_ptr<const Tap>> taps;

    // The silent pump.
    std::thread pump;
    // Guards pumpQuit and pumpPasses, and is released while the pump renders.
    std::mutex pumpMutex;
    std::condition_variable pumpWake;
    bool pumpQuit = false;
    std::atomic<bool> pumpPaused{false};
    // The pump's passes so far, for CatchUp.
    uint64_t pumpPasses = 0;
    std::condition_variable pumpPassed;

    static int DriverCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[])
    {
        auto* self = static_cast<Impl*>(data);
        // Effects are mixed into the main pair by the synthesizer itself.
        for (int i = 0; i < nfx; ++i)
            if (fx[i] && (nout < 2 || (fx[i] != out[0] && fx[i] != out[1])))
                std::fill(fx[i], fx[i] + len, 0.0f);
        if (nout >= 2)
            self->Render(out[0], out[1], len);
        return FLUID_OK;
    }

    // The order matters: the synthesizer overwrites the buffers, the sound file is added to them,
    // and the tap then hears the sum. Each call uses up frames of both sources, so a second caller
    // would take sound away from the first.
    void Render(float* left, float* right, int32_t frames)
    {
        if (frames <= 0)
            return;
        if (synth) {
            // Each buffer is followed by its offset and stride; 0 and 1 mean separate channels
            // filled from the start.
            fluid_synth_write_float(synth, frames, left, 0, 1, right, 0, 1);
        } else {
            std::fill(left, left + frames, 0.0f);
            std::fill(right, right + frames, 0.0f);
        }
        MixOneShot(left, right, frames);
        // The acquire pairs with the release in SetTap, so the function behind the pointer is
        // fully built before it is called.
        if (const Tap* current = tap.load(std::memory_order_acquire); current && *current)
            (*current)(left, right, frames);
    }

    // The sound file playing once: interleaved stereo at the device's rate.
    // The render only tries the lock, so a file being loaded never holds it up.
    std::mutex oneShotMutex;
    std::vector<float> oneShot;
    size_t oneShotAt = 0;

    // When the lock is held elsewhere, by SoundFileFramesLeft for instance, this block goes
    // without the file and oneShotAt stays put: the file is delayed, and no samples are skipped.
    void MixOneShot(float* left, float* right, int32_t frames)
    {
        std::unique_lock<std::mutex> lock(oneShotMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        // oneShotAt counts single samples, two a frame. Adding 1 on the left, rather than
        // subtracting from the size, keeps an empty vector from wrapping round.
        for (int32_t i = 0; i < frames && oneShotAt + 1 < oneShot.size(); ++i, oneShotAt += 2) {
            left[i] += oneShot[oneShotAt];
            right[i] += oneShot[oneShotAt + 1];
        }
    }

    fluid_audio_driver_t* OpenDriver()
    {
        // Desktops with a sound server first, then the sound card itself; JACK
        // and the rest are left alone, as they may start servers of their own.
        t_probing = true;
        snd_lib_error_set_handler(SilentAlsaError);
        fluid_audio_driver_t* opened = nullptr;
        for (const char* name : {"pulseaudio", "alsa"}) {
            if (fluid_settings_setstr(settings, "audio.driver", name) != FLUID_OK)
                continue;
            opened = new_fluid_audio_driver2(settings, DriverCallback, this);
            if (opened)
                break;
        }
        // Null brings back ALSA's default handler, so later errors are reported as usual.
        snd_lib_error_set_handler(nullptr);
        t_probing = false;
        return opened;
    }

    // Turns elapsed clock time into frames without drift. At 44100 Hz, 2 ms give 88,200,000,000
    // frame-nanoseconds: 88 frames are due and 200,000,000 are carried, so five such passes render
    // 441 frames, not 440.
    void RunPump()
    {
        std::vector<float> left(kPumpBlock), right(kPumpBlock);
        const void* lastClock = nullptr;
        uint64_t lastNs = 0;
        uint64_t carry = 0; // frame-nanoseconds not yet rendered
        const auto rate = static_cast<uint64_t>(sampleRate);
        std::unique_lock<std::mutex> lock(pumpMutex);
        while (!pumpQuit) {
            // Counted at the top of the loop, so a count of n tells a waiter that pass n - 1 has
            // finished rendering.
            ++pumpPasses;
            pumpPassed.notify_all();
            // The wait also releases pumpMutex, which lets CatchUp and the destructor in. An early
            // wake does no harm, as the frames due come from the clock and not from the number of
            // wakes.
            pumpWake.wait_for(lock, std::chrono::milliseconds(2));
            if (pumpQuit)
                break;
            const void* which = nullptr;
            const uint64_t now = ReadInstalledClock(&which);
            // A paused output, a newly installed clock or a clock that went
            // back starts the count afresh rather than catching up.
            if (pumpPaused.load(std::memory_order_acquire) || which != lastClock || now < lastNs) {
                // While paused this moves the starting point on every pass, so paused time is not
                // rendered after the resume.
                lastClock = which;
                lastNs = now;
                carry = 0;
                continue;
            }
            carry += (now - lastNs) * rate;
            lastNs = now;
            uint64_t due = carry / 1'000'000'000ULL;
            carry %= 1'000'000'000ULL;
            // Rendering runs the tap, which is a caller's code, so it happens outside the lock.
            lock.unlock();
            while (due > 0) {
                const auto block = static_cast<int32_t>(std::min<uint64_t>(due, kPumpBlock));
                Render(left.data(), right.data(), block);
                due -= static_cast<uint64_t>(block);
            }
            lock.lock();
        }
    }

    // For kChannelKit the preset now selected on the channel is preferred; if the bank lacks it,
    // percussion bank 128, preset 0 stands in. Other programs come from bank 0. Null means the
    // bank has no such preset. StartNote calls this with callMutex held.
    fluid_preset_t* Preset(int32_t program, int32_t channel)
    {
        if (!bank)
            return nullptr;
        if (program != kChannelKit)
            return fluid_sfont_get_preset(bank, 0, program);
        int sfontId = 0, bankNumber = 128, presetNumber = 0;
        if (fluid_synth_get_program(synth, channel, &sfontId, &bankNumber, &presetNumber) == FLUID_OK)
            if (fluid_preset_t* current = fluid_sfont_get_preset(bank, bankNumber, presetNumber))
                return current;
        return fluid_sfont_get_preset(bank, 128, 0);
    }
};

// An early return leaves a usable but silent device: without a synthesizer no driver or pump
// starts, notes are refused and Pull yields zeros plus any sound file.
MusicDevice::MusicDevice(const Options& options) : m_impl(std::make_unique<Impl>())
{
    Impl& d = *m_impl;
    InstallFluidLog();
    d.sampleRate = options.sampleRate;
    d.bankPath = options.bankPath;
    d.openOutput = options.openOutput;
    d.settings = new_fluid_settings();
    if (!d.settings)
        return;
    // The synthesizer reads these when it is created, so they have to be set first.
    fluid_settings_setnum(d.settings, "synth.sample-rate", options.sampleRate);
    fluid_settings_setint(d.settings, "synth.chorus.active", 0);
    fluid_settings_setint(d.settings, "synth.midi-channels", kChannels);
    d.synth = new_fluid_synth(d.settings);
    if (!d.synth)
        return;
    if (!options.bankPath.empty() && std::filesystem::is_regular_file(options.bankPath)) {
        // The final 1 resets the channels' presets, so that they select from the newly loaded
        // bank.
        const int id = fluid_synth_sfload(d.synth, options.bankPath.c_str(), 1);
        if (id != FLUID_FAILED)
            d.bank = fluid_synth_get_sfont_by_id(d.synth, id);
    }
    // Every channel has a key tuning of its own, equal-tempered until a note
    // asks for cents.
    for (int channel = 0; channel < kChannels; ++channel) {
        // The null pitch table stands for equal temperament.
        fluid_synth_activate_key_tuning(d.synth, kTuningBank, channel, "Melvane", nullptr, 0);
        // Ties the channel to its tuning; without this StartNote would retune a table that no
        // channel uses.
        fluid_synth_activate_tuning(d.synth, channel, kTuningBank, channel, 0);
    }
    if (!options.openOutput)
        return;
    d.driver = d.OpenDriver();
    d.hasDevice = d.driver != nullptr;
    // The thread keeps a reference to the Impl, which stays at its address until the destructor
    // has joined the thread.
    if (!d.driver)
        d.pump = std::thread([&d] { d.RunPump(); });
}

// ResumeOutput may create the pump, hence the look at it under callMutex; that lock is dropped
// before the wait so notes can still start. The wait ends after a second whether or not the pump
// caught up. A tap must not call this from the pump's thread, which would only wait for itself.
void MusicDevice::CatchUp()
{
    Impl& d = *m_impl;
    {
        std::lock_guard<std::mutex> guard(d.callMutex);
        if (!d.pump.joinable())
            return;
    }
    std::unique_lock<std::mutex> lock(d.pumpMutex);
    if (d.pumpQuit)
        return;
    // A pass under way may have read the clock before this call: the one
    // after it reads it after, and has rendered up to then when it ends.
    const uint64_t until = d.pumpPasses + 2;
    // Cuts the pump's sleep short. With pumpPasses at 7 the wait is for 9: pass 8 began after this
    // call, and the count reaches 9 once it has rendered.
    d.pumpWake.notify_all();
    d.pumpPassed.wait_for(lock, std::chrono::seconds(1), [&d, until] { return d.pumpPasses >= until || d.pumpQuit; });
}

// Both the pump and the driver render through the synthesizer, so they end before it is deleted,
// and the settings go after the synthesizer made from them. The taps are freed last, with the
// Impl, when neither thread can call them.
MusicDevice::~MusicDevice()
{
    Impl& d = *m_impl;
    if (d.pump.joinable()) {
        {
            std::lock_guard<std::mutex> guard(d.pumpMutex);
            d.pumpQuit = true;
        }
        d.pumpWake.notify_all();
        d.pump.join();
    }
    if (d.driver)
        delete_fluid_audio_driver(d.driver);
    if (d.synth)
        delete_fluid_synth(d.synth);
    if (d.settings)
        delete_fluid_settings(d.settings);
}

// The folder is searched only on the first call; a bank added later is not picked up.
MusicDevice& MusicDevice::Shared()
{
    static MusicDevice device(Options{FindBank(ResourceFolder()), true, 44100.0});
    return device;
}

// A missing or unreadable folder gives an empty result, as the error-code overloads do not throw.
std::string MusicDevice::FindBank(const std::string& folder)
{
    if (folder.empty())
        return {};
    std::error_code error;
    const std::filesystem::path base(folder);
    for (const char* name : kBankNames)
        if (std::filesystem::is_regular_file(base / name, error))
            return (base / name).string();
    std::vector<std::string> others;
    for (auto it = std::filesystem::directory_iterator(base, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (it->path().extension() == ".sf2" && std::filesystem::is_regular_file(it->path(), error))
            others.push_back(it->path().string());
    // Directory order is unspecified; sorting makes the same folder give the same bank each time.
    std::sort(others.begin(), others.end());
    return others.empty() ? std::string() : others.front();
}

bool MusicDevice::HasBank() const { return m_impl->bank != nullptr; }

bool MusicDevice::HasOutputDevice() const { return m_impl->hasDevice.load(); }

double MusicDevice::SampleRate() const { return m_impl->sampleRate; }

// A missing bank is reported ahead of a missing output. A device created without output never
// reports the latter, since its owner pulls it.
std::string MusicDevice::Problem() const
{
    const Impl& d = *m_impl;
    if (!d.bank) {
        std::string name = d.bankPath.empty() ? std::string(kBankNames[1])
                                              : std::filesystem::path(d.bankPath).filename().string();
        return "The sound bank " + name + " could not be loaded; the score plays silently.";
    }
    if (d.openOutput && !d.hasDevice)
        return kNoOutputMessage;
    return {};
}

// The flag is used up only when there is a problem to tell, and the exchange lets just one of
// several threads have it.
std::string MusicDevice::TakeFirstProblem()
{
    std::string problem = Problem();
    if (problem.empty() || m_impl->problemTaken.exchange(true))
        return {};
    return problem;
}

// The lock spans the retune and the start, so another caller cannot retune the same key in
// between.
bool MusicDevice::StartNote(uint32_t handle, int32_t program, int32_t channel, int32_t key, int32_t velocity,
                            double cents)
{
    Impl& d = *m_impl;
    if (handle == 0 || key < 0 || key > 127 || velocity < 1 || velocity > 127 || channel < 0 ||
        channel >= kChannels || (program != kChannelKit && (program < 0 || program > 127)))
        return false;
    std::lock_guard<std::mutex> guard(d.callMutex);
    fluid_preset_t* preset = d.Preset(program, channel);
    if (!preset)
        return false;
    const int keys[1] = {key};
    // An absolute pitch in cents, 100 a key: key 69 with cents at -14 gives 6886.
    const double pitch[1] = {key * 100.0 + cents};
    // The final 0 applies the change to later notes only, which leaves sounding voices alone.
    fluid_synth_tune_notes(d.synth, kTuningBank, channel, 1, keys, pitch, 0);
    return fluid_synth_start(d.synth, handle, preset, 0, channel, key, velocity) == FLUID_OK;
}

void MusicDevice::StopNote(uint32_t handle)
{
    Impl& d = *m_impl;
    if (!d.synth || handle == 0)
        return;
    std::lock_guard<std::mutex> guard(d.callMutex);
    // The result is ignored: a handle whose voices have already ended is no error here.
    fluid_synth_stop(d.synth, handle);
}

// Only the first of nested pauses acts; after two pauses, one resume still leaves the output off.
// The pump sees its flag on its next pass, so a render under way there may finish after this
// returns.
void MusicDevice::PauseOutput()
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.callMutex);
    if (++d.pauseCount != 1)
        return;
    if (d.driver) {
        // The driver's thread renders without our lock, so this cannot wait on us.
        delete_fluid_audio_driver(d.driver);
        d.driver = nullptr;
    }
    d.pumpPaused = true;
}

void MusicDevice::ResumeOutput()
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.callMutex);
    // A resume without a pause is ignored, so the count never goes below zero.
    if (d.pauseCount == 0 || --d.pauseCount != 0)
        return;
    if (d.hasDevice) {
        d.driver = d.OpenDriver();
        if (!d.driver) {
            // The device went away meanwhile: go on silently.
            d.hasDevice = false;
            // Lets TakeFirstProblem report the lost device even if an earlier problem was already
            // told.
            d.problemTaken = false;
            if (!d.pump.joinable())
                d.pump = std::thread([&d] { d.RunPump(); });
        }
    }
    d.pumpPaused = false;
}

bool MusicDevice::OutputPaused() const
{
    std::lock_guard<std::mutex> guard(m_impl->callMutex);
    return m_impl->pauseCount > 0;
}

void MusicDevice::Pull(float* left, float* right, int32_t frames)
{
    m_impl->Render(left, right, frames);
}

// The vector holds pointers, so its growth never moves a Tap the render may be calling. Whatever a
// tap captures lives as long as the device.
void MusicDevice::SetTap(Tap tap)
{
    Impl& d = *m_impl;
    std::lock_guard<std::mutex> guard(d.tapsMutex);
    const Tap* installed = nullptr;
    if (tap) {
        d.taps.push_back(std::make_unique<const Tap>(std::move(tap)));
        installed = d.taps.back().get();
    }
    d.tap.store(installed, std::memory_order_release);
}

// Reads and converts the whole file before taking the lock, so a failure leaves a file already
// playing untouched.
bool MusicDevice::PlaySoundFile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return false;
    std::vector<float> read;
    // Files of 16,777,216 frames or more, about 380 seconds at 44100 Hz, are refused: read stays
    // empty and the result is false.
    if (info.channels > 0 && info.frames > 0 && info.samplerate > 0 && info.frames < (1 << 24)) {
        read.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        // Trims the buffer to the frames really read, which may be fewer than the header promises.
        read.resize(static_cast<size_t>(sf_readf_float(file, read.data(), info.frames)) *
                    static_cast<size_t>(info.channels));
    }
    sf_close(file);
    if (read.empty())
        return false;
    // To stereo at the device's rate, by linear interpolation.
    const auto channels = static_cast<size_t>(info.channels);
    const size_t inFrames = read.size() / channels;
    // Input frames per output frame. A 22050 Hz file on a 44100 Hz device gives 0.5: output frame
    // 3 lies at 1.5, halfway between input frames 1 and 2, and 100 frames become 200.
    const double step = static_cast<double>(info.samplerate) / m_impl->sampleRate;
    const auto outFrames = static_cast<size_t>(static_cast<double>(inFrames) / step);
    std::vector<float> stereo(outFrames * 2);
    for (size_t i = 0; i < outFrames; ++i) {
        const double at = static_cast<double>(i) * step;
        const auto first = std::min(static_cast<size_t>(at), inFrames - 1);
        // At the last input frame both neighbours are the same, so its value is held instead of
        // reading past the end.
        const size_t second = std::min(first + 1, inFrames - 1);
        const auto fraction = static_cast<float>(at - static_cast<double>(first));
        for (size_t c = 0; c < 2; ++c) {
            // Mono feeds both sides from channel 0; channels beyond the second are dropped.
            const size_t channel = std::min(c, channels - 1);
            const float a = read[first * channels + channel];
            const float b = read[second * channels + channel];
            stereo[i * 2 + c] = a + (b - a) * fraction;
        }
    }
    // Samples and position change under one lock, so the render never uses the old position in the
    // new file.
    std::lock_guard<std::mutex> lock(m_impl->oneShotMutex);
    m_impl->oneShot = std::move(stereo);
    m_impl->oneShotAt = 0;
    return true;
}

int64_t MusicDevice::SoundFileFramesLeft()
{
    std::lock_guard<std::mutex> lock(m_impl->oneShotMutex);
    return static_cast<int64_t>((m_impl->oneShot.size() - std::min(m_impl->oneShotAt, m_impl->oneShot.size())) / 2);
}

std::vector<MusicDevice::Voice> MusicDevice::SoundingVoices()
{
    Impl& d = *m_impl;
    std::vector<Voice> voices;
    if (!d.synth)
        return voices;
    std::lock_guard<std::mutex> guard(d.callMutex);
    // One slot more than the polyphony keeps a null at the end, which stops the loop below.
    std::vector<fluid_voice_t*> list(static_cast<size_t>(fluid_synth_get_polyphony(d.synth)) + 1, nullptr);
    fluid_synth_get_voicelist(d.synth, list.data(), static_cast<int>(list.size()), -1);
    for (fluid_voice_t* voice : list) {
        if (!voice)
            break;
        // Voices fading out after their release are not counted as on.
        if (fluid_voice_is_on(voice))
            voices.push_back({fluid_voice_get_id(voice), fluid_voice_get_channel(voice), fluid_voice_get_key(voice)});
    }
    return voices;
}

} // namespace Platform
