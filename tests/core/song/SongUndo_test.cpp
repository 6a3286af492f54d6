// Undo and redo: random edit scripts checked against the states the song
// went through, the ring's counts and buttons, what a save copies again,
// full copies after staff-list changes, the view mode and active staff an
// undo keeps, and the deep copy itself.

#include "activity/engine/Activity.h"
#include "activity/engine/ExpectedEvent.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/Duration.h"
#include "core/items/text/TextItem.h"
#include "core/song/BeatTable.h"
#include "core/song/GuideStaff.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/SongDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::DumpSong;

namespace {

constexpr int kQuarterNote = 35;

// The hub is declared before the song, so it is installed when the song is built and still there
// when the song is destroyed, since members go in reverse order. The destructor's body runs before
// that and takes back the pointer to a test's local Activity, which has ended with the test body.
struct UndoTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;

    // Later tests count on this music. The first note's pitch 180 is what
    // UndoKeepsTheViewModeInForce expects back, and the second staff's id 2 is what
    // AStaffWithoutPartnerMakesAFullCopy expects back.
    UndoTest()
    {
        AddStaffWith("clef key 4/4 q@180 q@188 h@196 | q q q q |");
        AddStaffWith("clef key 4/4 h@160 h@166 | w@170 |");
        song.RelayoutAll();
    }
    ~UndoTest() override { bridge.SetCurrentActivity(nullptr); }

    Staff* AddStaffWith(const std::string& script)
    {
        Staff* staff = song.AddStaff(0);
        TestSupport::WriteScore(*staff, script);
        return staff;
    }

    // What every editing command does around its change.
    template <typename Edit>
    void EditCommand(Edit edit)
    {
        // The save must come first: an undo goes back to what the slot holds, which has to be the
        // song before the edit.
        song.SaveUndoState();
        edit();
        song.RelayoutAll();
    }

    // The song as the tests compare it: laid out from its music, so that a
    // redo (which does not lay out) compares by its music too.
    std::string State()
    {
        // Asking for the state changes the song's layout, so a test that checks what an undo or
        // redo itself left behind must look before it calls this.
        song.RelayoutAll();
        return DumpSong(song);
    }

    // ChainFault gives an empty string for a sound chain. EXPECT is used, not ASSERT, so one
    // broken staff does not hide the others.
    void ExpectChainsSound()
    {
        for (Staff* staff : song.staves)
            EXPECT_EQ(TestSupport::ChainFault(*staff), "") << "staff " << staff->staffId;
    }

    // Counts from zero. For n = 1 the first note compares 1 with 0 and lowers n to 0, and the
    // second one matches; items of other kinds leave n alone because && stops before n--. Returns
    // null when the staff has too few, so a caller that uses the result unchecked relies on the
    // fixture's music.
    StaffItem* NthNoteOrRest(Staff* staff, int n)
    {
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (IsNoteOrRestKind(item->kind) && n-- == 0)
                return item;
        return nullptr;
    }

    // Matches a call whose whole argument list is this one string. Calls since the last ClearCalls
    // count in any order, so the tests clear the hub before the step they look at.
    bool Called(const std::string& name, const std::string& arg)
    {
        for (const auto& call : bridge.CallsTo(name))
            if (call.args == std::vector<std::string>{arg})
                return true;
        return false;
    }
};

// The history the ring must reproduce: at most three states to go back to,
// and what was undone since the last edit.
struct HistoryModel {
    // The newest state is at the back of both lists, so undo and redo each take from one back and
    // put the current state on the other.
    std::deque<std::string> past;
    std::vector<std::string> future;

    // With a limit of three, four edits starting from s0 leave s1, s2 and s3 in past, while s4 is
    // the current state; s0 is out of reach.
    void Edit(const std::string& before)
    {
        past.push_back(before);
        if (past.size() > static_cast<size_t>(Song::kMaxUndoSteps))
            past.pop_front();
        future.clear();
    }
    // Returns false and leaves current as it was when there is nothing to undo, so the caller can
    // compare the song with current either way and so prove that an empty undo changed nothing.
    bool Undo(std::string& current)
    {
        if (past.empty())
            return false;
        future.push_back(current);
        current = past.back();
        past.pop_back();
        return true;
    }
    // Needs no trimming of past: a redo step exists because an undo took one state out of past, so
    // putting one back cannot exceed the limit.
    bool Redo(std::string& current)
    {
        if (future.empty())
            return false;
        past.push_back(current);
        current = future.back();
        future.pop_back();
        return true;
    }
};

} // namespace

// ---- random edit scripts against the states they passed through ----------------------

