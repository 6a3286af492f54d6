#include "core/music/PitchNames.h"

#include "framework/strings/LocalizedLists.h"

#include <gtest/gtest.h>

#include <utility>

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
    // Up to the top of the seventh octave, which digits 7 to 9 reach.
    for (int code = 1; code <= 375; ++code) {
        const int slot = code % 54;
        if (slot < 1 || slot > 51 || GetLocalizedListString(256, slot).empty())
            continue;
        const std::string name = PitchNameWithOctave(code);
        EXPECT_EQ(ParsePitchName(name), code) << name;
    }
}

TEST(PitchNames, ParseTypedNames)
{
    const std::pair<const char*, int> cases[] = {
        {"Bb3", 118}, {"C4", 180}, {"F#5", 258}, {"D6", 296}, {"eb4", 195}, {"C", 18},
        {"c#4", 181}, {"C#4", 181}, {"Bb", 10},  {"bb0", 10}, {"G9", 324 + 49}, {"4c", 180},
        // Not pitch names: a double sharp written "##", a space first, no letter, no name.
        {"C##4", 0}, {" C4", 0}, {"H", 0}, {"", 0}, {"44", 0},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(ParsePitchName(text), code) << text;
}
