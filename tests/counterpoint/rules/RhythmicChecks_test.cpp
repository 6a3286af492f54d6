// The rhythmic rules of w2 bits 0 to 9 as tables of scores with their
// rhythmic words and the codes reported at beats; then the marks, what
// repair and silent mode change, and the rapid allowance per voice.

#include "tests/counterpoint/rules/RhythmicFixture.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using RhythmicTest::Bit;
using RhythmicTest::Codes;

namespace {

using RhythmicRules = RhythmicTest::RhythmicTable;

// Checks the rhythmic rules on small scores, first by the codes they report, then by the marks
// they set on notes, and last by the pitches and note values they change. Rows and runs give the
// rule bits first and the exception bits second, and an options word selects repair or silent
// mode. Fresh puts a new song in place and Run analyses it; the readers then look at that same
// song. The analyzer outlives the song within a test, so rhythmRepairCount keeps adding up across
// several Fresh calls.
constexpr const char* kCantus = "clef key 4/4 w@234 |";

// An opening note shorter than a beat gives code 27, and bit 0 of the second word excuses it on a
// weak beat or between beats. The beat follows the meter: in 6/8 it is an eighth, so the short
// notes there are sixteenths, and a dotted quarter rest puts the entry on beat 4. Beats count
// through the whole song, so beat 2 of the second 4/4 measure is reported as 6.
TEST_F(RhythmicRules, OpeningNoteLength)
{
    Check({
        {"an eighth on beat 1 of the lower voice", {kCantus, "clef key 4/4 e@180 e@188 q@196 h@203 |"}, Bit(0), 0,
         {"1:27"}},
        {"a beat or more opens well", {kCantus, "clef key 4/4 q@180 e@188 e@196 h@203 |"}, Bit(0), 0, {}},
        {"an eighth on beat 2 is still short", {kCantus, "clef key 4/4 -q e@180 e@188 h@196 |"}, Bit(0), 0,
         {"2:27"}},
        {"on beat 2 (weak) allowed offbeat", {kCantus, "clef key 4/4 -q e@180 e@188 h@196 |"}, Bit(0), Bit(0), {}},
        {"a sixteenth late allowed offbeat", {kCantus, "clef key 4/4 -s e.@180 q@188 h@196 |"}, Bit(0), Bit(0), {}},
        {"a sixteenth late without the exception", {kCantus, "clef key 4/4 -s e.@180 q@188 h@196 |"}, Bit(0), 0,
         {"1:27"}},
        {"beat 3 of 4/4 is accented", {kCantus, "clef key 4/4 -h e@180 e@188 q@196 |"}, Bit(0), Bit(0), {"3:27"}},
        {"3/4 beat 2 is weak", {"clef key 3/4 h.@234 |", "clef key 3/4 -q e@180 e@188 q@196 |"}, Bit(0), Bit(0),
         {}},
        {"3/4 beat 3 is weak", {"clef key 3/4 h.@234 |", "clef key 3/4 -h e@180 e@188 |"}, Bit(0), Bit(0), {}},
        {"6/8 beat 4 is accented", {"clef key 6/8 q.@234 q.@234 |", "clef key 6/8 -q. s@180 s@188 e@196 e@203 |"},
         Bit(0), Bit(0), {"4:27"}},
        {"6/8 beat 2 is weak", {"clef key 6/8 q.@234 q.@234 |", "clef key 6/8 -e s@180 s@188 e@196 q.@203 |"},
         Bit(0), Bit(0), {}},
        {"one beat a measure: every beat weak", {"clef key 1/4 q@234 | q@234 |", "clef key 1/4 e@180 e@188 | q@196 |"},
         Bit(0), Bit(0), {}},
        {"one beat a measure without the exception",
         {"clef key 1/4 q@234 | q@234 |", "clef key 1/4 e@180 e@188 | q@196 |"}, Bit(0), 0, {"1:27"}},
        {"each passage after a rest opens again", {"clef key 4/4 e@180 e@188 -q -h | -q e@196 e@203 h@211 |"},
         Bit(0), 0, {"1:27", "6:27"}},
    });
}

// Only a voice's first entry counts. In the last row both voices come in on beat 7 after rests,
// but they had entered apart in the first measure, so nothing is reported.
TEST_F(RhythmicRules, SimultaneousEntries)
{
    Check({
        {"two voices enter together: the lower", {"clef key 4/4 w@234 |", "clef key 4/4 w@180 |"}, Bit(1), 0,
         {"1:128"}},
        {"one after the other", {"clef key 4/4 w@234 |", "clef key 4/4 -q h.@180 |"}, Bit(1), 0, {}},
        {"two voices of one staff", {"clef key 4/4 w@234+v2:w@180 |"}, Bit(1), 0, {"1:128"}},
        {"a re-entry after rests together is none",
         {"clef key 4/4 -h h@234 | -h h@234 |", "clef key 4/4 -q h.@180 | -h h@180 |"}, Bit(1), 0, {}},
    });
}

// The fault belongs to the rapid note that is left by leap, so D to F reports at beat 2, where the
// D stands. Bit 1 lets a step back, F to E, make up for the third; the fifth D to A stays a fault
// although a step back follows it.
TEST_F(RhythmicRules, RapidNotesByStep)
{
    Check({
        {"a rapid eighth leaping a third", {"clef key 4/4 q@180 e@188 e@203 q@196 h@188 |"}, Bit(2), Bit(4),
         {"2:28"}},
        {"compensated by the step after it", {"clef key 4/4 q@180 e@188 e@203 q@196 h@188 |"}, Bit(2),
         Bit(4) | Bit(1), {}},
        {"a fifth either way", {"clef key 4/4 q@180 e@188 e@219 q@211 h@203 |"}, Bit(2), Bit(4) | Bit(1),
         {"2:28"}},
        {"an eighth is not rapid without w3 bit 4", {"clef key 4/4 q@180 e@188 e@219 q@211 h@203 |"}, Bit(2), 0,
         {}},
        {"a sixteenth always is", {"clef key 4/4 q@180 s@188 s@219 e.@211 h@203 |"}, Bit(2), 0, {"2:28"}},
        {"no next note, no fault", {"clef key 4/4 h.@180 e@188 s@219 s@211 |"}, Bit(2), 0, {}},
    });
}

// Code 30 needs three things together: rapid notes, a start on the accented beat and a sounding
// note before them. Moving the run by a quarter or a dotted quarter, or putting a rest before it,
// removes the fault.
TEST_F(RhythmicRules, RapidNotesOffbeat)
{
    Check({
        {"a run on beat 1 after a whole note", {"clef key 4/4 w@180 | e@188 e@196 e@203 e@211 h@219 |"}, Bit(3),
         Bit(4), {"5:30"}},
        {"the run on beat 2", {"clef key 4/4 w@180 | q@188 e@196 e@203 e@211 e@219 q@211 |"}, Bit(3), Bit(4), {}},
        {"the run between beats", {"clef key 4/4 w@180 | q.@188 e@196 e@203 e@211 q@219 |"}, Bit(3), Bit(4), {}},
        {"an eighth is not rapid without w3 bit 4", {"clef key 4/4 w@180 | e@188 e@196 e@203 e@211 h@219 |"},
         Bit(3), 0, {}},
        {"sixteenths after a half note", {"clef key 4/4 w@180 | s@188 s@196 s@203 s@211 h.@219 |"}, Bit(3), 0,
         {"5:30"}},
        {"a run that opens after a rest has no note before it",
         {"clef key 4/4 h@180 -h | s@188 s@196 s@203 s@211 h.@219 |"}, Bit(3), 0, {}},
    });
}

// The pattern is looked for at the very start of the song, and a tie out of the first note spoils
// it, since the second note is then no new attack.
TEST_F(RhythmicRules, OpeningAnapest)
{
    Check({
        {"short, short, long on beat 1", {"clef key 4/4 e@180 e@188 q@196 h@203 |"}, Bit(4), 0, {"1:32"}},
        {"short, short, short", {"clef key 4/4 e@180 e@188 e@196 e@203 h@211 |"}, Bit(4), 0, {}},
        {"only the first slice", {"clef key 4/4 h@180 -h | e@180 e@188 q@196 h@203 |"}, Bit(4), 0, {}},
        {"tied on is no opening", {"clef key 4/4 e@180~ e@180 q@196 h@203 |"}, Bit(4), 0, {}},
    });
}

// Two sixteenths fall within beat 2 and the list holds a single 2:24, though the rule marks both
// notes, as the test of the marks shows.
TEST_F(RhythmicRules, RapidNotes)
{
    Check({
        {"every rapid note", {"clef key 4/4 q@180 s@188 s@196 e@203 s@211 s@219 e.@211 q@203 |"}, Bit(5), 0,
         {"2:24", "3:24"}},
        {"eighths with w3 bit 4", {"clef key 4/4 q@180 e@188 e@196 h@203 |"}, Bit(5), Bit(4), {"2:24"}},
        {"no rapid note", {"clef key 4/4 q@180 e@188 e@196 h@203 |"}, Bit(5), 0, {}},
    });
}

// Bit 6 judges the ratio of the tied values: two to one and one to one pass, while one to two and
// the three to one of a dotted half and a quarter give 33. Bit 7 is stricter and also refuses
// equal values with 34. Bits 8 and 9 bound the tied note itself, from one beat up to half a
// measure. In the last row the eighth tied over the bar begins halfway through beat 4, hence
// 4:129.
TEST_F(RhythmicRules, Ties)
{
    Check({
        {"a half tied to a quarter", {"clef key 4/4 h@180~ q@180 q@188 |"}, Bit(6) | Bit(7), 0, {}},
        {"a quarter tied to a half: 33", {"clef key 4/4 q@180~ h@180 q@188 |"}, Bit(6), 0, {"1:33"}},
        {"a quarter tied to a half: 34", {"clef key 4/4 q@180~ h@180 q@188 |"}, Bit(7), 0, {"1:34"}},
        {"equal values pass 33, not 34", {"clef key 4/4 q@180~ q@180 h@188 |"}, Bit(6) | Bit(7), 0, {"1:34"}},
        {"a dotted half tied to a quarter", {"clef key 4/4 h.@180~ q@180 |"}, Bit(6), 0, {"1:33"}},
        {"an eighth tied over", {"clef key 4/4 q.@180 e@188~ e@188 q.@196 |"}, Bit(8), 0, {"2:129"}},
        {"a quarter tied over is a beat", {"clef key 4/4 q@180~ q@180 h@188 |"}, Bit(8), 0, {}},
        {"a dotted half tied", {"clef key 4/4 h.@180~ q@180 |"}, Bit(9), 0, {"1:130"}},
        {"a half tied is half a measure", {"clef key 4/4 h@180~ h@180 |"}, Bit(9), 0, {}},
        {"both bits, each its own", {"clef key 4/4 h.@180~ e@180 e@188~ | e@188 q.@196 h@203 |"}, Bit(8) | Bit(9),
         0, {"1:130", "4:129"}},
    });
}

using RhythmicMarks = RhythmicTest::RhythmicFixture;

// Several rules share a mark bit: the short opening and the run on the accent both set bit 19, and
// simultaneous entry, the anapest and rapid notes set bit 21. A mark therefore gives the kind of
// fault, and the code is needed to tell the rule. For a run the first note alone is marked.
TEST_F(RhythmicMarks, EachRuleSetsItsBitOnTheFaultyNote)
{
    constexpr uint32_t kOpening = Bit(19);
    constexpr uint32_t kLeap = Bit(20);
    constexpr uint32_t kRhythm = Bit(21);
    constexpr uint32_t kTie = Bit(22);
    Fresh({kCantus, "clef key 4/4 e@180 e@188 q@196 h@203 |"});
    Run(Bit(0), 0);
    EXPECT_EQ(NoteMarks(1), (std::vector<uint32_t>{kOpening, 0, 0, 0}));
    EXPECT_EQ(NoteMarks(0), (std::vector<uint32_t>{0}));

    Fresh({"clef key 4/4 w@234 |", "clef key 4/4 w@180 |"});
    Run(Bit(1), 0);
    EXPECT_EQ(NoteMarks(0), (std::vector<uint32_t>{0}));
    EXPECT_EQ(NoteMarks(1), (std::vector<uint32_t>{kRhythm}));

    Fresh({"clef key 4/4 q@180 s@188 s@219 e.@211 h@203 |"});
    Run(Bit(2), 0);
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{0, kLeap, 0, 0, 0}));

    Fresh({"clef key 4/4 w@180 | e@188 e@196 e@203 e@211 h@219 |"});
    Run(Bit(3), Bit(4));
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{0, kOpening, 0, 0, 0, 0}));

    Fresh({"clef key 4/4 e@180 e@188 q@196 h@203 |"});
    Run(Bit(4), 0);
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{kRhythm, 0, 0, 0}));

    Fresh({"clef key 4/4 q@180 s@188 s@196 e@203 h@211 |"});
    Run(Bit(5), 0);
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{0, kRhythm, kRhythm, 0, 0}));

    Fresh({"clef key 4/4 q@180~ h@180 q@188 |"});
    Run(Bit(6) | Bit(7), 0);
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{kTie, 0, 0}));
}