TEST_F(UndoTest, RandomEditScriptsUndoAndRedoToEveryEarlierState)
{
    // Summed over all seeds: 8 scripts of 70 steps make 560, of which about 168 try an undo and
    // 112 a redo. Tries that find no step are not counted, so the limits at the end are well below
    // these figures.
    int undone = 0, redone = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The generator's sequence is fixed by the standard, and pick uses a plain remainder
        // instead of a library distribution, whose results may differ between libraries. A failing
        // seed and step can thus be run again.
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        // The song itself is not built anew: each seed goes on from the music the seed before it
        // left, with an empty history and a new model.
        song.ClearUndoHistory();
        HistoryModel model;
        std::string current = State();
        for (int step = 0; step < 70; ++step) {
            const int action = pick(10);
            // Half the steps are edits, three in ten are undos and two in ten are redos.
            if (action < 5) {
                // The staff is picked from the current list in each step, so no pointer is kept
                // across an undo or the removal of a staff.
                Staff* staff = song.staves[static_cast<size_t>(pick(static_cast<int>(song.staves.size())))];
                const int kind = pick(8);
                const std::string before = current;
                EditCommand([&] {
                    switch (kind) {
                    case 0: {  // a note in place of nothing, after a random item
                        StaffItem* after = staff->GetItemAtIndex(static_cast<uint32_t>(pick(static_cast<int>(staff->itemCount))));
                        StaffItem* note = staff->CreateItem(kStaffItemNote, kQuarterNote, 150 + pick(60));
                        // A refused insert leaves the note with the caller, which has to free it.
                        if (!staff->InsertItemAfter(after, note))
                            delete note;
                        break;
                    }
                    case 1:  // a note or rest goes
                        // The staff may have fewer notes than the number picked; then nothing is
                        // deleted.
                        if (StaffItem* item = NthNoteOrRest(staff, pick(4)))
                            staff->DeleteItem(item);
                        break;
                    case 2:  // a pitch changes in place
                        if (StaffItem* item = NthNoteOrRest(staff, pick(4)); item && item->kind == kStaffItemNote) {
                            item->SetPitch(150 + pick(60));
                            // Setting a pitch in place relinks nothing in the chain, so this stamp
                            // is what tells the ring that the staff has changed.
                            staff->StampModificationTime();
                        }
                        break;
                    case 3: {  // a chord symbol at a beat
                        auto* chord = new ChordObject(1 + pick(10));
                        // AddChord is given no beat, so the beat has to be set on the chord table
                        // before the call.
                        song.chords.currentBeat = 1 + pick(8);
                        song.AddChord(chord);
                        break;
                    }
                    case 4: {  // the chord symbols of some beats are deleted
                        // About half the symbols are selected, perhaps none; a deletion with
                        // nothing selected is a valid step of the script too.
                        for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
                            if (pick(2))
                                chord->Select();
                        song.DeleteSelection();
                        break;
                    }
                    case 5:  // a staff is added
                        if (song.staves.size() < 4)
                            TestSupport::WriteScore(*song.AddStaff(0), "clef key 3/4 q@175 h@190 |");
                        break;
                    case 6:  // a staff goes
                        // One staff must remain: the next step's pick divides by the number of
                        // staves, and a remainder by zero is undefined.
                        if (song.staves.size() > 1) {
                            // RemoveActiveStaff takes no argument, so the picked staff is made the
                            // active one first.
                            song.SetActiveStaff(staff);
                            song.RemoveActiveStaff();
                        }
                        break;
                    default:  // a song setting
                        song.SetTempoPeriod(300 + 50 * pick(10));
                        // The step number makes the title differ from those of earlier steps of
                        // the same seed, even when the same tempo is drawn twice.
                        song.title = L"Take " + std::to_wstring(step);
                        break;
                    }
                });
                // The model records a step even when the edit found nothing to change, because
                // EditCommand has made its save by then and the song can be undone by one step all
                // the same.
                model.Edit(before);
                current = State();
            } else if (action < 8) {  // undo runs long enough to wrap the ring
                song.Undo();
                // The model moves current along with the song. If it had no step, current is
                // unchanged and the comparison below checks that the song stood still as well.
                const bool moved = model.Undo(current);
                undone += moved;
                // ASSERT ends the test here, because after one wrong state every later comparison
                // would fail for the same reason.
                ASSERT_EQ(State(), current) << "undo at step " << step << (moved ? "" : " (nothing to undo)");
            } else {
                song.Redo();
                const bool moved = model.Redo(current);
                redone += moved;
                ASSERT_EQ(State(), current) << "redo at step " << step << (moved ? "" : " (nothing to redo)");
            }
            // The counts are checked in every step, since states alone could agree while a count
            // had drifted, for instance when two neighbouring states are equal.
            ASSERT_EQ(song.undo.undoCount, static_cast<int32_t>(model.past.size())) << "step " << step;
            ASSERT_EQ(song.undo.redoCount, static_cast<int32_t>(model.future.size())) << "step " << step;
            ExpectChainsSound();
        }
    }
    // The scripts did go back and forth, not only forwards.
    EXPECT_GT(undone, 60);
    EXPECT_GT(redone, 25);
}

// ---- the ring's counts and buttons -----------------------------------------------------

