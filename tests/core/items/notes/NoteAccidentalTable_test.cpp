// The note's packed table of accidentals in force against the plain table it
// was filled from.
#include "core/items/notes/NoteAccidentalTable.h"

#include <gtest/gtest.h>

#include <random>

using namespace CantavoCore;

// Reading goes through both the index operator and Unpacked, so neither way out of the packed form
// can drift from the other.
TEST(NoteAccidentalTable, EveryStepReadsBackAsTheTableItWasFilledFromHeldIt)
{
    std::mt19937 random(145);
    std::uniform_int_distribution<int> sign(0, 5);
    // Hand-made tables first: all zero, all double flats, alternating, the
    // key of three sharps; then random ones.
    std::vector<AccidentalTable> tables(4);
    tables[1].fill(5);
    for (size_t step = 0; step < kAccidentalTableSize; ++step)
        tables[2][step] = static_cast<uint8_t>(step % 2 ? 5 : 1);
    for (size_t step : {3u, 6u, 10u, 13u, 17u, 20u, 24u, 27u, 31u, 34u, 38u, 41u, 45u, 48u, 52u, 55u})
        tables[3][step] = 2;
    for (int n = 0; n < 200; ++n) {
        AccidentalTable table{};
        for (uint8_t& entry : table)
            entry = static_cast<uint8_t>(sign(random));
        tables.push_back(table);
    }
    // One object takes every table in turn, so bits left over from the table before would show up
    // as a wrong step.
    NoteAccidentalTable packed;
    for (size_t t = 0; t < tables.size(); ++t) {
        packed = tables[t];
        for (size_t step = 0; step < kAccidentalTableSize; ++step)
            ASSERT_EQ(packed[step], tables[t][step]) << "table " << t << " step " << step;
        EXPECT_EQ(packed.Unpacked(), tables[t]) << "table " << t;
        // Past the end the index operator reads 0 whatever is stored, even after the table filled
        // with 5.
        EXPECT_EQ(packed[kAccidentalTableSize], 0) << "table " << t;
        EXPECT_EQ(packed[1000], 0) << "table " << t;
    }
}

TEST(NoteAccidentalTable, SettingAStepChangesThatStepAlone)
{
    AccidentalTable model{};
    // Neighbouring steps hold different values, so a write that spills into the next step shows.
    for (size_t step = 0; step < kAccidentalTableSize; ++step)
        model[step] = static_cast<uint8_t>(step % 6);
    NoteAccidentalTable packed;
    packed = model;
    const struct {
        size_t step;
        uint8_t value;
    } cases[] = {{0, 3}, {1, 4}, {24, 0}, {25, 5}, {54, 2}, {55, 1}, {55, 0}};
    // The changes add up in both tables. Step 24 already holds 0 (24 % 6), so that write must
    // change nothing; step 55 is set twice, and the 0 must clear the 1.
    for (const auto& c : cases) {
        packed.Set(c.step, c.value);
        model[c.step] = c.value;
        EXPECT_EQ(packed.Unpacked(), model) << "step " << c.step;
    }
    // A step past the end changes nothing.
    packed.Set(kAccidentalTableSize, 5);
    EXPECT_EQ(packed.Unpacked(), model);
    // Filled in one assignment, it must equal the table that got there step by step.
    NoteAccidentalTable same;
    same = model;
    EXPECT_EQ(same, packed);
}
