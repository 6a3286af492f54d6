// Repair mode: the moves of RepairNote by error code, the chord tone a voice
// is given, the revoicing of a doubled note, the chord-tone pass, and the
// fixed notes of a generated cadence, which no repair moves.

#include "counterpoint/analyzer/Analyzer.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/ChunkedBuffer.h"
#include "tests/counterpoint/analyzer/AnalyzerFixture.h"
#include "tests/generation/CountedDraws.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Writes short scripted staves, cuts them into slices, calls a repair method of the analyzer on a
// slice and compares the staff's pitches with the expected ones. Tests about chords first set
// root, chord type and inversion on the slice by hand. Random choices come from seeded, counted
// draws, so a test can also check how many choices were made. Pitches are numbers with 54 to the
// octave: C3 is 126 and C4 is 180, and the remainder by 54 tells the note, 18 for C, 34 for E, 49
// for G. Staff and slice record hold a pitch separately.
constexpr int kC3 = 126;
constexpr int kC4 = 180;
constexpr int kE4 = 196;
constexpr int kG4 = 211;

// The analyzer tests' song with the random draws of a seeded generator.
class RepairTest : public AnalyzerTest::AnalyzerFixture {
protected:
    RepairTest() { TestSupport::CountedDraws::Seed(7); }
    // The draw function is shared by the whole process, so the default goes back here; otherwise a
    // later test would go on with the counted draws.
    ~RepairTest() override { SetRunningActivityDraw(&CantavoCore::RunningActivity::Draw); }

    // Filters the staff's linked list down to its notes, so index 1 is the second note whatever
    // clef, key or bar lines stand between.
    static std::vector<StaffItem*> NotesOf(Staff* staff)
    {
        std::vector<StaffItem*> notes;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                notes.push_back(item);
        return notes;
    }
    // Reads the pitches from the staff's items and not from the slice records, so it shows what a
    // repair wrote into the song.
    std::vector<int> Pitches(int staff = 0)
    {
        std::vector<int> pitches;
        for (StaffItem* note : NotesOf(song->staves[staff]))
            pitches.push_back(note->GetPitch());
        return pitches;
    }
    void FixAll()
    {
        // The mark is added with an or, which leaves the other alternate bits of a note as they
        // were.
        for (Staff* staff : song->staves)
            for (StaffItem* note : NotesOf(staff))
                note->alternateBits |= kNoteFixed;
    }
};

// ---- RepairNote, one row per row of its table -----------------------------------------