TEST_F(UndoTest, FourEditsThenThreeUndosReachTheStateAfterTheFirst)
{
    // states[i] is the song after i edits, so states[0] is the song before any.
    std::vector<std::string> states{State()};
    for (int pitch : {150, 152, 154, 156}) {
        EditCommand([&] { NthNoteOrRest(song.staves[0], 0)->SetPitch(pitch); song.staves[0]->StampModificationTime(); });
        states.push_back(State());
    }
    for (int undo = 1; undo <= 3; ++undo) {
        song.Undo();
        // Undo 1 leads to states[3], undo 2 to states[2] and undo 3 to states[1]. The fourth edit
        // pushed states[0] out of the ring.
        EXPECT_EQ(State(), states[static_cast<size_t>(4 - undo)]) << "undo " << undo;
    }
    EXPECT_EQ(song.undo.undoCount, 0);
    song.Undo();
    EXPECT_EQ(State(), states[1]) << "a fourth undo does nothing";
    // The undo that found no step must not have added a redo step: three were undone, so three can
    // be redone.
    EXPECT_EQ(song.undo.redoCount, 3);

    song.Redo();
    EXPECT_EQ(State(), states[2]);
    // A new edit after an undo ends the redo steps.
    EditCommand([&] { song.SetTempoPeriod(400); });
    EXPECT_EQ(song.undo.redoCount, 0);
    const std::string edited = State();
    song.Redo();
    EXPECT_EQ(State(), edited);
    // This takes back the tempo change alone and returns to the state it was made in, not to one
    // of the states the dropped redo steps led to.
    song.Undo();
    EXPECT_EQ(State(), states[2]);
}

TEST_F(UndoTest, ButtonsFollowTheSteps)
{
    // Drops the calls the fixture's set-up made, so that the counts below are those of a single
    // save.
    bridge.ClearCalls();
    song.SaveUndoState();
    EXPECT_EQ(bridge.CallsTo("EnableUndoButton").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("EnableRedoButton").size(), 1u);
    EXPECT_TRUE(Called("EnableUndoButton", "true"));
    EXPECT_TRUE(Called("EnableRedoButton", "false"));
    EXPECT_EQ(song.unsaved, 1);

    bridge.ClearCalls();
    song.Undo();
    EXPECT_TRUE(Called("EnableUndoButton", "false")) << "the last undo step disables undo";
    EXPECT_TRUE(Called("EnableRedoButton", "true"));
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), 1u);

    bridge.ClearCalls();
    song.Redo();
    EXPECT_TRUE(Called("EnableRedoButton", "false")) << "the last redo step disables redo";
    EXPECT_TRUE(Called("EnableUndoButton", "true"));

    bridge.ClearCalls();
    const std::string now = State();
    song.Redo();
    // The counts of both buttons are added, so one call to either of them is enough to fail the
    // check.
    EXPECT_EQ(bridge.CountOf("EnableUndoButton") + bridge.CountOf("EnableRedoButton"), 0u)
        << "redo without a step does nothing";
    EXPECT_EQ(State(), now);
    song.unsaved = 0;
    song.Undo();
    song.Undo();
    EXPECT_EQ(song.unsaved, 1) << "undo without a step still marks the song unsaved";
}

TEST_F(UndoTest, ClearingTheHistoryDisablesBothButtonsAndEveryStep)
{
    EditCommand([&] { song.SetTempoPeriod(450); });
    EditCommand([&] { song.SetTempoPeriod(500); });
    // Two edits and one undo leave a step in each direction, so the clearing has both an undo and
    // a redo step to remove.
    song.Undo();
    bridge.ClearCalls();
    song.ClearUndoHistory();
    EXPECT_TRUE(Called("EnableUndoButton", "false"));
    EXPECT_TRUE(Called("EnableRedoButton", "false"));
    for (Song* slot : song.undo.undoRing)
        EXPECT_EQ(slot, nullptr);
    // The index goes back to zero along with the slots, as in a new song, whose first save goes to
    // slot 0.
    EXPECT_EQ(song.undo.undoRingIndex, 0);
    const std::string now = State();
    // Both directions are tried because a count left above zero would make one of them reach for
    // an empty slot.
    song.Undo();
    song.Redo();
    EXPECT_EQ(State(), now);
}

// ---- what a save copies -----------------------------------------------------------------

TEST_F(UndoTest, ASaveCopiesOnlyTheStavesThatChanged)
{
    Staff* first = song.staves[0];
    Staff* second = song.staves[1];
    song.SaveUndoState();  // slot 0 made in full
    Song* snapshot = song.undo.undoRing[0];
    ASSERT_NE(snapshot, nullptr);
    // These addresses stand for the snapshot's copies: if a staff or the chord table is left alone
    // by the later save, its first item stays the very same object.
    StaffItem* keptFirst = snapshot->staves[0]->firstItem;
    StaffItem* keptSecond = snapshot->staves[1]->firstItem;
    ChordObject* keptChords = snapshot->chords.firstChord;

    // The change comes after the first save, so slot 0 is out of date for the second staff and for
    // nothing else.
    NthNoteOrRest(second, 0)->SetPitch(150);
    second->StampModificationTime();
    // The ring has four slots. These three saves fill the rest of it, so that the fifth save comes
    // round to slot 0.
    for (int i = 0; i < 3; ++i)
        song.SaveUndoState();  // slots 1 to 3
    song.SaveUndoState();      // slot 0 again, brought up to date

    ASSERT_EQ(song.undo.undoRing[0], snapshot);
    EXPECT_EQ(snapshot->staves[0]->firstItem, keptFirst) << "an unchanged staff is not copied again";
    // The old copy is freed, so its address may come back for the new one:
    // the new copy shows by its content.
    (void)keptSecond;
    EXPECT_EQ(NthNoteOrRest(snapshot->staves[1], 0)->GetPitch(), 150) << "a changed staff is copied again";
    EXPECT_EQ(snapshot->chords.firstChord, keptChords);
    // Whatever was copied or left alone, the slot as a whole must equal the song. Neither is laid
    // out again here, so the comparison shows what the save itself wrote.
    EXPECT_EQ(DumpSong(*snapshot), DumpSong(song));
    (void)first;
}

