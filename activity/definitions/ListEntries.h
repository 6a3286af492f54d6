#pragma once
// Entries of the interval and chord lists that an activity definition
// gives: the answers a question draws from and the boxes that name them.

#include <cstdint>
#include <string>

namespace CantavoCore {

struct IntervalListEntry {
    std::wstring name;        // the interval's display name
    int16_t intervalCode = 0;
    int16_t flags = 0;
    int16_t answerNumber = 0; // the answer box of this interval, from 1
    uint16_t noteCode = 0;
};

struct ChordEntry {
    uint16_t chordType = 0;   // 1-72, or 1000 for pitches set by hand
    uint16_t pitches[6] = {};
    uint16_t displayName[32] = {}; // UTF-16, 0-ended
    uint16_t root = 0;
    uint16_t voicing = 0;
    uint16_t noteValue = 0;   // 33 whole, 34 half, 35 quarter, 36 eighth
    uint16_t answerId = 0;
    uint16_t playType = 0;    // bit 0 harmonic, bit 1 melodic
};

// A scale an example may use, with the answer box that names it.
struct ScaleListEntry {
    int16_t scaleCode = 0;
    uint8_t directionFlags = 1;
    int16_t answerNumber = 0; // from 1
    std::wstring name;
};

} // namespace CantavoCore
