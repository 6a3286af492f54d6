#include "playback/PlayRecord.h"

namespace CantavoCore {

PlayRecord::PlayRecord() = default;
PlayRecord::~PlayRecord() = default;

void PlayRecord::SetPatternMode(bool on, ChordObject* chord)
{
    patternMode = on;
    patternChord = on ? chord : nullptr;
}

int32_t PlayRecord::Build(Song*, int32_t)
{
    length = 0;
    return length;
}

void PlayRecord::Stop() { halted = true; }

} // namespace CantavoCore