TEST_F(UndoTest, AnEditAfterUndosIsNeverTakenForAnEarlierOne)
{
    // Each edit of the same staff after two undos must be told apart from
    // the undone edits that the ring still holds.
    Staff* staff = song.staves[0];
    auto setPitch = [&](int pitch) {
        EditCommand([&] { NthNoteOrRest(staff, 0)->SetPitch(pitch); staff->StampModificationTime(); });
    };
    setPitch(150);
    setPitch(152);
    song.Undo();
    song.Undo();
    // The first note's pitch goes 180, 150, 152, back to 180, then 160 and 162. The last undo must
    // land on 160; a slot wrongly taken for up to date would bring back an older pitch.
    setPitch(160);
    const std::string afterNewEdit = State();
    setPitch(162);
    song.Undo();
    EXPECT_EQ(State(), afterNewEdit);
    EXPECT_EQ(NthNoteOrRest(staff, 0)->GetPitch(), 160);
}

TEST_F(UndoTest, ChainChangesOfUnstampedPathsAreStillCopied)
{
    // Inserting through the chain moves the staff's generation on by itself.
    const std::string before = State();
    song.SaveUndoState();
    Staff* staff = song.staves[0];
    // No StampModificationTime follows. If the save or the undo took the staff for unchanged, the
    // added note would stay and the dumps would differ.
    staff->AppendItem(staff->CreateItem(kStaffItemNote, kQuarterNote, 200));
    song.RelayoutAll();
    song.Undo();
    EXPECT_EQ(State(), before);
}

TEST_F(UndoTest, ChordSymbolEditsAreUndone)
{
    const std::string before = State();
    EditCommand([&] {
        song.chords.currentBeat = 3;
        song.AddChord(new ChordObject(2));
    });
    const std::string withChord = State();
    // Makes sure that the dump shows chord symbols at all; otherwise the comparisons after the
    // undos would prove nothing about them.
    ASSERT_NE(withChord, before);
    EditCommand([&] {
        song.chords.firstChord->Select();
        song.DeleteSelection();
    });
    EXPECT_EQ(song.chords.firstChord, nullptr);
    song.Undo();
    EXPECT_EQ(State(), withChord);
    ASSERT_NE(song.chords.firstChord, nullptr);
    EXPECT_EQ(song.chords.firstChord->owner, &song) << "restored chord symbols belong to the song";
    song.Undo();
    EXPECT_EQ(State(), before);
}

TEST_F(UndoTest, ALyricThatFollowedTheNotesFollowsThemAgainAfterUndoAndRedo)
{
    // A lyric on line 1 under the first staff's second note, and one under
    // the second staff's chord member.
    Staff* staff = song.staves[0];
    auto* lyric = new TextItem(staff);
    lyric->SetTextFromNSString("la");
    lyric->line = 1;
    lyric->anchorNote = NthNoteOrRest(staff, 1);
    lyric->anchorTime = lyric->anchorNote->GetTime();
    // Inserting after null puts the lyric at the head of the chain, which is why the checks below
    // find it as firstTextItem.
    staff->InsertTextItemAfter(nullptr, lyric);
    Staff* lower = song.staves[1];
    StaffItem* head = NthNoteOrRest(lower, 0);
    head->JoinChord(lower->CreateItem(kStaffItemNote, kQuarterNote, 170));
    auto* memberLyric = new TextItem(lower);
    memberLyric->SetTextFromNSString("oh");
    memberLyric->line = 1;
    // The anchor is the chord's second note, not its head, so a copy has to find the matching item
    // inside a chord as well; the time is that of the head.
    memberLyric->anchorNote = head->GetNextInChord();
    memberLyric->anchorTime = head->GetTime();
    lower->InsertTextItemAfter(nullptr, memberLyric);
    song.RelayoutAll();

    // Staves, notes and lyrics are looked up anew in each call, because undo and redo may replace
    // the items. Comparing addresses with the live song's notes catches an anchor that still leads
    // into a snapshot.
    auto expectAttached = [&](const char* when) {
        auto* text = static_cast<TextItem*>(song.staves[0]->firstTextItem);
        // In a lambda ASSERT leaves just the lambda, so the steps after a failed check still run
        // and report under their own names.
        ASSERT_NE(text, nullptr) << when;
        EXPECT_EQ(text->line, 1) << when;
        EXPECT_EQ(text->anchorNote, NthNoteOrRest(song.staves[0], 1)) << when;
        auto* member = static_cast<TextItem*>(song.staves[1]->firstTextItem);
        ASSERT_NE(member, nullptr) << when;
        ASSERT_NE(NthNoteOrRest(song.staves[1], 0), nullptr) << when;
        // The layout may hang it on the chord's head: a note of this chord
        // of this staff either way, never one of a snapshot.
        bool inChord = false;
        for (StaffItem* m = NthNoteOrRest(song.staves[1], 0); m; m = m->GetNextInChord())
            inChord = inChord || member->anchorNote == m;
        EXPECT_TRUE(inChord) << when;
    };
    // Both staves are changed and stamped, so that undo and redo have to bring back the items of
    // both together with their lyrics.
    EditCommand([&] {
        for (Staff* s : song.staves) {
            NthNoteOrRest(s, 0)->SetPitch(150);
            s->StampModificationTime();
        }
    });
    expectAttached("edited");
    song.Undo();
    expectAttached("undone");
    song.Redo();
    expectAttached("redone");
    song.Undo();
    expectAttached("undone again");
}