// The short opening stands in the locked upper staff, whose notes may not be marked. The report is
// placed on the note sounding with it in the other staff, which has no fault of its own and so
// gets no mark; with the locked staff alone there is nowhere to place it.
TEST_F(RhythmicMarks, AFaultOfALockedStaffGoesToTheSoundingNoteUnmarked)
{
    Fresh({"clef key 4/4 lock e@234 e@227 q@219 h@211 |", "clef key 4/4 q@180 q@188 h@196 |"});
    Run(Bit(0), 0);
    EXPECT_EQ(ReportedCodes(), (Codes{"1:27"}));
    EXPECT_EQ(NoteMarks(0), (std::vector<uint32_t>(4, 0u)));
    EXPECT_EQ(NoteMarks(1), (std::vector<uint32_t>(3, 0u)));

    Fresh({"clef key 4/4 lock e@234 e@227 q@219 h@211 |"});
    Run(Bit(0), 0);
    EXPECT_EQ(ReportedCodes(), Codes{}) << "no editable note, no report";
}

TEST_F(RhythmicMarks, RepairAndSilentModeOnlyMarkWhatTheyDoNotRepair)
{
    for (uint32_t options : {kAnalyzerRepairMode, kAnalyzerSilentMode}) {
        Fresh({"clef key 4/4 q@180~ h@180 q@188 |"});
        // Of the four rules switched on, bit 6 alone finds a fault here: the tied quarter lasts a
        // full beat, stays under half a measure and is not rapid. One tie mark is thus the whole
        // expected result.
        Run(Bit(6) | Bit(8) | Bit(9) | Bit(5), Bit(4), options);
        EXPECT_EQ(ReportedCodes(), Codes{});
        EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{Bit(22), 0, 0}));
    }
}

