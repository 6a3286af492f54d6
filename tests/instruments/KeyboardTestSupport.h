#pragma once
// What the keyboard tests share: a sampler that records every note it starts
// and stops, the built key images in a resource manager, and a recording hub
// whose keyboard view is 1400 by 150 units (five octaves of the piano).

#include "core/music/Pitch.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/ResourceFactory.h"
#include "framework/resources/ResourceManager.h"
#include "instruments/Key.h"
#include "instruments/Keyboard.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <map>
#include <string>
#include <vector>

namespace KeyboardTests {

// The pitch code of a MIDI note, spelled natural or sharp.
inline int32_t PitchOfNote(int32_t note)
{
    for (int32_t code = 1; code < 600; ++code)
        if (IsSpelledSlot(code) && AccidentalOffsetOfSlot(PitchSlot(code)) >= 0 &&
            AccidentalOffsetOfSlot(PitchSlot(code)) <= 1 && PitchToMidiNote(static_cast<uint16_t>(code)) == note)
            return code;
    return 0;
}

// Starts and stops as "on <note> <cents> ch<channel> p<program>" and "off <note>".
class RecordingSampler : public AppEngine::MidiResource {
public:
    struct Sounding {
        int32_t note;
        int32_t cents;
    };
    std::vector<std::string> log;
    std::map<uint32_t, Sounding> sounding;
    std::vector<uint32_t> unknownStops;
    uint32_t next = 1;

    uint32_t StartNote(int32_t note, int32_t, int32_t cents, int32_t program, int32_t channel) override
    {
        log.push_back("on " + std::to_string(note) + " " + std::to_string(cents) + " ch" + std::to_string(channel) +
                      " p" + std::to_string(program));
        sounding[next] = {note, cents};
        return next++;
    }
    void StopChannelNote(uint32_t handle, int32_t, int32_t) override
    {
        auto found = sounding.find(handle);
        if (found == sounding.end()) {
            unknownStops.push_back(handle);
            return;
        }
        log.push_back("off " + std::to_string(found->second.note));
        sounding.erase(found);
    }
    // The notes still sounding, ascending.
    std::vector<int32_t> SoundingNotes() const
    {
        std::vector<int32_t> notes;
        for (const auto& [handle, note] : sounding)
            notes.push_back(note.note);
        return notes;
    }
};

// The built folder's PDFs and PNGs (key images and the x-mark), loaded once.
inline AppEngine::ResourceManager* KeyImageManager()
{
    static AppEngine::ResourceManager* manager = [] {
        AppEngine::ResourceFactory::Initialize();
        auto* made = new AppEngine::ResourceManager(TestSupport::BuiltResourceDir());
        made->RegisterExtension(".pdf", AppEngine::kPDFResource);
        made->RegisterExtension(".png", AppEngine::kImageResource);
        made->LoadResourceFolder();
        return made;
    }();
    return manager;
}

// A hub with the key images and a keyboard view of the size given.
class Bench {
public:
    explicit Bench(double width = 1400, double height = 150)
    {
        bridge.Script("KeyboardViewFrame", Platform::CGSize{width, height});
        bridge.ServeResourceManager(KeyImageManager());
    }

    // The keyboard with its keys made and laid out, sounding into `sampler`.
    template <class K>
    void Make(std::unique_ptr<K>& keyboard)
    {
        keyboard = std::make_unique<K>();
        keyboard->synth = &sampler;
        keyboard->CreateKeys();
        keyboard->Layout();
    }

    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    RecordingSampler sampler;
};

} // namespace KeyboardTests
