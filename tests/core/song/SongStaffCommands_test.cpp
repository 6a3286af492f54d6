// The song's commands over its staves: toggles that each staff decides for
// itself, the stem flip's alternation, the bass accent, sound and lock
// settings, the selection queries and the collectors.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

// Two staves of one song, each holding the same short score, so that a test can put them into
// different states and see which of them a command touches. The base fixture supplies song, staff
// and bridge; top and bottom keep the items WriteScore returned for staff and lower, in written
// order.
struct SongStaffCommands : TestSupport::StaffFixture {
    // The base class is built before this member, so the song already exists when its address is
    // taken here. The constructor hands the staff to the song, and the tests never delete it.
    Staff* lower = new Staff(&song);
    std::vector<StaffItem*> top;
    std::vector<StaffItem*> bottom;

    SongStaffCommands()
    {
        song.AppendStaff(lower);
        // Placed 200 under the first staff, lower is the bottom staff by position as well as by
        // list order. The bass accent and the top staff clef tests rely on that.
        lower->SetYPosition(staff->yPosition + 200);
        // The places in both vectors are used as bare numbers all through the tests: 0 is the
        // clef, 1 the key, 2 the meter, 3 and 4 the two eighths and 5 the quarter.
        top = WriteScore(*staff, "clef key 4/4 e e q");
        bottom = WriteScore(*lower, "clef key 4/4 e e q");
        // Forgets the bridge calls made while setting up, so that a test finds just the calls of
        // its own commands.
        bridge.ClearCalls();
    }
    // A third staff of held and short notes under the two, and the top
    // staff carried on: the windows' music.
    void WriteWindowScore()
    {
        Staff* third = new Staff(&song);
        song.AppendStaff(third);
        third->SetYPosition(lower->yPosition + 200);
        // In the score text @ gives a pitch, + adds a chord member, a dot lengthens, ~ ties and |
        // is a bar line. This staff has three full bars, 12 quarters in all, with long notes that
        // lie across several of the windows.
        WriteScore(*third, "clef key 4/4 w@162 | h.@170 e e | q q+196 h");
        WriteScore(*staff, "| s s e q h | h~ h |");
        // The windows are asked for by time, so the times must be worked out once all the music is
        // in place.
        song.RecalculateTimingAll();
    }
};

// True just when both eighths are beamed. False may still mean that one of them is, so a test that
// needs both unbeamed has to ask each item by itself.
bool Beamed(const std::vector<StaffItem*>& items) { return items[3]->IsBeamed() && items[4]->IsBeamed(); }

} // namespace

// The two staves start in opposite states, the upper beamed and the lower not. A command that
// decided once for the whole song would leave both alike; here one call must unbeam the first and
// beam the second.
TEST_F(SongStaffCommands, BeamUnbeamDecidesPerStaff)
{
    for (int i : {3, 4}) {
        top[static_cast<size_t>(i)]->SelectChord();
        bottom[static_cast<size_t>(i)]->SelectChord();
    }
    // This call returns false although it beams the notes, so its result is no sign of failure.
    // The next line checks the beam itself.
    ASSERT_FALSE(staff->ModifySelectedItems(Staff::kBeam, 1));
    ASSERT_TRUE(Beamed(top));
    ASSERT_FALSE(Beamed(bottom));

    song.BeamUnbeam();
    EXPECT_FALSE(top[3]->IsBeamed());
    EXPECT_FALSE(top[4]->IsBeamed());
    EXPECT_TRUE(Beamed(bottom));
    EXPECT_TRUE(Called("NotationViewRequestRedraw"));

    // Once more: each staff turns the other way again.
    song.BeamUnbeam();
    EXPECT_TRUE(Beamed(top));
    EXPECT_FALSE(bottom[3]->IsBeamed());
    // ChainFault answers with a text that is empty when it finds nothing wrong in the staff's
    // chain of items.
    EXPECT_EQ(ChainFault(*staff), "");
    EXPECT_EQ(ChainFault(*lower), "");
}

TEST_F(SongStaffCommands, TogglesDoNothingWithoutSelectedNotes)
{
    // Only a bar line is selected: no note for any of the three commands.
    StaffItem* bar = staff->CreateItem(kStaffItemBar, 162, 0);
    staff->AppendItem(bar);
    bar->Select();
    bridge.ClearCalls();
    // Taken after the bar line is appended and selected, so that a later difference could come
    // from nothing but the three commands.
    const uint64_t generations[2] = {staff->generation, lower->generation};
    song.BeamUnbeam();
    song.SlurUnslur();
    song.TieUntie();
    EXPECT_TRUE(bridge.Calls().empty());
    EXPECT_EQ(staff->generation, generations[0]);
    EXPECT_EQ(lower->generation, generations[1]);
}

