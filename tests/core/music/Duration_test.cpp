/*
 * Pins down the tick arithmetic for note lengths, in which a quarter is 15120 ticks and a
 * sixty-fourth is 945. One 16-bit code holds the plain value in its low three bits, from 0 for a
 * breve to 7 for a sixty-fourth, and the dots in higher bits. The tests follow the conversion both
 * ways: from a code to ticks or sixty-fourths, and from a tick length back to a single written
 * value, a table row or a chain of tied values. Meter and tuplet records are checked too, down to
 * their byte layout.
 */
#include "core/music/Duration.h"
#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace CantavoCore;

TEST(Duration, TicksByCode)
{
    // type, plain, dotted, double dotted
    const int32_t rows[8][4] = {
        {0, 120960, 181440, 211680}, {1, 60480, 90720, 105840}, {2, 30240, 45360, 52920},
        {3, 15120, 22680, 26460},    {4, 7560, 11340, 13230},   {5, 3780, 5670, 6615},
        {6, 1890, 2835, 3307},       {7, 945, 1417, 1653},
    };
    // Fractions of a tick are cut off, not rounded: a dotted sixty-fourth is 945 * 3 / 2 = 1417.5
    // and gives 1417, a double-dotted one is 1653.75 and gives 1653.
    for (const auto& r : rows) {
        const auto type = static_cast<uint16_t>(r[0]);
        EXPECT_EQ(DurationCodeTicks(type), r[1]);
        EXPECT_EQ(DurationCodeTicks(type | kDurationDotted), r[2]);
        EXPECT_EQ(DurationCodeTicks(type | kDurationDoubleDotted), r[3]);
    }
    // With both dot bits set the double dot wins: 15120 * 7 / 4 = 26460, not the dotted 22680.
    EXPECT_EQ(DurationCodeTicks(kDurationDotted | kDurationDoubleDotted | kQuarter), 26460);
    // Three in the time of two: 7560 * 2 / 3 = 5040. A ratio of zeros leaves the length as it is.
    EXPECT_EQ(TupletScaledTicks(DurationCodeTicks(kEighth), RhythmWord{3, 2}), 5040);
    EXPECT_EQ(TupletScaledTicks(7560, RhythmWord{0, 0}), 7560);
    EXPECT_EQ(TupletScaledTicks(15120, RhythmWord{5, 4}), 12096);
}

TEST(Duration, UnitsInSixtyFourths)
{
    EXPECT_EQ(DurationUnits(kBreve), 128);
    EXPECT_EQ(DurationUnits(kQuarter), 16);
    EXPECT_EQ(DurationUnits(kSixtyFourth), 1);
    EXPECT_EQ(DurationUnits(kDurationDotted | kBreve), 192);
    EXPECT_EQ(DurationUnits(kDurationDotted | kThirtySecond), 3);
    EXPECT_EQ(DurationUnits(kDurationDoubleDotted | kHalf), 32); // double dot adds no offset
    // Plain codes only, because DurationUnits ignores a double dot that DurationCodeTicks counts.
    for (uint16_t type = 0; type <= 7; ++type)
        EXPECT_EQ(DurationUnits(type) * kTicksPerSixtyFourth, DurationCodeTicks(type));
    EXPECT_EQ(DurationUnits(0x00F8 | kQuarter), 16); // stray bits stay inside the table
}

TEST(Duration, WrittenValueTable)
{
    const WrittenValueRow expected[kWrittenValueRows] = {
        {181440, 0x2000}, {120960, 0}, {90720, 0x2001}, {60480, 1}, {45360, 0x2002}, {30240, 2},
        {22680, 0x2003},  {15120, 3},  {11340, 0x2004}, {7560, 4},  {5670, 0x2005},  {3780, 5},
        {2835, 0x2006},   {1890, 6},   {1417, 0x2007},  {945, 7},
    };
    const WrittenValueRow* table = WrittenValueTable();
    // Every row is taken in both directions, so its ticks must be exactly what its code yields,
    // truncation included.
    for (int i = 0; i < kWrittenValueRows; ++i) {
        EXPECT_EQ(table[i].ticks, expected[i].ticks) << i;
        EXPECT_EQ(table[i].durationCode, expected[i].durationCode) << i;
        bool found = false;
        EXPECT_EQ(WrittenValueForTicks(expected[i].ticks, &found), expected[i].durationCode);
        EXPECT_TRUE(found);
        EXPECT_EQ(DurationCodeTicks(expected[i].durationCode), expected[i].ticks);
    }
    // Starts as true so that the failed lookup has to clear it.
    bool found = true;
    WrittenValueForTicks(26460, &found); // double-dotted lengths are never written back
    EXPECT_FALSE(found);
}