namespace {

// A song of one staff of eighth notes in 4/4, a syllable under each.
void FillWithSyllables(Song& song, int bars)
{
    Staff* staff = song.AddStaff(0);
    TestSupport::WriteScore(*staff, "clef key 4/4");
    for (int bar = 0; bar < bars; ++bar) {
        for (int k = 0; k < 8; ++k) {
            StaffItem* note = staff->CreateItem(kStaffItemNote, 32 + kEighth, 180 + 7 * (k % 3));
            staff->AppendItem(note);
            auto* syllable = new TextItem(staff);
            syllable->SetTextFromNSString(k % 2 ? "la" : "lo");
            syllable->line = 1 + k % 2;
            syllable->anchorNote = note;
            staff->AppendTextItem(syllable);
        }
        staff->AppendItem(staff->CreateItem(kStaffItemBar, kBarSingle, 0));
    }
    song.RecalculateTimingAll();
}

double SnapshotSeconds(int bars)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    FillWithSyllables(song, bars);
    // Building the song stays outside the measured time, and so does its destruction, which comes
    // after the result is worked out.
    const auto began = std::chrono::steady_clock::now();
    song.SaveUndoState();
    // Stamped between the two saves, so that the second one cannot take the staff for unchanged.
    song.staves[0]->StampModificationTime();
    song.SaveUndoState();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

} // namespace

TEST(UndoOfLongSongs, ASnapshotCopiesTheSyllablesInOrderAttachedToTheCopiedNotes)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    FillWithSyllables(song, 3);
    song.SaveUndoState();
    const Staff& source = *song.staves[0];
    const Staff& copy = *song.undo.undoRing[0]->staves[0];
    // The copy's notes in chain order; three bars of eight give 24. Syllable n must hang on
    // notes[n].
    std::vector<StaffItem*> notes;
    for (StaffItem* item = copy.firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            notes.push_back(item);
    ASSERT_EQ(notes.size(), 24u);
    size_t n = 0;
    const TextItem* previous = nullptr;
    const TextItem* from = source.firstTextItem;
    // Walks the copy's syllables and, through from, the source's in step with them, so each copy
    // is compared with the item it was made from.
    for (const TextItem* text = copy.firstTextItem; text; text = static_cast<const TextItem*>(text->GetNext()), ++n) {
        ASSERT_LT(n, notes.size());
        ASSERT_NE(from, nullptr);
        EXPECT_NE(text, from);
        EXPECT_EQ(text->text, n % 2 ? L"la" : L"lo") << n;
        EXPECT_EQ(text->line, 1 + static_cast<int>(n % 2)) << n;
        EXPECT_EQ(text->anchorNote, notes[n]) << "syllable " << n << " under its own note of the copy";
        EXPECT_EQ(text->staff, &copy);
        // Checks the backward links as well, which a walk by GetNext alone would not notice.
        EXPECT_EQ(text->previous, previous) << n;
        previous = text;
        from = static_cast<const TextItem*>(from->GetNext());
    }
    EXPECT_EQ(n, notes.size());
    // Together with the count above, this shows that no syllable of the source was left out and
    // none was added.
    EXPECT_EQ(from, nullptr);
}

TEST(UndoOfLongSongs, SnapshotsOfASongWithASyllableANoteTakeLinearTime)
{
    // A copy that walked to the chain's end for each syllable took 11 s at
    // 8,000 bars.
    constexpr int kBars = 4000;
    const auto [base, four] = TestSupport::SecondsAtNAndFourN(kBars, SnapshotSeconds);
    // Four times the bars should take about 4 times as long if the time is linear and about 16
    // times if it is quadratic. The limit of 8 lies between them and leaves room for uneven
    // timing.
    EXPECT_LE(four, 8 * base) << base << " s at " << kBars << " bars, " << four << " s at " << 4 * kBars;
}

// ---- page view ----------------------------------------------------------------------------

namespace {

// A score of many staves in page view or panorama, laid out: in page view
// each system after the first opens with the layout's courtesy signs.
struct UndoInAView {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;

    explicit UndoInAView(int viewMode)
    {
        // The tests reach for staves 5 and 11, so the score needs at least twelve.
        TestSupport::FillGeneratedScore(song, 20, 40);
        song.layout.viewMode = viewMode;
        song.RelayoutAll();
    }
    // The staves' music as the test reads it: every item but those the
    // layout made, by kind, pitch, length and time.
    std::string Music()
    {
        song.RelayoutAll();
        // Builds one line per staff with entries of the form kind/pitch/ticks@time. Leaving out
        // the layout's own items is what lets page view and panorama be compared as equal text.
        std::string out;
        for (Staff* staff : song.staves) {
            out += "staff " + std::to_string(staff->staffId) + ":";
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                if (!(item->flags & kItemSystemHeader))
                    out += " " + std::to_string(item->kind) + "/" + std::to_string(item->GetPitch()) + "/" +
                           std::to_string(item->GetDurationTicks()) + "@" + std::to_string(item->GetTime());
            out += "\n";
        }
        return out;
    }
    // Used to make sure that the layout did add system starts, without which a page view test
    // would show nothing special.
    size_t LayoutMadeItems() const
    {
        size_t made = 0;
        for (Staff* staff : song.staves)
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                made += (item->flags & kItemSystemHeader) != 0;
        return made;
    }
};

} // namespace

