// Widths of written values in the proportional and graded spacing modes;
// the expected numbers are worked out by hand from a spacing base of 35.

#include "core/items/ValueSpacing.h"

#include "core/music/Duration.h"

#include <gtest/gtest.h>

using namespace CantavoCore;

TEST(ValueSpacing, WidthsOfWrittenValues)
{
    const RhythmWord none{};
    const RhythmWord triplet{3, 2};
    struct Case {
        int type;
        bool dotted, doubleDotted;
        RhythmWord ratio;
        int32_t proportional, graded;
    } cases[] = {
        // 35 x 512 / 512; 35 x 256 / 512 = 17.5
        {kQuarter, false, false, none, 35, 17},
        // 35 x 768 / 512 = 52.5; 17 + 17 / 3
        {kQuarter, true, false, none, 52, 22},
        // 35 x 896 / 512 = 61.25; 17 + 5 + 2
        {kQuarter, false, true, none, 61, 24},
        // 17920 x 2 / 3 = 11946, / 512 = 23; 8960 x 2 / 3 = 5973, / 512 = 11
        {kQuarter, false, false, triplet, 23, 11},
        // 35 x 4096 / 512; 35 x 1296 / 512 = 88.6
        {kBreve, false, false, none, 280, 88},
        // the rest's one-hundred-twenty-eighth: 35 x 16 / 512 = 1.09; 35 x 32 / 512 = 2.19
        {8, false, false, none, 1, 2},
        // a type out of range counts as a breve
        {12, false, false, none, 280, 88},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProportionalValueWidth(35, c.type, c.dotted, c.doubleDotted, c.ratio), c.proportional) << c.type;
        EXPECT_EQ(GradedValueWidth(35, c.type, c.dotted, c.doubleDotted, c.ratio), c.graded) << c.type;
    }
}
