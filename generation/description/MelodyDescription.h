#pragma once
// The settings of the melody, rhythm and chord generators: which scales,
// keys, meters and clefs an example may use, its length, rhythm, motion and
// range, rests and ties, chords and planted errors. A plain value record:
// copies are made field by field (Assign), never shared.

#include "core/music/RangeDefinition.h"

#include <cstdint>
#include <memory>

struct KeyDefinition;

namespace CantavoCore {
class Activity;
class ChunkedBuffer;
} // namespace CantavoCore

class MelodyDescription {
public:
    // Bits of `flags`.
    static constexpr uint16_t kNoRepeatedPitches = 0x0002;
    static constexpr uint16_t kEndOnTonic = 0x0008;
    static constexpr uint16_t kStartOnTonic = 0x0010;
    static constexpr uint16_t kScalesAreMask = 0x0020;
    static constexpr uint16_t kCentreOnTonic = 0x0080;
    static constexpr uint16_t kCustomPitchesAtRandom = 0x0200;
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

    // A new copy with every field; the caller owns it.
    std::unique_ptr<MelodyDescription> Clone() const;
    // Draws one of the allowed key signatures into the key; the key stays as
    // it is when none is allowed (or the drawn bit names none).
    void ChooseKeySignature(KeyDefinition* key) const;
    // Narrows the key and scale masks to the key's signature and scale.
    void SetFromKey(const KeyDefinition* key);
    // `length` counts notes from now on.
    void SetLengthInNotes(int n);
    bool IsFlag12Clear() const { return (flags & kSplitOffbeatNotes) == 0; }
    // The custom pitches before the first 0.
    uint16_t CountCustomPitches() const;
    void GetCustomPitches(uint16_t out[12]) const;
    // Clears the twelve entries, then copies twelve values when `in` is given.
    void SetCustomPitches(const uint16_t* in);
    // Set bits among bits 0 to 30 of each mask.
    int CountAllowedScales() const;
    int CountAllowedMeters() const;
    int CountAllowedKeys() const;

    // The 80-byte 'MDs7' chunk, appended to the buffer; returns the buffer's
    // last chunk. The activity (may be null) gives its subactivity index.
    CantavoCore::ChunkedBuffer* Write(CantavoCore::ChunkedBuffer* out, const CantavoCore::Activity* activity) const;
    // Readers of a chunk body: the current 'MDs7' record and the older
    // 'MDs6', 'NMDs' and 'MDes' ones. A body shorter than its record's fixed
    // part is refused (false) and the description keeps what it held; a
    // field past the end of a longer body keeps its default.
    bool Read(const uint8_t* body, int bodyLength);
    bool ReadMDs6Record(const uint8_t* body, int bodyLength);
    bool ReadNMDsRecord(const uint8_t* body, int bodyLength);
    bool ReadMDesRecord(const uint8_t* body, int bodyLength);

    // The key signature code of a bit of `allowedKeys`; false for a bit
    // without one (above 14).
    static bool KeySignatureOfBit(int bit, uint8_t* code);
    // The scale code of a bit of `allowedScales`, 0 for a bit without one.
    static uint16_t ScaleCodeOfBit(int bit);
    // The `rhythm` value of a rhythm code of the older records (4 for a code
    // outside 1 to 16).
    static uint16_t RhythmOfLegacyCode(int code);

    // Bytes of the 'MDs7' chunk and the fixed parts of the record bodies.
    static constexpr int kChunkLength = 80;
    static constexpr int kMDs7FixedBody = 64;
    static constexpr int kMDs6FixedBody = 52;
    static constexpr int kNMDsFixedBody = 50;
    static constexpr int kMDesFixedBody = 22;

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
