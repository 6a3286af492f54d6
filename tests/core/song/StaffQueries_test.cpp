// Questions a staff answers about its music, its counters, the pitches that
// sound in a window, and the repair of broken ties.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace CantavoCore;

namespace {

// Checks what a staff answers about its own items, plus the few calls here that edit them, by
// comparing results with values worked out by hand. Each test gets a fresh song with one staff,
// appends items in playing order through the fixture's helpers, and then queries the staff. Beat
// number, beat offset and time are separate fields that the helpers do not derive from one
// another, so a test must set those its query reads. After each test the links of the item chain
// are checked as well.
constexpr int kQuarterTicks = 15120;
// Pitch codes are not semitones: the whole step C to D is 8, the half step E to F is 7, and an
// octave is 54 (234 - 180). Notes an octave apart therefore share a class: 180 % 54 and 234 % 54
// are both 18.
constexpr int kC4 = 180, kD4 = 188, kE4 = 196, kF4 = 203, kG4 = 211, kC5 = 234;

class StaffQueriesTest : public ::testing::Test {
protected:
    // The fixture keeps a plain pointer and never deletes the staff itself; the song lists the
    // same object, so song-wide data such as the beat table applies to it.
    void SetUp() override
    {
        staff = new Staff;
        song.AppendStaff(staff);
    }
    // Runs before the fixture's members are destroyed, so the staff can still be walked. An empty
    // string means the chain has no fault.
    void TearDown() override { EXPECT_EQ(TestSupport::ChainFault(*staff), ""); }

    // A note of a duration type (2 half, 3 quarter) at a beat and a time.
    StaffItemNote* Note(int pitch, int beat = 1, int32_t ticks = 0, int type = 3, uint16_t dots = 0)
    {
        auto* note = new StaffItemNote(type, pitch, dots, staff);
        // Beat and time are taken as given and must agree by the caller's care: in quarter beats,
        // beat 4 goes with 3 * 15120 = 45360 ticks. The beat has to fit in 16 bits.
        note->beatNumber = static_cast<int16_t>(beat);
        note->SetTime(ticks);
        // Items join at the end of the chain, so the order of the helper calls is the order the
        // queries walk.
        staff->AppendItem(note);
        return note;
    }
    StaffItemRest* Rest(int beat = 1, int32_t ticks = 0, int type = 3)
    {
        auto* rest = new StaffItemRest(type, false, staff);
        rest->beatNumber = static_cast<int16_t>(beat);
        rest->SetTime(ticks);
        staff->AppendItem(rest);
        return rest;
    }
    StaffItem* Bar(int beat)
    {
        auto* bar = new StaffItemBar(kBarSingle);
        bar->beatNumber = static_cast<int16_t>(beat);
        staff->AppendItem(bar);
        return bar;
    }
    // Puts three items before the music, so the next one appended has index 3 and 1-based place 4.
    // Expected positions in several tests rest on this count.
    void Header()
    {
        staff->AppendItem(new StaffItemClef(ClefDefinition{14, 1}));
        staff->AppendItem(new StaffItemKeySignature(KeyDefinition{}, staff));
        staff->AppendItem(new StaffItemTimeSignature());
    }

    // The order of these members matters. They are built from the top and destroyed from the
    // bottom, so the hub is installed before the song exists and stays installed until the song is
    // gone.
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = nullptr;
};

} // namespace

TEST_F(StaffQueriesTest, EmptyStaffAnswersNothing)
{
    // Starts at 5 so that the 0 expected below must come from the call: a walk that finds nothing
    // leaves the item count in the position, and here that is 0.
    int position = 5;
    EXPECT_EQ(staff->FirstNote(), nullptr);
    EXPECT_EQ(staff->FirstNoteOrRest(), nullptr);
    EXPECT_EQ(staff->FirstBar(), nullptr);
    EXPECT_EQ(staff->LastBar(), nullptr);
    EXPECT_EQ(staff->LastNote(), nullptr);
    EXPECT_EQ(staff->LastNoteOrRest(), nullptr);
    EXPECT_EQ(staff->FirstNotePitch(), 0);
    EXPECT_EQ(staff->NextNoteFromIndex(&position), nullptr);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(staff->FindNthChordNote(3), nullptr);
    EXPECT_EQ(staff->GetItemTime(nullptr), 0);
    // Beat 1 is also the answer for a measure the staff does not have, so a caller cannot tell it
    // from a real first measure.
    EXPECT_EQ(staff->GetMeasureStartBeat(3), 1);
    EXPECT_TRUE(staff->NoNoteHeldIntoBeat(1));
    EXPECT_EQ(staff->CountBeatsOfMusic(), 0);
    EXPECT_EQ(staff->CountNotes(), 0);
}

