// The roles of staves in an activity: the role setters, the stash of the
// question-time display bits, the reveal after grading, the sound settings
// of the playback modes and the counts over the staves the student cannot edit.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::WriteScore;

namespace {

// Checks the role bits of staves and the song-wide commands that read or change them. Tests write
// the flags and options words directly, run a setter or command, and compare the words, the hidden
// bits of the items or the sound switches. Question time follows an order: staves are marked,
// their display bits stashed, their contents hidden, and the reveal later undoes this for staves
// outside the student's part. Staves added in a test follow the fixture's own staff, which is the
// first in the song.
uint32_t Bits(std::initializer_list<int> bits)
{
    // The shift works on an unsigned 1 because bit 31 is used too. Bits 4 and 16 together give
    // 0x10010; positions must lie between 0 and 31.
    uint32_t word = 0;
    for (int bit : bits)
        word |= 1u << bit;
    return word;
}

struct StaffRoles : TestSupport::StaffFixture {
    Staff* Add(uint32_t flags)
    {
        auto* added = new Staff(&song);
        // Replaces the whole word, so the staff has exactly the given bits and no default from its
        // constructor. This happens before the song takes the staff in.
        added->flags = flags;
        song.AppendStaff(added);
        return added;
    }
};

} // namespace

TEST_F(StaffRoles, EachSetterChangesOnlyItsBits)
{
    // Each row names the bits a setter must turn on and off; all others have to stay as they were.
    // The setters are called through member pointers, so they must take no arguments and return
    // nothing.
    struct Case {
        const char* name;
        void (Staff::*set)();
        uint32_t sets;
        uint32_t clears;
    };
    const Case cases[] = {
        {"MarkAsStudentStaff", &Staff::MarkAsStudentStaff, Bits({4, 16}), Bits({31})},
        {"UnlockAsStudentStaff", &Staff::UnlockAsStudentStaff, Bits({4, 16}), Bits({30})},
        {"MarkAsGuidedStudentStaff", &Staff::MarkAsGuidedStudentStaff, Bits({4, 26}), Bits({14})},
        {"SetStudentAndBit14Flags", &Staff::SetStudentAndBit14Flags, Bits({4, 14}), 0},
        {"MarkAsExampleStaff", &Staff::MarkAsExampleStaff, Bits({31}), Bits({1, 4})},
        {"MarkAsLockedModelStaff", &Staff::MarkAsLockedModelStaff, Bits({12, 30}), Bits({1, 4, 16})},
        {"MakeOneLineStaff", &Staff::MakeOneLineStaff, Bits({8, 13}), Bits({1, 4, 10, 11, 16})},
        {"LockAsPlayAlongStaff", &Staff::LockAsPlayAlongStaff, Bits({17, 30}), Bits({4, 16})},
        {"LockEditing", &Staff::LockEditing, Bits({30}), Bits({16})},
        {"UnlockEditing", &Staff::UnlockEditing, Bits({16}), Bits({30})},
        {"MarkAsQuestionStaff", &Staff::MarkAsQuestionStaff, 0, Bits({10})},
        {"UnmarkQuestionStaff", &Staff::UnmarkQuestionStaff, Bits({10}), 0},
    };
    for (const Case& c : cases) {
        // Starting from 0 shows the bits that get set, from all ones those that get cleared, and
        // the mixed word catches a setter that disturbs others. LockEditing, for example, turns 0
        // into 0x40000000 and 0xFFFFFFFF into 0xFFFEFFFF.
        for (uint32_t start : {0u, 0xFFFFFFFFu, 0x5A5A5A5Au}) {
            SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(start));
            staff->flags = start;
            (staff->*c.set)();
            EXPECT_EQ(staff->flags, (start | c.sets) & ~c.clears);
        }
    }
}

