// The species rhythms (w2 bits 10 to 14) in duple and triple meter, as
// tables of a cantus and its counterpoint with the codes reported at
// beats; the rhythm allowance that forgives the first faults of a pass;
// and what repair and silent mode leave of them.

#include "tests/counterpoint/rules/RhythmicFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using RhythmicTest::Bit;
using RhythmicTest::Codes;

namespace {

using SpeciesRhythm = RhythmicTest::RhythmicTable;

// One bit of w2 for each species; the tables set one at a time, so the codes of a row come from
// that species alone.
constexpr uint32_t kFirst = Bit(10);
constexpr uint32_t kSecond = Bit(11);
constexpr uint32_t kThird = Bit(12);
constexpr uint32_t kFourth = Bit(13);
constexpr uint32_t kFifth = Bit(14);

// Four bars: the allowance of the pass is 1.
constexpr const char* kCantus4 = "clef key 4/4 w@234 | w@227 | w@219 | w@227 |";
// Codes are read as "beat:code", with beats counted through the piece. The four bars begin at
// beats 1, 4, 7 and 10 here, and at 1, 5, 9 and 13 in kCantus4.
constexpr const char* kCantus34 = "clef key 3/4 h.@234 | h.@227 | h.@219 | h.@227 |";

TEST_F(SpeciesRhythm, FirstSpecies)
{
    // In the second row the counterpoint moves at beats 3 and 7 under a held whole note, yet the
    // codes stand at 1 and 5, where the held notes began.
    Check({
        {"note against note", {"clef key 4/4 h@234 h@227 |", "clef key 4/4 h@180 h@188 |"}, kFirst, 0, {}},
        {"held while the other moves: at record 0, no allowance",
         {"clef key 4/4 w@234 | w@227 |", "clef key 4/4 h@180 h@188 | h@180 h@188 |"}, kFirst, 0, {"1:120", "5:120"}},
        {"only held notes: the last held record",
         {"clef key 4/4 h@234~ h@234 |", "clef key 4/4 w@180 |"}, kFirst, 0, {"1:120"}},
    });
}

TEST_F(SpeciesRhythm, FirstSpeciesOnALockedCantusThatBeginsThePiece)
{
    // Record 0 is the given part: the code goes to the note sounding where
    // the cantus note began, tick 0.
    Fresh({"clef key 4/4 lock w@234 |", "clef key 4/4 h@180 h@188 |"});
    Run(kFirst, 0);
    // The code is reported, but no note on either staff gets an evaluation mark.
    EXPECT_EQ(ReportedCodes(), (Codes{"1:120"}));
    EXPECT_EQ(NoteMarks(0), (std::vector<uint32_t>{0}));
    EXPECT_EQ(NoteMarks(1), (std::vector<uint32_t>{0, 0}));
}

TEST_F(SpeciesRhythm, SecondSpecies)
{
    // In the third row the opening halves use up the allowance of 1, so the whole note against the
    // cantus at beat 5 is reported. The same meeting at beat 13, in the last bar, gives nothing.
    Check({
        {"halves after a half rest", {kCantus4, "clef key 4/4 -h h@180 | h@188 h@196 | h@188 h@180 | w@173 |"},
         kSecond, 0, {}},
        {"beginning together: 127 forgiven", {kCantus4, "clef key 4/4 h@180 h@188 | h@196 h@188 | h@180 h@188 | w@173 |"},
         kSecond, 0, {}},
        {"all equal once the allowance is spent",
         {kCantus4, "clef key 4/4 h@180 h@188 | w@196 | h@188 h@180 | w@173 |"}, kSecond, 0, {"5:121"}},
        {"two voices in halves", {kCantus4, "clef key 4/4 -h h@196 | h@203 h@196 | h@188 h@196 | w@188 |",
                                  "clef key 4/4 -h h@165 | h@173 h@165 | h@157 h@165 | w@157 |"},
         kSecond, 0, {"5:121", "7:121", "9:121", "11:121"}},
        // The cantus alone in bar 3 spends the allowance; the voice back
        // after its rest is 154, at the cantus's note (no main fault).
        {"a voice back after silence: 154",
         {kCantus4, "clef key 4/4 -h h@180 | h@188 h@196 | -h h@188 | w@173 |"}, kSecond, 0, {"9:154"}},
    });
}

TEST_F(SpeciesRhythm, SecondSpeciesInTripleMeter)
{
    // In the second row the half at beat 4 is forgiven by the allowance and the one at beat 7 is
    // reported as 124; the half at beat 1, in the first slice, gives nothing.
    Check({
        {"quarters against a dotted half",
         {kCantus34, "clef key 3/4 -q q@180 q@188 | q@196 q@188 q@180 | q@188 q@196 q@188 | h.@180 |"}, kSecond, 0,
         {}},
        {"halves from the second slice, allowance spent",
         {kCantus34, "clef key 3/4 h@180 q@188 | h@196 q@188 | h@180 q@188 | h.@180 |"}, kSecond, 0, {"7:124"}},
    });
}

TEST_F(SpeciesRhythm, ThirdSpecies)
{
    // The third row opens with the same bar as the first, which has no fault, so the allowance is
    // still whole at beat 5. It forgives the half there, and those at 7, 9 and 11 are reported.
    Check({
        {"quarters against whole notes",
         {kCantus4, "clef key 4/4 -q q@180 q@188 q@196 | q@203 q@196 q@188 q@180 | q@188 q@196 q@203 q@196 | w@188 |"},
         kThird, 0, {}},
        {"two voices in quarters: the lower",
         {"clef key 4/4 w@234 | w@227 |", "clef key 4/4 q@196 q@203 q@211 q@203 | w@196 |",
          "clef key 4/4 q@165 q@173 q@180 q@173 | w@165 |"},
         kThird, 0, {"2:122", "3:122", "4:122"}},
        {"halves instead of quarters",
         {kCantus4, "clef key 4/4 -q q@180 q@188 q@196 | h@203 h@196 | h@188 h@196 | w@188 |"}, kThird, 0,
         {"7:122", "9:122", "11:122"}},
    });
}

TEST_F(SpeciesRhythm, ThirdSpeciesEntry)
{
    // The quarters entering with the cantus's note, or halfway through it.
    Check({
        {"entering with the cantus", {kCantus4, "clef key 4/4 -w | q@180 q@188 q@196 q@203 | w@196 | w@188 |"},
         kThird, 0, {"9:122"}},
        {"entering halfway, after the allowance",
         {kCantus4, "clef key 4/4 -q q@180 q@188 q@196 | w@188 | -h q@180 q@188 | w@180 |"}, kThird, 0,
         {"9:122", "11:136"}},
    });
}

TEST_F(SpeciesRhythm, ThirdAndFourthSpeciesInTripleMeter)
{
    // The six eighths of the second row fall on three beats, so 125 is read back once per beat. In
    // the last row beats 4 and 7 are both reported, unlike the duple fourth species, where the
    // first consonant fault is forgiven.
    Check({
        {"third: eighths against a dotted half",
         {kCantus34, "clef key 3/4 e@180 e@188 e@196 e@203 e@211 e@203 | e@196 e@188 e@180 e@188 e@196 e@203 | "
                     "e@211 e@203 e@196 e@188 e@180 e@188 | h.@180 |"},
         kThird, 0, {}},
        {"third: two voices in eighths, the lower",
         {"clef key 3/4 h.@234 | h.@227 |", "clef key 3/4 e@196 e@203 e@211 e@203 e@196 e@188 | h.@196 |",
          "clef key 3/4 e@165 e@173 e@180 e@173 e@165 e@157 | h.@165 |"},
         kThird, 0, {"1:125", "2:125", "3:125"}},
        {"fourth: quarters tied over the bar lines",
         {kCantus34, "clef key 3/4 -q q@180 q@188~ | q@188 q@196 q@203~ | q@203 q@196 q@188 | h.@180 |"}, kFourth,
         0, {}},
        {"fourth: struck with the cantus, no allowance",
         {kCantus34, "clef key 3/4 -q q@180 q@188 | q@196 q@203 q@196 | q@188 q@196 q@188 | h.@180 |"}, kFourth,
         0, {"4:126", "7:126"}},
    });
}

TEST_F(SpeciesRhythm, FourthSpecies)
{
    // The last two rows differ only in the pitch at beat 5. The consonant 196 uses up the
    // allowance there, so beat 9 is reported. The dissonant 219 is reported at beat 5 without
    // using it, so the same note at beat 9 is forgiven.
    Check({
        {"syncopated halves",
         {kCantus4, "clef key 4/4 -h h@196~ | h@196 h@188~ | h@188 h@180~ | h@180 h@180 |"}, kFourth, 0, {}},
        {"a consonant half with the cantus is forgiven once",
         {kCantus4, "clef key 4/4 -h h@196 | h@196 h@188 | h@203 h@180 | w@180 |"}, kFourth, 0, {"9:123"}},
        {"a dissonant one at once, the allowance kept for the consonant one",
         {kCantus4, "clef key 4/4 -h h@196 | h@219 h@188 | h@203 h@180 | w@180 |"}, kFourth, 0, {"5:123"}},
    });
}

TEST_F(SpeciesRhythm, FifthSpecies)
{
    // In the second row the second dotted quarter of bar 2 starts 22680 ticks into the bar, one
    // and a half beats after beat 5, so its code is read at beat 6. In the last row the dotted
    // quarter stands under the final cantus note and is not reported.
    Check({
        {"eighths against whole notes",
         {kCantus4, "clef key 4/4 e@180 e@188 e@196 e@203 e@211 e@203 e@196 e@188 | h@180 h@188 | q@196 q@188 h@180 | w@180 |"},
         kFifth, 0, {}},
        {"dotted quarters: 141 after the first",
         {kCantus4, "clef key 4/4 q.@180 q.@188 q@196 | q.@203 q.@196 q@188 | h@180 h@188 | w@180 |"}, kFifth, 0,
         {"5:141", "6:141"}},
        {"two voices shorter than the cantus",
         {kCantus4, "clef key 4/4 h@196 h@203 | h@196 h@188 | h@196 h@203 | w@196 |",
          "clef key 4/4 h@165 h@173 | h@165 h@157 | h@165 h@173 | w@165 |"},
         kFifth, 0, {"5:140", "7:140", "9:140", "11:140"}},
        {"the last chord gives nothing", {"clef key 4/4 w@234 |", "clef key 4/4 h@180 q.@188 e@196 |"}, kFifth, 0, {}},
    });
}

TEST_F(SpeciesRhythm, FifthSpeciesInTripleMeter)
{
    // The second row has the same staves as the halves row of the second species in triple meter.
    // The fault is again at beat 7, but this rule reports it as 141 instead of 124.
    Check({
        {"quarters and eighths",
         {kCantus34, "clef key 3/4 q@180 q@188 e@196 e@188 | q@180 e@188 e@196 q@203 | h.@196 | h.@188 |"}, kFifth,
         0, {}},
        {"halves", {kCantus34, "clef key 3/4 h@180 q@188 | h@196 q@188 | h@180 q@188 | h.@180 |"}, kFifth, 0,
         {"7:141"}},
    });
}

using SpeciesModes = RhythmicTest::RhythmicFixture;

TEST_F(SpeciesModes, RepairAndSilentModeOnlyMarkAfterTheAllowance)
{
    // The first two bars are those of the second species row that gives 5:121 without these
    // options, so the modes alone account for the missing code.
    for (uint32_t options : {kAnalyzerRepairMode, kAnalyzerSilentMode}) {
        Fresh({kCantus4, "clef key 4/4 h@180 h@188 | w@196 | w@188 | w@180 |"});
        // Taken before the run, so that any change a repair made to the counterpoint's values
        // would show.
        const std::string before = Rhythm(1);
        Run(kSecond, 0, options);
        EXPECT_EQ(ReportedCodes(), Codes{});
        EXPECT_EQ(Rhythm(1), before);
        // The finding is left as bit 21 on the cantus notes of bars 2 and 3, where whole note
        // meets whole note. Bar 1 was forgiven and the last bar is not marked.
        EXPECT_EQ(NoteMarks(0), (std::vector<uint32_t>{0, Bit(21), Bit(21), 0}));
        // The halves of bar 1 have used up the allowance of 1, so these modes spend it too.
        EXPECT_EQ(analyzer.rhythmAllowance, 0u);
    }
}

} // namespace
