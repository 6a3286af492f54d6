#pragma once
// Root offsets in pitch codes of the chord palette's chords and their chord
// types (1 major, 2 minor, 3 diminished), by scale row (0 none, 1 major, 2
// the others). The eighth chord, the tonic an octave up, takes the tonic's type.

#include <cstdint>

namespace CantavoCore {

inline constexpr int32_t kPaletteRootOffsets[3][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, 8, 16, 23, 31, 39, 47, 54},
    {0, 8, 15, 23, 31, 38, 46, 54},
};
inline constexpr int32_t kPaletteChordTypes[3][8] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {1, 2, 2, 1, 1, 2, 3, 1},
    {2, 3, 1, 2, 1, 1, 1, 2},
};

} // namespace CantavoCore