TEST_F(StaffRoles, OptionWordsAndRangeModeOfTheSetters)
{
    // The low bits hold the line count, here 5, and 0x10 says whether that count is in force. The
    // setter replaces 5 by 1 and must leave 0x80 alone, which gives 0x91.
    staff->options = 0x80 | 0x5;
    staff->MakeOneLineStaff();
    EXPECT_EQ(staff->options, 0x80u | 0x10u | 0x1u);  // one line, count set, still hidden

    staff->MarkAsGuidedStudentStaff();
    EXPECT_EQ(staff->rangeMode, 1);

    // A question staff whose line count was never set draws without lines;
    // one whose count was set to 5 keeps 5.
    Staff* plain = Add(kStaffEditable);
    plain->MarkAsQuestionStaff();
    // The mask 0x17 covers the line count and the bit 0x10 that goes with it. A count of 0 with
    // the bit set means no lines.
    EXPECT_EQ(plain->options & 0x17u, 0x10u);
    Staff* five = Add(kStaffEditable);
    five->options = 0x10 | 5;
    five->MarkAsQuestionStaff();
    EXPECT_EQ(five->options & 0x17u, 0x15u);
    // Only 0x10 is taken away; the stored count of 5 stays.
    five->UnmarkQuestionStaff();
    EXPECT_EQ(five->options & 0x17u, 0x5u);
}

// MarkAsStudentStaff sets bit 16 but does not touch the lock in bit 30, so a lock made earlier
// outlives it. UnlockAsStudentStaff differs by clearing bit 30 as well.
TEST_F(StaffRoles, AStudentStaffThatWasLockedStaysLockedUntilUnlocked)
{
    staff->LockEditing();
    staff->MarkAsStudentStaff();
    EXPECT_TRUE(staff->IsEditLocked());
    EXPECT_TRUE(staff->IsReadOnlyForStudent());
    staff->UnlockEditing();
    EXPECT_FALSE(staff->IsReadOnlyForStudent());

    staff->LockEditing();
    staff->MarkAsStudentStaff();
    staff->UnlockAsStudentStaff();
    EXPECT_FALSE(staff->IsEditLocked());

    // An example staff is read-only though it is editable.
    staff->MarkAsExampleStaff();
    EXPECT_FALSE(staff->IsEditLocked());
    EXPECT_TRUE(staff->IsReadOnlyForStudent());
}

TEST_F(StaffRoles, AOneLineStaffHidesPitchesUntilTheQuestionIsRevealed)
{
    Write("clef key 4/4 q@188 h@196 |");
    staff->MakeOneLineStaff();
    // MakeOneLineStaff clears bit 16 and does not set bit 30, and the staff must still count as
    // locked.
    EXPECT_TRUE(staff->IsEditLocked());
    EXPECT_TRUE(staff->flags & Bits({13}));
    EXPECT_FALSE(staff->flags & Bits({10}));
    // The reveal only turns bit 10 back on. Bit 13 stays, so the staff keeps its one-line role
    // afterwards.
    staff->RevealQuestionStaff();
    EXPECT_TRUE(staff->flags & Bits({10}));
    EXPECT_TRUE(staff->flags & Bits({13}));
}

TEST_F(StaffRoles, RevealingAQuestionShowsEveryItemAndMendsTheBackLinks)
{
    const std::vector<StaffItem*> items = Write("clef key 4/4 q q@180+188+196 | -h");
    // Chord members hang on their own links and are not in the list of items, so the inner loop is
    // needed to hide them too.
    for (StaffItem* item : items)
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            member->flags |= kItemHidden;
    // Breaks a backward link and the end pointer but leaves the forward links whole, which is what
    // lets the reveal rebuild both. The true last item is the half rest.
    items[4]->previous = nullptr;
    staff->lastItem = items[2];
    // Of the three bits, the reveal clears 0x10 and 0x200. It keeps 0x80, so a staff hidden for
    // that reason does not appear.
    staff->options = 0x10 | 0x200 | 0x80;
    staff->RevealQuestionStaff();
    for (StaffItem* item : items)
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            EXPECT_FALSE(member->flags & kItemHidden);
    EXPECT_EQ(items[4]->previous, items[3]);
    EXPECT_EQ(staff->lastItem, items.back());
    EXPECT_EQ(staff->options, 0x80u);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffRoles, StashThenRestoreGivesBackEveryCombinationOfTheBits)
{
    // flags bits 7 and 22, options bits 7 and 4, in all sixteen combinations.
    for (int combination = 0; combination < 16; ++combination) {
        const uint32_t flags = kStaffEditable | ((combination & 1) ? Bits({7}) : 0) | ((combination & 2) ? Bits({22}) : 0);
        // The 3 is a line count that has to pass through stash and restore unharmed.
        const uint32_t options = 0x3 | ((combination & 4) ? 0x80u : 0) | ((combination & 8) ? 0x10u : 0);
        SCOPED_TRACE(combination);
        staff->flags = flags;
        staff->options = options;
        staff->StashHiddenFlags();
        // While the question shows: hidden-during-questions staves are hidden,
        // no-lines staves draw with their stored count.
        EXPECT_FALSE(staff->flags & Bits({7}));
        // Either source is enough to hide the staff. For combination 1 the options go from 0x3 to
        // 0x83 while flags bit 7 is cleared; the restore has to bring back 0x3 and the flag.
        EXPECT_EQ((staff->options & 0x80u) != 0, (combination & (1 | 4)) != 0);
        EXPECT_EQ((staff->options & 0x10u) != 0, (combination & (2 | 8)) != 0);
        // Stashing again changes nothing more.
        staff->StashHiddenFlags();
        staff->RestoreHiddenFlags();
        EXPECT_EQ(staff->flags, flags);
        EXPECT_EQ(staff->options, options);
        // A restore with nothing stashed changes nothing.
        staff->RestoreHiddenFlags();
        EXPECT_EQ(staff->flags, flags);
        EXPECT_EQ(staff->options, options);
    }
}

