/*
 * Checks list operations on arrays of 16-bit pitch codes in which 0 marks an empty entry and 54
 * codes span an octave. The first test and the last two use six-entry lists, where a 0 may stand
 * between pitches. The second covers lists that end at their first 0, and pairs of a pitch and a
 * companion value. Most calls change the array in place, so later expectations rest on the calls
 * before them.
 */
#include "core/music/PitchLists.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(PitchLists, FixedSets)
{
    uint16_t a[6] = {0, 211, 0, 180, 196, 0};
    SortPitchSet(a);
    const uint16_t sorted[6] = {180, 196, 211, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(a[i], sorted[i]);

    uint16_t x[6] = {211, 180, 196, 0, 0, 0};
    uint16_t y[6] = {0, 196, 0, 211, 180, 0};
    EXPECT_TRUE(SamePitchSet(x, y));
    // 265 is 211 an octave up: a different pitch but the same class. In w, 181 replaces 180 and
    // falls on another slot of the octave, so the classes differ too.
    uint16_t z[6] = {211 + 54, 180, 196, 0, 0, 0};
    EXPECT_FALSE(SamePitchSet(x, z));
    EXPECT_TRUE(SamePitchClassSet(x, z));
    const uint16_t w[6] = {211, 181, 196, 0, 0, 0};
    EXPECT_FALSE(SamePitchClassSet(x, w));

    // Compacting closes the gaps but keeps the order, so 9 stays ahead of 3.
    uint16_t gaps[6] = {0, 5, 0, 0, 9, 3};
    CompactPitchList(gaps);
    const uint16_t compact[6] = {5, 9, 3, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(gaps[i], compact[i]);
}

TEST(PitchLists, ZeroTerminatedLists)
{
    // The fifth entry lies beyond the limit of 4 and must stay 0 to end the full list.
    uint16_t list[5] = {0, 0, 0, 0, 0};
    // The result is true only if the value was already present; false covers both an added value
    // and a full list.
    EXPECT_FALSE(AddUniqueU16(list, 7, 4));
    EXPECT_EQ(list[0], 7);
    EXPECT_TRUE(AddUniqueU16(list, 7, 4));
    EXPECT_FALSE(AddUniqueU16(list, 8, 4));
    EXPECT_FALSE(AddUniqueU16(list, 9, 4));
    EXPECT_FALSE(AddUniqueU16(list, 10, 4));
    EXPECT_FALSE(AddUniqueU16(list, 11, 4)); // full: nothing added
    EXPECT_EQ(list[3], 10);
    EXPECT_EQ(list[4], 0);
    EXPECT_FALSE(AddUniqueU16(list, 12, 0));
    EXPECT_TRUE(ListContainsCode(9, list));
    EXPECT_FALSE(ListContainsCode(11, list));

    // The 99 behind the terminator must keep its place.
    int16_t signedList[] = {30, -4, 12, 5, 0, 99};
    SortZeroTerminatedPitches(signedList);
    const int16_t sorted[] = {-4, 5, 12, 30, 0, 99};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(signedList[i], sorted[i]);

    uint16_t rev[] = {1, 2, 3, 0, 8};
    ReversePitchList(rev);
    const uint16_t reversed[] = {3, 2, 1, 0, 8};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rev[i], reversed[i]);

    // Each companion travels with its pitch, and pairs with pitch 0 go last.
    uint16_t pairs[16] = {211, 1, 0, 2, 180, 3, 196, 4, 0, 5, 0, 6, 0, 7, 0, 8};
    SortPitchPairs(pairs);
    const uint16_t pairsSorted[8] = {180, 3, 196, 4, 211, 1, 0, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pairs[i], pairsSorted[i]);
}

TEST(PitchLists, TransposeFoldsLargeDeltasAndRaisesPitchesBelowZero)
{
    // Deltas beyond 27 either way move by 54 towards zero first: 28 becomes -26, so 180 gives 154.
    // A result below zero gains 54, as 10 - 20 = -10 becomes 44, even where that repeats another
    // entry.
    struct Case {
        const char* what;
        int delta;
        uint16_t before[6];
        uint16_t after[6];
    } cases[] = {
        {"a small move up", 8, {180, 196, 0, 211, 0, 0}, {188, 204, 0, 219, 0, 0}},
        {"30 folds to -24", 30, {180, 196, 211, 0, 0, 0}, {156, 172, 187, 0, 0, 0}},
        {"-30 folds to +24", -30, {180, 0, 0, 0, 0, 0}, {204, 0, 0, 0, 0, 0}},
        {"28 is folded, 27 is not", 28, {180, 0, 0, 0, 0, 0}, {154, 0, 0, 0, 0, 0}},
        {"27 moves as it is", 27, {180, 0, 0, 0, 0, 0}, {207, 0, 0, 0, 0, 0}},
        {"below zero comes up by octaves", -20, {10, 64, 0, 0, 0, 0}, {44, 44, 0, 0, 0, 0}},
        {"landing on 0 empties the entry", -20, {20, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint16_t list[6];
        std::copy(c.before, c.before + 6, list);
        TransposePitchList(list, c.delta);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(list[i], c.after[i]) << c.what << " entry " << i;
    }
}

TEST(PitchLists, RepeatedPitchesGoAndTheRestMovesUp)
{
    // The first copy stays. Only the place of a removed repeat is closed, so the 0 already at
    // index 1 of the last case remains.
    struct Case {
        uint16_t before[6];
        uint16_t after[6];
    } cases[] = {
        {{180, 196, 180, 211, 196, 234}, {180, 196, 211, 234, 0, 0}},
        {{180, 180, 180, 180, 180, 180}, {180, 0, 0, 0, 0, 0}},
        {{126, 180, 234, 0, 0, 0}, {126, 180, 234, 0, 0, 0}}, // octaves are not repeats
        {{180, 0, 196, 180, 0, 0}, {180, 0, 196, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint16_t list[6];
        std::copy(c.before, c.before + 6, list);
        RemoveRepeatedPitches(list);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(list[i], c.after[i]) << "entry " << i << " of a list starting " << c.before[0];
    }
}