TEST(Duration, TableIsAscendingWithTupletRowsAfterPlainOnes)
{
    const DurationTableRow* rows = DurationTable();
    int plain = 0;
    int tuplet = 0;
    for (int i = 0; i < kDurationTableRows; ++i) {
        if (rows[i].flag == 0) {
            ++plain;
            EXPECT_EQ(DurationCodeTicks(rows[i].durationCode), rows[i].ticks) << i;
        } else {
            ++tuplet;
            EXPECT_EQ(rows[i].flag, kTupletDurationRow);
        }
        if (i > 0) {
            EXPECT_LE(rows[i - 1].ticks, rows[i].ticks) << i;
            if (rows[i - 1].ticks == rows[i].ticks) {
                // Order matters among equal ticks: a search over all rows takes the first match,
                // so 15120 finds the plain quarter and not the tuplet dotted quarter, 22680 * 2 /
                // 3.
                EXPECT_EQ(rows[i - 1].flag, 0) << i;
            }
        }
    }
    EXPECT_EQ(plain, 13);
    EXPECT_EQ(tuplet, 11);
}

TEST(Duration, NearestTableDuration)
{
    struct Row {
        int32_t ticks;
        int mode;
        int32_t rowTicks;
        uint16_t code;
    };
    const Row rows[] = {
        {181440, 2, 90720, 0x2001}, // folds back to one dotted whole
        {90720, 2, 90720, 0x2001},
        {90720 + 945, 2, 945, 7},
        {16000, 2, 15120, 3},
        {15120, 0, 15120, 3},       // plain row first among equal ticks
        {15120, 1, 15120, 0x2003},
        {5100, 1, 5040, 4},
        {5100, 2, 3780, 5},
        {5100, 0, 5040, 4},
        {700, 0, 630, 7},
    };
    // Mode 0 considers all rows, 1 the tuplet rows and 2 the plain ones. The row taken does not
    // exceed the length: 5100 reaches the tuplet eighth at 5040 in modes 0 and 1, but drops to
    // 3780 in mode 2. Longer lengths are folded by 90720 first, so 91665 leaves 945.
    for (const Row& r : rows) {
        const int index = NearestTableDuration(r.ticks, r.mode);
        EXPECT_EQ(DurationTable()[index].ticks, r.rowTicks) << r.ticks << " mode " << r.mode;
        EXPECT_EQ(DurationTable()[index].durationCode, r.code) << r.ticks << " mode " << r.mode;
    }
    // The answer when nothing fits is also the index of the shortest row, so the result alone does
    // not tell the two apart.
    EXPECT_EQ(NearestTableDuration(100, 2), 0);    // nothing fits
    EXPECT_EQ(NearestTableDuration(15120, 3), 0);  // unknown mode considers no row
    EXPECT_EQ(NearestTableDuration(-5, 0), 0);
}

TEST(Duration, LargestPlainDurationNotAbove)
{
    uint16_t code = 99;
    // The return value is what is left over, not the duration. 900 is below a sixty-fourth and
    // comes back whole, with code 0.
    EXPECT_EQ(LargestPlainDurationNotAbove(&code, 900), 900);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(LargestPlainDurationNotAbove(&code, 16000), 880);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(LargestPlainDurationNotAbove(&code, 200000), 200000 - 90720);
    EXPECT_EQ(code, 0x2001);
    // Writing a length out piece by piece leaves a remainder below a sixty-fourth.
    int32_t left = 60480 + 7560 + 945 + 100;
    int32_t written = 0;
    while (true) {
        const int32_t rest = LargestPlainDurationNotAbove(&code, left);
        // Leave before adding: the code is 0 by now, which DurationCodeTicks would count as a
        // breve. Until then 69085 loses 60480, 7560 and 945 in turn.
        if (rest == left)
            break;
        written += DurationCodeTicks(code);
        left = rest;
    }
    EXPECT_EQ(written, 60480 + 7560 + 945);
    EXPECT_EQ(left, 100);
}

TEST(Duration, SmallArithmetic)
{
    // The second argument is the amount for one quarter: 100 * 7560 / 15120 = 50.
    EXPECT_EQ(ScaleFromTickUnits(7560, 100), 50);
    EXPECT_EQ(ScaleFromTickUnits(15120, 37), 37);
    EXPECT_EQ(ScaleFromTickUnits(5040, 10), 3); // 3.33 truncated
    EXPECT_EQ(TupletHighByte(0x0302), 3);
    // Both bytes are signed, so 0xFE reads as -2.
    EXPECT_EQ(TupletHighByte(0xFE02), -2);
    EXPECT_EQ(TupletLowByte(0x02FF), -1);
    EXPECT_EQ(TupletLowByte(0x0203), 3);
    EXPECT_EQ(RoundToInt(2.5f), 3);
    EXPECT_EQ(RoundToInt(2.49f), 2);
    // Halves go up rather than away from zero; std::lround would give -3 here.
    EXPECT_EQ(RoundToInt(-2.5f), -2);
    EXPECT_EQ(RoundToInt(-2.6f), -3);
    EXPECT_FLOAT_EQ(RoundToMultiple(17.0f, 5.0f), 15.0f);
    EXPECT_FLOAT_EQ(RoundToMultiple(17.5f, 5.0f), 20.0f);
    EXPECT_FLOAT_EQ(RoundToMultiple(17.5f, 0.0f), 17.5f);
}

