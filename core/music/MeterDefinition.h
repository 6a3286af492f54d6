#pragma once
// A meter: its two figures and how its beats are counted. Compound meters
// count dotted beats (6/8 is two beats of 24 sixty-fourths).

#include "core/music/Duration.h"

#include <cstdint>

constexpr uint8_t kCommonTimeGlyph = 148;
constexpr uint8_t kCutTimeGlyph = 149;

struct MeterDefinition {
    uint8_t numerator = 4;        // upper figure, or the common/cut time glyph code
    uint8_t denominator = 4;
    uint8_t beatsPerMeasure = 4;
    uint8_t beatValueIn64ths = 16;

    int32_t BeatTicks() const { return beatValueIn64ths * kTicksPerSixtyFourth; }
    int32_t MeasureTicks() const { return beatsPerMeasure * beatValueIn64ths * kTicksPerSixtyFourth; }
    bool operator==(const MeterDefinition&) const = default;
};
static_assert(sizeof(MeterDefinition) == 4);