TEST_F(SongStaffCommands, SlurAndTieTogglesFollowTheSelectedNotes)
{
    for (int i : {3, 4, 5})
        top[static_cast<size_t>(i)]->SelectChord();
    top[3]->SetPitch(188); // three different pitches
    song.SlurUnslur();
    // With items 3, 4 and 5 selected, item 4 stands in the middle. Its middle mark shows that one
    // slur reaches over all three notes.
    EXPECT_TRUE(top[4]->IsSlurMiddle());
    song.SlurUnslur();
    EXPECT_FALSE(top[4]->IsSlurMiddle());

    // The two eighths of one pitch are tied, then untied.
    staff->DeselectAll();
    top[4]->SelectChord();
    top[5]->SelectChord();
    // The deselection above leaves out item 3, whose pitch was changed, so the command sees the
    // neighbours 4 and 5 alone. The tie is read from the first of them, because it runs forward.
    song.TieUntie();
    EXPECT_TRUE(top[4]->IsTiedForward());
    song.TieUntie();
    EXPECT_FALSE(top[4]->IsTiedForward());
}

// The direction comes from one state kept in the song's layout, not from the stems. The first flip
// leaves 16 and stems down, the second 0 and stems up, the third 16 again. As the staves share the
// state, their selected notes turn the same way together.
TEST_F(SongStaffCommands, FlipStemsAlternatesDownAndUp)
{
    top[5]->SelectChord();
    bottom[5]->SelectChord();
    song.FlipStems();
    EXPECT_EQ(song.layout.stemFlipState, 16);
    EXPECT_TRUE(top[5]->IsStemDown());
    EXPECT_TRUE(bottom[5]->IsStemDown());
    song.FlipStems();
    EXPECT_EQ(song.layout.stemFlipState, 0);
    EXPECT_FALSE(top[5]->IsStemDown());
    EXPECT_FALSE(bottom[5]->IsStemDown());
    song.FlipStems();
    EXPECT_EQ(song.layout.stemFlipState, 16);
}

TEST_F(SongStaffCommands, BassNotesOfTheBottomStaffSoundAFifthLouder)
{
    struct Row {
        int before;
        int after;
    };
    // The result is the velocity plus a fifth, with the fraction dropped and 127 as the limit. 7
    // gives 8.4 and so 8; 4 gives 4.8 and stays 4; 106 gives 127.2 and so 127; 127 would give 152
    // and is held at 127.
    const Row rows[] = {{100, 120}, {7, 8}, {4, 4}, {106, 127}, {127, 127}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before);
        // Both velocities are set anew in each row, since the row before left an accented value in
        // the lower staff.
        top[3]->SetVelocity(row.before);
        bottom[3]->SetVelocity(row.before);
        // Cleared for each row, which shows that the song is marked unsaved even where the
        // velocity comes out unchanged, as with 4 and 127.
        song.unsaved = 0;
        song.AccentBassNotesOfBottomStaff();
        EXPECT_EQ(bottom[3]->GetVelocity(), row.after);
        EXPECT_EQ(top[3]->GetVelocity(), row.before) << "the upper staff is left alone";
        EXPECT_EQ(song.unsaved, 1);
    }
    // In a chord only the lowest member is accented.
    lower->ClearItems();
    // The pointers kept in bottom belonged to the items just cleared, so the vector is filled
    // again before it is used. Item 1 is now the chord, with 180 as its first member and 196 as
    // the next.
    bottom = WriteScore(*lower, "clef q@180+196");
    StaffItem* high = bottom[1]->GetNextInChord();
    bottom[1]->SetVelocity(100);
    high->SetVelocity(100);
    song.AccentBassNotesOfBottomStaff();
    EXPECT_EQ(bottom[1]->GetVelocity(), 120);
    EXPECT_EQ(high->GetVelocity(), 100);
}