TEST(UndoInPageView, ARelayoutIsNoChangeOfAStaffForTheRing)
{
    UndoInAView page(kPageView);
    ASSERT_GT(page.LayoutMadeItems(), 20u) << "no system starts: the score is too short";
    Song& song = page.song;
    song.SaveUndoState(); // slot 0, a full copy
    Song* snapshot = song.undo.undoRing[0];
    ASSERT_NE(snapshot, nullptr);
    // A copied staff is given a generation of its own for its appends.
    std::vector<uint64_t> copied;
    // If a later save copied the staff again, this number would change. It is a surer sign than an
    // item's address, which may be given out again after the old copy is freed.
    for (Staff* staff : snapshot->staves)
        copied.push_back(staff->generationBeforeAppends);
    std::vector<uint32_t> changes;
    for (Staff* staff : song.staves)
        changes.push_back(staff->chainChanges);
    song.RelayoutAll();
    size_t relinked = 0;
    for (size_t i = 0; i < song.staves.size(); ++i)
        relinked += song.staves[i]->chainChanges != changes[i];
    // Shows that the relayout really did move every staff's chain counter. Without this the test
    // could pass just because nothing had been touched.
    EXPECT_EQ(relinked, song.staves.size()) << "the relayout took its system-start items away and back";
    // Fills the slots from 1 to the last one, so that the next save comes back to slot 0.
    for (int i = 1; i < Song::kUndoRingSize; ++i)
        song.SaveUndoState();
    song.SaveUndoState(); // slot 0 again, brought up to date
    ASSERT_EQ(song.undo.undoRing[0], snapshot);
    for (size_t i = 0; i < snapshot->staves.size(); ++i)
        EXPECT_EQ(snapshot->staves[i]->generationBeforeAppends, copied[i]) << "staff " << i << " copied again";
}

TEST(UndoInPageView, ANoteLinkedAndUnlinkedIsUndoneAndRedoneAsInPanorama)
{
    UndoInAView page(kPageView);
    UndoInAView panorama(kPanoramaView);
    ASSERT_EQ(page.Music(), panorama.Music());
    std::vector<std::string> states[2];
    for (UndoInAView* view : {&page, &panorama}) {
        std::vector<std::string>& seen = states[view == &page ? 0 : 1];
        Song& song = view->song;
        Staff* staff = song.staves[5];
        // The 30th item of the music, the layout's own not counted.
        StaffItem* after = staff->firstItem;
        // k counts the music items already passed, and layout items are stepped over without
        // counting. The walk stops on the music item with index 30, counted from zero, which is
        // the same one in both views although their chains differ in length.
        for (int k = 0; after && (k < 30 || (after->flags & kItemSystemHeader)); after = after->GetNext())
            k += !(after->flags & kItemSystemHeader);
        ASSERT_NE(after, nullptr);
        seen.push_back(view->Music());
        song.SaveUndoState();
        StaffItem* note = staff->CreateItem(kStaffItemNote, kQuarterNote, 203);
        // Links the note straight into the chain without a stamp, so the ring has to notice the
        // change by the chain itself, and tell it from what a relayout does.
        staff->LinkItemAfter(after, note);
        song.RelayoutAll();
        seen.push_back(view->Music());
        song.SaveUndoState();
        StaffItem* other = song.staves[11]->FirstNote();
        // An unlinked item is no longer the staff's to free, so the test deletes it.
        song.staves[11]->UnlinkItem(other);
        delete other;
        song.RelayoutAll();
        seen.push_back(view->Music());
        EXPECT_NE(seen[0], seen[1]);
        EXPECT_NE(seen[1], seen[2]);
        song.Undo();
        EXPECT_EQ(view->Music(), seen[1]) << "one undo";
        song.Undo();
        EXPECT_EQ(view->Music(), seen[0]) << "two undos";
        song.Redo();
        EXPECT_EQ(view->Music(), seen[1]) << "one redo";
        song.Redo();
        EXPECT_EQ(view->Music(), seen[2]) << "two redos";
        for (Staff* s : song.staves)
            EXPECT_EQ(TestSupport::ChainFault(*s), "") << "staff " << s->staffId;
    }
    EXPECT_EQ(states[0], states[1]) << "the page view's states are the panorama's";
}