using RhythmicRepair = RhythmicTest::RhythmicFixture;

// The new pitch keeps the direction of the leap but takes a single step from the rapid note: 234
// down to 203 becomes 227, and 165 up to 196 becomes 173. Both staves have their leap on the same
// beat, so one run must repair each voice. A repaired note is left without a mark.
TEST_F(RhythmicRepair, ARapidLeapMovesTheNextNoteAStepFromTheRapidNote)
{
    Fresh({"clef key 4/4 q@180 e@234 e@203 h@219 |", "clef key 4/4 q@157 e@165 e@196 h@180 |"});
    Run(Bit(2), Bit(4), kAnalyzerRepairMode);
    EXPECT_EQ(Pitches(0), (std::vector<int>{180, 234, 227, 219})) << "C5 down to F4 gives B4";
    EXPECT_EQ(Pitches(1), (std::vector<int>{157, 165, 173, 180})) << "A3 up to E4 gives B3";
    EXPECT_EQ(ReportedCodes(), Codes{});
    EXPECT_TRUE(analyzer.changed);
    EXPECT_EQ(NoteMarks(0), (std::vector<uint32_t>(4, 0u)));
}

// The note to be moved is the one after the leap, and it is fixed. The mark goes to the rapid note
// before it, at index 1, because that is where the fault is counted.
TEST_F(RhythmicRepair, AFixedNoteStaysAndIsMarked)
{
    Fresh({"clef key 4/4 q@180 e@234 e@203 h@196 |"});
    Notes()[2]->alternateBits |= kNoteFixed;
    Run(Bit(2), Bit(4), kAnalyzerRepairMode);
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 234, 203, 196}));
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{0, Bit(20), 0, 0}));
    EXPECT_EQ(ReportedCodes(), Codes{});
}