TEST_F(SongStaffCommands, ApplyCommandsSetTheCurrentValueAndEditTheSelection)
{
    top[3]->SelectChord();
    // Type 34 turns the selected eighth into a half, so e e q becomes h e q. The same number stays
    // behind as the staff's current item type.
    song.ApplyItemTypeToSelection(32 + 2);
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h e q");
    EXPECT_EQ(staff->currentItemType, 34u);
    EXPECT_EQ(Describe(*lower), "clef key 4/4 e e q") << "a staff without a selection is left alone";

    staff->DeselectAll();
    top[0]->Select();
    // Each of these steps first deselects and then selects one item of the fitting kind: item 0
    // for the clef, 1 for the key and 2 for the meter.
    song.ApplyClefToSelection(ClefDefinitionForNumber(kClefBass));
    ClefDefinition clef;
    top[0]->GetClef(&clef);
    EXPECT_EQ(clef.number, kClefBass);

    staff->DeselectAll();
    top[1]->Select();
    song.ApplyKeyToSelection(KeyDefinition{1, 3, 0, 0});
    KeyDefinition key;
    top[1]->GetKey(&key);
    EXPECT_EQ(key.keySignature, 3);

    staff->DeselectAll();
    top[2]->Select();
    // The last two numbers are the beats in a bar and the length of a beat in sixty-fourths: 6/8
    // has 2 beats of 24, together 48, the same as six eighths of 8.
    song.ApplyMeterToSelection(MeterDefinition{6, 8, 2, 24});
    MeterDefinition meter;
    top[2]->GetMeter(&meter);
    EXPECT_EQ(meter, (MeterDefinition{6, 8, 2, 24}));

    staff->DeselectAll();
    top[4]->SelectChord();
    // The model only carries settings to be copied onto the selection. It lives on the stack and
    // is never appended to a staff.
    StaffItemNote model(kQuarter, 180, 0, nullptr);
    model.SetVelocity(44);
    song.changed = 0;
    song.ApplyVolumeToSelectedNotes(&model);
    EXPECT_EQ(top[4]->GetVelocity(), 44);
    EXPECT_NE(top[3]->GetVelocity(), 44);
    EXPECT_EQ(song.changed, 1);

    // The same model is used again, now as a cue note. Item 4 is still the one selected, so the
    // flag must reach it and leave item 5 alone.
    model.MakeCue();
    song.ApplyGraceCueToSelected(&model);
    EXPECT_TRUE(top[4]->flags & kItemCue);
    EXPECT_FALSE(top[5]->flags & kItemCue);
}

TEST_F(SongStaffCommands, SelectionQueriesLookAtEveryStaff)
{
    EXPECT_FALSE(song.HasSelectedNotes());
    EXPECT_FALSE(song.HasSelection());
    // The selected note is on the second staff, so a query that looked at the first staff alone
    // would miss it.
    bottom[3]->SelectChord();
    EXPECT_TRUE(song.HasSelectedNotes());
    EXPECT_FALSE(song.HasSelectedRests());
    EXPECT_TRUE(song.HasSelection());

    lower->ClearItems();
    // Clearing the staff takes the selected note away with it. The new items are the clef at 0, a
    // rest at 1 and a bar line at 2.
    bottom = WriteScore(*lower, "clef -q |");
    bottom[1]->Select();
    bottom[2]->Select();
    EXPECT_TRUE(song.HasSelectedRests());
    EXPECT_TRUE(song.HasSelectedBarLine());
}

// First means first in the order of the staves, not first selected. The symbol on the lower staff
// is found while it is alone; once the direction on the upper staff is selected too, that one is
// returned although it was selected later. Without a selection the answer is 0.
TEST_F(SongStaffCommands, TheFirstSelectedSymbolLikeItemGivesItsKind)
{
    StaffItem* direction = staff->CreateItem(kStaffItemPerformanceDirection, 138, 0);
    staff->AppendItem(direction);
    StaffItem* symbol = lower->CreateItem(kStaffItemSymbol, 128, 0);
    lower->AppendItem(symbol);
    EXPECT_EQ(song.GetSelectedSymbolKind(), 0);
    symbol->Select();
    EXPECT_EQ(song.GetSelectedSymbolKind(), kStaffItemSymbol);
    direction->Select();
    EXPECT_EQ(song.GetSelectedSymbolKind(), kStaffItemPerformanceDirection);
}

TEST_F(SongStaffCommands, SoundOnlyStaffSilencesEveryOtherStaff)
{
    song.SoundOnlyStaff(lower);
    EXPECT_EQ(staff->soundOn, 0);
    EXPECT_EQ(lower->soundOn, 1);

    Song other;
    Staff* stranger = new Staff(&other);
    other.AppendStaff(stranger);
    // Switched off beforehand, so that the 1 expected below can only come from the call.
    stranger->soundOn = 0;
    // The staff named need not be in this song's list. It is switched on all the same, while both
    // staves of this song fall silent because neither is the one named.
    song.SoundOnlyStaff(stranger);
    EXPECT_EQ(staff->soundOn, 0);
    EXPECT_EQ(lower->soundOn, 0);
    EXPECT_EQ(stranger->soundOn, 1);

    song.SoundOnAllStaves();
    EXPECT_EQ(staff->soundOn, 1);
    EXPECT_EQ(lower->soundOn, 1);
}

