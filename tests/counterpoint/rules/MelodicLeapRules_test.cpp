// The melodic leap rules and the range rule, each as a table of scores with
// their melodic words and the codes reported at beats; then what repair and
// silent mode change, locked staves, and a generated melody's repair.

#include "counterpoint/rules/MelodicRules.h"

#include "counterpoint/style/CounterpointStyle.h"
#include "tests/counterpoint/rules/MelodicFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using MelodicTest::Bit;
using MelodicTest::Codes;

namespace {

using MelodicLeapTest = MelodicTest::MelodicFixture;

// One row of a leap table: w0 switches checks on and w1 switches on their exceptions. Codes are
// written "beat:code", with beats counted from 1 through the whole piece, so the first quarter of
// the second 4/4 measure is beat 5. An empty list means that nothing may be reported.
struct Case {
    const char* what;
    std::string score;
    uint32_t w0;
    uint32_t w1;
    Codes codes;
};

class MelodicLeapTable : public MelodicLeapTest {
protected:
    // Each row gets a fresh song through CodesOf, while the analyzer is shared by the rows and
    // given a new style record every time. The whole list of codes is compared, so an extra fault
    // fails a row as surely as a missing one.
    void Check(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(CodesOf({c.score}, c.w0, c.w1), c.codes);
        }
    }
};

// A perfect fifth spans 31 pitch codes (180 to 211). The diminished fifth 173 to 203 spans 30 and
// passes; the augmented fifth 180 to 212 spans 32 and is reported at the beat of the note leapt
// to. Exceptions hold for one direction: bit 2 of w1 does not excuse the falling minor sixth 234
// to 196. When bits 0 and 1 of w0 are both on, a falling ninth yields code 1 alone.
TEST_F(MelodicLeapTable, LeapsBeyondAFifth)
{
    Check({
        {"the last note starts no leap", "clef key 4/4 q@180 q@188 q@180 q@242 |", Bit(0), 0, {"4:1"}},
        {"ascending octave allowed, descending not", "clef key 4/4 q@180 q@234 q@180 q@188 |", Bit(0), Bit(0),
         {"3:1"}},
        {"descending octave allowed", "clef key 4/4 q@234 q@180 q@188 q@180 |", Bit(0), Bit(1), {}},
        {"a descending ninth is code 1, never 2", "clef key 4/4 q@242 q@180 q@188 q@180 |", Bit(0) | Bit(1), 0,
         {"2:1"}},
        {"an ascending ninth allowed", "clef key 4/4 q@180 q@242 q@234 q@227 |", Bit(0) | Bit(1), Bit(5), {}},
        {"descending diminished seventh from any degree", "clef key 4/4 q@218 q@173 q@180 q@180 |", Bit(0), Bit(4),
         {}},
        {"the same without its exception", "clef key 4/4 q@218 q@173 q@180 q@180 |", Bit(0), 0, {"2:1"}},
        {"an augmented fifth is a fault", "clef key 4/4 q@180 q@212 q@211 q@211 |", Bit(0), 0, {"2:1"}},
        {"a diminished fifth is not", "clef key 4/4 q@173 q@203 q@196 q@196 |", Bit(0), 0, {}},
        {"ascending minor and major sixth allowed", "clef key 4/4 q@180 q@219 q@211 q@196 | q@234 |", Bit(0),
         Bit(2) | Bit(30), {}},
        {"a descending minor sixth is not", "clef key 4/4 q@234 q@196 q@188 q@188 |", Bit(0), Bit(2), {"2:1"}},
        {"ascending tenth allowed", "clef key 4/4 q@180 q@250 q@242 q@234 |", Bit(0), Bit(6), {}},
    });
}

// The limit is 54 pitch codes, so 180 to 234 passes and 180 to 242, which spans 62, is code 2 in
// either direction. Bit 0 of w0 stays off here, because with it on the same ninth would come out
// as code 1.
TEST_F(MelodicLeapTable, LeapsBeyondAnOctave)
{
    Check({
        {"the octave itself is allowed", "clef key 4/4 q@180 q@234 q@227 q@219 |", Bit(1), 0, {}},
        {"a ninth is a fault", "clef key 4/4 q@180 q@242 q@234 q@227 |", Bit(1), 0, {"2:2"}},
        {"a falling ninth too", "clef key 4/4 q@242 q@180 q@188 q@196 |", Bit(1), 0, {"2:2"}},
        {"an ascending tenth allowed", "clef key 4/4 q@180 q@250 q@242 q@234 |", Bit(1), Bit(6), {}},
    });
}