// Both halves of the tied note must change together: a tie joins equal pitches, so moving the
// first alone would leave 227 tied to 203.
TEST_F(RhythmicRepair, TheNotesTiedOnTakeTheNewPitch)
{
    Fresh({"clef key 4/4 q@180 e@234 e@203~ e@203 q.@219 |"});
    Run(Bit(2), Bit(4), kAnalyzerRepairMode);
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 234, 227, 227, 219}));
    EXPECT_TRUE(Notes()[2]->IsTiedForward());
    EXPECT_TRUE(Notes()[3]->IsTiedBackward());
}

TEST_F(RhythmicRepair, APitchBeyondTheHighestMovesNothing)
{
    // A rapid leap down from the top pitch code would go a step up from it.
    Fresh({"clef key 4/4 q@375 e@375 e@400 h@375 |"});
    // The pitches are read back from the song before the run, so the test asks just that nothing
    // changes, whatever the score writer made of the codes.
    const std::vector<int> before = Pitches();
    Run(Bit(2), Bit(4), kAnalyzerRepairMode);
    EXPECT_EQ(Pitches(), before);
}

// The values change places while the pitches keep their order, so e e q becomes q e e and the
// measure keeps its length. This swap happens in both modes and is not counted in
// rhythmRepairCount.
TEST_F(RhythmicRepair, AnOpeningAnapestBecomesLongShortShort)
{
    for (uint32_t options : {kAnalyzerRepairMode, kAnalyzerSilentMode}) {
        Fresh({"clef key 4/4 e@180 e@188 q@196 h@203 |"});
        Run(Bit(4), 0, options);
        EXPECT_EQ(Rhythm(), "q e e h |");
        EXPECT_EQ(Pitches(), (std::vector<int>{180, 188, 196, 203}));
        EXPECT_EQ(ReportedCodes(), Codes{});
        EXPECT_TRUE(analyzer.changed);
        EXPECT_EQ(analyzer.rhythmRepairCount, 0u);
    }
}

