/*
 * Maps duration codes to ticks and sixty-fourths, and ticks back to codes, through tables built at
 * compile time. The written-value table runs longest first, so a search from its start meets the
 * longest fitting value first; the bar and transcription table runs shortest first, so its
 * searches stop at the first row that is too long. Both orders are relied on by the loops here.
 * Tuplet ratios and rounding have small helpers of their own.
 */
#include "core/music/Duration.h"

#include <array>
#include <cmath>

namespace {

constexpr int32_t PlainTicks(int type)
{
    return kTicksPerSixtyFourth << (7 - type);
}

// Indexed by type, +16 dotted, +32 double dotted; dotted values are truncated.
constexpr std::array<int32_t, 40> MakeTicksTable()
{
    // Entries 8 to 15 and 24 to 31 stay 0; the three-bit type cannot reach them.
    std::array<int32_t, 40> t{};
    for (int type = 0; type <= 7; ++type) {
        t[type] = PlainTicks(type);
        // Multiplying before dividing keeps the loss under one tick: a dotted sixty-fourth is 945
        // * 3 / 2 = 1417.
        t[16 + type] = PlainTicks(type) * 3 / 2;
        t[32 + type] = PlainTicks(type) * 7 / 4;
    }
    return t;
}
constexpr std::array<int32_t, 40> kTicksByCode = MakeTicksTable();

// Length in sixty-fourths: plain values by type, dotted ones at 16 + type
// (a dotted sixty-fourth has no whole number of sixty-fourths and no entry).
constexpr std::array<int16_t, 24> MakeUnitsTable()
{
    std::array<int16_t, 24> t{};
    for (int type = 0; type <= 7; ++type)
        t[type] = static_cast<int16_t>(1 << (7 - type));
    for (int type = 0; type <= 6; ++type)
        t[16 + type] = static_cast<int16_t>(3 << (6 - type));
    return t;
}
constexpr std::array<int16_t, 24> kUnitsByCode = MakeUnitsTable();

// Longest first: the dotted value of each type before its plain value.
constexpr std::array<WrittenValueRow, kWrittenValueRows> MakeWrittenValues()
{
    std::array<WrittenValueRow, kWrittenValueRows> t{};
    for (int type = 0; type <= 7; ++type) {
        // A dotted value is longer than its plain one, and the next type's dotted value is three
        // quarters of that plain one, so this order descends throughout.
        t[2 * type] = {kTicksByCode[16 + type], static_cast<uint16_t>(kDurationDotted | type)};
        t[2 * type + 1] = {kTicksByCode[type], static_cast<uint16_t>(type)};
    }
    return t;
}
constexpr std::array<WrittenValueRow, kWrittenValueRows> kWrittenValues = MakeWrittenValues();

constexpr uint16_t T = kTupletDurationRow;
// A tuplet row pairs the shortened length with the note as written: 10080 is a quarter (15120) at
// two thirds. Where a plain and a tuplet row have equal ticks the plain one stands first, which
// NearestTableDuration uses to break ties.
constexpr DurationTableRow kDurationRows[kDurationTableRows] = {
    {630, 7, T},       {945, 7, 0},       {1260, 6, T},       {1890, 6, 0},
    {2520, 5, T},      {2835, 0x2006, 0}, {3780, 5, 0},       {5040, 4, T},
    {5670, 0x2005, 0}, {7560, 4, 0},      {7560, 0x2004, T},  {10080, 3, T},
    {11340, 0x2004, 0}, {15120, 3, 0},    {15120, 0x2003, T}, {20160, 2, T},
    {22680, 0x2003, 0}, {22680, 2, T},    {30240, 2, 0},      {40320, 1, T},
    {45360, 0x2002, 0}, {60480, 1, 0},    {60480, 0x2001, T}, {90720, 0x2001, 0},
};

} // namespace

int32_t DurationCodeTicks(uint16_t durationCode)
{
    int type = durationCode & kDurationTypeMask;
    // Both dot bits set would index past the table: the double dot wins.
    if (durationCode & kDurationDoubleDotted)
        return kTicksByCode[32 + type];
    if (durationCode & kDurationDotted)
        return kTicksByCode[16 + type];
    return kTicksByCode[type];
}

int32_t TupletScaledTicks(int32_t ticks, RhythmWord ratio)
{
    // A numerator of 0 means no tuplet, which is also what StoredTupletRatio returns for a ratio
    // it rejects.
    if (ratio.numerator == 0)
        return ticks;
    return ticks * ratio.denominator / ratio.numerator;
}

RhythmWord StoredTupletRatio(int numerator, int denominator)
{
    if (numerator < 2 || numerator > 30 || denominator < 2 || denominator > 30)
        return RhythmWord{};
    return RhythmWord{static_cast<int8_t>(numerator), static_cast<int8_t>(denominator)};
}

const DurationTableRow* DurationTable()
{
    return kDurationRows;
}

