#include "framework/resources/MidiResource.h"

namespace AppEngine {

void MidiResource::Load(const char* /*path*/)
{
    Initialize();
}

void MidiResource::Initialize()
{
    name.clear();
    initialized = true;
}

uint32_t MidiResource::StartNote(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

void MidiResource::StopChannelNote(uint32_t, int32_t, int32_t) {}

void MidiResource::StopNote(uint32_t) {}

void MidiResource::StopInstrumentNote(uint32_t, int32_t) {}

void MidiResource::AllNotesOff() {}

} // namespace AppEngine