TEST_F(SongStaffCommands, SettingsReachEveryStaff)
{
    song.SetInstrumentForAllStaves(41);
    EXPECT_EQ(staff->instrument, 41);
    EXPECT_EQ(lower->instrument, 41);

    song.SetLyricDragLockAll(true);
    EXPECT_EQ(staff->textDragLock, 1);
    EXPECT_EQ(lower->textDragLock, 1);
    song.SetLyricDragLockAll(false);
    EXPECT_EQ(lower->textDragLock, 0);

    // Locking every staff sets the song's bit; unlocking frees every staff,
    // also one locked on its own before.
    lower->LockEditing();
    song.SetEditLockAll(true);
    EXPECT_TRUE(song.options.load() & kSongEditLockAll);
    EXPECT_TRUE(staff->IsEditLocked());
    EXPECT_TRUE(lower->IsEditLocked());
    song.SetEditLockAll(false);
    EXPECT_FALSE(song.options.load() & kSongEditLockAll);
    EXPECT_FALSE(staff->IsEditLocked());
    EXPECT_FALSE(lower->IsEditLocked());

    song.HideTextControlsAll();
    EXPECT_EQ(staff->hideTextControls, 1);
    EXPECT_EQ(lower->hideTextControls, 1);
    EXPECT_TRUE(Called("HeaderViewConfigure"));

    song.ChangeKeyAll(KeyDefinition{1, 2, 0, 0});
    EXPECT_EQ(staff->key.keySignature, 2);
    EXPECT_EQ(lower->key.keySignature, 2);
    // 3/4 is written as 3 beats of 16 sixty-fourths, 48 in all.
    song.ChangeMeterAll(MeterDefinition{3, 4, 3, 16});
    EXPECT_EQ(staff->meter.numerator, 3);
    EXPECT_EQ(lower->meter.numerator, 3);
}

TEST_F(SongStaffCommands, ActivitySettersReachTheStaffTheyName)
{
    // This replaces all the flags at once, so lower keeps the editable and student bits and no
    // others.
    lower->flags = kStaffEditable | kStaffStudent;
    staff->flags &= ~static_cast<uint32_t>(kStaffEditable); // read-only for the student
    // The two staves get different keys, 1 and 3, and later different meters, 2/4 and 3/4. A
    // setter that reached the wrong staff, or both, would show up in the values.
    song.SetReadOnlyStaffKey(KeyDefinition{1, 1, 0, 0});
    song.SetStudentStaffKey(KeyDefinition{1, 3, 0, 0});
    EXPECT_EQ(staff->key.keySignature, 1);
    EXPECT_EQ(lower->key.keySignature, 3);
    song.SetReadOnlyStaffMeter(MeterDefinition{2, 4, 2, 16});
    song.SetStudentStaffMeter(MeterDefinition{3, 4, 3, 16});
    EXPECT_EQ(staff->meter.numerator, 2);
    EXPECT_EQ(lower->meter.numerator, 3);
    // The top staff is the one placed highest. The clef of the lower staff must stay treble.
    song.SetTopStaffClef(ClefDefinitionForNumber(kClefBass));
    EXPECT_EQ(staff->clef.number, kClefBass);
    EXPECT_EQ(lower->clef.number, kClefTreble);
}

TEST_F(SongStaffCommands, ClearAllMusicKeepsTheLeadingSigns)
{
    song.chords.currentBeat = 2;
    song.AddChord(new ChordObject(2));
    // Makes sure that a chord symbol was there before the clearing; without it the null check
    // below would prove nothing.
    ASSERT_NE(song.chords.firstChord, nullptr);
    song.ClearAllMusic();
    EXPECT_EQ(song.chords.firstChord, nullptr) << "the chord symbols go with the music";
    EXPECT_EQ(Describe(*staff), "clef key 4/4");
    EXPECT_EQ(Describe(*lower), "clef key 4/4");
    EXPECT_EQ(ChainFault(*staff), "");
    EXPECT_EQ(ChainFault(*lower), "");
}

TEST_F(SongStaffCommands, CountersAndCollectorsAddUpTheStaves)
{
    // Three notes on each of two staves; clef, key and meter do not count.
    EXPECT_EQ(song.CountAllNotes(), 6);
    staff->highestVoice = 2;
    lower->highestVoice = 1;
    // The highest voices of the sounding staves are added up: 2 and 1 make 3. With the lower staff
    // switched off, just the 2 is left. That staff stays off for the rest of the test.
    EXPECT_EQ(song.CountSoundingVoices(), 3);
    lower->soundOn = 0;
    EXPECT_EQ(song.CountSoundingVoices(), 2);

    // Filled with 9 so that a slot the call fails to clear would show.
    uint16_t pitches[6] = {9, 9, 9, 9, 9, 9};
    song.RecalculateTimingAll();
    song.CollectPitchesStartingAtBeat(1, pitches);
    EXPECT_EQ(pitches[0], 180);
    EXPECT_EQ(pitches[1], 0) << "the list starts empty";

    Staff::NoteWindowRecord records[Staff::kNoteWindowRecords];
    // The window covers one quarter, in which the upper staff has two eighths, so slot 5 can hold
    // no note. The 77 put there must be wiped by the call.
    records[5].pitch = 77;
    song.CollectNotesBetween(0, kTicksPerQuarter, records);
    EXPECT_EQ(records[5].pitch, 0);
    EXPECT_NE(records[0].pitch, 0) << "the sounding staff's first notes are in the window";
    EXPECT_GT(records[0].pitch, 54) << "full pitch codes, not classes";
    // An empty or reversed span hears nothing, not the note across its start.
    for (int32_t to : {kTicksPerQuarter, kTicksPerQuarter / 2}) {
        // The mark is set again for each span. The two eighths fill the first quarter, so the
        // third note begins exactly where both spans start, and it must still not be heard.
        records[0].pitch = 77;
        song.CollectNotesBetween(kTicksPerQuarter, to, records);
        EXPECT_EQ(records[0].pitch, 0) << "span to " << to;
    }

    Song empty;
    EXPECT_EQ(empty.CountAllNotes(), 0);
}

