#pragma once
// One entry of a chord exercise's chord choices: the chord (a type over a
// root, or pitches alone), its answer box name, and how a question may
// present it.

#include <cstdint>

namespace CantavoCore {

// Option bits of ChordEntry::voicing. A word without a position bit means
// root position.
constexpr uint16_t kChordOptionRootPosition = 0x0001;
constexpr uint16_t kChordOptionFirstInversion = 0x0002;
constexpr uint16_t kChordOptionSecondInversion = 0x0004;
constexpr uint16_t kChordOptionThirdInversion = 0x0008;
constexpr uint16_t kChordOptionOpenVoicing = 0x0040;
constexpr uint16_t kChordOptionCloseVoicing = 0x0080;
constexpr uint16_t kChordOptionSpreadVoicing = 0x0100;
constexpr uint16_t kChordOptionTranspose = 0x0200;
constexpr uint16_t kChordOptionAppropriateRoot = 0x0800;
constexpr uint16_t kChordOptionDescending = 0x1000;
constexpr uint16_t kChordOptionSecondaryRoot = 0x2000;
constexpr uint16_t kChordOptionAscending = 0x4000;
// Set with "Appropriate for chord"; kept and saved, read by nothing.
constexpr uint16_t kChordOptionAppropriateMark = 0x8000;

// A chord given by its pitches alone.
constexpr int16_t kChordTypeByPitches = 1000;

struct ChordEntry {
    int16_t chordType = 0;      // 1-72, or kChordTypeByPitches
    int16_t pitches[6] = {};    // lowest first, in root position; 0 no tone
    uint16_t displayName[32] = {}; // UTF-16, 0-ended
    int16_t root = 0;           // only its class (modulo 54) counts
    uint16_t voicing = 0;       // kChordOption... bits
    int16_t noteValue = 0;      // 33 whole, 34 half, 35 quarter, 36 eighth
    int16_t answerId = 0;       // the answer box, from 1
    int16_t playType = 0;       // bit 0 harmonic, bit 1 melodic
};

} // namespace CantavoCore