TEST(Records, DefaultsAndLayout)
{
    const MeterDefinition meter;
    uint32_t asWord = 0;
    // The bytes are 4, 4, 4, 16 with the first one lowest, so this value and the tuplet word below
    // hold on a little-endian machine.
    std::memcpy(&asWord, &meter, 4);
    EXPECT_EQ(asWord, 0x10040404u);
    EXPECT_EQ(meter.BeatTicks(), 15120);
    EXPECT_EQ(meter.MeasureTicks(), 60480);
    // Two beats of 24 sixty-fourths: 24 * 945 = 22680, and twice that is 45360.
    const MeterDefinition sixEight{6, 8, 2, 24};
    EXPECT_EQ(sixEight.BeatTicks(), 22680);
    EXPECT_EQ(sixEight.MeasureTicks(), 45360);

    const RhythmWord triplet{3, 2};
    uint16_t word = 0;
    std::memcpy(&word, &triplet, 2);
    EXPECT_EQ(TupletLowByte(word), 3);
    EXPECT_EQ(TupletHighByte(word), 2);

    const KeyDefinition key;
    EXPECT_EQ(key.scale, 1);
    EXPECT_EQ(key.keySignature, 0);
    EXPECT_FALSE(key.IsCustom());
}

TEST(Duration, TiedValuesFillAMeasureInWholeBeats)
{
    // Lengths in sixty-fourths, worked out by hand from the meters' figures.
    struct Case {
        const char* meter;
        int measure;
        int beat;
        std::vector<uint16_t> codes;
        std::vector<int> lengths;
    } cases[] = {
        {"4/4", 64, 16, {kWhole}, {64}},
        {"3/4", 48, 16, {kDurationDotted | kHalf}, {48}},
        {"2/2", 64, 32, {kWhole}, {64}},
        {"6/8", 48, 24, {kDurationDotted | kHalf}, {48}},
        {"12/8", 96, 24, {kDurationDotted | kWhole}, {96}},
        {"5/4", 80, 16, {kWhole, kQuarter}, {64, 16}},
        {"7/8", 56, 8, {kDurationDotted | kHalf, kEighth}, {48, 8}},
        {"9/8", 72, 24, {kDurationDotted | kHalf, kDurationDotted | kQuarter}, {48, 24}},
        {"5/8", 40, 8, {kHalf, kEighth}, {32, 8}},
        {"15/8", 120, 24, {kDurationDotted | kWhole, kDurationDotted | kQuarter}, {96, 24}},
        {"7/4", 112, 16, {kDurationDotted | kWhole, kQuarter}, {96, 16}},
    };
    // Each tied value must be a whole number of beats. In 9/8 a whole note, 64, would fit into 72
    // but is no multiple of 24, so a dotted half and a dotted quarter are taken.
    for (const Case& c : cases) {
        const std::vector<WrittenValueRow> values = TiedValuesFor(c.measure * 945, c.beat * 945);
        std::vector<uint16_t> codes;
        std::vector<int> lengths;
        int sum = 0;
        for (const WrittenValueRow& value : values) {
            codes.push_back(value.durationCode);
            lengths.push_back(value.ticks / 945);
            // Summed in ticks because the division by 945 drops any remainder.
            sum += value.ticks;
        }
        EXPECT_EQ(codes, c.codes) << c.meter;
        EXPECT_EQ(lengths, c.lengths) << c.meter;
        EXPECT_EQ(sum, c.measure * 945) << c.meter << ": the values fill the measure";
    }
    EXPECT_TRUE(TiedValuesFor(0, 15120).empty());
    EXPECT_TRUE(TiedValuesFor(900, 15120).empty()) << "shorter than a sixty-fourth";
    // Without a beat, the longest values that fit.
    const std::vector<WrittenValueRow> free = TiedValuesFor(72 * 945, 0);
    // The same 72 units as the 9/8 measure, now split as 64 + 8.
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free[0].durationCode, kWhole);
    EXPECT_EQ(free[1].durationCode, kEighth);
}