TEST_F(StaffQueriesTest, FirstAndLastItems)
{
    Header();
    StaffItem* rest = Rest();
    StaffItem* c = Note(kC4, 2);
    StaffItem* bar1 = Bar(4);
    StaffItem* e = Note(kE4, 5);
    StaffItem* lastRest = Rest(6);
    StaffItem* bar2 = Bar(8);
    EXPECT_EQ(staff->FirstNote(), c);
    EXPECT_EQ(staff->FirstNoteOrRest(), rest);
    EXPECT_EQ(staff->FirstBar(), bar1);
    EXPECT_EQ(staff->LastBar(), bar2);
    EXPECT_EQ(staff->LastNote(), e);
    EXPECT_EQ(staff->LastNoteOrRest(), lastRest);
    EXPECT_EQ(staff->FirstNotePitch(), kC4);

    // The position goes in as a 0-based index and comes out as a 1-based place, so passing it back
    // continues behind the item found. From 4 the walk finds C at place 5; from 5 it starts on the
    // bar line and reaches E at place 7. With nothing found it becomes 9, the item count, even
    // when it came in as 20.
    struct Case {
        int from;
        StaffItem* note;
        int position;
        StaffItem* noteOrRest;
        int positionOfNoteOrRest;
    } cases[] = {
        {0, c, 5, rest, 4}, {4, c, 5, c, 5}, {5, e, 7, e, 7}, {6, e, 7, e, 7}, {7, nullptr, 9, lastRest, 8},
        {20, nullptr, 9, nullptr, 9},
    };
    for (const Case& k : cases) {
        int position = k.from;
        EXPECT_EQ(staff->NextNoteFromIndex(&position), k.note) << k.from;
        EXPECT_EQ(position, k.position) << k.from;
        // The first call has overwritten the position, so the second query needs its start set
        // again.
        position = k.from;
        EXPECT_EQ(staff->NextNoteOrRestFromIndex(&position), k.noteOrRest) << k.from;
        EXPECT_EQ(position, k.positionOfNoteOrRest) << k.from;
    }
}

TEST_F(StaffQueriesTest, NoteAfterTheHeader)
{
    Header();
    StaffItem* note = Note(kC4);
    int position = 0;
    EXPECT_EQ(staff->NextNoteFromIndex(&position), note);
    EXPECT_EQ(position, 4) << "its 1-based place";
}

// Chord members count one by one, but the answer is the note that carries the chord, and rests are
// passed over. C and E take numbers 1 and 2, D takes 3, and the chord on F takes 4 to 6. Number 0
// answers like 1, and 7 is past the end, where the answer depends on the last item walked.
TEST_F(StaffQueriesTest, NthChordNote)
{
    Header();
    StaffItemNote* a = Note(kC4);
    a->AddToChord(new StaffItemNote(3, kE4, 0, staff));
    StaffItemNote* b = Note(kD4, 2);
    Rest(3);
    StaffItemNote* c = Note(kF4, 4);
    c->AddToChord(new StaffItemNote(3, kG4, 0, staff));
    c->AddToChord(new StaffItemNote(3, kC5, 0, staff));
    struct Case {
        uint32_t n;
        StaffItem* note;
    } cases[] = {{0, a}, {1, a}, {2, a}, {3, b}, {4, c}, {6, c}, {7, c}};
    for (const Case& k : cases)
        EXPECT_EQ(staff->FindNthChordNote(k.n), k.note) << k.n;
    Bar(5);
    EXPECT_EQ(staff->FindNthChordNote(7), nullptr) << "the walk ended on a bar line, which has no note";
}

