#pragma once
// The music device: one General MIDI sound bank played by FluidSynth, heard
// through the machine's sound output. The program keeps one for the whole
// process (Shared), made on first use. Without a sound output device a silent
// pump renders the sound at the pace of the installed clock, so notes end and
// a tap (the sound-file writer) still receives every frame.
//
// Calls may come from any thread: starting a note (retune, then start) is one
// step under the device's own lock; rendering takes none, so the audio thread
// never waits for a caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class MusicDevice {
public:
    struct Options {
        // The ".sf2" file; empty or unreadable means no bank: every note is refused.
        std::string bankPath;
        // Whether to open the sound output (or run the silent pump without a
        // device). Without it, only Pull renders.
        bool openOutput = true;
        double sampleRate = 44100.0;
    };

    // Program numbers for the percussion channel's own kit.
    static constexpr int32_t kChannelKit = -1;
    static constexpr int32_t kPercussionChannel = 9;
    static constexpr const char* kNoOutputMessage = "No sound output device was found; the score plays silently.";

    explicit MusicDevice(const Options& options);
    ~MusicDevice();
    MusicDevice(const MusicDevice&) = delete;
    MusicDevice& operator=(const MusicDevice&) = delete;

    // The process's device, on the bank of the resource folder, made on first
    // call and kept until the program ends.
    static MusicDevice& Shared();
    // The General MIDI bank in a folder: the larger bank when both are
    // there, else any ".sf2"; empty when none.
    static std::string FindBank(const std::string& folder);

    bool HasBank() const;
    bool HasOutputDevice() const;
    double SampleRate() const;
    // What keeps the sound from the user, as the user is told it; empty when
    // the bank loaded and an output device plays.
    std::string Problem() const;
    // The problem the first time it is asked for in this process (the first
    // play says it once), afterwards empty.
    std::string TakeFirstProblem();

    // Starts the voices of a preset (bank 0, program 0-127; kChannelKit for
    // the channel's own kit) at a key on a channel, under the handle as its
    // voice group, with that key of the channel's tuning set `cents` away from
    // equal temperament first. Voices already sounding keep their pitch.
    // False when refused: no bank, no such preset, key outside 0-127,
    // velocity outside 1-127, channel outside 0-15 or handle 0.
    bool StartNote(uint32_t handle, int32_t program, int32_t channel, int32_t key, int32_t velocity,
                   double cents);
    // Releases every voice started under the handle.
    void StopNote(uint32_t handle);

    // Stops the output and starts it again (the pump stops rendering).
    // Counted: the output runs while no pause is outstanding.
    // Without an output device: returns once the silent pump has rendered
    // up to the clock's present reading, so a capture stopped next holds all
    // the time that has passed (the pump renders late on a busy machine). At
    // most a second's wait; nothing to do with an output device.
    void CatchUp();
    void PauseOutput();
    void ResumeOutput();
    bool OutputPaused() const;

    // The pull function: renders the next frames into the two channels and
    // hands them to the tap. The output callback or the pump calls it; a
    // device without output is pulled by its owner.
    void Pull(float* left, float* right, int32_t frames);
    // The listener of every rendered block (null to remove). Installing it
    // never waits for a render; a block in progress may still go to the old
    // tap, which stays alive until the device goes.
    using Tap = std::function<void(const float* left, const float* right, int32_t frames)>;
    void SetTap(Tap tap);

    // Plays a sound file (WAVE, AIFF ...) once over what the device plays,
    // from its start, replacing a sound file still playing; mono files sound
    // on both channels. False when the file cannot be read; a device
    // without output stays silent but still plays it through Pull.
    bool PlaySoundFile(const std::string& path);
    // Frames of the sound file still to play.
    int64_t SoundFileFramesLeft();

    // The voices sounding now, for a device whose owner pulls it (tests):
    // voice group, MIDI channel and key of each.
    struct Voice {
        uint32_t handle;
        int32_t channel;
        int32_t key;
    };
    std::vector<Voice> SoundingVoices();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Platform