// The notes before and after an octave leap must lie inside it. With 180 to 234, a 188 before is
// inside and a 173 is not, which is reported at the leap's second note; a 242 after is outside and
// is reported at that later note. In the tied row the 234 on beat 4 only prolongs the leap's goal,
// so the 227 on beat 5 is the note judged.
TEST_F(MelodicLeapTable, OctaveLeapsFramedWithinTheOctave)
{
    Check({
        {"rising from below the top, returning", "clef key 4/4 q@188 q@180 q@234 q@227 |", Bit(2), 0, {}},
        {"approached from below", "clef key 4/4 q@173 q@180 q@234 q@227 |", Bit(2), 0, {"3:3"}},
        {"going on upward", "clef key 4/4 q@188 q@180 q@234 q@242 |", Bit(2), 0, {"4:3"}},
        {"falling, framed", "clef key 4/4 q@227 q@234 q@180 q@188 |", Bit(2), 0, {}},
        {"falling, going on down", "clef key 4/4 q@227 q@234 q@180 q@173 |", Bit(2), 0, {"4:3"}},
        {"through a tie the note after it decides", "clef key 4/4 q@188 q@180 q@234~ q@234 | q@227 h.@219 |", Bit(2),
         0, {}},
    });
}

// The same fault changes its code with the exception that was switched on but did not apply: 4
// with none or with the note-length one, 5 for the triad, 6 for the change of direction, 7 for the
// octave. It is reported at the third note. The octave is measured over both leaps together: 180
// to 234 is 54 and passes, 180 to 235 is 55 and fails.
TEST_F(MelodicLeapTable, SuccessiveLeaps)
{
    Check({
        {"two leaps", "clef key 4/4 q@180 q@196 q@211 q@219 |", Bit(3), 0, {"3:4"}},
        {"a triad is allowed", "clef key 4/4 q@180 q@196 q@211 q@219 |", Bit(3), Bit(8), {}},
        {"not a triad", "clef key 4/4 q@180 q@211 q@242 q@234 |", Bit(3), Bit(8), {"3:5"}},
        {"within an octave: 54 codes", "clef key 4/4 q@180 q@211 q@234 q@227 |", Bit(3), Bit(10), {}},
        {"55 codes: code 7", "clef key 4/4 q@180 q@211 q@235 q@227 |", Bit(3), Bit(10), {"3:7"}},
        {"values of a beat or more", "clef key 4/4 q@180 q@196 q@211 q@219 |", Bit(3), Bit(9), {}},
        {"eighths are shorter", "clef key 4/4 e@180 e@196 e@211 e@219 h@219 |", Bit(3), Bit(9), {"2:4"}},
        {"with direction change: rising twice", "clef key 4/4 q@180 q@211 q@242 q@234 |", Bit(3), Bit(7), {"3:6"}},
        {"with direction change: up then down", "clef key 4/4 q@180 q@211 q@188 q@196 |", Bit(3), Bit(7), {}},
    });
}

TEST_F(MelodicLeapTest, QuartersAreShorterThanTheBeatOfASpecies)
{
    // Excused in 4/4 as a beat each, not as the third species' quarters
    // over its cantus.
    const std::vector<std::string> scores = {"clef key 4/4 q@180 q@196 q@211 q@219 | w@211 |",
                                             "clef:bass key 4/4 w@126 | w@134 |"};
    EXPECT_EQ(CodesOf(scores, Bit(3), Bit(9)), Codes{});
    // The notes are the same, but the species word makes the beat a half note. Each quarter is
    // then only half a beat long, so bit 9 of w1 no longer excuses the leaps.
    EXPECT_EQ(CodesOf(scores, Bit(3), Bit(9), 0, 0, MelodicTest::kThirdSpeciesRhythm), Codes{"3:4"});
}