// A series of windows with cursors hears what each window hears alone: one
// moving forward, staying, going back (which walks from the start and keeps
// the cursor), empty, and over notes held across several windows.
TEST_F(SongStaffCommands, WindowsWithCursorsHearWhatEachWindowHearsAlone)
{
    WriteWindowScore();
    constexpr int32_t q = kTicksPerQuarter;
    // The spans overlap, repeat a start, leave gaps and turn back twice, from 5 to 2 quarters and
    // from 9 to 1. One is empty, one is a single tick long, and the last lies far behind the end
    // of the music.
    const std::pair<int32_t, int32_t> windows[] = {
        {0, q / 2},      {q / 4, q},         {q / 4, 2 * q},  {3 * q, 5 * q},    {5 * q, 5 * q},
        {2 * q, 3 * q},  {4 * q + q / 2, 6 * q}, {6 * q, 6 * q + q / 4}, {7 * q, 9 * q}, {9 * q, 13 * q},
        {q, 2 * q},      {12 * q, 12 * q + 1},   {20 * q, 24 * q},
    };
    // The list starts empty and is passed to the calls again and again. A cursor left wrong by one
    // window would therefore spoil a later one.
    std::vector<Staff::NoteWindowCursor> cursors;
    for (const auto& [from, to] : windows) {
        SCOPED_TRACE(testing::Message() << from << " to " << to);
        Staff::NoteWindowRecord alone[Staff::kNoteWindowRecords];
        Staff::NoteWindowRecord resumed[Staff::kNoteWindowRecords];
        song.CollectNotesBetween(from, to, alone);
        song.CollectNotesBetween(from, to, resumed, &cursors);
        // All slots are compared, also those behind the last note, so both forms must clear unused
        // records alike.
        for (int k = 0; k < Staff::kNoteWindowRecords; ++k) {
            EXPECT_EQ(resumed[k].pitch, alone[k].pitch) << k;
            EXPECT_EQ(resumed[k].length64ths, alone[k].length64ths) << k;
            EXPECT_EQ(resumed[k].flags, alone[k].flags) << k;
        }
    }
    EXPECT_EQ(cursors.size(), 3u) << "one cursor a sounding staff";
}

