/*
 * Checks which mask bit a duration needs, and whether a pattern of onset bits fits the runs of set
 * bits in a 32-bit mask.
 */
#include "core/music/RhythmMask.h"

#include <gtest/gtest.h>

TEST(RhythmMask, DurationsThatNeedABit)
{
    EXPECT_FALSE(IsDurationAllowedByMask(0, 3780));
    EXPECT_TRUE(IsDurationAllowedByMask(1u << 4, 3780));
    EXPECT_FALSE(IsDurationAllowedByMask(1u << 4, 22680));
    EXPECT_TRUE(IsDurationAllowedByMask(1u << 7, 22680));
    // 15120 passes even with an empty mask, so it needs no bit.
    EXPECT_TRUE(IsDurationAllowedByMask(0, 15120));
}

TEST(RhythmMask, OnsetPatterns)
{
    // Runs count from 1 at the highest bit, and a number past the last run gives 0.
    const uint32_t mask = 0xF00000F0u; // two runs
    EXPECT_EQ(OnsetMaskRun(mask, 1), 0xF0000000u);
    EXPECT_EQ(OnsetMaskRun(mask, 2), 0x000000F0u);
    EXPECT_EQ(OnsetMaskRun(mask, 3), 0u);
    EXPECT_TRUE(IsOnsetPatternWithinMask(mask, 0x80000080u));
    // Further onsets inside a run are allowed once its top bit is set.
    EXPECT_TRUE(IsOnsetPatternWithinMask(mask, 0xA00000C0u));
    EXPECT_FALSE(IsOnsetPatternWithinMask(mask, 0x40000080u)); // first run does not start with an onset
    EXPECT_FALSE(IsOnsetPatternWithinMask(mask, 0x80000000u)); // second run has no onset
    EXPECT_FALSE(IsOnsetPatternWithinMask(mask, 0x80000180u)); // a bit outside the mask
    EXPECT_TRUE(IsOnsetPatternWithinMask(0, 0));
    EXPECT_TRUE(IsOnsetPatternWithinMask(0xFFFFFFFFu, 0x80000000u));
}