// The fault falls where the leap that exceeds the limit lands: the third leap reaches beat 4 under
// bit 4 of w0, and the fourth reaches beat 5 under bit 18. Steps such as 234 to 242 end the count.
// Bit 11 of w1 needs notes longer than a beat, so quarters are still counted and half notes are
// not.
TEST_F(MelodicLeapTable, SuccessiveLeapCounts)
{
    Check({
        {"three leaps, at most two", "clef key 4/4 q@180 q@196 q@211 q@234 | q@242 |", Bit(4), 0, {"4:21"}},
        {"three leaps of a beat each are still too many", "clef key 4/4 q@180 q@196 q@211 q@234 | q@242 |", Bit(4),
         Bit(11), {"4:21"}},
        {"half notes are longer than a beat", "clef key 4/4 h@180 h@196 | h@211 h@234 | h@242 |", Bit(4), Bit(11),
         {}},
        {"four leaps, at most three", "clef key 4/4 q@180 q@196 q@211 q@234 | q@250 q@257 |", Bit(18), 0,
         {"5:153"}},
        {"three leaps, at most three", "clef key 4/4 q@180 q@196 q@211 q@234 | q@242 q@250 |", Bit(18), 0, {}},
    });
    CodesOf({"clef key 4/4 q@180 q@196 q@211 q@234 | q@250 q@257 |"}, Bit(18), 0);
    // The mark and the report sit on different notes: the code is at beat 5, where the fourth leap
    // lands, but the mark is on the note at beat 4, where that leap starts.
    EXPECT_EQ(Marks(3), Bit(11)) << "the fourth note";
}

// The larger of two leaps in one direction belongs at the bottom. Rising 16 then 31 (180, 196,
// 227) is code 22, and falling 31 then 16 (227, 196, 180) is code 23; the reverse orders pass. Bit
// 13 of w1 looks at the first of the three notes, here the eighth 180 on the second half of beat
// 1.
TEST_F(MelodicLeapTable, LeapOrder)
{
    Check({
        {"a rising third then a rising fifth", "clef key 4/4 q@180 q@196 q@227 q@219 |", Bit(5), 0, {"3:22"}},
        {"a rising fifth then a rising third", "clef key 4/4 q@180 q@211 q@227 q@219 |", Bit(5), 0, {}},
        {"a falling fifth then a falling third", "clef key 4/4 q@227 q@196 q@180 q@188 |", Bit(5), 0, {"3:23"}},
        {"a falling third then a falling fifth", "clef key 4/4 q@227 q@211 q@180 q@188 |", Bit(5), 0, {}},
        {"beat-long notes excused", "clef key 4/4 q@180 q@196 q@227 q@219 |", Bit(5), Bit(12), {}},
        {"an offbeat first note excused", "clef key 4/4 e@188 e@180 e@196 e@227 h@219 |", Bit(5), Bit(13), {}},
    });
    CodesOf({"clef key 4/4 q@180 q@196 q@227 q@219 |"}, Bit(5), 0);
    // The mark goes on the first of the three notes, although the code is reported at the beat of
    // the third.
    EXPECT_EQ(Marks(0), Bit(23));
}

// With bit 14 of w1 on, an accented note must last longer than half a beat to be excused: the
// plain eighth fails and the dotted one, three quarters of a beat, passes. The code then becomes
// 36 instead of 35. It reads beat 1 because the leap lands on that beat's second half.
TEST_F(MelodicLeapTable, AscendingLeapsFromAccents)
{
    Check({
        {"from the downbeat", "clef key 4/4 q@180 q@211 q@203 q@196 |", Bit(6), 0, {"2:35"}},
        {"falling is fine", "clef key 4/4 q@211 q@180 q@188 q@196 |", Bit(6), 0, {}},
        {"an eighth, exactly half a beat, with the exception", "clef key 4/4 e@180 e@211 q@211 h@211 |", Bit(6),
         Bit(14), {"1:36"}},
        {"a dotted eighth is longer", "clef key 4/4 e.@180 s@211 q@211 h@211 |", Bit(6), Bit(14), {}},
    });
}

TEST_F(MelodicLeapTest, TheRangeWindowFollowsTheMean)
{
    // Notes from 180 to 234 span 54 codes and pass under bit 15. With 242 on top the span is 62
    // and that note is flagged, while bit 16 lets the same melody through.
    EXPECT_EQ(CodesOf({"clef key 4/4 q@180 q@234 q@196 q@188 |"}, Bit(15), 0), Codes{});
    EXPECT_EQ(CodesOf({"clef key 4/4 q@180 q@188 q@196 q@242 |"}, Bit(15), 0), Codes{"4:20"});
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{0, 0, 0, Bit(18)}));
    EXPECT_EQ(CodesOf({"clef key 4/4 q@180 q@188 q@196 q@242 |"}, Bit(16), 0), Codes{});

    // The song is built by hand because the staff must be locked after writing and before the
    // analysis, and CodesOf does both in one call.
    song = std::make_unique<Song>();
    Write({"clef key 4/4 q@180 q@188 q@196 q@242 |"});
    Lock(0);
    Run(Bit(15), 0);
    EXPECT_EQ(ReportedCodes(), Codes{"4:20"}) << "the range rule judges locked staves too";
    EXPECT_EQ(Marks(3), Bit(18));

    song = std::make_unique<Song>();
    Write({"clef key 4/4 q@180 q@188 q@196 q@242 |"});
    // The fixed flag does not hold back the range repair, which moves 242 down by 54 to 188. The
    // leap repairs do respect it, as AFixedNextNoteStays shows.
    Notes()[3]->alternateBits |= kNoteFixed;
    Run(Bit(15), 0, kAnalyzerRepairMode);
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 188, 196, 188})) << "an octave down, fixed or not";
    EXPECT_EQ(ReportedCodes(), Codes{});
}