// Redo restores the staves but not the song's pages: in page view the
// redone music must stand on pages laid out for it, not on those of the
// state the undo had shown.
TEST(UndoInPageView, RedoLeavesThePagesOfTheRedoneState)
{
    UndoInAView page(kPageView);
    Song& song = page.song;
    // The pair holds copies of both values, so a later layout does not alter a result taken
    // earlier.
    const auto pages = [&song] {
        return std::make_pair(song.layout.pageCount, song.layout.pageFirstSystems);
    };
    const auto longScore = pages();
    ASSERT_GT(longScore.first, 1) << "the score must fill several pages";
    song.SaveUndoState();
    // Most of the music goes: every staff keeps its first dozen items.
    for (Staff* staff : song.staves) {
        // After twelve steps keep is the item at index 12, layout items counted, and it stays
        // itself; everything behind it goes. On a shorter staff keep ends as null and nothing is
        // removed.
        StaffItem* keep = staff->firstItem;
        for (int k = 0; keep && k < 12; ++k)
            keep = keep->GetNext();
        while (keep && keep->GetNext()) {
            // The next item is read from keep in each round, and unlinked before it is freed, so
            // the walk never reads a freed item.
            StaffItem* gone = keep->GetNext();
            staff->UnlinkItem(gone);
            delete gone;
        }
    }
    song.RelayoutAll();
    const auto shortScore = pages();
    // The two scores must differ in page count, or stale pages after the redo would go unnoticed.
    ASSERT_LT(shortScore.first, longScore.first);
    song.Undo();
    EXPECT_EQ(pages(), longScore) << "undo";
    song.Redo();
    // No relayout is called between the redo and this check, so these are the pages the redo
    // itself left.
    EXPECT_EQ(pages(), shortScore) << "redo";
    for (Staff* s : song.staves)
        EXPECT_EQ(TestSupport::ChainFault(*s), "") << "staff " << s->staffId;
}

// ---- the staff list --------------------------------------------------------------------

TEST_F(UndoTest, UndoAfterAddingAStaffRestoresTheWholeList)
{
    const std::string before = State();
    std::vector<Staff*> stavesBefore = song.staves;
    EditCommand([&] { TestSupport::WriteScore(*song.AddStaff(0), "clef key 4/4 w@180 |"); });
    ASSERT_EQ(song.staves.size(), 3u);
    song.Undo();
    EXPECT_EQ(State(), before);
    ASSERT_EQ(song.staves.size(), 2u);
    // The restored staves must name the live song as their owner, not the snapshot they were
    // copied from.
    for (Staff* staff : song.staves)
        EXPECT_EQ(staff->song, &song);
    EXPECT_EQ(song.activeStaff, song.staves.front()) << "the added staff's id is gone: the first staff is active";
    song.Redo();
    EXPECT_EQ(song.staves.size(), 3u);
    ExpectChainsSound();
}

TEST_F(UndoTest, AStaffWithoutPartnerMakesAFullCopy)
{
    const std::string before = State();
    song.SaveUndoState();
    // The ids no longer match though the list did not change as a list.
    song.staves[1]->staffId = 77;
    // The snapshot's staff with id 2 finds no staff of that id in the song, so the staves cannot
    // be restored pair by pair. The whole song is copied, and the id 2 comes back with it.
    song.Undo();
    EXPECT_EQ(State(), before);
    EXPECT_EQ(song.staves[1]->staffId, 2);
}

TEST_F(UndoTest, AfterUndoTheActiveStaffIsTheRememberedOne)
{
    Staff* first = song.staves[0];
    Staff* second = song.staves[1];
    song.SetActiveStaff(first);
    EditCommand([&] { NthNoteOrRest(second, 0)->SetPitch(150); second->StampModificationTime(); });
    song.Undo();
    // The same pointer is expected, not just the same id: with an unchanged staff list an undo
    // keeps the Staff objects and replaces what they hold.
    EXPECT_EQ(song.activeStaff, first);
    EXPECT_TRUE(first->flags & kStaffActive);
    EXPECT_FALSE(second->flags & kStaffActive);
}

TEST_F(UndoTest, UndoKeepsTheViewModeInForce)
{
    EditCommand([&] { NthNoteOrRest(song.staves[0], 0)->SetPitch(150); song.staves[0]->StampModificationTime(); });
    // The mode changes after the save, so the slot still holds the former one. The undo must bring
    // back the music and leave the mode.
    song.SetViewMode(2);
    song.RelayoutAll();
    song.Undo();
    EXPECT_EQ(song.layout.viewMode, 2) << "an edit made in panorama undone in page view";
    EXPECT_EQ(NthNoteOrRest(song.staves[0], 0)->GetPitch(), 180);
    ExpectChainsSound();
}

// ---- expected events of the running activity ---------------------------------------------

TEST_F(UndoTest, UndoLeavesNoExpectedEventNamingAFreedItem)
{
    Activity activity;
    // The hub gets a plain pointer to a local object; the fixture's destructor clears it again.
    bridge.SetCurrentActivity(&activity);
    Staff* first = song.staves[0];
    Staff* second = song.staves[1];
    auto event = [&](Staff* staff) {
        auto made = std::make_unique<ExpectedEvent>();
        made->kind = ExpectedEvent::kNote;
        made->noteItem = NthNoteOrRest(staff, 0);
        made->ownerStaff = staff;
        return made;
    };
    // The recorded input goes with an undone edit: no event is left to name
    // the items a partial or a full copy frees.
    activity.exercise.expectedEvents.push_back(event(first));
    activity.exercise.expectedEvents.push_back(event(second));
    EditCommand([&] { NthNoteOrRest(second, 1)->SetPitch(150); second->StampModificationTime(); });
    // The staff list is the same on both sides, so this undo goes the way of a partial copy. The
    // second half adds a staff and so forces a full one.
    song.Undo();
    EXPECT_TRUE(activity.exercise.expectedEvents.empty());

    // New events are needed because the first undo emptied the list, and their notes are looked up
    // anew because it may have replaced the items.
    activity.exercise.expectedEvents.push_back(event(first));
    activity.exercise.expectedEvents.push_back(event(second));
    EditCommand([&] { song.AddStaff(0); });
    song.Undo();
    EXPECT_TRUE(activity.exercise.expectedEvents.empty());
}