// Windows without the neighbour flags hold the records the full form holds
// (the same notes, passing tones left out alike), those three flags clear,
// alone and with cursors, over windows of every start and length on a grid.
TEST_F(SongStaffCommands, WindowsWithoutNeighbourFlagsHoldTheFullRecordsButThoseFlags)
{
    WriteWindowScore();
    Staff* fourth = new Staff(&song);
    song.AppendStaff(fourth);
    // That is 200 below the third staff, which lies 200 under lower, so the staves keep their even
    // distance.
    fourth->SetYPosition(lower->yPosition + 400);
    // A tied F that steps down to E, held notes over bar lines, a chord, a rest.
    WriteScore(*fourth, "clef key 4/4 h@203~ q@203 q@196 | h.@188~ e@188 e@180 | q@180+196 -q e@203 e@196 h@188 |");
    song.RecalculateTimingAll();
    constexpr int32_t q = kTicksPerQuarter;
    // Together these three bits are 0x68. The flags expected for E below, 0x10, 0x80, 0x100 and
    // 0x200, share none of them, so the lean form reports them whole.
    constexpr uint16_t kNeighbourFlags = 0x08 | 0x20 | 0x40;
    const auto lean = Staff::WindowFlags::kWithoutNeighbours;

    // By hand on the fourth staff: the tied F ending in its window passes
    // into E a step below and is left out; E is heard with its own flags.
    Staff::NoteWindowRecord heard[Staff::kNoteWindowRecords] = {};
    // The first F is a half and fills quarters 0 to 2, and the tied F follows from 2 to 3. This
    // window is exactly that second part. The array starts zeroed, so a pitch of 0 means that no
    // note was put in.
    fourth->CollectNotesInWindow(2 * q, 3 * q, heard, nullptr, lean);
    EXPECT_EQ(heard[0].pitch, 0) << "the tied F passes into E";
    // E is the quarter from 3 to 4, hence the length of 16 sixty-fourths.
    fourth->CollectNotesInWindow(3 * q, 4 * q, heard, nullptr, lean);
    EXPECT_EQ(heard[0].pitch, 196);
    EXPECT_EQ(heard[0].length64ths, 16);
    EXPECT_EQ(heard[0].flags, 0x10 | 0x80 | 0x100 | 0x200) << "starts and ends in the window, struck, identified";
    EXPECT_EQ(heard[1].pitch, 0);

    // The full and the lean series keep separate cursors, so each resumes from where its own last
    // window left off.
    std::vector<Staff::NoteWindowCursor> fullCursors;
    std::vector<Staff::NoteWindowCursor> leanCursors;
    int heardNotes = 0;
    // Starts move on by a sixteenth from 0 to 14 quarters, and each is tried with six lengths. If
    // q divides by four, these are 57 starts and 342 windows. The start never goes back, but the
    // end does: after a window of three quarters comes an empty one at the next start.
    for (int32_t from = 0; from <= 14 * q; from += q / 4)
        for (int32_t length : {0, q / 4, q / 2, q, 2 * q, 3 * q}) {
            const int32_t to = from + length;
            SCOPED_TRACE(testing::Message() << from << " to " << to);
            Staff::NoteWindowRecord full[Staff::kNoteWindowRecords];
            Staff::NoteWindowRecord alone[Staff::kNoteWindowRecords];
            Staff::NoteWindowRecord resumed[Staff::kNoteWindowRecords];
            Staff::NoteWindowRecord fullResumed[Staff::kNoteWindowRecords];
            song.CollectNotesBetween(from, to, full);
            song.CollectNotesBetween(from, to, alone, nullptr, lean);
            song.CollectNotesBetween(from, to, resumed, &leanCursors, lean);
            song.CollectNotesBetween(from, to, fullResumed, &fullCursors);
            for (int k = 0; k < Staff::kNoteWindowRecords; ++k) {
                // Counts the notes heard by the full form. The comparisons would also hold if
                // nothing were ever heard, and the check at the end rules that out.
                heardNotes += full[k].pitch != 0;
                for (const Staff::NoteWindowRecord* records : {alone, resumed}) {
                    EXPECT_EQ(records[k].pitch, full[k].pitch) << k;
                    EXPECT_EQ(records[k].length64ths, full[k].length64ths) << k;
                    EXPECT_EQ(records[k].flags, full[k].flags & ~kNeighbourFlags) << k;
                }
                // The full form with cursors must also agree with the full form alone, neighbour
                // flags included.
                EXPECT_EQ(fullResumed[k].flags, full[k].flags) << k;
            }
        }
    EXPECT_GT(heardNotes, 0) << "the grid hears the score";
}

// The beat windows of the chord guesses likewise: with cursors each hears
// what it hears alone and moves the time as far, whether the windows move
// on by beats and half beats, stay, go back, or name a beat before the one
// the last window reached.
TEST_F(SongStaffCommands, BeatWindowsWithCursorsHearWhatEachHearsAlone)
{
    WriteWindowScore();
    constexpr int32_t q = kTicksPerQuarter;
    struct Window {
        int32_t time;
        int16_t beat;
        uint8_t shift;
    };
    // Mostly a time of k quarters goes with beat k + 1. The row at 6 quarters in beat 3 breaks
    // this on purpose: it comes right after beat 6 and so names an earlier beat at a later time.
    // The time of 40 quarters lies far behind the music, and the last row goes back to the start.
    const Window windows[] = {
        {0, 1, 0},      {q, 2, 0},      {q, 2, 1},          {q + q / 2, 2, 1}, {2 * q, 3, 0},
        {2 * q, 3, 0},  {q, 2, 0},      {4 * q, 5, 0},      {5 * q, 6, 1},     {6 * q, 3, 0},
        {6 * q, 7, 0},  {8 * q, 9, 0},  {9 * q + q / 4, 10, 0}, {12 * q, 13, 0}, {40 * q, 41, 0},
        {0, 1, 1},
    };
    std::vector<Staff::NoteBeatCursor> cursors;
    for (const Window& window : windows) {
        SCOPED_TRACE(testing::Message() << window.time << " in beat " << window.beat << " shift "
                                        << int{window.shift});
        Staff::NoteWindowRecord alone[Staff::kNoteWindowRecords];
        Staff::NoteWindowRecord resumed[Staff::kNoteWindowRecords];
        // The call moves the time it is given through the pointer. Each form therefore gets its
        // own copy, and both copies must end at the same place.
        int32_t aloneTime = window.time;
        int32_t resumedTime = window.time;
        song.CollectSoundingPitches(&aloneTime, window.beat, window.shift, alone);
        song.CollectSoundingPitches(&resumedTime, window.beat, window.shift, resumed, &cursors);
        EXPECT_EQ(resumedTime, aloneTime);
        for (int k = 0; k < Staff::kNoteWindowRecords; ++k) {
            EXPECT_EQ(resumed[k].pitch, alone[k].pitch) << k;
            EXPECT_EQ(resumed[k].length64ths, alone[k].length64ths) << k;
            EXPECT_EQ(resumed[k].flags, alone[k].flags) << k;
        }
    }
    EXPECT_EQ(cursors.size(), 3u) << "one cursor a sounding staff";
}

