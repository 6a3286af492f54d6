// The queries rule checks share: weak beats and accents, where an error
// goes, intervals between notes, the consonance test and which note of a
// clash is to blame; the marks a new analysis starts from.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordTypes.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/Pitch.h"
#include "counterpoint/analyzer/ChordTones.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace CantavoCore;
using AnalyzerTest::AnalyzerFixture;

namespace {

// Puts single questions to an analyzer about slices cut from short songs, or built by hand as bare
// records, and compares the answers with values written out in the tests. The usual path is to
// write a song, cut it with the fixture's Slices and pass a slice and a place in it to the query;
// rule words and chord data are set directly where an answer depends on them. Slices point at the
// song's notes, so a change to a note is seen through slices cut before it. Pitches are codes, 54
// to an octave and 8 to a whole tone: C is 180 and the C above it 234.
constexpr int kC3 = 126, kG3 = 157, kC = 180, kD = 188, kE = 196, kF = 203, kG = 211, kC5 = 234, kC6 = 288;

class AnalyzerQueriesTest : public AnalyzerFixture {
protected:
    // IsAccented of the note in the slice that strikes it.
    void ExpectAccentWhereStruck(Analyzer& analyzer, StaffItem* note, bool accented)
    {
        // Without this flag a note found in no slice would lead to no comparison at all and the
        // test would pass. A slice that merely holds the note does not count, since the accent is
        // asked where the note is struck.
        bool seen = false;
        for (const AnalyzerSlice& slice : Slices(analyzer))
            for (int v = 0; v < kSliceVoiceCount; ++v)
                if (slice.voices[v].item == note && slice.voices[v].IsAttacked()) {
                    EXPECT_EQ(analyzer.IsAccented(&slice, v), accented);
                    seen = true;
                }
        EXPECT_TRUE(seen) << "no slice strikes the note";
    }
};

std::vector<StaffItem*> NotesOf(const Staff* staff)
{
    std::vector<StaffItem*> notes;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            notes.push_back(item);
    return notes;
}

int RecordOf(const AnalyzerSlice& slice, int pitch)
{
    // Takes the first place with that pitch, so of two voices in unison it finds the one with the
    // lower index.
    for (int i = 0; i < kSliceVoiceCount; ++i)
        if (slice.voices[i].pitch == pitch)
            return i;
    return -1;
}

// ---- weak beats ------------------------------------------------------------------

struct WeakBeatRow {
    std::string meter;
    std::string note;
    std::vector<bool> weak;   // IsWeakBeat, beat by beat
    std::vector<bool> weakAt; // IsWeakBeatAt
};

TEST_F(AnalyzerQueriesTest, WeakBeatsByBeatsPerMeasure)
{
    // The two queries part ways outside the plain meters. In 5/4 the fifth beat is weak for the
    // note but not by its number. In 7/8 the note query has strong beats 1 and 4, while the number
    // query alternates. In 8/8 no note is weak, though the even numbers are, and the single beat
    // of 1/4 is weak for the note alone.
    const std::vector<WeakBeatRow> rows = {
        {"1/4", "q", {true}, {false}},
        {"2/4", "q", {false, true}, {false, true}},
        {"3/4", "q", {false, true, true}, {false, true, true}},
        {"4/4", "q", {false, true, false, true}, {false, true, false, true}},
        {"5/4", "q", {false, true, false, true, true}, {false, true, false, true, false}},
        {"6/8", "e", {false, true, true, false, true, true}, {false, true, true, false, true, true}},
        {"7/8", "e", {false, true, true, false, true, true, true}, {false, true, false, true, false, true, false}},
        {"8/8", "e", {false, false, false, false, false, false, false, false},
         {false, true, false, true, false, true, false, true}},
    };
    for (const WeakBeatRow& row : rows) {
        SCOPED_TRACE(row.meter);
        song = std::make_unique<Song>();
        std::string script = "clef key " + row.meter;
        // One note to a beat, as many as the row has answers, so note i stands on beat i + 1.
        for (size_t i = 0; i < row.weak.size(); ++i)
            script += " " + row.note + "@180";
        Write({script + " |"});
        Staff* staff = song->staves[0];
        const auto notes = NotesOf(staff);
        ASSERT_EQ(notes.size(), row.weak.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(Analyzer::IsWeakBeat(staff, notes[i]), row.weak[i]);
            EXPECT_EQ(Analyzer::IsWeakBeatAt(song.get(), notes[i]->beatNumber), row.weakAt[i]);
        }
    }
    // With nothing to look at, the two fall on opposite sides: not weak without a staff, weak
    // without a song.
    EXPECT_FALSE(Analyzer::IsWeakBeat(nullptr, nullptr));
    EXPECT_TRUE(Analyzer::IsWeakBeatAt(nullptr, 1));
}

// ---- accents -----------------------------------------------------------------------

struct AccentRow {
    const char* what;
    std::vector<std::string> staves;
    int note; // index among the top staff's notes
    bool accented;
};

TEST_F(AnalyzerQueriesTest, AccentsOnAndOffTheBeat)
{
    // Off the beat, the offset is counted in lengths of the note, or for a dotted note in thirds
    // of its length. In 2/2 the third eighth lies 15120 ticks after the beat, and 15120 / 7560 = 2
    // makes it accented; the second gives 1 and the fourth 3, both unaccented. A dotted eighth has
    // 11340 ticks, a third of that is 3780, and one eighth after the beat gives 7560 / 3780 = 2.
    const std::vector<AccentRow> rows = {
        {"beat 3 of 4/4 before a quarter on beat 4", {"clef key 4/4 q q q q |"}, 2, true},
        {"beat 2 of 4/4 between quarters", {"clef key 4/4 q q q q |"}, 1, false},
        {"downbeat", {"clef key 4/4 q q q q |"}, 0, true},
        {"half on beat 2 against eighths", {"clef key 4/4 q h q |", "clef key 4/4 e e e e e e e e |"}, 1, true},
        {"half on beat 2 against quarters", {"clef key 4/4 q h q |", "clef key 4/4 q q q q |"}, 1, false},
        {"off the beat, offset below its length", {"clef key 4/4 e q e h |"}, 1, false},
        {"off-beat eighth, quotient 1", {"clef key 2/2 e e e e h |"}, 1, false},
        {"off-beat eighth, quotient 2", {"clef key 2/2 e e e e h |"}, 2, true},
        {"off-beat eighth before the beat", {"clef key 2/2 e e e e h |"}, 3, false},
        {"dotted eighth at twice its third", {"clef key 2/2 e e. s h |"}, 1, true},
        {"dotted eighth at three times its third", {"clef key 2/2 e. e. e h |"}, 1, false},
        {"last note off the beat after an on-beat note", {"clef key 4/4 h. e e |"}, 2, false},
        {"last note off the beat after an off-beat note", {"clef key 4/4 h. s e s |"}, 3, true},
    };
    // The last row goes against the count. Its final sixteenth lies 11340 ticks after the beat, a
    // quotient of 3, and is accented all the same, because it ends the line and the note before it
    // is off the beat too.
    for (const AccentRow& row : rows) {
        SCOPED_TRACE(row.what);
        song = std::make_unique<Song>();
        Write(row.staves);
        Analyzer analyzer(nullptr);
        ExpectAccentWhereStruck(analyzer, NotesOf(song->staves[0])[row.note], row.accented);
    }
}

// Under a species rhythm the accent follows the species' units, the same
// in 2/2 and in 4/4: the measure's start; in the third species also its
// middle, unless a passing tone goes through it between consonances.
TEST_F(AnalyzerQueriesTest, AccentsOfASpeciesFollowItsUnits)
{
    struct SpeciesAccentRow {
        const char* what;
        int speciesBit; // of the rhythmic rule word
        std::string counterpoint;
        int note;
        bool accented;
    };
    // Over C the notes E, G and A are consonant, D and F are not. G F E passes through F between
    // consonances, which takes the accent from the third quarter. G F G turns back instead of
    // passing, and in A F E D the notes around E are themselves dissonant, so both of those keep
    // it.
    const std::vector<SpeciesAccentRow> rows = {
        {"second species: the first half", 11, "h@196 h@211 |", 0, true},
        {"second species: the second half", 11, "h@196 h@211 |", 1, false},
        {"third species: the second quarter", 12, "q@196 q@203 q@211 q@219 |", 1, false},
        {"third species: the fourth quarter", 12, "q@196 q@203 q@211 q@219 |", 3, false},
        {"third species: a consonant third quarter", 12, "q@196 q@203 q@211 q@219 |", 2, true},
        {"third species: a third quarter passing between consonances", 12, "q@196 q@211 q@203 q@196 |", 2, false},
        {"third species: a third quarter turning back", 12, "q@196 q@211 q@203 q@211 |", 2, true},
        {"third species: passing after a dissonant second quarter", 12, "q@219 q@203 q@196 q@188 |", 2, true},
        {"fourth species: the second half", 13, "h@196 h@211 |", 1, false},
    };
    for (const SpeciesAccentRow& row : rows) {
        for (const char* meter : {"2/2", "4/4"}) {
            SCOPED_TRACE(std::string(row.what) + " in " + meter);
            song = std::make_unique<Song>();
            Write({std::string("clef key ") + meter + " " + row.counterpoint, std::string("clef key ") + meter + " w@180 |"});
            Analyzer analyzer(nullptr);
            CounterpointStyleRecord record;
            record.ruleWords[2] = 1u << row.speciesBit;
            // Record word 4 is the dissonance word. With its bit 1 clear the F over C would count
            // as consonant.
            record.ruleWords[4] = 1u << 1; // a fourth over the bass is a dissonance, as in every species
            analyzer.SetStyleRecord(&record);
            ExpectAccentWhereStruck(analyzer, NotesOf(song->staves[0])[row.note], row.accented);
        }
    }
}

// Inside a walk, where accents are kept, the third quarter's accent follows
// a move of the cantus under its neighbours even though its own record reads
// the same: G F E over C passes between consonances, over D the G makes a
// fourth with the bass. Every other quarter keeps the answer its place gives.
TEST_F(AnalyzerQueriesTest, AKeptSpeciesAccentFollowsAMoveOfTheNotesAroundIt)
{
    Write({"clef key 4/4 q@196 q@211 q@203 q@196 |", "clef key 4/4 w@180 |"});
    struct Seen {
        StaffItem* cantus = nullptr;
        std::vector<StaffItem*> quarters;
        // The quarters' accents, read twice at each cantus pitch in turn.
        std::vector<std::vector<bool>> accents;
        int walked = 0;
    };
    // The check captures nothing and so reaches its data through a static. A static keeps its
    // value when the test is repeated in one process, hence the fresh Seen right after.
    static Seen seen;
    seen = Seen{};
    seen.cantus = Notes(1)[0];
    seen.quarters = Notes(0);
    const RuleCheck look = [](Analyzer& analyzer, AnalyzerSlice& slice) {
        (void)slice;
        // One look is enough. The end pass calls the check as well, with slice number 0, and is
        // turned away here too.
        if (analyzer.sliceNumber != 1)
            return;
        ++seen.walked;
        auto read = [&analyzer] {
            std::vector<bool> accents;
            for (StaffItem* quarter : seen.quarters) {
                // Room for a slice, should SliceAt need it. It is declared in the loop body so
                // that it lives as long as the reference the call returns.
                std::optional<AnalyzerSlice> scratch;
                const AnalyzerSlice& at =
                    analyzer.SliceAt(static_cast<uint32_t>(quarter->GetTime()), analyzer.song, scratch);
                // Two voices sound at each quarter, so one that is not in place 0 is in place 1.
                const int v = at.voices[0].item == quarter ? 0 : 1;
                accents.push_back(analyzer.IsAccented(&at, v));
            }
            return accents;
        };
        // The cantus goes from C to D and back. The second reading at a pitch can be answered from
        // what the first one kept, and the return to C shows that an answer kept for D is not
        // given again. The quarters' own pitches stay the same throughout.
        for (int cantus : {kC, kD, kC}) {
            Analyzer::SetNotePitch(seen.cantus, cantus);
            seen.accents.push_back(read());
            seen.accents.push_back(read());
        }
    };
    Analyzer analyzer(nullptr);
    CounterpointStyleRecord style;
    style.ruleWords[0] = 1u << 4;  // the look
    style.ruleWords[2] = 1u << 12; // third species
    style.ruleWords[4] = 1u << 1;  // a fourth over the bass is a dissonance
    analyzer.SetStyleRecord(&style);
    analyzer.SetRuleCheck(RuleFamily::kMelodic, 4, look);
    analyzer.SetOptions(kAnalyzerSilentMode);
    analyzer.Analyze(song.get());
    ASSERT_EQ(seen.walked, 1);
    const std::vector<bool> overC = {true, false, false, false};
    // Over D, 188, the G before the third quarter is 23 codes up, a fourth and so a dissonance. F
    // then no longer passes between consonances, and the accent comes back.
    const std::vector<bool> overD = {true, false, true, false};
    const std::vector<std::vector<bool>> expected = {overC, overC, overD, overD, overC, overC};
    EXPECT_EQ(seen.accents, expected);
}

TEST_F(AnalyzerQueriesTest, ANoteWithoutLengthOffTheBeatIsUnaccented)
{
    Write({"clef key 2/2 e e e e h |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_GE(slices.size(), 3u);
    ASSERT_TRUE(analyzer.IsAccented(&slices[2], 0)) << "an eighth two eighths off the beat";
    // Sounding for no time, as a grace note does: nothing to measure the offset by.
    slices[2].voices[0].item->flags |= kItemVisualOnly;
    ASSERT_EQ(slices[2].voices[0].item->GetDurationTicks(), 0);
    EXPECT_FALSE(analyzer.IsAccented(&slices[2], 0));
}

TEST_F(AnalyzerQueriesTest, AHeldNoteIsNeverAccented)
{
    Write({"clef key 4/4 w |", "clef key 4/4 q q q q |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 4u);
    // Slice 2 is beat 3, a strong beat, where the whole note sounds without being struck. The
    // accent goes with the attack, and the quarter in the other voice has it.
    EXPECT_FALSE(analyzer.IsAccented(&slices[2], 0));
    EXPECT_TRUE(analyzer.FindAccentedAttack(&slices[2])) << "beat 3 of the moving voice";
    EXPECT_FALSE(analyzer.FindAccentedAttack(&slices[1]));
}

// ---- where errors go ---------------------------------------------------------------

TEST_F(AnalyzerQueriesTest, ErrorsGoToTheStavesTheStudentWrites)
{
    Write({"lock clef key 4/4 q@211 q@219 q@211 q@211 |", "clef key 4/4 w@180 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 4u);
    Staff* staff = nullptr;
    // On beat 2 the locked staff strikes A while the other only holds its C. The error goes to the
    // held C, since the given part is not the student's to correct, and its staff comes back
    // through the pointer.
    EXPECT_EQ(analyzer.FindSoundingNote(&slices[1], &staff), slices[1].voices[1].item)
        << "the held note of the editable staff, not the locked attack";
    EXPECT_EQ(staff, song->staves[1]);
    EXPECT_EQ(analyzer.FindSoundingNote(&slices[0], &staff), slices[0].voices[1].item);

    // The lock is looked up at the call and not stored in the slice, so the slices need not be cut
    // again. With no staff left to write in, the staff is set to null too and the one found before
    // does not linger.
    song->staves[1]->flags |= kStaffEditLocked;
    EXPECT_EQ(analyzer.FindSoundingNote(&slices[1], &staff), nullptr);
    EXPECT_EQ(staff, nullptr);
}

TEST_F(AnalyzerQueriesTest, TheBassVoiceOfTheLowestStaffCarriesTheReport)
{
    Write({"clef key 4/4 h@196 h@203 |", "clef key 4/4 h@180+126 h@180+126 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 2u);
    // The lower staff strikes 180 and 126 together. The place wanted is that of 126, the lowest
    // note of the lowest staff, and not simply the first one of that staff.
    const int bass = analyzer.FindBassVoiceOfLowestStaff(&slices[0]);
    EXPECT_EQ(slices[0].voices[bass].pitch, kC3);
    // Only the note of voice 0, the voice passed in, takes the highlight 0x10; the bass note stays
    // unmarked.
    analyzer.ReportErrorAtBassVoice(&slices[0], 0, 0x10, 7);
    EXPECT_EQ(slices[0].voices[0].item->Marks().highlight, 0x10u);
    EXPECT_EQ(slices[0].voices[bass].item->Marks().highlight, 0u);
}

// ---- intervals and voice positions ---------------------------------------------------

TEST_F(AnalyzerQueriesTest, IntervalsBetweenNotesAreReducedToAnOctave)
{
    Write({"clef key 4/4 q@180 q@234 q@288 q@180 |"});
    const auto notes = NotesOf(song->staves[0]);
    // 72 is the octave. One octave, two octaves and the way down all give it, so an octave is
    // never folded into a unison; equal pitches and a missing note give 0.
    EXPECT_EQ(Analyzer::IntervalCodeBetweenNotes(notes[0], notes[1]), 72);
    EXPECT_EQ(Analyzer::IntervalCodeBetweenNotes(notes[0], notes[2]), 72);
    EXPECT_EQ(Analyzer::IntervalCodeBetweenNotes(notes[2], notes[0]), 72);
    EXPECT_EQ(Analyzer::IntervalCodeBetweenNotes(notes[0], notes[3]), 0);
    EXPECT_EQ(Analyzer::IntervalCodeBetweenNotes(notes[0], nullptr), 0);
}

TEST_F(AnalyzerQueriesTest, IntervalSizeClasses)
{
    const std::map<int, int> classes = {{14, 1}, {15, 1}, {16, 2}, {24, 2}, {25, 2}, {34, 3}, {35, 3},
                                        {42, 4}, {43, 4}, {52, 5}, {53, 5}, {54, 5}, {62, 6}, {63, 6},
                                        {64, 6}, {72, 7}};
    // A code not in the map must give 0, among them all from 73 to 130. An interval wider than an
    // octave therefore has to be reduced before its size is asked.
    for (int code = 0; code <= 130; ++code) {
        const auto found = classes.find(code);
        EXPECT_EQ(Analyzer::IntervalSizeClass(code), found == classes.end() ? 0 : found->second) << code;
    }
}

TEST_F(AnalyzerQueriesTest, VoicePositionsAndTurningPoints)
{
    // Filled by hand, with no notes behind the records, which is all these queries need. Places
    // without a pitch do not count, so place 2 is the lowest voice here and only place 1 has a
    // neighbour on both sides.
    AnalyzerSlice slice;
    slice.voices[0].pitch = kG;
    slice.voices[1].pitch = kE;
    slice.voices[2].pitch = kC;
    EXPECT_FALSE(Analyzer::IsInnerVoice(&slice, 0));
    EXPECT_TRUE(Analyzer::IsInnerVoice(&slice, 1));
    EXPECT_FALSE(Analyzer::IsInnerVoice(&slice, 2));
    AnalyzerSlice single;
    single.voices[0].pitch = kC;
    EXPECT_FALSE(Analyzer::IsInnerVoice(&single, 0)) << "a single voice is never inner";

    EXPECT_TRUE(Analyzer::HasThirdOrSixth(&slice));
    AnalyzerSlice open;
    open.voices[0].pitch = kG;
    open.voices[1].pitch = kC;
    EXPECT_FALSE(Analyzer::HasThirdOrSixth(&open));
    open.voices[1].pitch = kC5; // G up to C is a fourth, C down to G a fifth
    EXPECT_FALSE(Analyzer::HasThirdOrSixth(&open));
    open.voices[1].pitch = kE + 54; // E5 over G4: a sixth
    EXPECT_TRUE(Analyzer::HasThirdOrSixth(&open));

    // A reference, so the edits below reach the slice that is queried. The voice is E, 196: it
    // lies between 188 and 203, above 188 on both sides, then below 211 on both sides. A
    // pitchAfter of 0 stands for no following note.
    SliceVoice& voice = slice.voices[1];
    voice.attackCode = 1;
    voice.pitchBefore = kD;
    voice.pitchAfter = kF;
    EXPECT_FALSE(Analyzer::IsMelodicTurningPoint(&slice, 1)) << "a passing note";
    voice.pitchAfter = kD;
    EXPECT_TRUE(Analyzer::IsMelodicTurningPoint(&slice, 1)) << "a high point";
    voice.pitchBefore = voice.pitchAfter = kG;
    EXPECT_TRUE(Analyzer::IsMelodicTurningPoint(&slice, 1)) << "a low point";
    voice.pitchAfter = 0;
    EXPECT_TRUE(Analyzer::IsMelodicTurningPoint(&slice, 1)) << "the last note";
    voice.attackCode = 0;
    EXPECT_FALSE(Analyzer::IsMelodicTurningPoint(&slice, 1)) << "not attacked";
}

TEST_F(AnalyzerQueriesTest, NotesAroundARecord)
{
    // The half note is tied to the quarter on beat 3, so slice 1 starts at 30240 with another note
    // object of the same pitch. Slice 2 starts with the D on beat 4.
    Write({"clef key 4/4 h@180~ q@180 q@188 | q@196 q@203 h@211 |", "clef key 4/4 w@126 | w@126 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_GE(slices.size(), 3u);
    StaffItem* tiedOn = slices[0].voices[0].item;
    ASSERT_EQ(slices[1].time, 2 * 15120u);
    EXPECT_EQ(Analyzer::FindMatchingNoteInSlice(&slices[1], tiedOn), slices[1].voices[0].item)
        << "the note it is tied to";
    // In its own slice the note matches itself; the D of slice 2 is no match although it follows
    // in the same voice.
    EXPECT_EQ(Analyzer::FindMatchingNoteInSlice(&slices[0], tiedOn), tiedOn);
    EXPECT_EQ(Analyzer::FindMatchingNoteInSlice(&slices[2], tiedOn), nullptr);
    EXPECT_EQ(Analyzer::FindMatchingNoteInSlice(&slices[0], nullptr), nullptr);

    // From the D: E and F follow, and the third note after is G.
    const int d = RecordOf(slices[2], kD);
    ASSERT_GE(d, 0);
    // The count runs across the bar line: 188 on beat 4, then 196, 203 and 211 in the next
    // measure.
    StaffItem* third = analyzer.FindThirdFollowingNote(&slices[2], d);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->GetPitch(), kG);
    EXPECT_EQ(analyzer.FindThirdFollowingNote(&slices[0], 1), nullptr) << "the bass has one note after";
}

TEST_F(AnalyzerQueriesTest, AThirdAboveTheBassSoundsOrIsReachedByStep)
{
    AnalyzerSlice slice;
    // The third is looked for by pitch class: 250 and 196 both leave 34 modulo 54, so its octave
    // does not matter. F in its place is a fourth, and nothing in these bare records leads on to
    // E.
    slice.voices[0].pitch = kE + 54;
    slice.voices[1].pitch = kC;
    EXPECT_TRUE(Analyzer::HasThirdAboveBass(&slice, kC)) << "E in any octave";
    slice.voices[0].pitch = kF;
    EXPECT_FALSE(Analyzer::HasThirdAboveBass(&slice, kC));
}

TEST_F(AnalyzerQueriesTest, ANoteIsClassedInItsOwnSlice)
{
    Write({"clef key 4/4 h@188 h@196 |", "clef key 4/4 h@180 h@180 |"});
    Analyzer analyzer(nullptr);
    // The query takes a staff and a note and finds the slice by itself, so none are cut here. D
    // over C is 8 codes, a second; E over C is 16, a third. A null staff gives no dissonance.
    const auto notes = NotesOf(song->staves[0]);
    EXPECT_TRUE(analyzer.ClassifyDissonanceOfNote(song->staves[0], notes[0])) << "D over C";
    EXPECT_FALSE(analyzer.ClassifyDissonanceOfNote(song->staves[0], notes[1])) << "E over C";
    EXPECT_FALSE(analyzer.ClassifyDissonanceOfNote(nullptr, notes[0]));
}

// ---- consonance -------------------------------------------------------------------------

// The rule table written out: 0 consonant, 1 dissonant, and the three
// classes that depend on word 4.
enum class PairClass { kConsonant, kDissonant, kImperfect, kFourth, kTritone };

PairClass ClassOfCode(int code)
{
    // 5 is the unison, 43 the fifth and 72 the octave; 24 and 25 are thirds, 52 and 53 sixths, 35
    // and 42 the augmented fourth and the diminished fifth. A code not named here is expected to
    // be dissonant.
    switch (code) {
    case 5: case 43: case 72: return PairClass::kConsonant;
    case 24: case 25: case 52: case 53: return PairClass::kImperfect;
    case 34: return PairClass::kFourth;
    case 35: case 42: return PairClass::kTritone;
    default: return PairClass::kDissonant;
    }
}

TEST_F(AnalyzerQueriesTest, DissonantPairsFollowTheRuleTableForEveryInterval)
{
    Analyzer analyzer(nullptr);
    int checked = 0;
    for (int lower = 180; lower < 234; ++lower) {
        // Some of the 54 slots have no note name, so no interval can be spelled from them; both
        // loops pass over these.
        if (!IsSpelledSlot(PitchSlot(lower)))
            continue;
        for (int upper = lower; upper <= lower + kPitchCodesPerOctave; ++upper) {
            if (!IsSpelledSlot(PitchSlot(upper)))
                continue;
            int code = IntervalCodeBetween(lower, upper);
            // The code can come with an offset added; taking it off leaves the plain code that the
            // classes are listed by.
            if (code > kIntervalCodeOffset)
                code -= kIntervalCodeOffset;
            const PairClass kind = ClassOfCode(code);
            // All eight settings of three bits: bit 0 makes thirds and sixths dissonant, bit 1 a
            // fourth that includes the bass, and bit 2 frees the tritone unless its lower note is
            // the bass. They go straight into the working word, so neither a style nor an analysis
            // is needed.
            for (uint32_t bits = 0; bits < 8; ++bits) {
                analyzer.workingWords[Analyzer::kDissonanceRules] = bits;
                // Compound forms answer as the simple ones; order does not matter.
                for (int octaves = 0; octaves <= 2; ++octaves) {
                    const int high = upper + octaves * kPitchCodesPerOctave;
                    if (octaves > 0 && upper == lower)
                        continue; // an octave above a unison is the octave row
                    // The bass is the lower note, the upper one, or 100, which lies below both and
                    // equals neither.
                    for (int bass : {lower, high, 100}) {
                        bool expected = true;
                        switch (kind) {
                        case PairClass::kConsonant: expected = false; break;
                        case PairClass::kDissonant: expected = true; break;
                        case PairClass::kImperfect: expected = (bits & 1) != 0; break;
                        case PairClass::kFourth: expected = (bits & 2) && (bass == lower || bass == high); break;
                        // The fourth compares pitches, but the tritone compares pitch classes, so
                        // a bass in another octave still counts as its lower note. With bit 2 set,
                        // F under B is dissonant over a bass F and free over a bass B.
                        case PairClass::kTritone: expected = !(bits & 4) || PitchSlot(bass) == PitchSlot(lower); break;
                        }
                        ASSERT_EQ(analyzer.IsDissonantPair(lower, high, bass), expected)
                            << lower << " " << high << " code " << code << " bits " << bits << " bass " << bass;
                        ASSERT_EQ(analyzer.IsDissonantPair(high, lower, bass), expected);
                        ++checked;
                    }
                }
            }
        }
    }
    EXPECT_FALSE(analyzer.IsDissonantPair(0, kC, kC));
    // Shows that the loops did not skip all pairs.
    EXPECT_GT(checked, 0);
}

TEST_F(AnalyzerQueriesTest, AnOctaveAboveAUnisonIsAnOctave)
{
    // The table test leaves out the unison widened by octaves, so it is checked here: one and two
    // octaves above C must both count as an octave and be consonant.
    Analyzer analyzer(nullptr);
    EXPECT_FALSE(analyzer.IsDissonantPair(kC, kC5, kC));
    EXPECT_FALSE(analyzer.IsDissonantPair(kC, kC6, kC));
    EXPECT_FALSE(analyzer.IsDissonantPair(kC, kC, kC));
}

// ---- blame -------------------------------------------------------------------------------

struct Blame {
    bool result = false;
    // Null when no single note is to blame, which can be so even when the result is true.
    StaffItem* culprit = nullptr;
    bool clash = false;
};

Blame Classify(const Analyzer& analyzer, const AnalyzerSlice& slice, int v)
{
    Blame blame;
    blame.result = analyzer.ClassifyDissonance(&slice, v, &blame.culprit, &blame.clash);
    return blame;
}

TEST_F(AnalyzerQueriesTest, EqualNotesClashingWithTheBassShareTheBlame)
{
    // Both are half notes struck together, 188 over 180, so neither length nor start sets one
    // apart. The dissonance still counts, but without a culprit.
    Write({"clef key 4/4 h@188 h@188 |", "clef key 4/4 h@180 h@180 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    const Blame blame = Classify(analyzer, slices[0], 0);
    EXPECT_TRUE(blame.result);
    EXPECT_EQ(blame.culprit, nullptr);
    EXPECT_TRUE(blame.clash);
}

TEST_F(AnalyzerQueriesTest, TheShorterNoteAgainstTheBassIsToBlame)
{
    Write({"clef key 4/4 q@188 q@196 h@196 |", "clef key 4/4 h@180 h@180 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    Blame blame = Classify(analyzer, slices[0], 0);
    EXPECT_TRUE(blame.result);
    // D lasts 15120 ticks and C 30240, so D is to blame whichever voice is asked about. Only the
    // clash flag differs: false when D itself is judged, true when the bass is.
    EXPECT_EQ(blame.culprit, slices[0].voices[0].item);
    EXPECT_FALSE(blame.clash);
    blame = Classify(analyzer, slices[0], 1);
    EXPECT_TRUE(blame.result) << "the bass takes part";
    EXPECT_EQ(blame.culprit, slices[0].voices[0].item) << "struck together: the shorter is to blame";
    EXPECT_TRUE(blame.clash);
    EXPECT_FALSE(Classify(analyzer, slices[1], 0).result) << "E over C";
}

TEST_F(AnalyzerQueriesTest, BetweenUpperVoicesTheIntervalDecides)
{
    struct Row {
        const char* what;
        int top;
        int middle;
        int culprit; // the pitch to blame
    };
    // The three notes are struck together and equally long, so the interval between the upper two
    // has to decide. F over E is 7 codes, a second, and blames E; F over G is 203 - 157 = 46, a
    // seventh, and blames F.
    const Row rows[] = {
        {"a second blames the lower note", kF, kE, kE},
        {"a seventh blames the upper note", kF, kG3, kF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        song = std::make_unique<Song>();
        Write({"clef key 4/4 h@" + std::to_string(row.top), "clef key 4/4 h@" + std::to_string(row.middle),
               "clef:bass key 4/4 h@126"});
        Analyzer analyzer(nullptr);
        const auto slices = Slices(analyzer);
        ASSERT_EQ(slices[0].CountVoices(), 3);
        const Blame blame = Classify(analyzer, slices[0], 0);
        EXPECT_TRUE(blame.result);
        EXPECT_TRUE(blame.clash) << "both struck together";
        ASSERT_NE(blame.culprit, nullptr);
        EXPECT_EQ(blame.culprit->GetPitch(), row.culprit);
        // F makes a fourth with the bass C. It is consonant here because no style is set and bit 1
        // of the dissonance word is clear.
        EXPECT_FALSE(Classify(analyzer, slices[0], 2).result) << "the bass is consonant with both";
    }
}

TEST_F(AnalyzerQueriesTest, AHeldNoteAgainstAnAttackBlamesTheOneThatEndsFirst)
{
    Write({"clef key 4/4 h@211 h@211 |", "clef key 4/4 q@196 q@203 h@196 |", "clef:bass key 4/4 w@126 |"});
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 3u);
    // On beat 2 F is struck under the G held since beat 1. Both end at 30240, so the ends cannot
    // decide; F began at 15120 and G at 0, and the later one takes the blame.
    const int f = RecordOf(slices[1], kF);
    const Blame blame = Classify(analyzer, slices[1], f);
    EXPECT_TRUE(blame.result);
    EXPECT_FALSE(blame.clash);
    EXPECT_EQ(blame.culprit, slices[1].voices[f].item) << "F ends with the held G but began later";
}

TEST_F(AnalyzerQueriesTest, AHeldPedalNoteMakesNoDissonanceUnderItsException)
{
    Write({"clef key 4/4 w@211 |", "clef key 4/4 q@196 q@203 h@196 |", "clef:bass key 4/4 w@126 |"});
    // Marks the whole note as a pedal. The mark alone changes nothing: F against G stays a
    // dissonance until exception bit 16 is set below, and then neither of the two is one.
    NotesOf(song->staves[0])[0]->alternateBits |= 0x4000;
    Analyzer analyzer(nullptr);
    const auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 3u);
    const int f = RecordOf(slices[1], kF);
    const int g = RecordOf(slices[1], kG);
    EXPECT_TRUE(Classify(analyzer, slices[1], f).result) << "without the exception the pedal counts";
    EXPECT_TRUE(Classify(analyzer, slices[1], g).result);
    analyzer.workingWords[Analyzer::kDissonanceExceptions] |= 1u << 16;
    EXPECT_FALSE(Classify(analyzer, slices[1], f).result) << "the pedal is left out of the count";
    EXPECT_FALSE(Classify(analyzer, slices[1], g).result) << "the held pedal itself";
}

TEST_F(AnalyzerQueriesTest, WithChordSymbolsOnlyTheChordSeventhIsADissonance)
{
    Write({"clef key 4/4 h@203 h@196 |"});
    Analyzer analyzer(nullptr);
    // Not const, because root and chord type are written into the slices by hand in place of a
    // symbol in the song. Only one voice sounds, so there is no other note to clash with and the
    // answer can come from the chord alone.
    auto slices = Slices(analyzer);
    ASSERT_EQ(slices.size(), 2u);
    analyzer.hasChordSymbols = 1;
    analyzer.workingWords[Analyzer::kHarmonicRules] |= 1u << 15;
    for (AnalyzerSlice& slice : slices) {
        slice.root = static_cast<uint16_t>(PitchSlot(kG));
        slice.chordType = 5; // G7
    }
    EXPECT_TRUE(Classify(analyzer, slices[0], 0).result) << "F is the seventh of G7";
    EXPECT_FALSE(Classify(analyzer, slices[1], 0).result) << "E is no tone of G7";
    // The seventh of the chord is one of its essential tones, so bit 26 turns the answer for F
    // around while the slice and its chord stay the same.
    analyzer.workingWords[Analyzer::kDissonanceExceptions] |= 1u << 26;
    EXPECT_FALSE(Classify(analyzer, slices[0], 0).result) << "essential tones dissonate freely";

    slices[1].voices[0].flags |= kSliceNotChordTone;
    EXPECT_FALSE(Classify(analyzer, slices[1], 0).result) << "a non-chord tone consonant with all";
    // Places run from 0 to 7, so 8 must be refused. Both out pointers may be null in such a call.
    EXPECT_FALSE(analyzer.ClassifyDissonance(&slices[1], 8, nullptr, nullptr));
}

// ---- the chord tones the rules judge by ----------------------------------------------

// The hand-written lists of the rules, tone by tone: codes 1 to 57.
std::map<int, int> ListedTones(std::initializer_list<std::pair<int, std::vector<int>>> rows)
{
    // Turns rows of one distance and many codes into a lookup by code. A code in no row stays out
    // of the map, which the test reads as 0, no such tone; a code in two rows would keep the later
    // distance.
    std::map<int, int> tones;
    for (const auto& [distance, codes] : rows)
        for (int code : codes)
            tones[code] = distance;
    return tones;
}

std::vector<int> Range(int first, int last)
{
    // Both ends belong to the range: Range(26, 31) gives six codes.
    std::vector<int> codes;
    for (int code = first; code <= last; ++code)
        codes.push_back(code);
    return codes;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ChordTonesTest, TheChordRowsDecideWhereTheHandListsDiffer)
{
    // Distances are pitch codes above the root. 16 is a major third, as from C 180 to E 196, and
    // 15 a minor one. 31 is the perfect fifth, with 30 diminished and 32 augmented; 46 is the
    // minor seventh, 47 the major and 45 the diminished.
    const std::map<int, int> thirds = ListedTones({
        {16, Join({{1, 4, 5, 8, 9, 13, 16, 17, 21}, Range(26, 31), Range(33, 35), Range(37, 41), Range(44, 56)})},
        {15, {2, 3, 6, 7, 10, 11, 12, 14, 18, 20, 22, 23, 24, 32, 36, 42, 57}},
    });
    const std::map<int, int> fifths = ListedTones({
        {31, Join({{1, 2, 5, 6, 8, 9, 10, 12, 13, 14, 16, 17, 18, 20, 21, 22, 23, 26}, Range(33, 42), Range(44, 48),
                   {52}, Range(54, 57)})},
        {30, {3, 7, 11, 24, 30, 32, 51, 53}},
        {32, {4, 31, 49, 50}},
    });
    const std::map<int, int> sevenths = ListedTones({
        {46, {5, 6, 11, 31, 32, 33, 34, 36, 44, 49, 54}},
        {47, {9, 10, 23, 35, 45, 52}},
        {45, {7, 24}},
    });
    // Where a chord row says otherwise, its answer and why it holds.
    struct Pinned {
        int row;
        const char* reason;
    };
    // Keyed by tone and chord code, and stronger than the lists above. Chord 32 is listed with a
    // third of 15 but its row answers 16; chord 44 is listed with a fifth of 31 but its row
    // answers 0, no fifth.
    const std::map<std::pair<char, int>, Pinned> pinned = {
        {{'3', 23}, {0, "a suspended fourth stands for the third"}},
        {{'3', 24}, {16, "the row is spelled from the sharp below the root: C# E G Bb over C"}},
        {{'5', 24}, {31, "G over C, spelled from C#"}},
        {{'7', 24}, {46, "B-flat over C, spelled from C#"}},
        {{'3', 32}, {16, "a dominant seventh with a flat fifth has a major third"}},
        {{'7', 36}, {47, "minor 9th sharp 7 holds a major seventh, not a B-flat"}},
        {{'5', 44}, {0, "no fifth in a seventh chord without fifth"}},
        {{'5', 45}, {0, "no fifth in a major seventh chord without fifth"}},
        {{'5', 46}, {0, "no fifth in a ninth chord without fifth"}},
        {{'3', 52}, {15, "minor 9th major 7 is minor"}},
        {{'5', 54}, {0, "7th aug 9 has no fifth"}},
        {{'3', 55}, {15, "minor 9th without seventh is minor"}},
    };
    // Goes from 0 to 72 and then jumps to 1000, a code far outside the lists, for which all three
    // distances must be 0.
    for (int code = 0; code <= 1000; code = code < 72 ? code + 1 : 1000) {
        const ChordToneDistances tones = ChordTonesOfCode(code);
        const std::pair<char, int> answers[] = {{'3', tones.third}, {'5', tones.fifth}, {'7', tones.seventh}};
        const std::map<int, int>* lists[] = {&thirds, &fifths, &sevenths};
        for (int t = 0; t < 3; ++t) {
            const auto listed = lists[t]->find(code);
            const int expected = listed == lists[t]->end() ? 0 : listed->second;
            const int answer = answers[t].second;
            // Prints the pinned differences too, so the output shows all places where list and row
            // part ways; whether the test passes is decided below.
            if (answer != expected)
                std::printf("chord code %d tone %c: list %d, chord row %d\n", code, answers[t].first, expected, answer);
            const auto reason = pinned.find({answers[t].first, code});
            if (reason != pinned.end())
                EXPECT_EQ(answer, reason->second.row) << code << ": " << reason->second.reason;
            else
                EXPECT_EQ(answer, expected) << "code " << code << " tone " << answers[t].first;
        }
        // The step from 1000 leads to 1000 again, so without this break the loop would not end.
        if (code == 1000)
            break;
    }
    // Root class plus distance, folded into the octave: G is 49, and 49 + 46 = 95, less 54, is 41,
    // the class of F. A chord without a seventh and an unknown code both give 0.
    EXPECT_EQ(ChordSeventhClass(PitchSlot(kG), 5), PitchSlot(kF));
    EXPECT_EQ(ChordSeventhClass(PitchSlot(kG), 1), 0);
    EXPECT_EQ(ChordSeventhClass(PitchSlot(kG), 1000), 0) << "a file's unknown code";
}

// ---- marks -----------------------------------------------------------------------------

TEST_F(AnalyzerQueriesTest, PrepareStartsFromCleanMarksButKeepsThePedalMark)
{
    Write({"clef key 4/4 h@180 h@188 |"});
    StaffItem* note = NotesOf(song->staves[0])[0];
    // Two marks at once, 0x8000 and 0x4000. The first is left from an analysis and must go; the
    // second is the pedal mark that a dissonance exception depends on, so losing it would change
    // how the held note is judged the next time.
    note->alternateBits = 0xC000;
    note->SetMark(&StaffItemMarks::markBits, 0x3);
    note->SetMark(&StaffItemMarks::highlight, 0x5);
    Analyzer analyzer(nullptr);
    analyzer.Prepare(song.get());
    EXPECT_EQ(note->alternateBits, 0x4000) << "the last non-chord-tone mark goes, the pedal mark stays";
    EXPECT_EQ(note->Marks().markBits, 0);
    EXPECT_EQ(note->Marks().highlight, 0u);
}

TEST_F(AnalyzerQueriesTest, TheCollectorsChordToneFlagFollowsTheClassification)
{
    Write({"clef key 4/4 q@211 q@211 h@211 |", "clef key 4/4 q@188 q@188 h@188 |", "clef:bass key 4/4 w@126 |"});
    // A chord on C at the start: G, 31 codes above C, is its fifth, while D is foreign to it.
    TestSupport::AddChordSymbol(*song, 1, kC, 1);
    Analyzer analyzer(nullptr);
    analyzer.Prepare(song.get());
    analyzer.searchTick = 1;
    // A copy, so the chord is identified without writing into the slice the analyzer itself holds.
    AnalyzerSlice classed = *analyzer.currentSlice;
    analyzer.IdentifySliceChord(&classed);
    Staff::NoteWindowRecord records[Staff::kNoteWindowRecords];
    int32_t time = 0;
    song->CollectSoundingPitches(&time, 1, 0, records);
    std::map<int, uint16_t> flags;
    // Records without a pitch are unused places and would otherwise all land under key 0.
    for (const Staff::NoteWindowRecord& record : records)
        if (record.pitch != 0)
            flags[record.pitch] = record.flags;
    // Reading a missing key from the map adds it with flags 0. The check for D expects a clear bit
    // and would then pass with no D collected at all, so both pitches must be present first.
    ASSERT_TRUE(flags.count(kD) && flags.count(kG));
    EXPECT_EQ(flags[kD] & 0x200, 0) << "D is no tone of C";
    EXPECT_EQ(flags[kG] & 0x200, 0x200);
}

} // namespace
