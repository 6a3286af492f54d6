#pragma once
// Ratio of a tuplet: a triplet is {3, 2}; {0, 0} means no tuplet. Stored
// numerator first, so as a little-endian 16-bit word the numerator is the
// low byte.

#include <cstdint>

struct RhythmWord {
    int8_t numerator = 0;
    int8_t denominator = 0;

    bool operator==(const RhythmWord&) const = default;
};
static_assert(sizeof(RhythmWord) == 2);
