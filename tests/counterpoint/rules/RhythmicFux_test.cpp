// An outside anchor: the five species over Fux's Dorian cantus firmus
// (Gradus ad Parnassum, 1725), the first species his own counterpoint, the
// others in the rhythms of his examples, analysed with the rhythmic words
// of each species preset: none gives a rhythm code.

#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/rules/FuxRows.h"
#include "tests/counterpoint/rules/RhythmicFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using RhythmicTest::Codes;

namespace {

using FuxSpecies = RhythmicTest::RhythmicFixture;

TEST_F(FuxSpecies, EachSpeciesUnderItsPresetGivesNoRhythmCode)
{
    for (const FuxRows::RhythmExample& example : FuxRows::kRhythmExamples) {
        SCOPED_TRACE(example.what);
        const uint32_t* words = CounterpointPresetWords(example.preset);
        ASSERT_NE(words, nullptr);
        EXPECT_EQ(CodesOf({example.counterpoint, FuxRows::kRhythmCantus}, words[2], words[3]), Codes{});
    }
}

} // namespace