TEST_F(RhythmicRepair, AnAnapestAcrossABarLineOrWithAFixedNoteIsOnlyMarked)
{
    Fresh({"clef key 2/4 -q e@180 e@188 | q@196 q@203 |"});
    // The reporting run comes first to show that the anapest is found across the bar line. The
    // unchanged rhythm after the repair run is then a refusal and not an oversight.
    Run(Bit(4), 0);
    EXPECT_EQ(ReportedCodes(), (Codes{"2:32"}));
    Run(Bit(4), 0, kAnalyzerRepairMode);
    EXPECT_EQ(Rhythm(), "-q e e | q q |");
    EXPECT_EQ(NoteMarks()[0], Bit(21));

    Fresh({"clef key 4/4 e@180 e@188 q@196 h@203 |"});
    Notes()[2]->alternateBits |= kNoteFixed;
    Run(Bit(4), 0, kAnalyzerRepairMode);
    EXPECT_EQ(Rhythm(), "e e q h |");
}

TEST_F(RhythmicRepair, TheWalkGoesOnOverTheSwappedRhythm)
{
    // After the swap the second eighth stands on beat 2: a rapid note there
    // is found where it now is.
    Fresh({"clef key 4/4 e@180 e@188 q@196 h@203 |"});
    Run(Bit(4) | Bit(5), Bit(4), kAnalyzerRepairMode);
    EXPECT_EQ(Rhythm(), "q e e h |");
    // Before the swap the eighths are notes 0 and 1, afterwards notes 1 and 2. Marks on the latter
    // pair show that the rapid rule looked at the new values.
    EXPECT_EQ(NoteMarks(), (std::vector<uint32_t>{0, Bit(21), Bit(21), 0}));
}

using RhythmicSilent = RhythmicTest::RhythmicFixture;

// The opening note grows to a quarter of 15120 ticks and the notes after it pay for it. In the
// first score the eighth needs 7560, which turns the dotted quarter into a quarter. In the second
// the sixteenth needs 11340: the next sixteenth gives its 3780 and disappears, so pitch 188 is
// lost, and the dotted quarter gives the other 7560.
TEST_F(RhythmicSilent, AShortOpeningBecomesABeatAndTheMeasureKeepsItsLength)
{
    Fresh({"clef key 4/4 e@180 q.@188 h@196 |"});
    Run(Bit(0), 0, kAnalyzerSilentMode);
    EXPECT_EQ(Rhythm(), "q q h |");
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 188, 196}));
    EXPECT_EQ(analyzer.rhythmRepairCount, 1u);
    EXPECT_EQ(ReportedCodes(), Codes{});

    Fresh({"clef key 4/4 s@180 s@188 q.@196 h@203 |"});
    Run(Bit(0), 0, kAnalyzerSilentMode);
    EXPECT_EQ(Rhythm(), "q q h |");
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 196, 203}));
    // Two stands for one repair in each of the two songs, since the count is carried over from the
    // first.
    EXPECT_EQ(analyzer.rhythmRepairCount, 2u);
}

