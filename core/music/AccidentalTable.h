#pragma once
// The accidentals in force within a measure, one entry per diatonic staff
// step as PitchLetterIndex gives it: step 1 is the lowest A, middle C step
// 24, and entry 0 (no step) is unused. A value is the accidental last shown
// on the step (0 none, 1 natural, 2 sharp, 3 flat, 4 double sharp, 5 double
// flat); the key fills a fresh measure with 0, 2 or 3.

#include <array>
#include <cstddef>
#include <cstdint>

namespace CantavoCore {

constexpr size_t kAccidentalTableSize = 56;
using AccidentalTable = std::array<uint8_t, kAccidentalTableSize>;

} // namespace CantavoCore
