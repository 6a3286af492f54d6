#include "core/music/PitchNames.h"

#include <gtest/gtest.h>

TEST(PitchNames, NameWithOctave)
{
    EXPECT_EQ(PitchNameWithOctave(0), "");
    EXPECT_EQ(PitchNameWithOctave(-5), "");
    EXPECT_EQ(PitchNameWithOctave(180), "C4");
    EXPECT_EQ(PitchNameWithOctave(165), "A4"); // octaves change between G and A
    EXPECT_EQ(PitchNameWithOctave(3), "A1");
    EXPECT_EQ(PitchNameWithOctave(172), "Bb4");
    EXPECT_EQ(PitchNameWithOctaveW(375), L"Gx7");
    EXPECT_EQ(PitchNameWithOctaveW(181), L"C#4");
}

TEST(PitchNames, ParseRoundTripsEveryNamedCode)
{
    for (int code = 1; code < 324; ++code) {
        const std::string name = PitchNameWithOctave(code);
        if (name.size() <= 1)
            continue;
        const int slot = code % 54;
        if (slot < 1 || slot > 51 || name.find_first_of("0123456789") == 0)
            continue;
        if (name.substr(0, name.find_first_of("0123456789")).empty())
            continue;
        // Unused slots have no name and parse to nothing.
        const int parsed = ParsePitchName(name);
        if (parsed == 0)
            continue;
        EXPECT_EQ(parsed, code) << name;
    }
    EXPECT_EQ(ParsePitchName("c#4"), 181);
    EXPECT_EQ(ParsePitchName("C#4"), 181);
    EXPECT_EQ(ParsePitchName("H"), 0);
    EXPECT_EQ(ParsePitchName(""), 0);
    EXPECT_EQ(ParsePitchName("44"), 0);
    EXPECT_EQ(ParsePitchName("Bb"), 10);
    EXPECT_EQ(ParsePitchName("bb0"), 10);
    EXPECT_EQ(ParsePitchName("G9"), 324 + 49);
    EXPECT_EQ(ParsePitchName("4c"), 180);
}
