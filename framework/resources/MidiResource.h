#pragma once
// The sampler: every note the program sounds goes through it. It plays on
// the process's one music device (FluidSynth, platform/audio), made on first
// use and shared by every sampler, so the folder scan's samplers (one for
// each ".sf2") and the hub's own load the bank once and open one output.
// When external MIDI output is on, notes go out as MIDI messages instead.
//
// Called from the main thread and the play timers' thread alike; the device
// serialises the calls that change its state.

#include "framework/resources/Resource.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Platform {
class MusicDevice;
}

namespace AppEngine {

class MidiResource : public Resource {
public:
    // Handles: local notes take a counter kept in [kFirstLocalHandle,
    // kLastLocalHandle]; external notes are note x 65536 + channel, below
    // kExternalHandleLimit. 0 is no note.
    static constexpr uint32_t kFirstLocalHandle = 0x01000000;
    static constexpr uint32_t kLastLocalHandle = 0x7FFFFFFF;
    static constexpr uint32_t kExternalHandleLimit = 0x00800000;
    static constexpr int32_t kPercussionChannel = 9;

    // Ignores the path and initialises the sampler.
    void Load(const char* path) override;
    // Clears the suspended and external-output flags and the name.
    virtual void Initialize();

    // Starts a note (MIDI note before the pitch offset) and returns its
    // handle; 0 when nothing started (no bank, velocity outside 1-127, a
    // sounding note outside 0-127). Instruments 1-127 play programs 0-126 on
    // the caller's channel; any other plays the kit on channel 9.
    virtual uint32_t StartNote(int32_t midiNote, int32_t velocity, int32_t cents, int32_t instrument, int32_t channel);
    // The stops go by the handle: a local note stops locally and an external
    // one gets its note-off, whatever the output switch says now.
    virtual void StopChannelNote(uint32_t handle, int32_t instrument, int32_t channel);
    virtual void StopNote(uint32_t handle);
    virtual void StopInstrumentNote(uint32_t handle, int32_t instrument);
    // With external output, all notes off at the destination; otherwise nothing.
    virtual void AllNotesOff();

    // Remembers the keyboards' instrument; each note carries its own, so
    // nothing else follows from it.
    void SelectInstrument(int32_t value) { selectedInstrument = value; }
    int32_t GetSelectedInstrument() const { return selectedInstrument; }

    // Stops the sound output until Resume; a second Suspend does nothing more.
    void Suspend();
    void Resume();
    bool IsSuspended() const { return suspended.load(); }

    void SetExternalOutput(bool on) { externalOutput.store(on); }
    bool GetExternalOutput() const { return externalOutput.load(); }

    // The device the notes sound on (the sound export taps its output).
    Platform::MusicDevice& GetDevice();
    // A device in place of the process's shared one, not owned (tests).
    void SetDevice(Platform::MusicDevice* device) { ownDevice = device; }
    // Said by the first play when nothing will be heard, once a process;
    // empty otherwise.
    std::string TakeSilentPlayMessage();

    // While a sound export captures the device's output, the device sounds
    // the notes of the export's sampler only (local notes of any other are
    // refused); null gives it back to every sampler.
    static void SetCapturingSampler(const MidiResource* sampler);
    static const MidiResource* GetCapturingSampler();

    // The program-0 correction in cents of a sounding MIDI note.
    static int32_t ProgramZeroCorrection(int32_t note);

    const std::string& GetName() const { return name; }
    bool IsInitialized() const { return initialized; }

    std::string name;

protected:
    // The external MIDI handler's note event and all-notes-off. Until external
    // MIDI output exists nothing is sent.
    virtual void SendExternalNoteEvent(uint8_t status, uint8_t pitch, uint8_t velocity);
    virtual void SendExternalAllNotesOff();

private:
    void StopByHandle(uint32_t handle, int32_t externalChannel);

    bool initialized = false;
    std::atomic<bool> suspended{false};
    std::atomic<bool> externalOutput{false};
    int32_t selectedInstrument = 1;
    Platform::MusicDevice* ownDevice = nullptr;
};

} // namespace AppEngine