TEST_F(SongStaffCommands, BeamsComeOnTheActiveStaffOrOnEveryStaff)
{
    ASSERT_FALSE(top[3]->IsBeamed());
    ASSERT_FALSE(bottom[3]->IsBeamed());
    // Without an active staff the command must leave both staves alone, not fall back to all of
    // them.
    song.activeStaff = nullptr;
    song.AutobeamActiveStaff();
    EXPECT_FALSE(top[3]->IsBeamed());
    EXPECT_FALSE(bottom[3]->IsBeamed());

    song.activeStaff = lower;
    song.AutobeamActiveStaff();
    EXPECT_FALSE(top[3]->IsBeamed());
    EXPECT_TRUE(Beamed(bottom));

    // The lower staff is beamed already and must stay so: unlike BeamUnbeam, this command does not
    // toggle.
    song.AutobeamAll();
    EXPECT_TRUE(Beamed(top));
    EXPECT_TRUE(Beamed(bottom));
    EXPECT_FALSE(top[5]->IsBeamed()) << "a quarter takes no beam";
    EXPECT_EQ(ChainFault(*staff), "");
    EXPECT_EQ(ChainFault(*lower), "");
}

TEST_F(SongStaffCommands, AutostemTakesBackForcedStems)
{
    // Lets the song choose the stems first, so that the test can compare with its choice and need
    // not know the direction.
    song.AutostemAll();
    const int automatic[2] = {top[5]->GetStemDirection(), bottom[5]->GetStemDirection()};
    // A direction of 0 has no opposite, so negating it below would force nothing.
    ASSERT_NE(automatic[0], 0);
    ASSERT_NE(automatic[1], 0);
    top[5]->SetStemDirection(static_cast<int8_t>(-automatic[0]));
    bottom[5]->SetStemDirection(static_cast<int8_t>(-automatic[1]));

    song.activeStaff = staff;
    song.AutostemActiveStaff();
    EXPECT_EQ(top[5]->GetStemDirection(), automatic[0]);
    EXPECT_EQ(bottom[5]->GetStemDirection(), -automatic[1]) << "only the active staff";
    song.AutostemAll();
    EXPECT_EQ(bottom[5]->GetStemDirection(), automatic[1]);
}

TEST_F(SongStaffCommands, BarLinesComeOnEveryStaff)
{
    // The items behind bottom are gone from here on; the test reads the staves through Describe
    // instead.
    lower->ClearItems();
    WriteScore(*lower, "clef key 4/4 q q q q q q");
    song.activeStaff = lower;
    song.AutobarActiveStaff();
    // A 4/4 bar is full after four quarters, so the line goes in behind the fourth. The two
    // quarters left over get no closing line.
    EXPECT_EQ(Describe(*lower), "clef key 4/4 q q q q | q q");

    staff->ClearItems();
    WriteScore(*staff, "clef key 4/4 h h h");
    song.AutobarAll();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h h | h");
    // The lower staff had its bar line before AutobarAll ran over it, and no second one may
    // appear.
    EXPECT_EQ(Describe(*lower), "clef key 4/4 q q q q | q q");
    EXPECT_EQ(ChainFault(*staff), "");
    EXPECT_EQ(ChainFault(*lower), "");
}

