#pragma once
// Where a song's undo ring stood before a step was saved: a gesture that
// turns out to change nothing takes its step back to this point.

#include <cstdint>

namespace CantavoCore {

struct SongUndoPoint {
    int32_t ringIndex = 0;
    int32_t undoCount = 0;
    int32_t redoCount = 0;
    uint8_t unsaved = 0;
};

} // namespace CantavoCore