// ---- repair, silent mode and locked staves ------------------------------------------------

TEST_F(MelodicLeapTest, RepairAndSilentModeReportNothing)
{
    const std::string score = "clef key 4/4 q@180 q@242 q@180 q@196 | q@211 q@234 q@173 q@234 | q@180 q@196 h@211 |";
    const uint32_t w0 = Bit(0) | Bit(2) | Bit(3) | Bit(4) | Bit(5) | Bit(6) | Bit(15);
    // This shows that the score does hold faults; without it the two empty results below would
    // prove nothing. Every call writes the score afresh, so pitches moved by the repair run do not
    // reach the silent one.
    EXPECT_FALSE(CodesOf({score}, w0, 0).empty());
    EXPECT_EQ(CodesOf({score}, w0, 0, kAnalyzerRepairMode), Codes{});
    EXPECT_EQ(CodesOf({score}, w0, 0, kAnalyzerSilentMode), Codes{});
}

// Without bit 7 of w1, successive leaps are marked at the two notes that start them but no pitch
// is changed, even in repair mode.
TEST_F(MelodicLeapTest, RepairKeepsTheMarksOfTheLeapsNoRepairMoves)
{
    CodesOf({"clef key 4/4 q@180 q@196 q@211 q@219 |"}, Bit(3), 0, kAnalyzerRepairMode);
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 196, 211, 219}));
    EXPECT_EQ(Marks(0), Bit(11));
    EXPECT_EQ(Marks(1), Bit(11));
}

TEST_F(MelodicLeapTest, ARepairRunNarrowsTheLeaps)
{
    struct Repair {
        const char* what;
        std::string score;
        uint32_t w0;
        uint32_t options;
        std::vector<int> after;
    };
    // The pitches expected after a single pass. The new note is counted from the one before it: a
    // fourth is 180 + 23 = 203, a step is 211 + 8 = 219, an octave is 180 + 54 = 234. In the leap
    // order row the outer notes stay and the middle one moves from 196 to 211, turning 16 then 31
    // into 31 then 16.
    const Repair cases[] = {
        {"beyond a fifth: the next note a fourth up", "clef key 4/4 q@180 q@242 q@234 q@227 |", Bit(0),
         kAnalyzerRepairMode, {180, 203, 234, 227}},
        {"beyond a fifth, silent: the same fourth", "clef key 4/4 q@180 q@242 q@234 q@227 |", Bit(0),
         kAnalyzerSilentMode, {180, 203, 234, 227}},
        {"beyond an octave: stepped back to the octave", "clef key 4/4 q@180 q@250 q@242 q@234 |", Bit(1),
         kAnalyzerRepairMode, {180, 234, 242, 234}},
        {"a falling leap beyond an octave is only marked", "clef key 4/4 q@250 q@180 q@188 q@196 |", Bit(1),
         kAnalyzerRepairMode, {250, 180, 188, 196}},
        {"same direction, rising: the next a step above", "clef key 4/4 q@180 q@211 q@242 q@234 |", Bit(3),
         kAnalyzerRepairMode, {180, 211, 219, 234}},
        {"leap order: the intervals trade places", "clef key 4/4 q@180 q@196 q@227 q@219 |", Bit(5),
         kAnalyzerRepairMode, {180, 211, 227, 219}},
        {"accented leap: the next a step above", "clef key 4/4 q@180 q@211 q@203 q@196 |", Bit(6),
         kAnalyzerRepairMode, {180, 188, 203, 196}},
    };
    for (const Repair& c : cases) {
        SCOPED_TRACE(c.what);
        // The successive-leap row needs the direction exception, since with w1 at zero that check
        // only marks the notes and moves none.
        const uint32_t w1 = c.w0 == Bit(3) ? Bit(7) : 0;
        CodesOf({c.score}, c.w0, w1, c.options);
        EXPECT_EQ(Pitches(), c.after);
    }
}