TEST_F(SongStaffCommands, PendingSlurLayoutCurvesEverySlur)
{
    // The curve is kept in the note that ends the slur, so the tests below pass end notes. The
    // cast needs an item that really is a note; an offset in either direction counts as a curve.
    auto curved = [](StaffItem* item) {
        const auto* note = static_cast<StaffItemNote*>(item);
        return note->Slur().slurControlOffset.x != 0 || note->Slur().slurControlOffset.y != 0;
    };
    // The slur flags are set directly, without the slur command, so that the curves have to come
    // from the layout. The upper slur has a note between its ends, the lower one joins neighbours.
    top[3]->flags |= kItemSlurStart;
    top[5]->flags |= kItemSlurEnd;
    bottom[3]->flags |= kItemSlurStart;
    bottom[4]->flags |= kItemSlurEnd;
    song.layout.slurLayoutPending = 1;
    song.LayoutSlursAll();
    EXPECT_TRUE(curved(top[5]));
    EXPECT_TRUE(curved(bottom[4]));
    EXPECT_EQ(song.layout.slurLayoutPending, 0);

    top[5]->SelectChord();
    song.layout.slurCurvesPending = 1;
    song.LayoutSlurs();
    EXPECT_EQ(song.layout.slurCurvesPending, 0);
    EXPECT_FALSE(top[5]->flags & kItemSelected) << "relinking deselects";
    EXPECT_TRUE(curved(top[5]));
}

TEST_F(SongStaffCommands, TheTogglesAndTheStemFlipCanBeUndone)
{
    const std::string before = Describe(*staff);
    top[3]->SelectChord();
    top[4]->SelectChord();
    song.BeamUnbeam();
    ASSERT_TRUE(Beamed(top));
    EXPECT_EQ(song.undo.undoCount, 1);
    song.Undo();
    // Undo puts other staves and items into the song and frees the old ones. From here on the test
    // goes through song.staves and must not use staff or top again.
    ASSERT_NE(song.staves[0]->FirstNote(), nullptr);
    EXPECT_FALSE(song.staves[0]->FirstNote()->IsBeamed());
    EXPECT_EQ(Describe(*song.staves[0]), before);

    struct Row {
        const char* name;
        void (Song::*command)();
    };
    const Row rows[] = {
        {"slur", &Song::SlurUnslur},
        {"tie", &Song::TieUntie},
        {"flip stems", &Song::FlipStems},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The staff is fetched from the song in each row. Its first two notes are selected afresh,
        // so every command has the same selection to work on.
        Staff* first = song.staves[0];
        first->DeselectAll();
        StaffItem* note = first->FirstNote();
        note->SelectChord();
        note->GetNextNote()->SelectChord();
        const int32_t count = song.undo.undoCount;
        (song.*row.command)();
        // One command must add exactly one snapshot, so that a single undo takes it back.
        EXPECT_EQ(song.undo.undoCount, count + 1);
        EXPECT_EQ(song.unsaved, 1);
    }
}

TEST_F(SongStaffCommands, TyingLaysTheLyricsOutAgain)
{
    // Text layout drops a text item left empty: tying must run it.
    auto* empty = new TextItem(staff);
    empty->line = 1;
    empty->beatNumber = 1;
    staff->AppendTextItem(empty);
    top[4]->SelectChord();
    top[5]->SelectChord();
    song.TieUntie();
    // The dropped item is looked for in the staff's list only; the pointer named empty is not used
    // after the command.
    EXPECT_EQ(staff->firstTextItem, nullptr);
}

TEST_F(SongStaffCommands, TextItemsHideAndShowOnEveryStaff)
{
    auto* upper = new TextItem(staff);
    // The items are given a text because the layout drops empty ones. Hiding works through a flag,
    // so they stay in their staves and can be shown again.
    upper->SetText(L"la");
    staff->AppendTextItem(upper);
    auto* under = new TextItem(lower);
    under->SetText(L"lo");
    lower->AppendTextItem(under);
    song.HideTextItemsOnAllStaves();
    EXPECT_TRUE(upper->flags & kItemHidden);
    EXPECT_TRUE(under->flags & kItemHidden);
    song.ShowTextItemsOnAllStaves();
    EXPECT_FALSE(upper->flags & kItemHidden);
    EXPECT_FALSE(under->flags & kItemHidden);
}

TEST_F(SongStaffCommands, UndoAndRedoCloseTheItemPanelsBeforeTheirItemsGo)
{
    // The panels hold items and chords of the state that undo and redo free.
    top[3]->SelectChord();
    top[4]->SelectChord();
    song.BeamUnbeam();
    // Drops the calls made by the beaming, so that the list read below holds the calls of Undo
    // alone.
    bridge.ClearCalls();
    song.Undo();
    const std::vector<std::string> undone = bridge.CallNames();
    const auto closed = std::find(undone.begin(), undone.end(), "CloseAllInfoPanels");
    ASSERT_NE(closed, undone.end());
    // Compares places in the list of calls: closing the panels must come before the items are
    // forgotten, while what the panels hold still exists.
    EXPECT_LT(closed - undone.begin(),
              std::find(undone.begin(), undone.end(), "NotationForgetAllItems") - undone.begin());
    bridge.ClearCalls();
    song.Redo();
    EXPECT_TRUE(Called("CloseAllInfoPanels"));
}