const WrittenValueRow* WrittenValueTable()
{
    return kWrittenValues.data();
}

// Matches exact lengths only. Since 0 is also the code of a plain breve, a caller can tell a miss
// only through found, which may be null.
uint16_t WrittenValueForTicks(int32_t ticks, bool* found)
{
    for (const WrittenValueRow& row : kWrittenValues) {
        if (row.ticks == ticks) {
            if (found)
                *found = true;
            return row.durationCode;
        }
    }
    if (found)
        *found = false;
    return 0;
}

// Take 68040 ticks with a beat of 22680. A whole (60480) would leave 7560, not a full beat, so the
// search goes on to the dotted half (45360), which leaves one beat; the dotted quarter then
// completes the length.
std::vector<WrittenValueRow> TiedValuesFor(int32_t ticks, int32_t beatTicks)
{
    std::vector<WrittenValueRow> values;
    while (ticks > 0) {
        const WrittenValueRow* chosen = nullptr;
        for (const WrittenValueRow& row : kWrittenValues) {
            if (row.ticks > ticks)
                continue;
            if (!chosen)
                chosen = &row; // the longest that fits, kept unless a beat-keeping one follows
            // A beat of 0 or less accepts the longest fitting value at once, and testing it first
            // keeps the remainder from dividing by zero.
            if (beatTicks <= 0 || (ticks - row.ticks) % beatTicks == 0) {
                chosen = &row;
                break;
            }
        }
        // A remainder under 945 ticks fits no row. Stopping here prevents an endless loop, and the
        // values then add up to less than was asked.
        if (!chosen)
            break;
        values.push_back(*chosen);
        ticks -= chosen->ticks;
    }
    return values;
}

int DurationUnits(uint16_t durationCode)
{
    // Only the type indexes the table, so stray bits cannot reach past it.
    const int index = (durationCode & kDurationTypeMask) + ((durationCode & kDurationDotted) ? 16 : 0);
    return kUnitsByCode[index];
}

// The units count as a fraction of a quarter note: 7560 units halve the value. The result is
// truncated toward zero.
int32_t ScaleFromTickUnits(int32_t units, int32_t value)
{
    const float scale = static_cast<float>(units) / 15120.0f;
    return static_cast<int32_t>(static_cast<float>(value) * scale);
}

// The signed cast before the shift keeps the sign: 0xFE03 gives -2, and its low byte 3.
int TupletHighByte(uint16_t word)
{
    return static_cast<int16_t>(word) >> 8;
}

int TupletLowByte(uint16_t word)
{
    return static_cast<int8_t>(word & 0xFF);
}

// Halves go up, also below zero: -2.5 becomes -2. RoundToMultiple instead rounds halves away from
// zero, so -2.5 on a step of 1 becomes -3.
int RoundToInt(float x)
{
    const float f = std::floor(x);
    return static_cast<int>(f) + (x - f >= 0.5f ? 1 : 0);
}

float RoundToMultiple(float value, float step)
{
    if (step == 0.0f)
        return value; // no grid to round to
    return std::roundf(value / step) * step;
}

// Returns a row index, not a length, and looks only at rows not above the ticks: 15000 gives the
// 11340 row although 15120 is closer. Mode 0 takes all rows, 1 tuplet rows, 2 plain rows. The
// result is 0 when nothing qualifies, the same as for the first row.
int NearestTableDuration(int32_t ticks, int mode)
{
    // Longer lengths fold back into one dotted whole; 90720 itself (and any
    // multiple of it) stays 90720.
    if (ticks > 90720)
        ticks = (ticks - 1) % 90720 + 1;
    int best = 0;
    int32_t bestGap = 0;
    bool haveBest = false;
    for (int i = 0; i < kDurationTableRows && kDurationRows[i].ticks <= ticks; ++i) {
        const DurationTableRow& row = kDurationRows[i];
        bool candidate = false;
        if (mode == 0)
            candidate = true;
        else if (mode == 1)
            candidate = row.flag != 0;
        else if (mode == 2)
            candidate = row.flag == 0;
        if (!candidate)
            continue;
        const int32_t gap = ticks - row.ticks;
        if (!haveBest || gap < bestGap) {
            best = i;
            bestGap = gap;
            haveBest = true;
        }
    }
    return best;
}

// Returns what is left after taking the value, not the value itself: 20000 gives the quarter's
// code and 4880. When even a sixty-fourth does not fit, the ticks come back unchanged with code 0.
int32_t LargestPlainDurationNotAbove(uint16_t* durationCode, int32_t ticks)
{
    if (durationCode)
        *durationCode = 0;
    int last = -1;
    for (int i = 0; i < kDurationTableRows && kDurationRows[i].ticks <= ticks; ++i) {
        if (kDurationRows[i].flag == 0)
            last = i;
    }
    if (last < 0)
        return ticks;
    if (durationCode)
        *durationCode = kDurationRows[last].durationCode;
    return ticks - kDurationRows[last].ticks;
}