TEST_F(MelodicLeapTest, AFixedNextNoteStays)
{
    // The leap from 180 to 250 breaks both rules, as it exceeds an octave and rises from the
    // downbeat. The flag is set on its second note, the one either repair would otherwise move.
    for (uint32_t w0 : {Bit(1), Bit(6)}) {
        SCOPED_TRACE(w0);
        song = std::make_unique<Song>();
        Write({"clef key 4/4 q@180 q@250 q@242 q@234 |"});
        Notes()[1]->alternateBits |= kNoteFixed;
        Run(w0, 0, kAnalyzerRepairMode);
        EXPECT_EQ(Pitches(), (std::vector<int>{180, 250, 242, 234}));
    }
}

// The upper staff leaps by 62, 62 and 70 codes, so the leap checks would have plenty to report,
// yet only the range rule's mark and code 20 appear, on the two high notes.
TEST_F(MelodicLeapTest, LockedStavesGetNoMelodicMarkButTheRange)
{
    song = std::make_unique<Song>();
    Write({"clef key 4/4 q@180 q@242 q@180 q@250 |", "clef:bass key 4/4 w@126 |"});
    Lock(0);
    Run(Bit(0) | Bit(2) | Bit(3) | Bit(4) | Bit(5) | Bit(6) | Bit(15), 0);
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{0, Bit(18), 0, Bit(18)}));
    EXPECT_EQ(ReportedCodes(), (Codes{"2:20", "4:20"}));
}

TEST_F(MelodicLeapTest, WithEveryMelodicBitOffNothingIsFlagged)
{
    // Every exception bit is on and every check bit is off: exceptions alone must neither report a
    // code nor leave a mark.
    EXPECT_EQ(CodesOf({"clef key 4/4 q@180 q@242 q@180 q@250 | q@180 q@181 q@180 q@181 |"}, 0, 0xFFFFFFFF), Codes{});
    for (uint32_t marks : NoteMarks())
        EXPECT_EQ(marks, 0u);
}

TEST_F(MelodicLeapTest, AMelodyAnOctaveHigherKeepsItsCodesAndBeats)
{
    const uint32_t w0 = Bit(0) | Bit(2) | Bit(3) | Bit(4) | Bit(5) | Bit(6) | Bit(16);
    const std::vector<int> melody = {180, 196, 211, 242, 227, 180, 173, 188, 203, 234, 180, 180};
    auto score = [&melody](int shift) {
        // A barline follows every fourth note, so the twelve quarters fill three measures and
        // every shift keeps the same beats.
        std::string s = "clef key 4/4";
        for (size_t i = 0; i < melody.size(); ++i)
            s += " q@" + std::to_string(melody[i] + shift) + (i % 4 == 3 ? " |" : "");
        return s;
    };
    const Codes low = CodesOf({score(0)}, w0, 0);
    // Two empty lists would also be equal, so the melody must first be shown to have faults.
    EXPECT_FALSE(low.empty());
    EXPECT_EQ(CodesOf({score(54)}, w0, 0), low);
}

// ---- a student's leap and a generated melody --------------------------------------------

TEST_F(MelodicLeapTest, ALeapOfANinthIsShownAndRepairedToAFourth)
{
    // The same song goes through three passes: a plain one that reports the leap from 180 to 242,
    // a repair that changes the pitch in place, and a plain one again to see that the fault is
    // gone.
    Write({"clef key 4/4 q@180 q@188 q@196 q@188 | q@180 q@242 q@234 q@227 | w@234 |"});
    CounterpointStyle style;
    style.SetBachVocalStyle();
    analyzer.SetStyle(style);
    analyzer.Analyze(song.get());
    EXPECT_EQ(ReportedCodes(), Codes{"6:1"}) << "at the D the leap reaches";

    analyzer.SetOptions(kAnalyzerRepairMode);
    analyzer.Analyze(song.get());
    EXPECT_EQ(Pitches()[5], 203) << "a fourth above C";
    // Repair mode reports nothing, so it has to be cleared or the loop below would pass without
    // testing anything. That loop looks at beat 6 alone and says nothing about faults on other
    // beats.
    analyzer.ClearOptions(kAnalyzerRepairMode);
    analyzer.Analyze(song.get());
    for (const ErrorMarker& marker : song->errorViews)
        EXPECT_NE(marker.beat, 6);
}

} // namespace