TEST_F(StaffRoles, ResettingExamplesRevealsAllButGuidedStudentStaves)
{
    song.layout.onScreen = 1;
    Write("clef key 4/4 q q@188 | h");
    // Bits 7 and 22 become options 0x80 and 0x10 when stashed. The guided staff gets bit 22 alone,
    // so its mask further down leaves out 0x80.
    staff->flags = kStaffEditable | kStaffExample | Bits({7, 22});
    Staff* guided = Add(kStaffEditable);
    WriteScore(*guided, "clef key 4/4 q q | h");
    guided->MarkAsGuidedStudentStaff();
    guided->flags |= Bits({22});
    staff->Reformat();
    guided->Reformat();
    // Stops the test here if there is no time signature, because the result of this same search is
    // dereferenced after the reveal.
    ASSERT_NE(guided->FindMeterItemAt(1), nullptr);

    song.MarkQuestionStaves();
    // The stash comes before the hiding and before 0x100 is set by hand, so that the reveal has
    // both the stashed bits and later changes to undo.
    song.StashHiddenFlagsOnAllStaves();
    song.HideMusicOnAllStaves();
    song.HideTimeSignaturesOnAllStaves();
    for (Staff* s : song.staves)
        s->options |= 0x100;
    EXPECT_EQ(staff->options & 0x290u, 0x290u);
    EXPECT_EQ(guided->options & 0x210u, 0x210u);

    // Forgets the earlier redraw requests, and the next line resets the layout flag, so the values
    // checked below can come only from the reveal.
    bridge.ClearCalls();
    song.layout.relayoutAgain = 0;
    song.RevealExampleAfterEvaluation();

    // The example staff shows everything again and is back as it was.
    for (StaffItem* item = staff->firstItem; item; item = item->next)
        EXPECT_FALSE(item->flags & kItemHidden);
    // Compared with the start, bit 10 is the one addition: taking the question mark off a staff
    // sets it.
    EXPECT_EQ(staff->flags, kStaffEditable | kStaffExample | Bits({7, 10, 22}));
    EXPECT_EQ(staff->options, 0u);
    // The guided staff keeps its hidden notes; its question marks go and its
    // time signature shows.
    ASSERT_NE(guided->FirstNote(), nullptr);
    EXPECT_TRUE(guided->FirstNote()->flags & kItemHidden);
    // The bits 0x100 and 0x10 are gone, while 0x200 remains along with the notes that are still
    // hidden.
    EXPECT_EQ(guided->options & 0x310u, 0x200u);
    EXPECT_FALSE(guided->FindMeterItemAt(1)->flags & kItemHidden);
    EXPECT_EQ(song.layout.relayoutAgain, 1);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffRoles, ResettingExamplesShowsTheHiddenLyricsAgain)
{
    Write("clef key 4/4 q q | h");
    staff->flags = kStaffEditable | kStaffExample;
    Staff* student = Add(kStaffEditable | kStaffStudent);
    WriteScore(*student, "clef key 4/4 q q | h");
    auto addText = [](Staff* owner) {
        auto* text = new TextItem(owner);
        text->SetText(L"la");
        owner->AppendTextItem(text);
        return text;
    };
    TextItem* example = addText(staff);
    TextItem* answer = addText(student);
    // Hides the text on both staves, so the difference seen below is made by the reset alone.
    song.HideTextItemsOnAllStaves();

    song.ResetExampleStaves();
    EXPECT_FALSE(example->flags & kItemHidden);
    EXPECT_TRUE(answer->flags & kItemHidden) << "a student staff keeps what it hid";
}