TEST_F(StaffQueriesTest, ItemsAtBeats)
{
    Header();
    StaffItemNote* n1 = Note(kC4, 1);
    StaffItemNote* n1b = Note(kD4, 1);
    // 7560 is half of 15120, so this note starts halfway through beat 1, on the same beat number
    // as the note before it.
    n1b->SetBeatOffset(7560);
    StaffItemRest* r2 = Rest(2);
    Bar(2);
    StaffItemNote* n4 = Note(kE4, 4);
    // Only the beat number is compared, and the first match in the chain wins: beat 1 gives the
    // earlier of its two notes. The rest is found on beat 2, while beats 3 and 5 have nothing.
    struct Case {
        int beat;
        StaffItem* atBeat;
    } cases[] = {{1, n1}, {2, r2}, {3, nullptr}, {4, n4}, {5, nullptr}};
    for (const Case& k : cases)
        EXPECT_EQ(staff->FindNoteOrRestAtBeat(k.beat), k.atBeat) << k.beat;
    EXPECT_EQ(staff->FindNoteOrRestAtBeatOffset(1, 7560), n1b);
    EXPECT_EQ(staff->FindNoteOrRestAtBeatOffset(1, 100), nullptr);
    // The search includes the given place itself and skips rests. Offset 1 on beat 1 finds the
    // note at 7560; offset 7561 is just past it, so the walk passes the rest on beat 2 and stops
    // at beat 4.
    EXPECT_EQ(staff->FindNoteAfter(1, 1), n1b);
    EXPECT_EQ(staff->FindNoteAfter(1, 7561), n4);
    EXPECT_EQ(staff->FindNoteAfter(4, 0), n4);
    EXPECT_EQ(staff->FindNoteAfter(4, 1), nullptr);

    // With the first note off beat 1, the second one answers although it has an offset. The query
    // also writes to the items it passes, so it is not free of side effects.
    n1->beatNumber = -3;
    EXPECT_EQ(staff->FindNoteOrRestAtBeat(1), n1b);
    EXPECT_EQ(n1->beatNumber, 0) << "a negative beat is set to 0 on the way";
}

TEST_F(StaffQueriesTest, NoteHeldIntoABeat)
{
    Note(kC4, 1, 0, 2);               // a half note over beats 1 and 2
    StaffItemNote* tied = Note(kC4, 3, 2 * kQuarterTicks);
    Rest(4, 3 * kQuarterTicks);
    StaffItemNote* late = Note(kD4, 5, 4 * kQuarterTicks);
    late->SetBeatOffset(7560);
    // Beat 2 is the only one refused, because the half note from tick 0 sounds until tick 30240
    // and beat 2 begins at 15120. Beat 5 is free although its note starts late, and so is beat 9,
    // which lies past the music.
    struct Case {
        int beat;
        bool free;
    } cases[] = {{1, true}, {2, false}, {3, true}, {4, true}, {5, true}, {9, true}};
    for (const Case& k : cases)
        EXPECT_EQ(staff->NoNoteHeldIntoBeat(k.beat), k.free) << k.beat;
    // A note that starts exactly on the beat leaves it free unless it continues a tie; the
    // backward half alone changes the answer for beat 3.
    tied->SetTiedBackward(true);
    EXPECT_FALSE(staff->NoNoteHeldIntoBeat(3)) << "tied over from the half note";
    // Moves the last note to the start of beat 6, so nothing begins in beat 5 any more and the
    // answer has to come from the item before it.
    late->SetBeatOffset(0);
    late->beatNumber = 6;
    EXPECT_TRUE(staff->NoNoteHeldIntoBeat(5)) << "a rest comes before the next note";
}

TEST_F(StaffQueriesTest, MeasureStartBeats)
{
    for (int beat = 1; beat <= 4; ++beat)
        Note(kC4, beat);
    Bar(4);
    for (int beat = 5; beat <= 8; ++beat)
        Note(kC4, beat);
    Bar(8);
    Note(kC4, 9);
    // Measures count from 1, and each later one starts at the beat after a bar line: the bar
    // behind beat 4 gives 5, the one behind beat 8 gives 9. Measure 0 is treated as the first, and
    // measure 4 does not exist and falls back to beat 1.
    struct Case {
        uint32_t measure;
        int beat;
    } cases[] = {{0, 1}, {1, 1}, {2, 5}, {3, 9}, {4, 1}};
    for (const Case& k : cases)
        EXPECT_EQ(staff->GetMeasureStartBeat(k.measure), k.beat) << k.measure;
}

TEST_F(StaffQueriesTest, PlayVelocity)
{
    StaffItemNote* note = Note(kC4);
    StaffItem* rest = Rest();
    // The velocity works as a percentage of the staff volume, held to the range 0 to 127: 110 at
    // 50 gives 55, 200 at 100 is cut to 127, and -10 is raised to 0. A cue note gives 0 whatever
    // the volume.
    struct Case {
        int volume;
        int velocity;
        bool cue;
        int expected;
    } cases[] = {{110, 100, false, 110}, {200, 100, false, 127}, {110, 50, false, 55},
                 {110, 100, true, 0},    {-10, 100, false, 0}};
    for (const Case& k : cases) {
        staff->volume = k.volume;
        note->SetVelocity(k.velocity);
        // The cue bit must be cleared as well as set, since all rows share one note. The last row
        // follows the cue row and also expects 0, so a bit left over would hide a missing lower
        // limit.
        note->flags = k.cue ? (note->flags | kItemCue) : (note->flags & ~kItemCue);
        EXPECT_EQ(staff->GetPlayVelocity(note), k.expected) << k.volume << " " << k.velocity;
    }
    EXPECT_EQ(staff->GetPlayVelocity(rest), 0);
    EXPECT_EQ(staff->GetPlayVelocity(nullptr), 0);
}