// Calls the rule directly, because a full run would not show the stop request it leaves. The
// repair changes onsets and may delete notes, so the walk has to end before it uses slices built
// from the old rhythm.
TEST_F(RhythmicSilent, TheRepairStopsTheWalk)
{
    Fresh({"clef key 4/4 e@180 q.@188 h@196 |"});
    SetWords(Bit(0), 0, kAnalyzerSilentMode);
    // The rule needs a prepared analyzer: the first slice is taken from it and handed over as a
    // copy.
    analyzer.Prepare(song.get());
    AnalyzerSlice slice = *analyzer.currentSlice;
    Rhythmic::CheckOpeningNoteLength(analyzer, slice);
    EXPECT_TRUE(analyzer.stopRequested);
    EXPECT_TRUE(analyzer.changed);
    EXPECT_EQ(analyzer.rhythmRepairCount, 1u);
    EXPECT_EQ(Rhythm(), "q q h |");
    // Cleared by hand, since no walk follows here to act on the request.
    analyzer.stopRequested = 0;
}

// A repair has to be possible as a whole or nothing may change. In the first row the sixteenth
// lacks 11340 ticks, and taking them from the half of 30240 leaves 18900, five sixteenths, which
// is no single note value. In the second row no note follows within the measure to give up time.
TEST_F(RhythmicSilent, AMeasureThatCannotKeepItsLengthIsOnlyMarked)
{
    struct Row {
        const char* what;
        const char* score;
        // Three is one past the last index of the locked row's three notes, so the comparison
        // below expects no mark on any of them.
        size_t marked; // the short opening note; none on a locked staff
    } rows[] = {
        {"a sixteenth before a half would leave 18900 ticks", "clef key 4/4 s@180 h@188 e.@196 q@203 |", 0},
        {"an eighth after a rest closing its measure", "clef key 4/4 h.@180 -e e@188 |", 1},
        {"a fixed note after it", "clef key 4/4 e@180 q.@188 h@196 |", 0},
        {"a locked staff", "clef key 4/4 lock e@180 q.@188 h@196 |", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fresh({row.score});
        // The row is picked by its label, so this text must stay equal to the one in the table, or
        // the note is not fixed and the row tests something else.
        if (std::string(row.what) == "a fixed note after it")
            Notes()[1]->alternateBits |= kNoteFixed;
        const std::string before = Rhythm();
        const uint32_t repairs = analyzer.rhythmRepairCount;
        Run(Bit(0), 0, kAnalyzerSilentMode);
        EXPECT_EQ(Rhythm(), before);
        EXPECT_EQ(analyzer.rhythmRepairCount, repairs);
        EXPECT_EQ(ReportedCodes(), Codes{});
        const std::vector<uint32_t> marks = NoteMarks();
        for (size_t n = 0; n < marks.size(); ++n)
            EXPECT_EQ(marks[n], n == row.marked ? Bit(19) : 0u) << n;
    }
}

// A triplet eighth lasts 5040 ticks, so three of them fill the 15120 of one beat. Changing the
// value of one would leave a group that no longer fills its beat, so the rule marks the note and
// leaves the rhythm alone.
TEST_F(RhythmicSilent, ATripletIsNeverReValued)
{
    // Three triplet eighths on beat 2: lengthening one would break its tuplet.
    Fresh({"clef key 4/4 -q e@180 e@188 e@196 h@203 |"});
    for (size_t n = 0; n < 3; ++n)
        Notes()[n]->SetTupletRatio(RhythmWord{3, 2});
    // The ratio is set after the score was written, so the onsets must be computed again before
    // the measure length can be checked.
    TestSupport::RetimeSong(*song);
    ASSERT_EQ(MeasureLengths(), (std::vector<int32_t>{60480}));
    Run(Bit(0), 0, kAnalyzerSilentMode);
    EXPECT_EQ(MeasureLengths(), (std::vector<int32_t>{60480}));
    EXPECT_EQ(Notes().size(), 4u);
    EXPECT_EQ(analyzer.rhythmRepairCount, 0u);
    EXPECT_EQ(NoteMarks()[0], Bit(19));

    // Nor does a triplet give up its value to a note before it.
    Fresh({"clef key 4/4 -q e@180 e@188 e@196 e@203 q.@211 |"});
    for (size_t n = 1; n < 4; ++n)
        Notes()[n]->SetTupletRatio(RhythmWord{3, 2});
    TestSupport::RetimeSong(*song);
    ASSERT_EQ(MeasureLengths(), (std::vector<int32_t>{60480}));
    Run(Bit(0), 0, kAnalyzerSilentMode);
    EXPECT_EQ(MeasureLengths(), (std::vector<int32_t>{60480}));
    EXPECT_EQ(Notes().size(), 5u);
    EXPECT_EQ(analyzer.rhythmRepairCount, 0u);
}

// The selected notes lie outside the repaired beats, one in the next measure and one in the other
// staff. Comparing pointers as well as flags proves that these are the same items and not selected
// copies.
TEST_F(RhythmicSilent, TheUsersSelectionSurvivesTheRepair)
{
    Fresh({"clef key 4/4 e@180 q.@188 h@196 | h@203 h@211 |", "clef key 4/4 w@160 | w@165 |"});
    StaffItem* chosen = Notes(0)[3];
    StaffItem* other = Notes(1)[0];
    chosen->Select();
    other->Select();
    Run(Bit(0), 0, kAnalyzerSilentMode);
    EXPECT_EQ(Rhythm(), "q q h | h h |");
    ASSERT_EQ(Notes(0).size(), 5u);
    EXPECT_EQ(Notes(0)[3], chosen);
    EXPECT_TRUE(chosen->flags & kItemSelected);
    EXPECT_EQ(Notes(1)[0], other);
    EXPECT_TRUE(other->flags & kItemSelected);
}

// The limit is tested before a repair is made: at 99 one more goes through, at 100 the rhythm
// stays and the note is marked instead. The count is carried into the second song, which is why
// that one is refused.
TEST_F(RhythmicSilent, TheOpeningRepairStopsAfterItsHundredthRepair)
{
    analyzer.rhythmRepairCount = 99;
    Fresh({"clef key 4/4 e@180 q.@188 h@196 |"});
    Run(Bit(0), 0, kAnalyzerSilentMode);
    EXPECT_EQ(Rhythm(), "q q h |");
    EXPECT_EQ(analyzer.rhythmRepairCount, 100u);

    Fresh({"clef key 4/4 e@180 q.@188 h@196 |"});
    Run(Bit(0), 0, kAnalyzerSilentMode);
    EXPECT_EQ(Rhythm(), "e q. h |");
    EXPECT_EQ(analyzer.rhythmRepairCount, 100u);
    EXPECT_EQ(NoteMarks()[0], Bit(19));
}

// The first eighth of the run becomes a quarter by taking the 7560 ticks of the second, which is
// removed with its pitch 196. The run then goes on with two eighths off the accent.
TEST_F(RhythmicSilent, ARapidRunOnTheAccentBeginsWithABeat)
{
    Fresh({"clef key 4/4 w@180 | e@188 e@196 e@203 e@211 h@219 |"});
    Run(Bit(3), Bit(4), kAnalyzerSilentMode);
    EXPECT_EQ(Rhythm(), "w | q e e h |");
    EXPECT_EQ(Pitches(), (std::vector<int>{180, 188, 203, 211, 219}));
    EXPECT_EQ(analyzer.rhythmRepairCount, 1u);
    // Without a limit: it counts on past the opening repair's.
    analyzer.rhythmRepairCount = 150;
    Fresh({"clef key 4/4 w@180 | e@188 e@196 e@203 e@211 h@219 |"});
    Run(Bit(3), Bit(4), kAnalyzerSilentMode);
    EXPECT_EQ(analyzer.rhythmRepairCount, 151u);
}

// In both scores the second sixteenth is swallowed by the first, although its own onset would
// begin the next slice. The first sixteenth needs 11340 ticks: 3780 come from the deleted note and
// 7560 from the longer note after it, so the quarter shrinks to an eighth in one score and the
// dotted quarter to a quarter in the other.
TEST_F(RhythmicSilent, AWalkEndedMidSongReadsNoDeletedItem)
{
    // The repair deletes the note the next slice would hold; the walk must
    // not build that slice from the old onsets.
    Fresh({"clef key 4/4 w@234 |", "clef key 4/4 -e s@180 s@188 q@196 h@203 |"});
    Run(Bit(0) | Bit(5), Bit(4), kAnalyzerSilentMode);
    EXPECT_EQ(Rhythm(1), "-e q e h |");
    EXPECT_EQ(analyzer.rhythmRepairCount, 1u);
    Fresh({"clef key 4/4 q@234 e@227 e@219 e@211 e@203 q@196 |", "clef key 4/4 -q s@180 s@188 q.@196 q@203 |"});
    Run(Bit(0), 0, kAnalyzerSilentMode);
    EXPECT_EQ(Rhythm(1), "-q q q q |");
    EXPECT_EQ(MeasureLengths(1), (std::vector<int32_t>{60480}));
}

TEST_F(RhythmicSilent, RepeatedRunsEndWithEveryMeasureFull)
{
    Fresh({"clef key 4/4 s@180 s@188 s@196 s@203 h.@211 | e@180 e@188 q@196 h@203 | -e e@180 h.@188 |"});
    // A repair ends its walk, so several runs are needed before every passage has been reached.
    // Later runs must leave the finished measures as they are.
    for (int run = 0; run < 10; ++run)
        Run(Bit(0) | Bit(3), Bit(4), kAnalyzerSilentMode);
    EXPECT_EQ(MeasureLengths(), (std::vector<int32_t>{60480, 60480, 60480}));
    // The third measure keeps its short eighth: taking 7560 ticks from the dotted half of 45360
    // would leave 37800, two and a half beats, which no single note value fills.
    EXPECT_EQ(Rhythm(), "q h. | q q h | -e e h. |");
}

using RhythmicAllowance = RhythmicTest::RhythmicTable;

// Sums the rapid values of a voice within a measure and reports what exceeds the allowance. Three
// beats of sixteenths under the one-beat allowance fail on beats 2 and 3; with half a measure
// allowed, beat 3 alone fails. The sum must start again at each bar line, even where the voice has
// a rest there and no note to announce the new measure: in the last row four sixteenths after that
// rest still pass.
TEST_F(RhythmicAllowance, RapidValuesUpToTheAllowancePass)
{
    const char* sixteenths = "clef key 4/4 s@180 s@188 s@196 s@203 s@211 s@219 s@227 s@234 s@227 s@219 s@211 s@203 q@196 |";
    Check({
        {"one beat under w3 bit 2, then 25", {sixteenths}, Bit(5), Bit(2), {"2:25", "3:25"}},
        {"half a measure under w3 bit 3, then 26", {sixteenths}, Bit(5), Bit(3), {"3:26"}},
        {"both bits act as bit 3", {sixteenths}, Bit(5), Bit(2) | Bit(3), {"3:26"}},
        {"each measure afresh",
         {"clef key 4/4 s@180 s@188 s@196 s@203 s@211 e.@219 h@227 | s@180 s@188 s@196 s@203 h.@211 |"}, Bit(5),
         Bit(2), {"2:25"}},
        {"each voice its own, though the records move",
         {"clef key 4/4 h@234 -q q@234 |", "clef key 4/4 q@180 s@188 s@196 s@203 s@211 s@219 e.@211 q@203 |"},
         Bit(5), Bit(2), {"3:25"}},
        {"a voice opening its measure with a rest starts afresh",
         {"clef key 4/4 w@234 | -q h.@234 |", "clef key 4/4 s@180 s@188 s@196 s@203 h.@211 | -q s@180 s@188 s@196 s@203 h@211 |"},
         Bit(5), Bit(2), {}},
    });
}

// The sixteenths of the upper staff cut each lower eighth into two slices. Counted by slice, the
// first two eighths would come to two beats and fail at once; counted by note they fill one beat
// exactly, and the excess begins with the third, on beat 2. The upper voice uses up its own beat
// of allowance without passing it.
TEST_F(RhythmicAllowance, ARapidNoteHeldOverTwoSlicesCountsOnce)
{
    Fresh({"clef key 4/4 s@234 s@227 s@219 s@211 q@203 h@196 |", "clef key 4/4 e@180 e@188 e@196 e@203 h@211 |"});
    Run(Bit(5), Bit(2) | Bit(4));
    EXPECT_EQ(ReportedCodes(), (Codes{"2:25"}));
    EXPECT_EQ(NoteMarks(1), (std::vector<uint32_t>{0, 0, Bit(21), Bit(21), 0}));
    EXPECT_EQ(NoteMarks(0), (std::vector<uint32_t>(6, 0u)));
}

} // namespace
