#pragma once
// The settings of the melody, rhythm and chord generators: which scales,
// keys, meters and clefs an example may use, its length, rhythm, motion and
// range, rests and ties, chords and planted errors. A plain value record:
// copies are made field by field (Assign), never shared.

#include "core/music/RangeDefinition.h"

#include <cstdint>

class MelodyDescription {
public:
    // Bits of `flags`.
    static constexpr uint16_t kEndOnTonic = 0x0008;
    static constexpr uint16_t kStartOnTonic = 0x0010;
    static constexpr uint16_t kScalesAreMask = 0x0020;
    static constexpr uint16_t kSplitOffbeatNotes = 0x1000;
    static constexpr uint16_t kLengthInMeasures = 0x0400;
    static constexpr uint16_t kLengthInNotes = 0x0800;

    // Every field at its default.
    MelodyDescription();
    void Reset();

    // The scale in use, chosen first when none is.
    uint16_t GetScale();
    // Picks `scale` anew at random among the allowed scales; major when none.
    void ChooseScale();
    // Takes the settings of another description; the clefs, meters, the
    // performance mode and the reserved fields stay, the scale is chosen again.
    void Assign(const MelodyDescription& other);

    // The scale code of a bit of `allowedScales`, 0 for a bit without one.
    static uint16_t ScaleCodeOfBit(int bit);

    uint16_t version;
    uint16_t flags;
    uint32_t allowedClefs;
    uint32_t allowedScales;
    uint32_t allowedMeters;
    uint32_t allowedKeys;
    uint16_t scale;
    uint16_t reservedWord = 0;
    uint16_t rhythm;
    uint16_t motion;
    RangeDefinition range;
    uint8_t allowRests;
    uint8_t allowTies;
    uint8_t allowTriplets;
    uint8_t reservedFlag;
    uint8_t withChords;
    uint16_t length;
    uint16_t minErrors;
    uint16_t maxErrors;
    uint16_t errorOption;
    uint16_t maxErrorSize;
    uint16_t noteDisplay;
    uint16_t harmonyLevel;
    uint16_t customPitches[12];
    uint16_t performanceMode;
    uint16_t noteLabels;
};