TEST_F(StaffQueriesTest, Counters)
{
    Header();
    StaffItemNote* chord = Note(kC4);
    chord->AddToChord(new StaffItemNote(3, kE4, 0, staff));
    Note(kD4);
    Rest();
    Bar(4);
    Rest(5, 4 * kQuarterTicks, 1);             // a whole rest: one 4/4 measure
    StaffItem* placeholder = Rest(9, 8 * kQuarterTicks, 1);
    placeholder->flags |= kItemMeasureFiller;
    Bar(12);
    // The counters differ in what they take as one. C, E and D are 3 notes; the three rests,
    // placeholder included, make 6; the chord counts once among the 2 note items.
    EXPECT_EQ(staff->CountNotes(), 3);
    EXPECT_EQ(staff->CountNotesAndRests(), 6);
    EXPECT_EQ(staff->CountNoteItems(), 2);
    EXPECT_EQ(staff->CountBars(), 2);
    EXPECT_EQ(staff->CountWholeMeasureRests(), 1) << "the placeholder is not counted";
    // The same rest lasts four beats, so it no longer fills a measure once the measure has three.
    staff->meter.beatsPerMeasure = 3;
    EXPECT_EQ(staff->CountWholeMeasureRests(), 0);
}

TEST_F(StaffQueriesTest, BeatsOfMusic)
{
    Header();
    // With its dot the half note lasts 3 beats, and the quarter on beat 4 brings the sum to 4.
    Note(kC4, 1, 0, 2, 0x2000); // dotted half
    Note(kD4, 4, 3 * kQuarterTicks);
    EXPECT_EQ(staff->CountBeatsOfMusic(), 4);
    StaffItem* hidden = Rest(5, 4 * kQuarterTicks, 1);
    hidden->flags |= kItemMeasureFiller | kItemHidden;
    EXPECT_EQ(staff->CountBeatsOfMusic(), 4) << "a placeholder adds nothing";
    Note(kE4, 5, 4 * kQuarterTicks, 4); // an eighth: half a beat is no whole beat
    EXPECT_EQ(staff->CountBeatsOfMusic(), 4);
}

TEST_F(StaffQueriesTest, PitchClassesOfTheStaff)
{
    Note(kC4);
    Note(kE4);
    Note(kG4);
    Note(kC5);
    // Entry 0 is the reference the other classes are sorted above. With 26 there, C's class 18
    // lies below it and is raised by an octave to 18 + 54 = 72, while E (34) and G (49) stay. The
    // second C adds nothing, as its class is already listed.
    struct Case {
        uint16_t first;
        std::vector<uint16_t> expected; // entries 0 to 4
    } cases[] = {
        {0, {0, 18, 34, 49, 0}},
        {26, {26, 34, 49, 72, 0}}, // raised into the octave above D
        {72, {18, 34, 49, 0, 0}},  // entry 0 reduced to its class; C is there already
    };
    for (const Case& k : cases) {
        // The remaining entries are zero, which marks where the list ends and where new pitches
        // can go.
        uint16_t list[12] = {k.first};
        staff->AddPitchesToList(list);
        EXPECT_EQ(std::vector<uint16_t>(list, list + 5), k.expected) << k.first;
    }

    // Fills all twelve entries with 3, 7, 11 and so on up to 47, leaving no 0 to mark the end.
    // Only entries 1 to 10 are checked for order, as the last one is 0 afterwards.
    uint16_t full[12];
    for (int i = 0; i < 12; ++i)
        full[i] = static_cast<uint16_t>(3 + 4 * i);
    staff->AddPitchesToList(full);
    EXPECT_EQ(full[11], 0) << "a full list keeps its last entry 0";
    EXPECT_TRUE(std::is_sorted(full + 1, full + 11));
}

