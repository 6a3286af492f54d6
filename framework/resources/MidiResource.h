#pragma once
// The sampler as a resource kind: the folder scan makes one for each sound
// bank (".sf2") and the manager makes one more for the hub. Its synthesizer
// graphs come with playback.

#include "framework/resources/Resource.h"

#include <cstdint>
#include <string>

namespace AppEngine {

class MidiResource : public Resource {
public:
    // Ignores the path and initialises the sampler.
    void Load(const char* path) override;
    // Clears the name. Playing needs the synthesizer graphs of playback,
    // which are not part of the program yet: none is made, nothing sounds.
    virtual void Initialize();

    // Starts a note and returns its handle; stops a note by handle. Until
    // playback brings the synthesizer graphs nothing sounds: no handle (0).
    virtual uint32_t StartNote(int32_t midiNote, int32_t velocity, int32_t cents, int32_t instrument, int32_t channel);
    virtual void StopChannelNote(uint32_t handle, int32_t instrument, int32_t channel);
    // Stops a note by its handle alone, or by handle and instrument.
    virtual void StopNote(uint32_t handle);
    virtual void StopInstrumentNote(uint32_t handle, int32_t instrument);
    // Silences every channel.
    virtual void AllNotesOff();

    const std::string& GetName() const { return name; }
    bool IsInitialized() const { return initialized; }

    std::string name;

private:
    bool initialized = false;
};

} // namespace AppEngine