// Marking and unmarking questions leave the student staff alone, but the two commands that assign
// a role to all staves change student and example staves alike. The steps build on each other, so
// their order counts.
TEST_F(StaffRoles, SongWideRoleCommandsSkipStudentStavesWhereTheySay)
{
    staff->flags = kStaffEditable | kStaffStudent;
    Staff* example = Add(kStaffEditable | kStaffExample | Bits({30}));
    staff->label = L"Soprano";
    example->label = L"Alto";

    song.MarkQuestionStaves();
    EXPECT_EQ(staff->options, 0u);
    EXPECT_EQ(example->options, 0x10u);
    song.UnmarkQuestionStaves();
    EXPECT_EQ(example->options, 0u);
    // Bit 10 tells the staves apart after the unmarking: the command sets it on the example staff
    // and does not reach the student staff.
    EXPECT_TRUE(example->flags & Bits({10}));
    EXPECT_FALSE(staff->flags & Bits({10}));

    song.UnlockAllStaves();
    EXPECT_FALSE(example->IsEditLocked());
    song.MarkAllAsStudentStaves();
    // The two roles exclude each other here: setting one clears the other, in both directions.
    EXPECT_EQ(example->flags & (kStaffStudent | kStaffExample), kStaffStudent);
    song.MarkAllAsExampleStaves();
    EXPECT_EQ(staff->flags & (kStaffStudent | kStaffExample), kStaffExample);
    song.ClearStaffLabels();
    EXPECT_EQ(staff->label, L"");
    EXPECT_EQ(example->label, L"");
}

TEST_F(StaffRoles, OneStaffSwitchedOnIsTheBeatMarkersTarget)
{
    staff->flags = kStaffEditable | kStaffStudent;
    Staff* example = Add(kStaffEditable | kStaffExample);
    // Both staves start silent, so the example staff can be on afterwards only through the
    // command, and it is then the single staff that sounds.
    staff->soundOn = 0;
    example->soundOn = 0;
    song.changed = 0;
    song.SoundAllButStudentStaves();
    EXPECT_EQ(example->soundOn, 1);
    EXPECT_EQ(staff->soundOn, 0);
    ASSERT_EQ(bridge.CountOf("SetBeatMarkerTarget"), 1u);
    EXPECT_EQ(bridge.CallsTo("SetBeatMarkerTarget")[0].args[0], TestSupport::RecordingHub::Format(example));
    EXPECT_EQ(song.playback.beatMarkerTarget, 1);
    EXPECT_EQ(song.changed, 1);

    // Two staves that sound: nobody is the target.
    Add(kStaffEditable | kStaffExample);
    bridge.ClearCalls();
    // Clears the target left by the first part; otherwise the old value would still be there and
    // the check below would fail.
    song.playback.beatMarkerTarget = 0;
    song.SoundAllButStudentStaves();
    EXPECT_EQ(bridge.CountOf("SetBeatMarkerTarget"), 0u);
    EXPECT_EQ(song.playback.beatMarkerTarget, 0);
}

