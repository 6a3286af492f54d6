// An outside anchor: the five species over Fux's Dorian cantus firmus
// (Gradus ad Parnassum, 1725), the first species his own counterpoint, the
// others in the rhythms of his examples, analysed with the rhythmic words
// of each species preset: none gives a rhythm code.

#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/rules/RhythmicFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using RhythmicTest::Codes;

namespace {

using FuxSpecies = RhythmicTest::RhythmicFixture;

// D F E D G F A G F E D.
constexpr const char* kCantus =
    "clef key 4/4 w@188 | w@203 | w@196 | w@188 | w@211 | w@203 | w@219 | w@211 | w@203 | w@196 | w@188 |";

struct Example {
    CounterpointPreset preset;
    const char* what;
    const char* counterpoint;
};

TEST_F(FuxSpecies, EachSpeciesUnderItsPresetGivesNoRhythmCode)
{
    const Example examples[] = {
        {CounterpointPreset::kFirstSpecies, "first: A A G A B C C B D C# D",
         "clef key 4/4 w@219 | w@219 | w@211 | w@219 | w@227 | w@234 | w@234 | w@227 | w@242 | w@235 | w@242 |"},
        {CounterpointPreset::kSecondSpecies, "second: a half rest, halves, a whole",
         "clef key 4/4 -h h@219 | h@219 h@227 | h@234 h@227 | h@219 h@227 | h@234 h@242 | h@234 h@227 | h@219 "
         "h@234 | h@242 h@227 | h@234 h@219 | h@227 h@235 | w@242 |"},
        {CounterpointPreset::kThirdSpecies, "third: quarters, a whole",
         "clef key 4/4 q@219 q@227 q@234 q@219 | q@227 q@234 q@242 q@234 | q@227 q@219 q@211 q@219 | q@227 q@234 "
         "q@227 q@219 | q@227 q@234 q@242 q@234 | q@227 q@219 q@227 q@234 | q@242 q@234 q@227 q@219 | q@227 q@234 "
         "q@242 q@250 | q@242 q@234 q@227 q@219 | q@227 q@234 q@235 q@234 | w@242 |"},
        {CounterpointPreset::kFourthSpecies, "fourth: halves tied over the bar lines",
         "clef key 4/4 -h h@219~ | h@219 h@211~ | h@211 h@203~ | h@203 h@227~ | h@227 h@219~ | h@219 h@234~ | h@234 "
         "h@227~ | h@227 h@219~ | h@219 h@242~ | h@242 h@235 | w@242 |"},
        {CounterpointPreset::kFifthSpecies, "fifth: halves, quarters, eighths and ties",
         "clef key 4/4 -h h@219 | q@227 q@234 h@242~ | h@242 q@234 e@227 e@219 | h@227 h@234 | q@242 q@234 q@227 "
         "q@219 | h@227~ q@227 q@234 | w@242 | h@234 q@227 q@219 | h@227 h@234~ | h@234 h@235 | w@242 |"},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.what);
        const uint32_t* words = CounterpointPresetWords(example.preset);
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(CodesOf({example.counterpoint, kCantus}, words[2], words[3]), Codes{});
    }
}

} // namespace
