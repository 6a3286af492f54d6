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

} // namespace AppEngine
