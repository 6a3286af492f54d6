#pragma once
// The sampler as a resource kind: the folder scan makes one for each sound
// bank (".sf2") and the manager makes one more for the hub. Its synthesizer
// graphs come with playback.

#include "framework/resources/Resource.h"

#include <string>

namespace AppEngine {

class MidiResource : public Resource {
public:
    // Ignores the path and initialises the sampler.
    void Load(const char* path) override;
    // Clears the name. Playing needs the synthesizer graphs of playback,
    // which are not part of the program yet: none is made, nothing sounds.
    virtual void Initialize();

    const std::string& GetName() const { return name; }
    bool IsInitialized() const { return initialized; }

    std::string name;

private:
    bool initialized = false;
};

} // namespace AppEngine
