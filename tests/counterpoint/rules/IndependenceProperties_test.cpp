// Properties of the independence checks over seeded note-against-note
// pieces: the staves' vertical order and an octave's transposition change
// no (beat, code) pair, and a known parallel fifth planted in a chorale
// phrase is the only fault found.

#include "counterpoint/rules/IndependenceRules.h"

#include "tests/counterpoint/rules/DissonanceRuleFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;
using DissonanceTest::Bit;

namespace {

class IndependencePropertiesTest : public DissonanceTest::DissonanceRuleTest {
protected:
    std::set<std::pair<int, uint32_t>> Analyze(const std::vector<std::string>& staves, uint32_t w8, uint32_t w9)
    {
        song = std::make_unique<Song>();
        Write(staves);
        DissonanceRuleTest::Analyze(0, 0, 0, DissonanceTest::IndependenceWords(w8, w9));
        return ReportedAtBeats();
    }
};

// Two voices of quarter notes in ranges a step apart, so that they never
// cross, meet or leap an octave.
std::vector<std::string> SeededPiece(unsigned seed, int shift)
{
    static constexpr int kUpper[] = {188, 196, 203, 211, 219, 227, 234};
    static constexpr int kLower[] = {134, 142, 149, 157, 165, 173, 180};
    std::mt19937 random(seed);
    std::string upper = "clef key 4/4";
    std::string lower = "clef key 4/4";
    for (int n = 0; n < 32; ++n) {
        upper += " q@" + std::to_string(kUpper[random() % 7] + shift);
        lower += " q@" + std::to_string(kLower[random() % 7] + shift);
        if (n % 4 == 3) {
            upper += " |";
            lower += " |";
        }
    }
    return {upper, lower};
}

// Every bit of w8 that has a check.
constexpr uint32_t kEveryRule = 0x1FFFF & ~(Bit(7) | Bit(8));

TEST_F(IndependencePropertiesTest, TheOrderOfTheStavesChangesNoFault)
{
    int faults = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<std::string> piece = SeededPiece(seed, 0);
        const auto upperFirst = Analyze(piece, kEveryRule, 0);
        const auto lowerFirst = Analyze({piece[1], piece[0]}, kEveryRule, 0);
        EXPECT_EQ(upperFirst, lowerFirst);
        faults += static_cast<int>(upperFirst.size());
    }
    // The pieces are random enough to hold faults to compare.
    EXPECT_GT(faults, 0);
}

TEST_F(IndependencePropertiesTest, AnOctavesTranspositionChangesNoFault)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(Analyze(SeededPiece(seed, 0), kEveryRule, 0), Analyze(SeededPiece(seed, 54), kEveryRule, 0));
        EXPECT_EQ(Analyze(SeededPiece(seed, 0), kEveryRule, 0), Analyze(SeededPiece(seed, -54), kEveryRule, 0));
    }
}

TEST_F(IndependencePropertiesTest, NothingIsFlaggedWithEveryIndependenceBitOff)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        EXPECT_TRUE(Analyze(SeededPiece(seed, 0), 0, ~0u).empty());
        EXPECT_TRUE(Marked(~0u).empty());
    }
}

TEST_F(IndependencePropertiesTest, APlantedFifthInAChoralePhrase)
{
    // A four-part cadence phrase, I - IV - V - I in C major, free of
    // parallels; then the tenor moves C - D over the bass's F - G.
    const std::vector<std::string> phrase = {
        "clef key 4/4 q@196 q@203 q@188 q@196 |",
        "clef key 4/4 q@180 q@180 q@173 q@180 |",
        "clef:bass key 4/4 q@157 q@165 q@157 q@157 |",
        "clef:bass key 4/4 q@126 q@95 q@103 q@126 |",
    };
    EXPECT_TRUE(Analyze(phrase, Bit(0), 0).empty());
    std::vector<std::string> planted = phrase;
    planted[2] = "clef:bass key 4/4 q@180 q@180 q@188 q@180 |";
    const auto found = Analyze(planted, Bit(0), 0);
    const std::vector<StaffItem*> tenor = Notes(2);
    // At the D, where the second fifth sounds.
    EXPECT_EQ(found, (std::set<std::pair<int, uint32_t>>{{tenor[2]->beatNumber, 37}}));
    EXPECT_TRUE(tenor[1]->Marks().highlight & Bit(0));
    EXPECT_TRUE(tenor[2]->Marks().highlight & Bit(14));
}

} // namespace