TEST_F(StaffQueriesTest, PitchesAtABeat)
{
    // Quarter beats of 1000 ms.
    BeatTable& table = *song.beatTable;
    // The records must exist before the loop can set them, and the times are recomputed only once
    // every record has its tempo.
    table.EnsureBeats(12);
    for (BeatRecord& record : table.records) {
        record.beatValue = 16;
        record.tempoPeriod = 1000;
    }
    table.RecomputeTimes();
    Note(kC4, 1, 0, 1);                 // whole note from beat 1
    Note(kE4, 3, 2 * kQuarterTicks);         // quarter on beat 3
    StaffItemNote* g = Note(kG4, 4, 3 * kQuarterTicks);
    g->AddToChord(new StaffItemNote(3, kC5, 0, staff));

    // Pitches keep their full codes here, but a class already present is not added again. The list
    // is zeroed first because its first 0 marks the free place.
    uint16_t sounding[6] = {};
    staff->AddPitchesSoundingAt(3, sounding);
    EXPECT_EQ(std::vector<uint16_t>(sounding, sounding + 6), (std::vector<uint16_t>{kC4, kE4, 0, 0, 0, 0}));
    uint16_t atFour[6] = {};
    staff->AddPitchesSoundingAt(4, atFour);
    EXPECT_EQ(std::vector<uint16_t>(atFour, atFour + 6), (std::vector<uint16_t>{kC4, kG4, 0, 0, 0, 0}))
        << "E ended at beat 4; C5 is C's class";

    // Only notes that begin on the beat count, so the held C4 is missing and C5 is now listed: no
    // other C is there to shut it out.
    uint16_t starting[6] = {};
    staff->AddPitchesStartingAtBeat(4, starting);
    EXPECT_EQ(std::vector<uint16_t>(starting, starting + 6), (std::vector<uint16_t>{kG4, kC5, 0, 0, 0, 0}));

    uint16_t full[6] = {3, 11, 26, 34, 41, 49};
    staff->AddPitchesStartingAtBeat(4, full);
    EXPECT_EQ(full[5], 49) << "a full list takes nothing";
}

TEST_F(StaffQueriesTest, NotesInAWindow)
{
    Note(kC4, 1, 0);
    Note(kD4, 2, kQuarterTicks, 2); // half note over beats 2 and 3
    Staff::NoteWindowRecord records[Staff::kNoteWindowRecords] = {};
    // The window runs from tick 0 up to 15120. A quarter is 16 sixty-fourths of 945 ticks each.
    staff->CollectNotesInWindow(0, kQuarterTicks, records);
    EXPECT_EQ(records[0].pitch, kC4);
    EXPECT_EQ(records[0].length64ths, 16);
    // Starts the window, ends in it, not tied, D is 8 codes up.
    EXPECT_EQ(records[0].flags, 0x10 | 0x20 | 0x80 | 0x100 | 0x200);
    EXPECT_EQ(records[1].pitch, 0) << "C ends at the window's end: the walk stops";

    Staff::NoteWindowRecord later[Staff::kNoteWindowRecords] = {};
    // D sounds from tick 15120 to 45360, so only its second half, 15120 ticks, lies in this
    // window.
    staff->CollectNotesInWindow(2 * kQuarterTicks, 3 * kQuarterTicks, later);
    EXPECT_EQ(later[0].pitch, kD4);
    EXPECT_EQ(later[0].length64ths, 16) << "the part of the half note inside the window";
    EXPECT_EQ(later[0].flags & (0x10 | 0x80 | 0x100), 0x80) << "begun before, ends within";

    uint32_t time = kQuarterTicks;
    Staff::NoteWindowRecord beat[Staff::kNoteWindowRecords] = {};
    // D begins in this window and runs past its end, so the full 32 sixty-fourths are recorded,
    // not just the 16 inside. The bit 0x80 stays clear because the note does not end here.
    staff->CollectNotesInBeat(&time, 2, 0, beat);
    EXPECT_EQ(time, 2u * kQuarterTicks) << "the window moves on by one beat";
    EXPECT_EQ(beat[0].pitch, kD4);
    EXPECT_EQ(beat[0].length64ths, 32);
    EXPECT_EQ(beat[0].flags & (0x10 | 0x80 | 0x100), 0x10 | 0x100);
}

