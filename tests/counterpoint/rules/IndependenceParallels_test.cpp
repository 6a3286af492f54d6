// Parallel motion between adjacent sonorities through whole analyses:
// fifths, octaves and unisons with their exceptions, fourths, tritone
// thirds, runs of thirds and perfect consonances in succession.

#include "counterpoint/rules/IndependenceRules.h"

#include "tests/counterpoint/rules/DissonanceRuleFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using DissonanceTest::Bit;
using DissonanceTest::CheckRow;

namespace {

using IndependenceParallelsTest = DissonanceTest::DissonanceRuleTest;

// The helper keeps the rows down to the columns this group needs. The mask selects the mark bits
// to compare, which lets two rows with the same notes and code check the first and second sonority
// separately.
CheckRow Row(const char* what, std::vector<std::string> staves, uint32_t w8, uint32_t w9,
             std::vector<DissonanceTest::At> codes, std::vector<DissonanceTest::At> marks, uint32_t mask)
{
    return DissonanceTest::IndependenceRow(what, std::move(staves), w8, w9, std::move(codes), std::move(marks), mask);
}

const uint32_t kParallels = Bit(0);
// Both intervals are 31 steps (211 less 180, 219 less 188), so this is the plainest parallel
// fifth. The repair test and the test with the checks off reuse it, which ties their silence to
// notes known to be reported otherwise.
const std::vector<std::string> kFifthToFifth = {"clef key 4/4 h@211 h@219 |", "clef key 4/4 h@180 h@188 |"};

// Two sonorities must be equal perfect intervals, both voices must move, and the notes of each
// pair must really sound together. The rows break these conditions one at a time, then try the
// exceptions for contrary motion and syncopation.
TEST_F(IndependenceParallelsTest, FifthsAndOctavesBetweenAdjacentNotes)
{
    // The upper voice falls while the bass rises. The distance shrinks from 85 steps to 31, and as
    // 85 is 54 plus 31, both count as fifths once octaves are removed.
    const std::vector<std::string> contrary = {"clef key 4/4 h@211 h@180 |", "clef:bass key 4/4 h@126 h@149 |"};
    // Mask bits 0 and 14 show the first and second notes of fifths, bits 2 and 15 those of octaves
    // and unisons. Bit 1 of w9 excuses contrary fifths unless the pair are the outer voices, so a
    // voice above them helps and one between them does not. Bit 0 excuses pairs whose notes were
    // not struck together; those that were are still reported, as 40 instead of 37 or 38.
    RunRows({
        // Reported at the second fifth, the notes that complete the motion.
        Row("C-G to D-A: first notes", kFifthToFifth, kParallels, 0, {{0, 1, 37}}, {{0, 0}, {1, 0}}, Bit(0)),
        Row("C-G to D-A: second notes", kFifthToFifth, kParallels, 0, {{0, 1, 37}}, {{0, 1}, {1, 1}}, Bit(14)),
        Row("a twelfth apart", {"clef key 4/4 h@265 h@273 |", "clef key 4/4 h@180 h@188 |"}, kParallels, 0,
            {{0, 1, 37}}, {{0, 0}, {1, 0}}, Bit(0)),
        Row("C-G to F-C in contrary motion", contrary, kParallels, 0, {{0, 1, 135}}, {{0, 0}, {1, 0}}, Bit(0)),
        Row("contrary, a third voice above", {"clef key 4/4 w@250 |", contrary[0], contrary[1]}, kParallels, Bit(1),
            {}, {}, Bit(0)),
        Row("contrary, a third voice between", {contrary[0], "clef key 4/4 w@165 |", contrary[1]}, kParallels, Bit(1),
            {{0, 1, 135}}, {{0, 0}, {2, 0}}, Bit(0)),
        Row("the upper voice leaps an octave", {"clef key 4/4 h@211 h@265 |", "clef key 4/4 h@180 h@180 |"},
            kParallels, 0, {}, {}, Bit(0)),
        Row("the upper voice repeats", {"clef key 4/4 h@211 h@211 |", "clef key 4/4 h@180 h@126 |"}, kParallels, 0,
            {}, {}, Bit(0)),
        // Two quarters against a half: the second quarter never sounds with
        // the next half, so there is no second fifth or octave.
        Row("fifths between notes that never sound together",
            {"clef key 4/4 q@211 q@219 h@227 |", "clef key 4/4 h@180 h@188 |"}, kParallels, 0, {}, {}, Bit(0) | Bit(14)),
        Row("octaves between notes that never sound together",
            {"clef key 4/4 q@234 q@242 h@250 |", "clef key 4/4 h@180 h@188 |"}, kParallels, 0, {}, {}, Bit(2) | Bit(15)),
        Row("the same rhythm, the quarter moving with the half: fifths",
            {"clef key 4/4 q@219 q@211 h@219 |", "clef key 4/4 h@180 h@188 |"}, kParallels, 0, {{0, 2, 37}},
            {{0, 1}, {1, 0}}, Bit(0)),
        Row("parallel octaves", {"clef key 4/4 h@234 h@242 |", "clef key 4/4 h@180 h@188 |"}, kParallels, 0,
            {{0, 1, 38}}, {{0, 0}, {1, 0}}, Bit(2)),
        Row("parallel unisons", {"clef key 4/4 h@180 h@188 |", "clef key 4/4 h@180 h@188 |"}, kParallels, 0,
            {{0, 1, 38}}, {{0, 1}, {1, 1}}, Bit(15)),
        Row("parallel unisons, syncopation allowed", {"clef key 4/4 h@180 h@188 |", "clef key 4/4 h@180 h@188 |"},
            kParallels, Bit(0), {{0, 1, 40}}, {{0, 0}, {1, 0}}, Bit(2)),
        Row("fifths, syncopation allowed, not syncopated", kFifthToFifth, kParallels, Bit(0), {{0, 1, 40}},
            {{0, 0}, {1, 0}}, Bit(0)),
        // Between two given parts: at the student's note struck where the
        // second fifth sounds.
        Row("fifths between given parts",
            {"clef key 4/4 h@250 h@242 |", "lock clef key 4/4 h@211 h@219 |", "lock clef key 4/4 h@180 h@188 |"},
            kParallels, 0, {{0, 1, 37}}, {{1, 0}, {2, 0}}, Bit(0)),
        Row("fifths after a later entry", {"clef key 4/4 -q q@211 h@219 |", "clef key 4/4 h@180 h@188 |"}, kParallels,
            0, {{0, 1, 37}}, {{0, 0}, {1, 0}}, Bit(0)),
        Row("fifths after a later entry, syncopation allowed",
            {"clef key 4/4 -q q@211 h@219 |", "clef key 4/4 h@180 h@188 |"}, kParallels, Bit(0), {}, {}, Bit(0)),
        Row("fifths, syncopated", {"clef key 4/4 q@211 h@219 q@219 |", "clef key 4/4 h@180 h@188 |"}, kParallels,
            Bit(0), {}, {}, Bit(0)),
    });
}

TEST_F(IndependenceParallelsTest, FourthsAndTritoneThirds)
{
    const uint32_t fourths = Bit(10);
    // The upper pair keeps a fourth, 23 steps, from C over G to D over A. The bass E and then F
    // lie a third below the middle voice, which makes both sonorities 6-3 chords.
    const std::vector<std::string> sixThree = {"clef key 4/4 h@234 h@242 |", "clef key 4/4 h@211 h@219 |",
                                               "clef:bass key 4/4 h@142 h@149 |"};
    // The bass D on beat 2 turns the middle sonority into D, A, D, which is no 6-3 chord. It takes
    // part in both fourth successions, so notes 1 and 2 are both reported.
    const std::vector<std::string> sixThreeThenNot = {"clef key 4/4 q@234 q@242 h@234 |",
                                                      "clef key 4/4 q@211 q@219 h@211 |",
                                                      "clef:bass key 4/4 q@142 q@134 h@142 |"};
    const uint32_t thirds = Bit(11);
    // F to A and G to B are both major thirds of 16 steps, and the outermost notes, F and B, lie
    // 24 apart, a tritone and one more than the fourth's 23. With bit 20 of w9 two such thirds
    // pass. A third one, A to C sharp, brings 55 at note 2 and marks on the two pairs before it.
    RunRows({
        Row("parallel fourths", sixThree, fourths, 0, {{0, 1, 51}}, {{0, 0}, {1, 0}}, Bit(9)),
        Row("6-3 chords in succession", sixThree, fourths, Bit(17), {}, {}, Bit(9)),
        Row("a 6-3 chord, then none", sixThreeThenNot, fourths, Bit(17), {{0, 1, 52}, {0, 2, 52}},
            {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, Bit(9)),
        Row("F-A to G-B", {"clef key 4/4 h@219 h@227 |", "clef key 4/4 h@203 h@211 |"}, thirds, 0, {{0, 1, 54}},
            {{0, 0}, {1, 0}}, Bit(10)),
        Row("F-A to G-B, two pairs allowed", {"clef key 4/4 h@219 h@227 |", "clef key 4/4 h@203 h@211 |"}, thirds,
            Bit(20), {}, {}, Bit(10)),
        Row("F-A, G-B, A-C sharp, two pairs allowed",
            {"clef key 4/4 q@219 q@227 h@235 |", "clef key 4/4 q@203 q@211 h@219 |"}, thirds, Bit(20), {{0, 2, 55}},
            {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, Bit(10)),
    });
}

TEST_F(IndependenceParallelsTest, SuccessionsInTwoParts)
{
    // The distances are 15, 16, 16 and 15 steps, so minor and major thirds count alike in the run.
    // The report waits for the fourth third, note 3.
    const std::vector<std::string> thirds = {"clef key 4/4 q@211 q@219 q@227 q@234 |",
                                             "clef key 4/4 q@196 q@203 q@211 q@219 |"};
    // The upper voice steps from C to D while the lower leaps from C to G, so 54 steps become 31.
    // These are unequal intervals and hence no parallels, but still two perfect consonances in a
    // row.
    const std::vector<std::string> octaveThenFifth = {"clef key 4/4 h@234 h@242 |", "clef key 4/4 h@180 h@211 |"};
    // Adding a bass ends the run of thirds as a fault, since it is judged in two parts only. Bit
    // 24 accepts the succession of perfect consonances when one voice steps; if both leap it stays
    // a fault, with 161 in place of 60.
    RunRows({
        Row("four thirds", thirds, Bit(14), 0, {{0, 3, 56}}, {{0, 3}}, Bit(17)),
        Row("four thirds over a bass", {thirds[0], thirds[1], "clef:bass key 4/4 w@126 |"}, Bit(14), 0, {}, {},
            Bit(17)),
        Row("an octave, then a fifth", octaveThenFifth, Bit(15), 0, {{0, 1, 60}}, {{0, 1}}, Bit(17)),
        Row("an octave, then a fifth, one voice by step", octaveThenFifth, Bit(15), Bit(24), {}, {}, Bit(17)),
        Row("an octave, then a fifth, both leaping", {"clef key 4/4 h@234 h@265 |", "clef key 4/4 h@180 h@157 |"},
            Bit(15), Bit(24), {{0, 1, 161}}, {{0, 1}}, Bit(17)),
    });
}

TEST_F(IndependenceParallelsTest, RepairModeMovesNothingAndMarksNothing)
{
    Write(kFifthToFifth);
    // The record is declared before the analyzer that points to it, so it is destroyed after it.
    CounterpointStyleRecord record;
    record.ruleWords[8] = kParallels;
    Analyzer analyzer(nullptr);
    analyzer.SetStyleRecord(&record);
    analyzer.SetOptions(kAnalyzerRepairMode);
    analyzer.Analyze(song.get());
    EXPECT_EQ(TestSupport::NotePitches(*song->staves[0]), (std::vector<int>{211, 219}));
    EXPECT_EQ(TestSupport::NotePitches(*song->staves[1]), (std::vector<int>{180, 188}));
    // All mark bits are compared here, so a highlight of another kind would also fail the test.
    EXPECT_TRUE(Marked(~0u).empty());
    EXPECT_TRUE(ReportedAtBeats().empty());
    // The value is 1 although the pitches above are unchanged; it cannot be read as proof that
    // repair moved a note.
    EXPECT_EQ(analyzer.changed, 1);
}

// All exceptions are set in w9 while w8 is zero. Some exceptions replace a code with another, such
// as 40 for 37, so this makes sure that they do nothing unless the check itself is on.
TEST_F(IndependenceParallelsTest, NothingIsFlaggedWithEveryIndependenceBitOff)
{
    RunRows({
        Row("fifths", kFifthToFifth, 0, ~0u, {}, {}, ~0u),
        Row("unisons", {"clef key 4/4 h@180 h@188 |", "clef key 4/4 h@180 h@188 |"}, 0, ~0u, {}, {}, ~0u),
    });
}

} // namespace