// ---- the copies ----------------------------------------------------------------------------

TEST_F(UndoTest, CopyFromIsADeepCopy)
{
    song.chords.currentBeat = 2;
    song.AddChord(new ChordObject(3));
    song.staves[0]->flags |= Staff::kOneLineGuide;
    Staff* guide = song.AddStaff(Song::kGuideStaffFlags);
    TestSupport::WriteScore(*guide, "clef key 4/4 w@180 |");
    Staff* guided = song.AddStaff(0);
    // The guide link is set by hand to staff 0, giving the copy a pointer between staves that it
    // has to redirect to its own staff.
    guided->flags |= kStaffGuided;
    guided->guideStaff = song.staves[0];
    song.RelayoutAll();
    const std::string original = DumpSong(song);

    Song copy;
    copy.CopyFrom(song);
    EXPECT_EQ(DumpSong(copy), original);
    ASSERT_EQ(copy.staves.size(), song.staves.size());
    for (size_t i = 0; i < copy.staves.size(); ++i) {
        EXPECT_NE(copy.staves[i], song.staves[i]);
        EXPECT_EQ(copy.staves[i]->song, &copy);
        // Each copied item must name the copied staff; a pointer taken over as it was would lead
        // back into the source song.
        for (StaffItem* item = copy.staves[i]->firstItem; item; item = item->GetNext())
            EXPECT_EQ(item->staff, copy.staves[i]);
        EXPECT_EQ(TestSupport::ChainFault(*copy.staves[i]), "");
    }
    EXPECT_NE(dynamic_cast<GuideStaff*>(copy.staves[2]), nullptr) << "a guide staff is copied as one";
    EXPECT_EQ(copy.staves[3]->guideStaff, copy.staves[0]) << "linked to the latest guide candidate of the copy";
    EXPECT_EQ(copy.activeStaff, copy.staves.back());
    ASSERT_NE(copy.chords.firstChord, nullptr);
    EXPECT_NE(copy.chords.firstChord, song.chords.firstChord);
    EXPECT_EQ(copy.chords.lastChord, copy.chords.firstChord);

    // Changing the copy leaves the original as it was.
    copy.staves[0]->DeleteItem(NthNoteOrRest(copy.staves[0], 0));
    // One change to an item chain and one to a plain setting: if the two songs shared either, the
    // original's dump would differ below.
    copy.playback.tempoPeriod = 321;
    EXPECT_EQ(DumpSong(song), original);
}

TEST_F(UndoTest, CopySettingsTakesTheCopiedFieldsOnly)
{
    Song source;
    source.playback.tempoPeriod = 480;
    source.layout.viewMode = 2;
    source.layout.scaling = 150;
    source.layout.systemStarts = {0, 400, 800};
    source.layout.keyedOffsets[945] = 12;
    source.title = L"Copied";
    source.nextStaffId = 9;
    source.errorViews.push_back({3, {7}, 0, 0});
    source.input.liveTime = 1234;
    // From here on come the fields that must not be copied. Their values differ from those the
    // target has, such as 300 against 612 for the page width, so a copy made by mistake would
    // show.
    source.layout.pageWidth = 300;
    source.layout.scoreScale = 100;
    source.layout.firstSystemLeftMargin = 200;
    source.playback.observeRepeats = 0;
    source.input.recording = 1;

    Staff* active = song.activeStaff;
    // Both markers are given an item first; otherwise the null checks below would pass even if the
    // call left the markers alone.
    song.playback.positionMarkerItem = song.staves[0]->firstItem;
    song.playback.positionMarkerTarget = song.staves[0]->firstItem;
    song.CopySettingsFrom(source);
    EXPECT_EQ(song.playback.tempoPeriod, 480);
    EXPECT_EQ(song.layout.viewMode, 2);
    EXPECT_EQ(song.layout.scaling, 150);
    EXPECT_EQ(song.layout.systemStarts, (std::vector<int32_t>{0, 400, 800}));
    EXPECT_EQ(song.layout.keyedOffsets.at(945), 12);
    EXPECT_EQ(song.title, L"Copied");
    EXPECT_EQ(song.nextStaffId, 9u);
    EXPECT_EQ(song.errorViews.size(), 1u);
    EXPECT_EQ(song.input.liveTime, 1234u);
    EXPECT_EQ(song.playback.positionMarkerItem, nullptr);
    EXPECT_EQ(song.playback.positionMarkerTarget, nullptr);
    // Not copied.
    EXPECT_EQ(song.layout.pageWidth, 612);
    EXPECT_EQ(song.layout.scoreScale, 144);
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 500);
    EXPECT_EQ(song.playback.observeRepeats, 1);
    EXPECT_EQ(song.input.recording.load(), 0);
    // The source has no staves, so if the staff list or the active staff were taken over, the song
    // would lose both.
    EXPECT_EQ(song.activeStaff, active);
    EXPECT_EQ(song.staves.size(), 2u);
}
