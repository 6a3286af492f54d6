#pragma once
// Durations in ticks (945 ticks are one sixty-fourth note) and the 16-bit
// duration code: the type in the low 3 bits, 0x2000 dotted, 0x4000 double dotted.

#include "core/music/RhythmWord.h"

#include <cstdint>
#include <vector>

namespace CantavoCore {

enum DurationType : uint8_t {
    kBreve = 0,
    kWhole = 1,
    kHalf = 2,
    kQuarter = 3,
    kEighth = 4,
    kSixteenth = 5,
    kThirtySecond = 6,
    kSixtyFourth = 7,
};

} // namespace CantavoCore

constexpr int32_t kTicksPerSixtyFourth = 945;
constexpr int32_t kTicksPerQuarter = 15120;
constexpr uint16_t kDurationTypeMask = 0x0007;
constexpr uint16_t kDurationDotted = 0x2000;
constexpr uint16_t kDurationDoubleDotted = 0x4000;

// One row of the duration table used for bar and transcription work.
struct DurationTableRow {
    int32_t ticks;
    uint16_t durationCode;
    uint16_t flag; // 0 plain, kTupletDurationRow for a tuplet length
};
constexpr uint16_t kTupletDurationRow = 770;
constexpr int kDurationTableRows = 24;
constexpr int kWrittenValueRows = 16;

struct WrittenValueRow {
    int32_t ticks;
    uint16_t durationCode;
};

// Ticks of a duration code through the 40-entry table (type, +16 dotted,
// +32 double dotted; a type outside 1-7 counts as the breve).
int32_t DurationCodeTicks(uint16_t durationCode);
// The ticks scaled by a tuplet ratio: ticks x denominator / numerator when
// the numerator is not 0.
int32_t TupletScaledTicks(int32_t ticks, RhythmWord ratio);
// A tuplet ratio as a record stores it: kept only when both numbers lie in
// 2 to 30, else no tuplet ({0, 0}); a ratio such as 1:0 or -3:2 would give
// a zero or negative length.
RhythmWord StoredTupletRatio(int numerator, int denominator);

const DurationTableRow* DurationTable();   // kDurationTableRows rows, ascending
const WrittenValueRow* WrittenValueTable(); // kWrittenValueRows rows, longest first
// The written value of a length from the written-value table; 0 ticks and
// code 0 when the length is none of its rows.
uint16_t WrittenValueForTicks(int32_t ticks, bool* found);
// The written values, longest first, of tied notes that together last
// `ticks` from a beat: each the longest value that leaves a whole number of
// beats after it (9/8 is h. q., not w e), or the longest that fits when
// none does; empty when no value fits.
std::vector<WrittenValueRow> TiedValuesFor(int32_t ticks, int32_t beatTicks);

int DurationUnits(uint16_t durationCode);
int32_t ScaleFromTickUnits(int32_t units, int32_t value);
int TupletHighByte(uint16_t word);
int TupletLowByte(uint16_t word);
int RoundToInt(float x);
float RoundToMultiple(float value, float step);
int NearestTableDuration(int32_t ticks, int mode);
int32_t LargestPlainDurationNotAbove(uint16_t* durationCode, int32_t ticks);