TEST_F(StaffQueriesTest, WindowRecordsStopAtTheirSize)
{
    // One sixty-fourth is 15120 / 16 = 945 ticks, so all 40 notes lie within the 37800 ticks of
    // the window. The pitch alternates between C and D, so no two neighbours are equal.
    for (int i = 0; i < 40; ++i)
        Note(kC4 + (i % 2) * 8, 1, i * 945, 7); // sixty-fourths in one window
    Staff::NoteWindowRecord records[Staff::kNoteWindowRecords] = {};
    staff->CollectNotesInWindow(0, 40 * 945, records);
    int filled = 0;
    // A pitch of 0 ends the records; the size is tested first so that the loop cannot read past
    // the array.
    while (filled < Staff::kNoteWindowRecords && records[filled].pitch != 0)
        ++filled;
    EXPECT_EQ(filled, 31);

    // A full array has no closing 0: nothing is read or written past it.
    Staff::NoteWindowRecord full[Staff::kNoteWindowRecords];
    std::fill(std::begin(full), std::end(full), Staff::NoteWindowRecord{7, 7, 7});
    staff->CollectNotesInWindow(0, 40 * 945, full);
    uint32_t time = 0;
    staff->CollectNotesInBeat(&time, 1, 0, full);
    EXPECT_EQ(time, 0u) << "nothing happens with the records full";
    EXPECT_TRUE(std::all_of(std::begin(full), std::end(full), [](const auto& r) { return r.pitch == 7; }));
}

TEST_F(StaffQueriesTest, RepairTies)
{
    // A tie survives only when both halves are set and both notes have the same pitch. In the
    // other rows the repair removes the halves it finds and never adds a missing one.
    struct Case {
        const char* name;
        int firstPitch;
        bool secondIsRest;
        int secondPitch;
        bool forward, backward;      // the tie halves before the repair
        bool forwardAfter, backwardAfter;
    } cases[] = {
        {"tied into a rest", kC4, true, 0, true, false, false, false},
        {"same pitch", kC4, false, kC4, true, true, true, true},
        {"different pitches", kC4, false, kD4, true, true, false, false},
        {"backward half alone", kC4, false, kC4, false, true, false, false},
        {"forward half alone", kC4, false, kC4, true, false, false, false},
    };
    for (const Case& k : cases) {
        // All rows share one staff, so it is emptied first; a note left from an earlier row could
        // otherwise be taken for a tie partner.
        staff->ClearItems();
        StaffItemNote* first = Note(k.firstPitch);
        // The cast is needed because a rest pointer and a note pointer have no common type of
        // their own for the conditional.
        StaffItem* second = k.secondIsRest ? static_cast<StaffItem*>(Rest(2)) : Note(k.secondPitch, 2);
        if (k.forward)
            first->SetTieForward();
        if (k.backward)
            second->SetTiedBackward(true);
        staff->RepairTies();
        EXPECT_EQ(first->IsTiedForward(), k.forwardAfter) << k.name;
        EXPECT_EQ(second->IsTiedBackward(), k.backwardAfter) << k.name;
    }

    staff->ClearItems();
    StaffItemNote* lone = Note(kC4);
    lone->SetTiedBackward(true);
    staff->rangeMode = 1;
    staff->RepairTies();
    EXPECT_TRUE(lone->IsTiedBackward()) << "range mode keeps every tie";
    // The range mode has to be switched off again before the same tie can show that the ordinary
    // repair removes it.
    staff->rangeMode = 0;
    staff->RepairTies();
    EXPECT_FALSE(lone->IsTiedBackward()) << "no note before it";
}

TEST_F(StaffQueriesTest, MarksAndTheFirstNote)
{
    Header();
    StaffItemNote* note = Note(kC4);
    auto* member = new StaffItemNote(3, kE4, 0, staff);
    note->AddToChord(member);
    // Marks are put on the chord's first note and on a member, because clearing must reach both.
    // The highlight is a field apart from the mark bits and has to be cleared too.
    note->SetRedEllipseMark();
    member->SetBlueRingMark();
    note->SetMark(&StaffItemMarks::highlight, 5);
    staff->ClearMarks();
    EXPECT_EQ(note->Marks().markBits, 0);
    EXPECT_EQ(member->Marks().markBits, 0);
    EXPECT_EQ(note->Marks().highlight, 0u);

    note->flags |= kItemHidden;
    staff->ShowFirstNote();
    EXPECT_FALSE(note->flags & kItemHidden);
    // The insertion point is the index of the note itself, behind the three header items. Without
    // a note it is the item count, so new items go to the end.
    EXPECT_EQ(staff->insertionIndex, 3u);
    staff->ClearItems();
    Rest();
    staff->ShowFirstNote();
    EXPECT_EQ(staff->insertionIndex, 1u) << "no note: the item count";
}
