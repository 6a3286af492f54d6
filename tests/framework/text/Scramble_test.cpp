/*
 * Checks a text scrambler that rotates each unit or byte by one bit, left to scramble and right to
 * restore. Fixed values pin the direction, and random texts show that scrambling and unscrambling
 * with the same limit cancel out.
 */
#include "framework/text/Scramble.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(Scramble, RotatesOneBit)
{
    EXPECT_EQ(ScrambleUniChar(0x8001), 0x0003);
    EXPECT_EQ(ScrambleUniChar(0x4000), 0x8000);
    UniChar16 s[] = {0x0003, 0x8000, 0};
    // The limit of 5 is longer than the text, so the terminator has to end the work.
    UnscrambleUniString(s, 5);
    EXPECT_EQ(s[0], 0x8001);
    EXPECT_EQ(s[1], 0x4000);
    char c[] = {static_cast<char>(0x03), static_cast<char>(0x80), 0};
    UnscrambleCString(c, 5);
    EXPECT_EQ(static_cast<unsigned char>(c[0]), 0x81);
    EXPECT_EQ(static_cast<unsigned char>(c[1]), 0x40);
}

TEST(Scramble, RoundTripKeepsTextAndLengthWithinTheLimit)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 200; ++round) {
        std::vector<UniChar16> text(1 + rng() % 40);
        // Units start at 1 because a 0 would end the text early; rotation keeps the number of set
        // bits, so no unit turns into a terminator.
        for (auto& u : text)
            u = static_cast<UniChar16>(1 + rng() % 0xFFFF);
        text.push_back(0);
        std::vector<UniChar16> original = text;
        int32_t limit = static_cast<int32_t>(rng() % 45);
        ScrambleUniString(text.data(), limit);
        EXPECT_EQ(UniStrLen(text.data()), UniStrLen(original.data())); // never 0
        for (size_t i = static_cast<size_t>(limit); i < text.size(); ++i)
            ASSERT_EQ(text[i], original[i]); // past the limit: untouched
        UnscrambleUniString(text.data(), limit);
        ASSERT_EQ(text, original);
    }
}

TEST(Scramble, NothingForNoLimitOrNull)
{
    UniChar16 s[] = {'a', 0};
    ScrambleUniString(s, 0);
    ScrambleUniString(s, -3);
    EXPECT_EQ(s[0], 'a');
    ScrambleUniString(nullptr, 4);
    UnscrambleCString(nullptr, 4);
}
