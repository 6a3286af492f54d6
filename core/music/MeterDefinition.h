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
    // At least one beat of at least one sixty-fourth, a numerator of at
    // least 1 and a denominator that is a power of two up to 64. Timing and
    // bar line passes count beats and measures by these values, so only a
    // valid meter may enter a staff.
    bool IsValid() const
    {
        const bool powerOfTwo = denominator != 0 && (denominator & (denominator - 1)) == 0;
        return numerator >= 1 && beatsPerMeasure >= 1 && beatValueIn64ths >= 1 && powerOfTwo && denominator <= 64;
    }
    bool operator==(const MeterDefinition&) const = default;
};
static_assert(sizeof(MeterDefinition) == 4);

// The figures a meter stands for: common time is 4/4 and cut time 2/2.
struct MeterFigures {
    int numerator = 4;
    int denominator = 4;
};
inline MeterFigures FiguresOf(const MeterDefinition& meter)
{
    if (meter.numerator == kCommonTimeGlyph)
        return {4, 4};
    if (meter.numerator == kCutTimeGlyph)
        return {2, 2};
    return {meter.numerator, meter.denominator};
}

// The meter when it is valid, else 4/4.
inline MeterDefinition ValidMeterOr44(const MeterDefinition& meter)
{
    return meter.IsValid() ? meter : MeterDefinition{};
}
