#pragma once
// Where a song's undo ring stood before a step was saved: a gesture that
// turns out to change nothing takes its step back to this point.

#include <cstdint>
#include <vector>

namespace CantavoCore {

struct SongUndoPoint {
    int32_t ringIndex = 0;
    int32_t undoCount = 0;
    int32_t redoCount = 0;
    uint8_t unsaved = 0;
    // The generations of the staff list, the chord symbols and each staff
    // once the step was saved: a change since is an edit, whose step stays.
    std::vector<uint64_t> generations;
};

} // namespace CantavoCore
