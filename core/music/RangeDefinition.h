#pragma once
// The range record of a melody description: how far above and below the
// staff an example may go (indexes 0-6 into a clef's range bounds, a higher
// index a wider range), a span in semitones, and a byte nothing reads.

#include <cstdint>

struct RangeDefinition {
    uint8_t maxUpperLedgers = 0; // index of the upper bound
    uint8_t maxLowerLedgers = 0; // index of the lower bound
    uint8_t tessitura = 0;       // span in semitones from one bound; 0 none
    uint8_t reserved = 0;
    bool operator==(const RangeDefinition&) const = default;
};
static_assert(sizeof(RangeDefinition) == 4);
