#pragma once
// Staff offset and number of a clef. Stored and compared as one
// little-endian 16-bit value: number x 256 + offset.

#include <cstdint>

struct ClefDefinition {
    int8_t offset = 14; // the diatonic step that maps to staff position 1
    uint8_t number = 1; // clef number 1-11

    uint16_t Value() const
    {
        return static_cast<uint16_t>(number * 256 + static_cast<uint8_t>(offset));
    }
    static ClefDefinition FromValue(uint16_t value)
    {
        return ClefDefinition{static_cast<int8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    }
    bool operator==(const ClefDefinition&) const = default;
};
static_assert(sizeof(ClefDefinition) == 2);

enum ClefNumber : uint8_t {
    kClefTreble = 1,
    kClefBass = 2,
    kClefAlto = 3,
    kClefTenor = 4,
    kClefSoprano = 5,
    kClefMezzoSoprano = 6,
    kClefOctaveTreble = 7,
    kClefFrenchViolin = 8,
    kClefBaritoneF = 9,
    kClefSubBass = 10,
    kClefBaritoneC = 11,
};

constexpr int kClefCount = 11;
constexpr uint16_t kDefaultClefValue = 270; // treble

// The clef of a number 1-11; the default treble clef for any other number.
ClefDefinition ClefDefinitionForNumber(int number);