TEST_F(RepairTest, EachCodeMovesItsNote)
{
    // One row: the script of a single staff, the index of the slice to repair, the error code, and
    // the pitches of the whole staff afterwards. Comparing the whole staff also catches a move of
    // the wrong note.
    struct Case {
        const char* what;
        std::string script;
        size_t slice;
        int code;
        std::vector<int> after;
    };
    // In several rows the note that moves is not the slice's own. Code 1 at slice 0 turns the next
    // note from 242 into 203, which is 180 plus 23, a fourth; falling from 234 it gives 234 minus
    // 23, or 211. Code 9 at slice 0 moves the note two later, 227 to 211, a step below the middle
    // note's 219. In the last two rows the target leaves the range of pitches, such as 40 minus
    // 54, so the staff stays as written.
    const Case cases[] = {
        {"1: the next note a fourth from this one", "clef key 4/4 q@180 q@242 q@234 q@180 |", 0, 1,
         {180, 203, 234, 180}},
        {"1: falling, a fourth below", "clef key 4/4 q@234 q@173 q@180 q@180 |", 0, 1, {234, 211, 180, 180}},
        {"2: a repeated note goes an octave down", "clef key 4/4 q@180 q@180 q@180 q@180 |", 1, 2,
         {180, 180, 126, 180}},
        {"2: a rising one an octave above this", "clef key 4/4 q@180 q@180 q@250 q@180 |", 1, 2,
         {180, 180, 234, 180}},
        {"3: approached from above, rising on: the next a step down", "clef key 4/4 q@196 q@180 q@219 q@180 |", 1,
         3, {196, 180, 211, 180}},
        {"4: this a step back towards the note before", "clef key 4/4 q@173 q@180 q@196 q@180 |", 1, 4,
         {173, 165, 196, 180}},
        {"9: the note two after a step back", "clef key 4/4 q@180 q@219 q@227 q@180 |", 0, 9, {180, 219, 211, 180}},
        {"11: a note out of the key takes the key's accidental", "clef key 4/4 q@180 q@181 q@188 q@180 |", 1, 11,
         {180, 180, 188, 180}},
        {"12: this a step against its approach", "clef key 4/4 q@173 q@180 q@188 q@180 |", 1, 12,
         {173, 173, 188, 180}},
        {"15: the far note of a tritone a step back, past the middle note", "clef key 4/4 q@203 q@219 q@227 q@180 |",
         0, 15, {203, 219, 211, 180}},
        {"22: a leap of an octave narrowed by a step", "clef key 4/4 q@180 q@234 q@242 q@180 |", 0, 22,
         {180, 227, 242, 180}},
        {"137: C C# C C#: the C# a step off", "clef key 4/4 q@180 q@181 q@180 q@181 |", 1, 137, {180, 173, 180, 181}},
        {"148: the scale pitch at or below", "clef key 4/4 q@180 q@181 q@188 q@180 |", 1, 148, {180, 180, 188, 180}},
        {"43: no repair", "clef key 4/4 q@180 q@242 q@234 q@180 |", 0, 43, {180, 242, 234, 180}},
        {"12 on G7 approached from above: A7 is past the last code", "clef key 4/4 q@374 q@373 q@373 q@373 |", 1, 12,
         {374, 373, 373, 373}},
        {"2 on a repeated 40: an octave below is no pitch", "clef:bass key 4/4 q@40 q@40 q@40 q@40 |", 1, 2,
         {40, 40, 40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new song and a new analyzer for each row keep the moves and the changed mark of one
        // row out of the next.
        song = std::make_unique<Song>();
        Write({c.script});
        Analyzer analyzer(nullptr);
        auto slices = Slices(analyzer);
        // Stops the test before an index past the end if a script yields fewer slices than the row
        // needs.
        ASSERT_GT(slices.size(), c.slice);
        analyzer.RepairNote(&slices[c.slice], 0, c.code);
        EXPECT_EQ(Pitches(), c.after);
        // The mark is 1 even for code 43 and for the rows whose pitches stay the same, so it does
        // not prove that a note moved.
        EXPECT_EQ(analyzer.changed, 1);
    }
}

TEST_F(RepairTest, AMovedNextNoteIsSeenByTheSlice)
{
    Write({"clef key 4/4 q@180 q@180 q@180 q@180 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    analyzer.RepairNote(&slices[1], 0, 2);
    // The repair at slice 1 moves the following note, and the slice's copy of that pitch must
    // follow: 180 less an octave of 54 is 126.
    EXPECT_EQ(slices[1].voices[0].pitchAfter, 126);
    // Read after the first move, so the difference checked below can come from the second call
    // alone.
    const uint32_t generation = song->staves[0]->generation;
    analyzer.RepairNote(&slices[1], 0, 2);
    EXPECT_NE(song->staves[0]->generation, generation) << "a move stamps the staff for undo";
}

TEST_F(RepairTest, ARepeatedNoteMovesAStepTheSameWayForTheSameSeed)
{
    std::vector<int> moved;
    for (int run = 0; run < 2; ++run) {
        // Seeding again inside the loop gives both runs the same draws. The list of ranges must
        // start afresh too, since the second run again expects a single entry.
        TestSupport::CountedDraws::Seed(11);
        song = std::make_unique<Song>();
        Write({"clef key 4/4 q@196 q@180 q@180 q@188 |"});
        Analyzer analyzer(nullptr);
        auto slices = Slices(analyzer);
        analyzer.RepairNote(&slices[1], 0, 17);
        moved.push_back(Pitches()[1]);
        EXPECT_EQ(TestSupport::CountedDraws::ranges, std::vector<int16_t>{1});
        // Here the slice's own note moves while its record still says C4, unlike the next note's
        // pitch in the test above, which is updated. Code that reads the record after such a
        // repair sees the old pitch.
        EXPECT_EQ(slices[1].voices[0].pitch, kC4) << "the record keeps its pitch";
    }
    // The two outcomes are the neighbours of C4 in the key: B3 at 173 and D4 at 188.
    EXPECT_TRUE(moved[0] == 173 || moved[0] == 188) << moved[0];
    EXPECT_EQ(moved[0], moved[1]);
}

TEST_F(RepairTest, FixedNotesNeverMove)
{
    // Each code runs on every slice, the first and the last included, where a neighbour on one
    // side does not exist.
    for (int code : {1, 2, 3, 4, 9, 11, 12, 15, 17, 22, 64, 137, 148}) {
        SCOPED_TRACE(code);
        song = std::make_unique<Song>();
        Write({"clef key 4/4 q@180 q@242 q@181 q@227 | q@180 q@180 q@203 q@180 |"});
        FixAll();
        const std::vector<int> before = Pitches();
        Analyzer analyzer(nullptr);
        auto slices = Slices(analyzer);
        for (AnalyzerSlice& slice : slices)
            analyzer.RepairNote(&slice, 0, code);
        EXPECT_EQ(Pitches(), before);
        // After a call for each slice the value is still 1, so it works as a flag and not as a
        // count of repairs.
        EXPECT_EQ(analyzer.changed, 1);
    }
}

TEST_F(RepairTest, AFixedNextNoteMovesThisOneInstead)
{
    Write({"clef key 4/4 q@173 q@180 q@242 q@180 |"});
    // Code 1 would otherwise move this third note, as the first row of the table shows. With it
    // fixed, the slice's own note goes from 180 to 188, and the leap up to 242 shrinks from 62 to
    // 54.
    NotesOf(song->staves[0])[2]->alternateBits |= kNoteFixed;
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    analyzer.RepairNote(&slices[1], 0, 1);
    EXPECT_EQ(Pitches(), (std::vector<int>{173, 188, 242, 180})) << "a step up towards the leap";
}

TEST_F(RepairTest, TheFixedMarkOutlivesAnAnalysisAndARecordRoundTrip)
{
    Write({"clef key 4/4 q@180 q@242 q@234 q@180 |"});
    StaffItem* fixed = NotesOf(song->staves[0])[1];
    fixed->alternateBits |= kNoteFixed;
    Analyzer analyzer(nullptr);
    // Prepare clears other marks from the notes, such as the kept resolution in a later test, but
    // has to leave the fixed mark alone.
    analyzer.Prepare(song.get());
    EXPECT_TRUE(Analyzer::IsFixedNote(fixed));
    EXPECT_EQ(song->staves[0]->CountMarkedItems(), 0) << "a fixed note alone is unmarked";

    auto* buffer = new ChunkedBuffer(ChunkedBuffer::kChunkSize, nullptr);
    ASSERT_NE(fixed->WriteRecord(buffer), nullptr);
    uint32_t length = 0;
    uint8_t* flat = buffer->Flatten(&length);
    // The item to read into belongs to the test, which deletes it below. The mark was set on the
    // first item alone, so finding it here shows that the record carries it.
    StaffItem* read = song->staves[0]->CreateItem(kStaffItemNote, 35, 180);
    EXPECT_TRUE(read->ReadRecord(flat, nullptr, length));
    EXPECT_TRUE(Analyzer::IsFixedNote(read));
    // The flat copy is an array of the caller's own, released apart from the chain of chunks it
    // was made from.
    delete[] flat;
    ChunkedBuffer::DeleteChain(buffer);
    delete read;
}

// ---- chord tones -----------------------------------------------------------------------------

TEST_F(RepairTest, TheBassOfAFirstInversionTakesTheThird)
{
    Write({"clef key 4/4 q@234 w@234 |", "clef:bass key 4/4 q@126 w@126 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    AnalyzerSlice& slice = slices[1];
    // With root 18 and this chord type the triad is C, E and G. The first inversion puts the third
    // in the bass, so the remainder wanted is 34.
    slice.root = 18;
    slice.chordType = 1;
    slice.inversion = 1;
    TestSupport::CountedDraws::Seed(3);
    analyzer.SetVoiceToChordTone(&slice, 1);
    // The bass clef's range from 95 to 173 holds one E: E3.
    const int bass = NotesOf(song->staves[1])[1]->GetPitch();
    // E3 is 126 plus 16. The neighbouring Es, 88 and 196, fall outside the range of 95 to 173, so
    // the result does not hang on the seed.
    EXPECT_EQ(bass, 142);
    EXPECT_EQ(slice.voices[1].pitch, bass);
    EXPECT_EQ(analyzer.changed, 1);
}

TEST_F(RepairTest, ABassOnANinthKeepsItsPitch)
{
    Write({"clef key 4/4 q@234 w@234 |", "clef:bass key 4/4 q@126 w@126 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    slices[1].root = 18;
    slices[1].chordType = 1;
    // For this inversion the bass gets no chord tone: no draw is made and the second note stays on
    // C3.
    slices[1].inversion = 4;
    analyzer.SetVoiceToChordTone(&slices[1], 1);
    EXPECT_EQ(Pitches(1), (std::vector<int>{kC3, kC3}));
    EXPECT_EQ(TestSupport::CountedDraws::Count(), 0u);
}

TEST_F(RepairTest, AnUpperVoiceOfACompleteTriadDrawsRootOrFifthFirst)
{
    Write({"clef key 4/4 q@234 w@234 |", "clef key 4/4 q@196 w@196 |", "clef:bass key 4/4 q@126 w@139 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    AnalyzerSlice& slice = slices[1];
    slice.root = 18;
    slice.chordType = 1;
    // The records now read 234, 196 and 157, with remainders 18, 34 and 49, while the bass note on
    // the staff is still 139. The search for a missing chord tone therefore has to work from the
    // records.
    slice.voices[2].pitch = 157; // G3 in the record only: the triad is complete
    analyzer.SetVoiceToChordTone(&slice, 0);
    // The clef's ranges leave no room for a second octave: one draw only.
    EXPECT_EQ(TestSupport::CountedDraws::ranges, std::vector<int16_t>{1}) << "root or fifth";
    const int pitch = NotesOf(song->staves[0])[1]->GetPitch();
    EXPECT_TRUE(pitch % 54 == 18 || pitch % 54 == 49) << pitch;
}

TEST_F(RepairTest, AMissingThirdIsTakenWithoutAChoice)
{
    Write({"clef key 4/4 q@234 w@234 |", "clef key 4/4 q@211 w@211 |", "clef:bass key 4/4 q@126 w@126 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    slices[1].root = 18;
    slices[1].chordType = 1;
    analyzer.SetVoiceToChordTone(&slices[1], 0);
    // The voices hold C, G and C, so E is the one tone missing. It is taken directly, and with one
    // octave in range no draw is needed for the octave either.
    EXPECT_EQ(NotesOf(song->staves[0])[1]->GetPitch(), kE4);
    EXPECT_EQ(TestSupport::CountedDraws::Count(), 0u);
}

TEST_F(RepairTest, WithoutAChordCodeTheTriadIsGuessedInTheKey)
{
    Write({"clef key 4/4 w@219 |", "clef:bass key 4/4 w@126 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    // The nines are filler, so a write by the call on the empty slice would show.
    uint16_t triad[3] = {9, 9, 9};
    AnalyzerSlice empty;
    analyzer.GuessTriadForSlice(&empty, triad);
    EXPECT_EQ(triad[0], 9) << "no note: unchanged";
    slices[0].root = 26; // D
    analyzer.GuessTriadForSlice(&slices[0], triad);
    EXPECT_EQ(triad[0], 26);
    EXPECT_EQ(triad[1], 41);
    // The fifth is not brought back into the octave: 57 is A, 3 plus 54. The triad is D, F and A,
    // with the key's F at 41 and not the F sharp at 42.
    EXPECT_EQ(triad[2], 57);
}

TEST_F(RepairTest, ASliceWithoutRootMovesNothing)
{
    Write({"clef key 4/4 w@219 |", "clef:bass key 4/4 w@126 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    analyzer.SetVoiceToChordTone(&slices[0], 0);
    EXPECT_EQ(Pitches(0), std::vector<int>{219});
    // Without a root the call leaves both staves' notes alone but still sets the mark.
    EXPECT_EQ(analyzer.changed, 1);
}

// ---- doubled notes and the chord-tone pass ------------------------------------------------

TEST_F(RepairTest, AnIncompleteTriadRevoicesItsDoubledNote)
{
    Write({"clef key 4/4 q@180 q@180 q@180 |", "clef key 4/4 q@196 q@196 q@196 |", "clef key 4/4 q@180 q@180 q@180 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    // The middle slice holds C4, E4 and C4, so G is missing and C is doubled.
    AnalyzerSlice& slice = slices[1];
    slice.root = 18;
    slice.chordType = 1;
    // Set after the slices are built, so the call to complete the chord is what runs in repair
    // mode.
    analyzer.SetOptions(kAnalyzerRepairMode);
    analyzer.CompleteSliceChord(&slice);
    // A random octave of C within the treble clef's wider range: C4 again.
    EXPECT_EQ(Pitches(2)[1], kC4);
    // The revoiced note lands on the pitch it had, which leaves this mark as the visible sign that
    // the doubled note was handled.
    EXPECT_EQ(analyzer.changed, 1);
    EXPECT_EQ(slice.voices[2].pitch, Pitches(2)[1]);
    EXPECT_EQ(Pitches(0)[1], kC4) << "the first C stays";
    EXPECT_EQ(Pitches(1)[1], kE4);
}

TEST_F(RepairTest, ACompleteTriadWithADoubledRootIsLeftAlone)
{
    Write({"clef key 4/4 q@180 q@180 q@180 |", "clef key 4/4 q@196 q@196 q@196 |",
           "clef key 4/4 q@211 q@211 q@211 |", "clef:bass key 4/4 q@126 q@126 q@126 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    slices[1].root = 18;
    slices[1].chordType = 1;
    analyzer.SetOptions(kAnalyzerRepairMode);
    analyzer.CompleteSliceChord(&slices[1]);
    // The root sounds at 180 and 126, but C, E and G are all present, so the doubling is accepted.
    // No draw is made and the mark stays 0, whereas the incomplete triad sets it.
    EXPECT_EQ(TestSupport::CountedDraws::Count(), 0u);
    EXPECT_EQ(Pitches(0)[1], kC4);
    EXPECT_EQ(Pitches(2)[1], kG4);
    EXPECT_EQ(Pitches(3)[1], kC3);
    EXPECT_EQ(analyzer.changed, 0);
}

TEST_F(RepairTest, AKeptResolutionIsNoDoublingUntilTheNextAnalysis)
{
    Write({"clef key 4/4 q@180 q@180 |", "clef key 4/4 q@196 q@196 |", "clef key 4/4 q@180 q@180 |"});
    StaffItem* resolution = NotesOf(song->staves[2])[1];
    // The last voice doubles the C of the first and would be the one to revoice, as in the
    // incomplete triad above. The mark exempts it.
    resolution->flags |= kNoteKeptResolution;
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    analyzer.RevoiceDoubledNote(&slices[1]);
    EXPECT_EQ(TestSupport::CountedDraws::Count(), 0u);
    EXPECT_EQ(analyzer.changed, 1);

    analyzer.Prepare(song.get());
    // The mark lasts for one analysis. If Prepare left it, a later run would go on excusing a
    // doubling whose reason may be gone.
    EXPECT_EQ(resolution->flags & kNoteKeptResolution, 0u);
}

TEST_F(RepairTest, APassingSecondIsKeptAndMarksItsResolution)
{
    // D between C and E over C major: a passing note, kept; its E may double.
    Write({"clef key 4/4 q@180 q@188 q@196 |", "clef:bass key 4/4 h.@126 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    AnalyzerSlice& slice = slices[1];
    slice.root = 18;
    slice.chordType = 1;
    analyzer.SetOptions(kAnalyzerRepairMode);
    analyzer.CompleteSliceChord(&slice);
    EXPECT_EQ(Pitches(0)[1], 188);
    // The mark goes on the following note, so the slice handled next knows that its E may double
    // another voice.
    EXPECT_TRUE(NotesOf(song->staves[0])[2]->flags & kNoteKeptResolution);
    // Keeping the D does not make it a chord tone: its remainder is 26, and the record goes on
    // saying so.
    EXPECT_TRUE(slice.voices[0].flags & kSliceNotChordTone);
}

TEST_F(RepairTest, ALeapingSecondIsRewrittenToAChordTone)
{
    // The same D is now reached and left by a leap, 234 to 188 and back, so it cannot pass as a
    // passing note. With E and C in the other voices, G is the tone the chord lacks.
    Write({"clef key 4/4 q@234 q@188 q@234 |", "clef key 4/4 h.@196 |", "clef:bass key 4/4 h.@126 |"});
    Analyzer analyzer(nullptr);
    auto slices = Slices(analyzer);
    AnalyzerSlice& slice = slices[1];
    slice.root = 18;
    slice.chordType = 1;
    analyzer.SetOptions(kAnalyzerRepairMode);
    analyzer.CompleteSliceChord(&slice);
    const int rewritten = Pitches(0)[1];
    EXPECT_EQ(rewritten % 54, 49) << "the missing fifth: " << rewritten;
    // After the rewriting the record must agree with the new note, or a later check would still
    // treat the voice as a dissonance.
    EXPECT_FALSE(slice.voices[0].flags & kSliceNotChordTone);
    EXPECT_FALSE(NotesOf(song->staves[0])[1]->alternateBits & 0x8000);
}

} // namespace
