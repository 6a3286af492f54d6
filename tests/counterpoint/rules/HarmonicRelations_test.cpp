// The harmonic relation and mode checks run through whole analyses: cross
// relations, the tritone across a bar line, perfect consonances on the
// beat, the written chord symbols, the mode and the pace of chord changes.

#include "counterpoint/rules/HarmonicRules.h"

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "tests/counterpoint/rules/HarmonicFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using HarmonicTest::Bit;
using HarmonicTest::Row;
using HarmonicTest::Symbols;

namespace {

using HarmonicRelationsTest = HarmonicTest::HarmonicRuleTest;

// The rows give the staves, the rule words w6 and w7, and the expected reports as staff, note and
// code. Staves and notes count from zero, the note count runs on over bar lines, and rests are
// skipped. Here w6 bit 11 switches the check on and the w7 bits only grant exceptions. An octave
// spans 54 pitch steps and a sharp adds one, so 257 is F and 258 is F sharp.
TEST_F(HarmonicRelationsTest, ChromaticCrossRelations)
{
    const uint32_t bit11 = Bit(11);
    // F5 then G5 in the soprano; D5 then F sharp 5 in the alto.
    const std::vector<std::string> adjacent = {"clef key 4/4 q@257 q@265 h@265 |", "clef key 4/4 q@242 q@258 h@250 |"};
    // The F sharp comes on beat 3, so the slice on beat 2 separates it from the F. That gap is
    // what w7 bit 12 forgives; in the adjacent case the bit changes nothing. The expected place
    // moves as well: to the alto's F sharp itself, note 2, instead of the soprano's note sounding
    // with it.
    const std::vector<std::string> sameMeasure = {"clef key 4/4 q@257 q@265 q@265 q@265 |",
                                                  "clef key 4/4 q@242 q@242 q@258 q@250 |"};
    // The same chromatic pair yields 115 inside a measure and 113 over a bar line, and bits 12 and
    // 13 excuse these two cases separately. Bit 14 must depend on the key, so it is tried with the
    // same notes in A minor and in the plain key. In the last row 215 is class 53 (215 less three
    // octaves of 54), the highest of the classes 0 to 53, so a lookup one class above it would
    // leave the table.
    RunRows({
        {"F then F sharp in another voice: 115 at the soprano", adjacent, bit11, 0, {{0, 1, 115}}},
        {"the change inside one voice", {"clef key 4/4 q@265 q@265 h@265 |", "clef key 4/4 q@257 q@258 h@250 |"},
         bit11, 0, {}},
        {"w7 bit 12 still reports the adjacent relation", adjacent, bit11, Bit(12), {{0, 1, 115}}},
        {"not adjacent, in the same measure", sameMeasure, bit11, 0, {{1, 2, 115}}},
        {"w7 bit 12 accepts it", sameMeasure, bit11, Bit(12), {}},
        {"across the bar line: 113",
         {"clef key 4/4 h@257 h@265 | h@265 h@265 |", "clef key 4/4 h@242 h@242 | h@258 h@250 |"}, bit11, 0,
         {{1, 2, 113}}},
        {"w7 bit 13 accepts the previous measure",
         {"clef key 4/4 h@257 h@265 | h@265 h@265 |", "clef key 4/4 h@242 h@242 | h@258 h@250 |"}, bit11, Bit(13),
         {}},
        {"the minor forms together in A minor", {"clef key:0:2 4/4 q@257 q@265 h@265 |",
                                                 "clef key:0:2 4/4 q@242 q@258 h@250 |"},
         bit11, 0, {{0, 1, 115}}},
        {"w7 bit 14 accepts them", {"clef key:0:2 4/4 q@257 q@265 h@265 |", "clef key:0:2 4/4 q@242 q@258 h@250 |"},
         bit11, Bit(14), {}},
        {"w7 bit 14 is for the minor forms only", adjacent, bit11, Bit(14), {{0, 1, 115}}},
        {"a class at the top of the table has no neighbour there",
         {"clef key 4/4 q@265 q@215 h@265 |", "clef key 4/4 q@242 q@242 h@242 |"}, bit11, 0, {}},
    });
}

TEST_F(HarmonicRelationsTest, TwoRelationsInASliceGiveOneReportForTheLastFound)
{
    // Soprano F5 to G5 against a bass that rises to F sharp; the alto's
    // held D against a tenor that moves to D sharp. The alto is found last.
    Analyze({"clef key 4/4 q@257 q@265 h@265 |", "clef key 4/4 h@242 h@234 |", "clef key 4/4 q@196 q@189 h@196 |",
             "clef:bass key 4/4 q@142 q@150 h@157 |"},
            Bit(11), 0);
    // The expected alto note is index 0: the D was struck on beat 1 and is still sounding when the
    // relation arises on beat 2. An entry for soprano note 1 here would mean that the first
    // relation found had kept its report.
    EXPECT_EQ(ReportedAtBeats(), Expected({{1, 0, 115}}));
}

// The code depends on which side of the bar line the given part stands. With its F before the bar,
// 117 falls on the other part's B after it. With its B after the bar, 169 falls on the other
// part's F before it, which is note 1 and not note 2. A third voice silences the check.
TEST_F(HarmonicRelationsTest, TheTritoneAcrossABarLineInTwoParts)
{
    // This is bit 12 of w6, which enables the tritone check. It is unrelated to bit 12 of w7,
    // which excuses cross relations in the first test.
    const uint32_t bit12 = Bit(12);
    // The word lock makes this the given part. Its F, 203, is the last note before the bar line
    // and forms the tritone with the other part's B, 119, an octave and more below.
    const std::string cantus = "lock clef key 4/4 h@211 h@203 | h@196 h@196 |";
    // The exception in w7 bit 15 needs a step on both sides of the B. From 149 (F) down to 119 is
    // a leap, so the report stays; from 111 (A) through 119 to 126 (C) both moves are steps and
    // the report goes. Without the bit the stepwise line is still reported.
    RunRows({
        {"the cantus firmus F before the bar, B after it in the other part",
         {cantus, "clef:bass key 4/4 h@126 h@149 | h@119 h@126 |"}, bit12, 0, {{1, 2, 117}}},
        {"w7 bit 15 does not excuse a B reached by leap", {cantus, "clef:bass key 4/4 h@126 h@149 | h@119 h@126 |"},
         bit12, Bit(15), {{1, 2, 117}}},
        {"w7 bit 15: reached and left by step", {cantus, "clef:bass key 4/4 h@126 h@111 | h@119 h@126 |"}, bit12,
         Bit(15), {}},
        {"reached and left by step without the exception", {cantus, "clef:bass key 4/4 h@126 h@111 | h@119 h@126 |"},
         bit12, 0, {{1, 2, 117}}},
        {"three voices", {cantus, "clef key 4/4 w@234 | w@234 |", "clef:bass key 4/4 h@126 h@149 | h@119 h@126 |"},
         bit12, 0, {}},
        {"the other part's last note before the bar against the cantus firmus's next note: 169",
         {"lock clef key 4/4 h@211 h@211 | h@227 h@234 |", "clef:bass key 4/4 h@126 h@149 | h@119 h@126 |"}, bit12,
         0, {{1, 1, 169}}},
    });
}

// In D Dorian (a given part without key signature ending on D) C sharp
// rises to the tonic. The tritone rule runs before the mode rule in every
// slice; the mode's final (class 26, D) stays the goal, never the key
// signature's major tonic (class 18, C).
TEST_F(HarmonicRelationsTest, TheTritoneRuleLeavesTheModesFinalAsTheGoal)
{
    const std::vector<std::string> staves = {"clef key 4/4 h@235 h@242 |", "lock clef:bass key 4/4 w@134 |"};
    // The first pass runs the mode rule alone and the second adds the tritone rule, so a goal
    // altered by the tritone rule would show as a difference between the passes.
    for (uint32_t w6 : {Bit(16), Bit(12) | Bit(16)}) {
        SCOPED_TRACE(w6);
        Analyze(staves, w6, 0);
        // The remaining expectations mean something only if the piece was really read as Dorian,
        // so a different scale ends the test here.
        ASSERT_EQ(analyzer->pieceKey.scale, kScaleDorian);
        EXPECT_TRUE(ReportedAtBeats().empty());
        // Read after the analysis has ended, this also catches a goal that was overwritten without
        // causing a report. Class 26 is 134 less two octaves of 54.
        EXPECT_EQ(analyzer->scaleDegrees[0], 26);
    }
    // The cadence over the bar lines: D, C sharp, D over D, E, D.
    Analyze({"clef key 2/2 w@188 | w@181 | w@188 |", "lock clef:bass key 2/2 w@134 | w@142 | w@134 |"},
            Bit(12) | Bit(16), 0);
    // The staves above have a single measure, so only this cadence puts bar lines between the
    // notes for the tritone rule to examine. The C sharp, 181, must still count as rising to the
    // final, 188.
    EXPECT_TRUE(ReportedAtBeats().empty());
}

TEST_F(HarmonicRelationsTest, OnlyPerfectConsonancesOnTheBeat)
{
    // C to G is 31 steps, a perfect fifth, and passes; C to E is 16, a third, and is reported once
    // although the lower voice strikes twice beneath it. In the last row the E on the second
    // eighth passes because it is off the beat. The report belongs to the E on beat 2, which is
    // note 1 because the opening rest is not counted.
    RunRows({
        {"C and G", {"clef key 4/4 w@211 |", "clef key 4/4 w@180 |"}, Bit(13), 0, {}},
        {"C and E: at the first voice", {"clef key 4/4 w@196 |", "clef key 4/4 h@180 h@180 |"}, Bit(13), 0,
         {{0, 0, 119}}},
        {"off the beat", {"clef key 4/4 -e e@196 q@196 h@211 |", "clef key 4/4 w@180 |"}, Bit(13), 0, {{0, 1, 119}}},
    });
}

// A symbol is given as its beat counted from one, the pitch of its root and its chord type; type 1
// serves as the plain C chord and type 5 as C7. The reports land on the first note of the top
// staff, even when the bass is the cause, as with the E under a root-position C.
TEST_F(HarmonicRelationsTest, WritingToTheChordSymbols)
{
    const uint32_t bit15 = Bit(15);
    // The codes separate how far the notes miss the symbol. B, G and E hold two tones of C but no
    // root, which gives 132. A, F and D hold none, which gives 151 when they last to the end but
    // 132 when another symbol follows a beat later. For a last symbol only two beats count: chord
    // tones on beats 1 and 2 satisfy it, whatever sounds on beats 3 and 4.
    RunRows({
        {"C, E and G under C", {"clef key 4/4 w@211 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, bit15, 0,
         {}, Symbols({{1, 180, 1}})},
        {"a bass E under a root-position C", {"clef key 4/4 w@234 |", "clef key 4/4 w@211 |", "clef:bass key 4/4 w@142 |"},
         bit15, 0, {{0, 0, 146}}, Symbols({{1, 180, 1}})},
        {"C7 without its B flat", {"clef key 4/4 w@211 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, bit15,
         0, {{0, 0, 145}}, Symbols({{1, 180, 5}})},
        {"C7 with its B flat", {"clef key 4/4 w@226 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"}, bit15, 0,
         {}, Symbols({{1, 180, 5}})},
        {"mostly chord tones without the root: 132",
         {"clef key 4/4 w@227 |", "clef key 4/4 w@211 |", "clef:bass key 4/4 w@142 |"}, bit15, 0, {{0, 0, 132}},
         Symbols({{1, 180, 1}})},
        {"non-chord tones to the end: 151", {"clef key 4/4 w@219 |", "clef key 4/4 w@203 |", "clef:bass key 4/4 w@134 |"},
         bit15, 0, {{0, 0, 151}}, Symbols({{1, 180, 1}})},
        {"non-chord tones before the next symbol a beat later: 132",
         {"clef key 4/4 q@219 q@211 h@211 |", "clef key 4/4 q@203 q@196 h@196 |", "clef:bass key 4/4 q@134 q@126 h@126 |"},
         bit15, 0, {{0, 0, 132}}, Symbols({{1, 180, 1}, {2, 180, 1}})},
        {"the last symbol is judged over two beats",
         {"clef key 4/4 q@211 q@211 q@219 q@219 |", "clef key 4/4 q@196 q@196 q@203 q@203 |",
          "clef:bass key 4/4 q@126 q@126 q@134 q@134 |"},
         bit15, 0, {}, Symbols({{1, 180, 1}})},
        {"no chord symbols", {"clef key 4/4 w@234 |", "clef key 4/4 w@211 |", "clef:bass key 4/4 w@142 |"}, bit15, 0,
         {}},
    });
}

// The check is called directly on one slice, without a style record or a whole analysis, so that
// the root and type it writes into the slice can be read straight afterwards.
TEST_F(HarmonicRelationsTest, TheWrittenChordBecomesTheSlicesChord)
{
    song = std::make_unique<Song>();
    Write({"clef key 4/4 w@211 |", "clef key 4/4 w@196 |", "clef:bass key 4/4 w@126 |"});
    TestSupport::AddChordSymbol(*song, 1, 180, 5);
    // The symbol is added after the notes were written, so the song is timed again before slices
    // are taken from it.
    TestSupport::RetimeSong(*song);
    Analyzer checker(nullptr);
    // Analyze is not run here, so the flag that the song has chord symbols is set by hand.
    checker.hasChordSymbols = 1;
    std::vector<AnalyzerSlice> slices = Slices(checker);
    ASSERT_EQ(slices.size(), 1u);
    // One tick past the start of the slice puts a symbol standing exactly on that start behind the
    // search position.
    checker.searchTick = slices[0].time + 1;
    // Root and type are cleared first, so the values expected below can come only from the check.
    slices[0].root = 0;
    slices[0].chordType = 0;
    Harmonic::CheckSpecifiedHarmony(checker, slices[0]);
    // The slice stores the root as a class within the octave: 180 less three times 54 is 18. The
    // type is taken over unchanged.
    EXPECT_EQ(slices[0].root, 18);
    EXPECT_EQ(slices[0].chordType, 5);
    EXPECT_EQ(ReportedAtBeats(), Expected({{0, 0, 145}}));
}

// The mode cases in C major over a given bass on C.
TEST_F(HarmonicRelationsTest, RemainingInTheMode)
{
    const uint32_t bit16 = Bit(16);
    const std::string bass = "lock clef:bass key 4/4 w@126 |";
    // Three codes tell the faults apart: 148 for the double sharp and for D sharp, 149 for G sharp
    // reached by leap, 150 for F sharp left by a leap up. In the chain C sharp, D sharp, E the
    // first passes although its next note is also outside the scale, and only note 2 is reported.
    // The repetition 54 steps higher shows that the judgement rests on the class, not the octave.
    RunRows({
        {"F sharp rising to G", {"clef key 4/4 q@196 q@204 q@211 q@211 |", bass}, bit16, 0, {}},
        {"G sharp by a leap from C, rising to A", {"clef key 4/4 q@180 q@212 q@219 q@219 |", bass}, bit16, 0,
         {{0, 1, 149}}},
        {"E flat between two Ds", {"clef key 4/4 q@188 q@195 q@188 q@188 |", bass}, bit16, 0, {}},
        {"B flat leaving by a leap of a fourth", {"clef key 4/4 q@234 q@226 q@203 q@203 |", bass}, bit16, 0, {}},
        {"F sharp leaving by a leap up a fourth", {"clef key 4/4 q@196 q@204 q@227 q@227 |", bass}, bit16, 0,
         {{0, 1, 150}}},
        {"a double sharp", {"clef key 4/4 q@196 q@205 q@211 q@211 |", bass}, bit16, 0, {{0, 1, 148}}},
        {"C sharp to D sharp: the chain excuses the first", {"clef key 4/4 q@180 q@181 q@189 q@196 |", bass}, bit16, 0,
         {{0, 2, 148}}},
        {"the same chain an octave higher", {"clef key 4/4 q@234 q@235 q@243 q@250 |", bass}, bit16, 0,
         {{0, 2, 148}}},
        {"only scale tones", {"clef key 4/4 q@180 q@188 q@196 q@203 |", bass}, bit16, 0, {}},
    });
}

// The check is again called directly, here on the second of four slices, with the analyzer set up
// by hand. One case has a pitch to move and the other does not, which separates the result of the
// repair from the mere fact that it ran.
TEST_F(HarmonicRelationsTest, RepairMovesANoteOutsideTheModeDownToTheScale)
{
    struct Case {
        const char* what;
        std::string melody;
        int before;
        int after;
    };
    // The double sharp, 205, drops two steps to 203, the scale's F. The G sharp, 212, stays where
    // it is, although outside repair mode the same melody is reported as 149.
    const Case cases[] = {
        {"148: a double sharp", "clef key 4/4 q@196 q@205 q@211 q@211 |", 205, 203},
        {"149: no repair", "clef key 4/4 q@180 q@212 q@219 q@219 |", 212, 212},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Repair writes into the notes, so a new song is built for each case.
        song = std::make_unique<Song>();
        Write({c.melody, "lock clef:bass key 4/4 w@126 |"});
        Analyzer checker(nullptr);
        checker.song = song.get();
        // The key is set before the scale tables are built, and both come before the check, which
        // needs the scale to find where a note should go.
        checker.pieceKey = KeyDefinition{};
        checker.BuildScaleTables();
        checker.SetOptions(kAnalyzerRepairMode);
        CounterpointStyleRecord record;
        record.ruleWords[6] = Bit(16);
        // The analyzer receives a pointer, so the record is kept in the same scope as the check
        // that follows.
        checker.SetStyleRecord(&record);
        std::vector<AnalyzerSlice> slices = Slices(checker);
        ASSERT_EQ(slices.size(), 4u);
        ASSERT_EQ(slices[1].voices[0].pitch, c.before);
        Harmonic::CheckRemainInMode(checker, slices[1]);
        // The note in the song and the pitch held in the slice must agree after a repair;
        // otherwise a later check on the same slice would judge the old pitch.
        EXPECT_EQ(Pitches(0)[1], c.after);
        EXPECT_EQ(slices[1].voices[0].pitch, c.after);
        // The value is 1 in both cases, even where no pitch moved, so it does not prove that a
        // note was altered.
        EXPECT_EQ(checker.changed, 1);
        EXPECT_TRUE(ReportedAtBeats().empty());
    }
}

TEST_F(HarmonicRelationsTest, TwoChordChangesAMeasure)
{
    const uint32_t bit17 = Bit(17);
    // The repeated notes divide the measure into four slices, one on each beat, although the
    // harmony stays the same.
    const std::vector<std::string> everyBeat = {"clef key 4/4 q@234 q@234 q@234 q@234 |",
                                                "clef:bass key 4/4 q@126 q@126 q@126 q@126 |"};
    // What counts is a written symbol, not a different chord: C written on all four beats passes.
    // With C on beat 1 alone, beats 2 to 4 are reported at the bass. In 4/4 a second symbol on
    // beat 3 is enough, while 3/4 is content with the one on beat 1.
    RunRows({
        {"one chord for the measure: once each beat without a symbol", everyBeat, bit17, 0,
         {{1, 1, 152}, {1, 2, 152}, {1, 3, 152}}, Symbols({{1, 180, 1}})},
        {"one change is enough in 3/4",
         {"clef key 3/4 q@234 q@234 q@234 |", "clef:bass key 3/4 q@126 q@126 q@126 |"}, bit17, 0, {},
         Symbols({{1, 180, 1}})},
        {"a chord symbol on every beat", everyBeat, bit17, 0, {},
         Symbols({{1, 180, 1}, {2, 180, 1}, {3, 180, 1}, {4, 180, 1}})},
        {"two changes", everyBeat, bit17, 0, {}, Symbols({{1, 180, 1}, {3, 211, 1}})},
    });
}

TEST_F(HarmonicRelationsTest, TwoSlicesInOneBeatAreMarkedAndReportedOnce)
{
    Analyze({"clef key 4/4 q@234 e@234 e@242 q@234 q@234 |", "clef:bass key 4/4 q@126 q@126 q@126 q@126 |"},
            Bit(17), 0, Symbols({{1, 180, 1}}));
    // The bass quarter on beat 2 lies under both eighths and so belongs to two slices, yet note 1
    // appears once.
    EXPECT_EQ(ReportedAtBeats(), Expected({{1, 1, 152}, {1, 2, 152}, {1, 3, 152}}));
    std::vector<bool> marked;
    for (StaffItem* note : Notes(0))
        marked.push_back((note->Marks().highlight & kChordChangeMark) != 0);
    // The marks fall on the upper staff while the reports fall on the bass. Index 1 is the first
    // eighth of beat 2 and is marked; index 2, the second eighth, is not. The note on beat 1
    // carries the symbol and stays unmarked.
    EXPECT_EQ(marked, (std::vector<bool>{false, true, false, true, true}));
}

// Without chord symbols: C and G in the first measure, F and C in the
// last. The end pass judges the last measure again, not the rows before
// the first slice.
TEST_F(HarmonicRelationsTest, APieceWhoseLastMeasureChangesEnoughEndsWithoutTheFault)
{
    Analyze({"clef key 4/4 h@211 h@211 | h@219 h@211 |", "clef key 4/4 h@196 h@173 | h@180 h@196 |",
             "clef:bass key 4/4 h@126 h@103 | h@95 h@126 |"},
            Bit(17), 0);
    // The entries are read by index up to 4, so a shorter list ends the test. The chords of the
    // four slices begin at index 1, after a row that precedes the first slice.
    ASSERT_GE(analyzer->sliceChords.size(), 5u);
    // The roots are the bass notes reduced to their class: 126 gives 18 (C), 103 gives 49 (G), 95
    // gives 41 (F), and 126 gives 18 again. Both measures therefore change chord once in the
    // middle.
    EXPECT_EQ(analyzer->sliceChords[1].root, 18);
    EXPECT_EQ(analyzer->sliceChords[2].root, 49);
    EXPECT_EQ(analyzer->sliceChords[3].root, 41);
    EXPECT_EQ(analyzer->sliceChords[4].root, 18);
    EXPECT_TRUE(ReportedAtBeats().empty());
}

} // namespace
