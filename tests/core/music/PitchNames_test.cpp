#include "core/music/PitchNames.h"

#include "framework/strings/LocalizedLists.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Spellings whose octave is named from C, written out by hand: the code's
// octave index changes between G and A (A3 and C4 share index 3), the
// name's between B and C.
const std::pair<const char*, int> kSpelledNames[] = {
    // Around middle C: B sharp 3 sounds as C4 and C flat 4 as B3, yet each
    // keeps its letter's octave.
    {"Bbb3", 171}, {"Bb3", 172}, {"B3", 173}, {"B#3", 174}, {"Bx3", 175},
    {"Cbb4", 178}, {"Cb4", 179}, {"C4", 180}, {"C#4", 181}, {"Cx4", 182}, {"D4", 188},
    // Around the A below it, where the code's octave index changes.
    {"Gbb3", 155}, {"G3", 157}, {"G#3", 158}, {"Gx3", 159},
    {"Abb3", 163}, {"Ab3", 164}, {"A3", 165}, {"A#3", 166}, {"Ax3", 167}, {"A4", 219},
    {"C3", 126}, {"E3", 142}, {"F3", 149}, {"A2", 111}, {"Bb2", 118},
    // The ends of the codes.
    {"Abb0", 1}, {"A0", 3}, {"B0", 11}, {"C1", 18}, {"G1", 49}, {"A1", 57},
    {"A6", 327}, {"B6", 335}, {"Cb7", 341}, {"C7", 342}, {"Gx7", 375},
};

} // namespace

TEST(PitchNames, NamesCountOctavesFromC)
{
    for (const auto& [name, code] : kSpelledNames) {
        EXPECT_EQ(PitchNameWithOctave(code), name) << code;
        EXPECT_EQ(ParsePitchName(name), code) << name;
    }
    EXPECT_EQ(PitchNameWithOctaveW(174), L"B#3");
    EXPECT_EQ(PitchNameWithOctave(0), "");
    EXPECT_EQ(PitchNameWithOctave(-5), "");
}

TEST(PitchNames, ParseRoundTripsEveryNamedCode)
{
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
        {"F#5", 258}, {"D6", 296}, {"eb4", 195}, {"c#4", 181}, {"b#3", 174}, {"AX3", 167}, {"4c", 180},
        // Without a digit, the lowest octave index; a digit past either end
        // names the nearest octave the codes hold.
        {"C", 18}, {"Bb", 10}, {"bb0", 10}, {"C0", 18}, {"G9", 373}, {"A9", 327}, {"B8", 335},
        // Not pitch names: a double sharp written "##", a space first, no letter, no name.
        {"C##4", 0}, {" C4", 0}, {"H", 0}, {"", 0}, {"44", 0},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(ParsePitchName(text), code) << text;
}
