// Resolution of dissonance by step through whole analyses: steps and
// leaps out of a dissonance, successive dissonances and the figures that
// allow them, escape tones, the cambiata, accented repeats and passing
// tones, and the third-species rhythm.

#include "counterpoint/rules/DissonanceRules.h"

#include "tests/counterpoint/rules/DissonanceRuleFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using DissonanceTest::Bit;

namespace {

using DissonanceResolutionTest = DissonanceTest::DissonanceRuleTest;

// Turns on the check that a dissonance is left by step. It belongs in word 4, the third field of a
// row; exceptions go in word 5, the fourth.
const uint32_t kResolve = Bit(14);

// D over C on beat 2 stepping on to E, which clashes with the bass's D.
const std::vector<std::string> kIntoSecond = {"clef key 4/4 q@180 q@188 q@196 q@203 |",
                                              "clef:bass key 4/4 h@126 h@134 |"};

// A leap away is reported on the dissonance being left, as 79 on note 1, while a second dissonance
// in a row is reported on the later note, as on note 2 here.
TEST_F(DissonanceResolutionTest, StepsLeapsAndSuccessiveDissonances)
{
    // With kIntoSecond the bits 23, 24 and 25 each admit some pairs of dissonances, but not this
    // one in plain quarters. The E is therefore marked in all four rows, and only the message
    // changes: 81 with none of the bits, then 82, 147 and 83.
    RunRows({
        {"a passing tone steps on", {"clef key 4/4 q@180 q@188 h@196 |", "clef:bass key 4/4 w@126 |"}, kResolve, 0,
         {}, {}},
        // Both D and B leap away; the check stops at the first.
        {"two dissonances leap away",
         {"clef key 4/4 q@180 q@188 h@219 |", "clef key 4/4 q@165 q@173 h@142 |", "clef:bass key 4/4 w@126 |"},
         kResolve, 0, {{0, 1, 79}}, {{0, 1}}},
        {"into a second dissonance", kIntoSecond, kResolve, 0, {{0, 2, 81}}, {{0, 2}}},
        {"into a second dissonance, bit 23", kIntoSecond, kResolve, Bit(23), {{0, 2, 82}}, {{0, 2}}},
        {"into a second dissonance, bit 24", kIntoSecond, kResolve, Bit(24), {{0, 2, 147}}, {{0, 2}}},
        {"into a second dissonance, bit 25", kIntoSecond, kResolve, Bit(25), {{0, 2, 83}}, {{0, 2}}},
        {"tied into its own pitch", {"clef key 4/4 q@180 q@188~ q@188 q@196 |", "clef:bass key 4/4 w@126 |"},
         kResolve, 0, {}, {}},
        // E clashes with D and is repeated over C.
        {"the second an anticipation",
         {"clef key 4/4 q@180 q@188 q@196 q@196 |", "clef:bass key 4/4 h@126 q@134 q@126 |"}, kResolve, Bit(25), {},
         {}},
        {"the second an anticipation, not allowed",
         {"clef key 4/4 q@180 q@188 q@196 q@196 |", "clef:bass key 4/4 h@126 q@134 q@126 |"}, kResolve, 0,
         {{0, 2, 81}}, {{0, 2}}},
    }, kDissonanceResolutionMark);
}

// Bit(24) accepts two dissonances in a row when they are quick; the pitches D and E are the same
// in both songs, so the note lengths make the difference.
TEST_F(DissonanceResolutionTest, TwoRapidDissonancesInARow)
{
    // D clashes with the bass C, E with the middle F.
    const std::vector<std::string> sixteenths = {"clef key 4/4 s@180 s@188 s@196 s@203 h.@203 |",
                                                 "clef:bass key 4/4 w@149 |", "clef:bass key 4/4 w@126 |"};
    // Here D falls on beat 3 and E on the next downbeat. At this length Bit(24) no longer helps,
    // and the message is 147 instead of 81.
    const std::vector<std::string> halves = {"clef key 4/4 h@180 h@188 | h@196 h@203 |",
                                             "clef:bass key 4/4 w@149 | w@149 |", "clef:bass key 4/4 w@126 | w@126 |"};
    RunRows({
        {"sixteenths", sixteenths, kResolve, Bit(24), {}, {}},
        {"sixteenths, not allowed", sixteenths, kResolve, 0, {{0, 2, 81}}, {{0, 2}}},
        {"halves", halves, kResolve, Bit(24), {{0, 2, 147}}, {{0, 2}}},
    }, kDissonanceResolutionMark);
}

// Both figures leave the dissonance by leap, which gives 79 unless a bit of word 5 accepts the
// shape.
TEST_F(DissonanceResolutionTest, EscapeTonesAndTheCambiata)
{
    const std::string bass = "clef:bass key 4/4 w@126 | w@126 |";
    // D is reached from C by step up and left by a fall of a fourth to A.
    const std::vector<std::string> escape = {"clef key 4/4 h.@180 q@188 | w@165 |", bass};
    // The same D leaves by a third up to F. Bit(17) of word 5 accepts that too, until Bit(17) of
    // word 4 is added, which takes the upward exit back out.
    const std::vector<std::string> escapeUp = {"clef key 4/4 h.@180 q@188 | w@203 |", bass};
    // E, D, B, C: step down, third down, step up. The bass moves to G in the second measure, so
    // that B has a consonance to land on.
    const std::vector<std::string> cambiata = {"clef key 4/4 h.@196 q@188 | q@173 q@180 h@180 |",
                                               "clef:bass key 4/4 w@126 | w@157 |"};
    // C, D, F, E turns the figure upside down; Bit(18) does not accept it.
    const std::vector<std::string> mirrored = {"clef key 4/4 h.@180 q@188 | q@203 q@196 h@196 |", bass};
    RunRows({
        {"an upper escape tone", escape, kResolve, 0, {{0, 1, 79}}, {{0, 1}}},
        {"an upper escape tone, allowed", escape, kResolve, Bit(17), {}, {}},
        {"an escape leaving upward", escapeUp, kResolve, Bit(17), {}, {}},
        {"an escape leaving upward, escapes downward", escapeUp, kResolve | Bit(17), Bit(17), {{0, 1, 79}},
         {{0, 1}}},
        {"step down, third down, step up", cambiata, kResolve, 0, {{0, 1, 79}}, {{0, 1}}},
        {"step down, third down, step up, allowed", cambiata, kResolve, Bit(18), {}, {}},
        {"the mirror image", mirrored, kResolve, Bit(18), {{0, 1, 79}}, {{0, 1}}},
    }, kDissonanceResolutionMark);
}

// Bit(22) of word 4 limits accented dissonances to downward passing tones and gives two messages:
// 66 when the D is repeated, 168 when it moves up to E.
TEST_F(DissonanceResolutionTest, AccentsAndTheThirdSpeciesRhythm)
{
    // Sets word 2, which has no field in a row, and so has to be written into the record by this
    // function.
    auto thirdSpecies = [](Song&, CounterpointStyleRecord& record) { record.ruleWords[2] = Bit(12); };
    const std::vector<std::string> repeat = {"clef key 4/4 h@180 h@188 | w@188 |", "clef:bass key 4/4 w@126 | w@134 |"};
    // D stands on the downbeat of measure 2 and steps down to C. It is note 1 of the staff,
    // because counting does not restart at the bar line, and only the third-species rhythm objects
    // to it, with 167.
    const std::vector<std::string> firstInMeasure = {"clef key 4/4 w@180 | h@188 h@180 |",
                                                     "clef:bass key 4/4 w@126 | w@126 |"};
    const std::vector<std::string> upward = {"clef key 4/4 h@180 h@188 | w@196 |", "clef:bass key 4/4 w@126 | w@126 |"};
    RunRows({
        {"an accented repeat", repeat, kResolve, 0, {}, {}},
        {"an accented repeat, downward passing tones", repeat, kResolve | Bit(22), 0, {{0, 1, 66}}, {{0, 1}}},
        {"first in its measure", firstInMeasure, kResolve, 0, {}, {}},
        {"first in its measure, third-species rhythm", firstInMeasure, kResolve, 0, {{0, 1, 167}}, {{0, 1}},
         kDissonanceResolutionMark, 0, thirdSpecies},
        {"an accented passing tone resolving upward", upward, kResolve, 0, {}, {}},
        {"the same, downward passing tones", upward, kResolve | Bit(22), 0, {{0, 1, 168}}, {{0, 1}}},
    }, kDissonanceResolutionMark);
}

// In the held-note row D does not move when the bass goes from C to B; the clash becomes a third
// by the bass's step, and the D counts as resolved.
TEST_F(DissonanceResolutionTest, FourthsOverTheBassAndHeldNotes)
{
    // D steps to a third into F, a fourth over the bass, which falls to E.
    const std::vector<std::string> intoFourth = {"clef key 4/4 q@180 q@188 q@203 q@196 |", "clef:bass key 4/4 w@126 |"};
    RunRows({
        {"into a fourth left by step", intoFourth, kResolve | Bit(1), 0, {}, {}},
        {"the bass moves under a held D", {"clef key 4/4 w@188 | w@180 |", "clef:bass key 4/4 h@126 h@119 | w@126 |"},
         kResolve, 0, {}, {}},
    }, kDissonanceResolutionMark);
    // The classification without the fourth's bit leaves the working word alone.
    song = std::make_unique<Song>();
    // The analyzer is built by hand here so that its own rule word can be read after the analysis;
    // the rows compare only messages and marks.
    Write(intoFourth);
    CounterpointStyleRecord record;
    record.ruleWords[4] = kResolve | Bit(1);
    Analyzer analyzer(nullptr);
    analyzer.SetStyleRecord(&record);
    analyzer.Analyze(song.get());
    // Fails if the analysis ends with the fourth's bit cleared in the word it works from, which
    // would carry over to whatever reads that word next.
    EXPECT_TRUE(analyzer.Word(Analyzer::kDissonanceRules) & Bit(1));
}

TEST_F(DissonanceResolutionTest, RepairAndSilentModeReportNothing)
{
    // D over C leaps up a fifth to A, so the resolution check has something to find in each mode.
    const std::vector<std::string> leap = {"clef key 4/4 q@180 q@188 h@219 |", "clef:bass key 4/4 w@126 |"};
    RunRows({{"silent", leap, kResolve, 0, {}, {{0, 1}}, kDissonanceResolutionMark, kAnalyzerSilentMode}});
    // Silent mode marks the D but must leave the notes as written.
    EXPECT_EQ(TestSupport::NotePitches(*song->staves[0]), (std::vector<int>{180, 188, 219}));
    // Repair mode may move the passing tone to a chord tone; no marker appears.
    song = std::make_unique<Song>();
    Write(leap);
    Analyze(kResolve, 0, kAnalyzerRepairMode);
    EXPECT_TRUE(ReportedAtBeats().empty());
    // The same leap with word 4 at zero. The mask of all ones looks for marks of every kind, not
    // just the resolution mark, so nothing at all may be left on the notes.
    RunRows({{"every dissonance bit off", leap, 0, 0, {}, {}}}, ~0u);
}

} // namespace