TEST_F(StaffRoles, SoundSettingsOfThePlaybackModes)
{
    // 0 student, 1 play-along (locked, sounds with the student), 2 example,
    // 3 a student staff that is also an example, 4 a plain staff.
    staff->flags = kStaffEditable | kStaffStudent;
    Add(Bits({17, 30}));
    Add(kStaffEditable | kStaffExample);
    Add(kStaffEditable | kStaffStudent | kStaffExample);
    Add(kStaffEditable);
    // Gives one digit per staff in song order, so 00100 means that only the third staff sounds. It
    // reads the staves afresh at each call.
    auto sounding = [&] {
        std::string out;
        for (const Staff* s : song.staves)
            out += s->soundOn ? '1' : '0';
        return out;
    };
    // Staff 3 shows how the commands weigh two roles: being an example, it sounds when all but
    // student staves are switched on, yet it is silent when only examples sound, because it is a
    // student staff too. The play-along staff 1 is muted as locked but comes back with the student
    // staves.
    struct Case {
        const char* name;
        void (Song::*apply)();
        const char* from;
        const char* result;
    };
    const Case cases[] = {
        {"SoundAllButStudentStaves", &Song::SoundAllButStudentStaves, "00000", "01111"},
        {"MuteLockedAndExampleStaves", &Song::MuteLockedAndExampleStaves, "11111", "10001"},
        {"UnmuteStudentStaves", &Song::UnmuteStudentStaves, "00000", "11010"},
        {"SoundOnlyExampleStaves", &Song::SoundOnlyExampleStaves, "11111", "00100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start string needs one digit for each staff, as it is indexed by the staff's place
        // in the song.
        for (size_t i = 0; i < song.staves.size(); ++i)
            song.staves[i]->soundOn = c.from[i] == '1';
        song.changed = 0;
        (song.*c.apply)();
        EXPECT_EQ(sounding(), c.result);
        EXPECT_EQ(song.changed, 1);
    }

    // Muting all but the active staff is given back by the unmute.
    for (Staff* s : song.staves)
        s->soundOn = 1;
    // The third staff is made active first, since the muting spares only that one.
    song.SetActiveStaff(song.staves[2]);
    song.MuteInactiveStaves();
    EXPECT_EQ(sounding(), "00100");
    song.UnmuteMutedStaves();
    EXPECT_EQ(sounding(), "11111");
}

TEST_F(StaffRoles, CountsOnlyTheStavesTheStudentCannotEdit)
{
    // The locked staff holds a note, a chord of two and a half rest, so it counts 3 notes, 4 with
    // the rest, and 2 bars. The example adds one note and one bar. The student staff would add 6
    // notes and 3 bars if it were not skipped.
    Write("clef key 4/4 q q@180+188 | -h |");
    staff->LockEditing();
    Staff* example = Add(kStaffEditable | kStaffExample);
    WriteScore(*example, "clef key 4/4 w |");
    Staff* student = Add(kStaffEditable | kStaffStudent);
    WriteScore(*student, "clef key 4/4 q q q q | w | w |");
    staff->FirstNote()->SetLabelText(L"C");
    // The text is set first, because this line writes through the note's label pointer. One label
    // is on a read-only staff and one on the student's, so the count must be 1.
    staff->FirstNote()->Marks().label->kind = 2;
    student->FirstNote()->SetLabelText(L"D");
    student->FirstNote()->Marks().label->kind = 1;

    EXPECT_EQ(song.CountNotesOnReadOnlyStaves(), 3 + 1);
    EXPECT_EQ(song.CountNotesAndRestsOnReadOnlyStaves(), 4 + 1);
    EXPECT_EQ(song.CountBarsOnReadOnlyStaves(), 2 + 1);
    EXPECT_EQ(song.CountTypedLabelsOnReadOnlyStaves(), 1);
}

TEST_F(StaffRoles, PercussionExamplesMoveToTheDrumMap)
{
    // In C major: an octave down from 303 on, then the listed pitches move
    // by scale steps (A flat 2 down to G, B flat and B two steps down to G,
    // B flat three steps down to F, C up to D).
    Write("clef key 4/4 q@330 q@110 q@234 q@280 | q@227 q@226 q@180+196");
    // Only 330 reaches 303, so it alone drops by 54 to 276. B flat has two rules: 226 falls two
    // steps to G at 211, while 280, an octave higher, falls three steps to F at 257. C at 234
    // rises to D at 242, but the C at 180 stays.
    const std::vector<int32_t> expected = {276, 103, 242, 257, 211, 211, 180};
    std::vector<StaffItem*> notes;
    for (StaffItem* note = staff->FirstNote(); note; note = note->GetNextNote())
        notes.push_back(note);
    // The loops below index both lists together, so a difference in length has to end the test.
    ASSERT_EQ(notes.size(), expected.size());

    // The counter is kept to tell whether the staff was changed: it must stand still for
    // instrument 1, where no pitch moves, and grow for 129.
    const uint64_t generation = staff->generation;
    staff->instrument = 1;
    staff->AdjustExamplePitches();
    EXPECT_EQ(notes[0]->GetPitch(), 330);
    EXPECT_EQ(staff->generation, generation);

    staff->instrument = 129;
    staff->AdjustExamplePitches();
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ(notes[i]->GetPitch(), expected[i]) << i;
    // Chord members keep their pitch.
    EXPECT_EQ(notes.back()->GetNextInChord()->GetPitch(), 196);
    EXPECT_GT(staff->generation, generation);
}
