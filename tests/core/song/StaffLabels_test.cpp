// Hidden music, the labels an activity hangs on notes, the staff's notation
// type, and their song-wide forms.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/strings/LocalizedLists.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

// Checks what staff and song operations leave behind on scores written from short scripts. A test
// writes a chain, plants labels or directions in it through the helpers, runs an operation, and
// reads the result back through item pointers it kept or through chain positions. The steps of a
// test share the fixture's song, staff and bridge, so what one step sets carries into the next
// unless the test resets it. The constants are bits of a label's flags, a different word from the
// item's own flags.
constexpr uint32_t kBox = 0x1;
constexpr uint32_t kHidden = 0x4;
constexpr uint32_t kActivity = 0x1000;
constexpr uint32_t kShowAnswer = 0x2000;
constexpr uint32_t kFixed = 0x4000;

struct StaffLabels : TestSupport::StaffFixture {
    // Links the new direction directly behind the given item. Later items move up one chain
    // position, while item pointers taken before stay usable.
    StaffItem* Direction(StaffItem* after, int type)
    {
        auto* direction = new StaffItemPerformanceDirection(type, staff);
        staff->LinkItemAfter(after, direction);
        return direction;
    }
    std::vector<StaffItem*> Notes() const
    {
        std::vector<StaffItem*> notes;
        for (StaffItem* note = staff->FirstNote(); note; note = note->GetNextNote())
            notes.push_back(note);
        return notes;
    }
    // The text has to be set first, because the next line writes through the label that this
    // leaves on the item, even for an empty text. The returned pointer is borrowed from the item.
    static StaffItemLabel* Label(StaffItem* item, const std::wstring& text, uint32_t kind)
    {
        item->SetLabelText(text);
        item->Marks().label->kind = kind;
        return item->Marks().label;
    }
};

// Reads the item's own hidden bit, not the label bit kHidden; a label can be hidden on a visible
// note.
bool Hidden(const StaffItem* item) { return (item->flags & kItemHidden) != 0; }

} // namespace

TEST_F(StaffLabels, HidingMusicLeavesSignaturesBarsAndEndingsVisible)
{
    // Chain positions: 0 to 2 are the signatures, 3 a note, 4 a chord of three, 5 a bar line, 6 a
    // rest, 7 a note, 8 the last bar line.
    const std::vector<StaffItem*> items = Write("clef key 4/4 q q@180+188+196 | -h q |");
    StaffItem* ending = Direction(items[5], StaffItemPerformanceDirection::kEndingOpen);
    StaffItem* fermata = Direction(items[4], StaffItemPerformanceDirection::kFermata);
    items[6]->previous = nullptr;  // a stale back link the walk mends
    // Bit 10 is set beforehand so that the check for its clearing below can fail.
    staff->flags |= 1u << 13 | 1u << 10;
    staff->HideMusic();

    for (StaffItem* kept : {items[0], items[1], items[2], items[5], items[8], ending})
        EXPECT_FALSE(Hidden(kept)) << kept->kind;
    for (StaffItem* hidden : {items[3], items[6], items[7], fermata})
        EXPECT_TRUE(Hidden(hidden)) << hidden->kind;
    // A chord's members hang off its first note and carry a hidden bit of their own, so looking at
    // the chain alone would miss two of the three.
    for (StaffItem* member = items[4]; member; member = member->GetNextInChord())
        EXPECT_TRUE(Hidden(member));
    EXPECT_TRUE(staff->options & 0x200u);
    EXPECT_FALSE(staff->flags & 1u << 10);  // the one-line notes go back onto the line
    EXPECT_EQ(ChainFault(*staff), "");

    // Revealing has to undo both marks: the bit on the items, chord members included, and the
    // staff's 0x200 option.
    staff->RevealQuestionStaff();
    for (StaffItem* item = staff->firstItem; item; item = item->next)
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            EXPECT_FALSE(Hidden(member));
    EXPECT_FALSE(staff->options & 0x200u);

    // A staff without items is marked hidden too.
    Staff* empty = new Staff(&song);
    song.AppendStaff(empty);
    song.HideMusicOnAllStaves();
    EXPECT_TRUE(empty->options & 0x200u);
}

TEST_F(StaffLabels, HidingOneKindOfItem)
{
    struct Case {
        const char* name;
        // A pointer to a member function lets one loop run the same checks for both operations.
        void (Song::*hide)();
        std::vector<size_t> hidden;  // positions in the chain below
    };
    // clef key 4/4 q | ending(156) q ending(157) fermata |
    const Case cases[] = {
        {"time signatures", &Song::HideTimeSignaturesOnAllStaves, {2}},
        {"ending directions", &Song::HideEndingDirectionsOnAllStaves, {5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        staff->ClearItems();
        const std::vector<StaffItem*> written = Write("clef key 4/4 q | q |");
        // The chain grows while these lines run. The first ending lands at 5 and pushes the note
        // to 6, the second lands at 7, so index 7 then names that ending and the fermata goes to
        // 8.
        Direction(written[4], StaffItemPerformanceDirection::kEndingOpen);
        Direction(written[5], StaffItemPerformanceDirection::kEndingClosed);
        Direction(staff->GetItemAtIndex(7), StaffItemPerformanceDirection::kFermata);
        (song.*c.hide)();
        for (size_t i = 0; i < staff->itemCount; ++i) {
            // Compares in both directions: a listed position must be hidden, and an item outside
            // the list, such as the fermata at 8, must stay visible.
            const bool expected = std::find(c.hidden.begin(), c.hidden.end(), i) != c.hidden.end();
            EXPECT_EQ(Hidden(staff->GetItemAtIndex(static_cast<uint32_t>(i))), expected) << i;
        }
    }
    staff->ClearItems();
    Write("clef key 4/4 q | q |");
    staff->HideBarLines();
    EXPECT_TRUE(Hidden(staff->GetItemAtIndex(4)));
    EXPECT_TRUE(Hidden(staff->GetItemAtIndex(6)));
    EXPECT_FALSE(Hidden(staff->GetItemAtIndex(5)));
}

TEST_F(StaffLabels, IntervalLabelsNameEachStepToTheNextNote)
{
    // C4 E4 G4, a note without pitch, C5: a major and a minor third; no
    // interval into or out of the note without pitch; the last note has
    // no next note.
    Write("clef key 4/4 q@180 q@196 q@211 q@234 q@234");
    const std::vector<StaffItem*> notes = Notes();
    notes[3]->SetPitch(0);
    // The gaps to the next note are 60, 40, 60 and 40; the first two give the label widths
    // expected below.
    const int32_t xs[] = {100, 160, 200, 260, 300};
    for (size_t i = 0; i < notes.size(); ++i) {
        notes[i]->layoutX = xs[i];
        // Gives the notes different heights, 40 and 41 for the first two, so that a label placed
        // by the wrong note's frame shows up.
        notes[i]->EditMarks().frameRect.origin.y = 40.0 + static_cast<double>(i);
    }
    staff->yPosition = 200;
    // The reply to this call ends up as the label's kind, so it has to be scripted before the
    // labels are made.
    bridge.Script("GetNumberOfMatchingBox", int32_t{3});
    // An old label with a text, a hidden bit and a chosen answer shows that these are reset and
    // not merged into the new label.
    notes[0]->SetLabelText(L"old");
    notes[0]->Marks().label->flags = kHidden;
    notes[0]->Marks().label->chosenAnswer = 2;

    song.AddIntervalLabelsAll();

    StaffItemLabel* first = notes[0]->Marks().label;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text, L"");
    EXPECT_EQ(first->answerText, L"M3");
    EXPECT_EQ(first->GetDisplayText(), L"M3");
    EXPECT_EQ(first->flags, kBox | kActivity | kFixed);
    EXPECT_EQ(first->box.size.width, 30);  // half of 60
    EXPECT_EQ(first->box.size.height, 20);
    EXPECT_EQ(first->offset.x, 15);
    // Comes to 27; the second note lies one lower in its frame and gets 26.
    EXPECT_EQ(first->offset.y, 200 - 133 - 40);
    EXPECT_EQ(first->kind, 3u);
    EXPECT_EQ(first->chosenAnswer, 0u);
    ASSERT_NE(notes[1]->Marks().label, nullptr);
    EXPECT_EQ(notes[1]->Marks().label->answerText, L"m3");
    EXPECT_EQ(notes[1]->Marks().label->box.size.width, 20);  // half of 40
    EXPECT_EQ(notes[1]->Marks().label->offset.x, 10);
    EXPECT_EQ(notes[1]->Marks().label->offset.y, 200 - 133 - 41);
    // Note 2 leads into the note without pitch, note 3 is that note, and note 4 is the last.
    for (size_t i : {2, 3, 4})
        EXPECT_EQ(notes[i]->Marks().label, nullptr) << i;
    // One call for each of the two labelled notes; the notes left without a label ask for nothing.
    ASSERT_EQ(bridge.CallsTo("GetNumberOfMatchingBox").size(), 2u);
    EXPECT_EQ(bridge.CallsTo("GetNumberOfMatchingBox")[0].args[0], "M3");
}

TEST_F(StaffLabels, NoteLabelsByMode)
{
    // C4 and E4 in C major.
    struct Case {
        int mode;
        int list;
        int firstEntry;
        int secondEntry;
    };
    const Case cases[] = {
        {2, 381, 18, 34},  // fixed do: the pitch slot
        {4, 3980, 3, 9},   // degree numerals: tonic and mediant
        {1, 3970, 3, 9},   // movable do in a major key
        {3, 256, 18, 34},  // any other mode: pitch names
    };
    // This one reply serves the labels of all four cases, which is why the kind is 5 in each
    // round.
    bridge.Script("GetNumberOfMatchingBox", int32_t{5});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        staff->ClearItems();
        // The rest between the two notes is there to show that labelling passes over it.
        Write("clef key 4/4 q@180 -q h@196");
        staff->yPosition = 150;
        const std::vector<StaffItem*> notes = Notes();
        notes[0]->EditMarks().frameRect.origin.y = 10;
        staff->AddNoteLabels(c.mode);
        StaffItemLabel* label = notes[0]->Marks().label;
        ASSERT_NE(label, nullptr);
        // Without this check, a missing list entry would compare equal to an empty label and the
        // test would pass on nothing.
        EXPECT_FALSE(GetLocalizedListString(c.list, c.firstEntry).empty());
        EXPECT_EQ(label->text, GetLocalizedListString(c.list, c.firstEntry));
        EXPECT_EQ(notes[1]->Marks().label->text, GetLocalizedListString(c.list, c.secondEntry));
        EXPECT_EQ(label->flags, kBox | kActivity | kFixed);
        EXPECT_EQ(label->box.size.width, 30);
        EXPECT_EQ(label->box.size.height, 20);
        EXPECT_EQ(label->offset.x, 0);
        EXPECT_EQ(label->offset.y, 150 - 133 - 10);
        EXPECT_EQ(label->kind, 5u);
        EXPECT_EQ(staff->FirstNoteOrRest()->GetNext()->Marks().label, nullptr);  // the rest has none
    }

    // Movable do in A minor counts from la: A is entry 3 + 15 of list 3970.
    staff->ClearItems();
    KeyDefinition aMinor;
    aMinor.scale = 2;
    Write("clef key 4/4 q@165");
    StaffItem* a = staff->FirstNote();
    // The key is set on the note itself, and before labelling, since the mode 1 label is chosen
    // from it.
    a->SetKeyDefinition(aMinor);
    staff->AddNoteLabels(1);
    ASSERT_NE(a->Marks().label, nullptr);
    EXPECT_EQ(a->Marks().label->text, GetLocalizedListString(3970, 18));
}

TEST_F(StaffLabels, RemovingIntervalMarksJoinsTheirNeighbours)
{
    const std::vector<StaffItem*> items = Write("clef key 4/4 q q | q");
    Direction(items[3], StaffItemPerformanceDirection::kIntervalLabel);
    Direction(items[4], StaffItemPerformanceDirection::kIntervalLabel);
    Direction(items[6], StaffItemPerformanceDirection::kFermata);
    Staff* other = new Staff(&song);
    song.AppendStaff(other);
    // Taken after the directions are linked and the second staff is added, so that only the
    // removal can account for a rise.
    const uint64_t generation = staff->generation;
    bridge.ClearCalls();
    song.RemoveIntervalLabels();
    // Seven written items and three directions make ten; the two interval marks go and the fermata
    // stays.
    EXPECT_EQ(staff->itemCount, 8u);
    EXPECT_EQ(items[4]->previous, items[3]);
    EXPECT_EQ(items[5]->previous, items[4]);
    EXPECT_EQ(items[3]->next, items[4]);
    EXPECT_EQ(staff->lastItem->itemCode, StaffItemPerformanceDirection::kFermata);
    EXPECT_EQ(ChainFault(*staff), "");
    EXPECT_GT(staff->generation, generation);
    // Every staff asks for a redraw, the empty one too.
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 2u);
}

TEST_F(StaffLabels, AnswerLabelsBecomeBoxesToFill)
{
    const std::vector<StaffItem*> items = Write("clef key 4/4 q q q");
    StaffItemLabel* typed = Label(items[3], L"Do", 2);
    // Of these two bits the refresh keeps the hidden one and drops the shown answer, while the
    // typed text moves over into the answer.
    typed->flags = kShowAnswer | kHidden;
    StaffItemLabel* emptyTyped = Label(items[4], L"", 1);
    emptyTyped->answerText = L"Re";
    // Kind 0 marks a label that is not typed, so the refresh must leave its text and flags as they
    // are.
    StaffItemLabel* plain = Label(items[5], L"note", 0);
    plain->flags = kHidden | kBox;

    song.RefreshItemLabelsAll();
    EXPECT_EQ(typed->text, L"");
    EXPECT_EQ(typed->answerText, L"Do");
    EXPECT_EQ(typed->box.size.width, 45);
    EXPECT_EQ(typed->box.size.height, 18);
    EXPECT_EQ(typed->flags, kActivity | kHidden | kFixed);
    EXPECT_EQ(emptyTyped->answerText, L"Re");  // an empty text keeps the shown one
    EXPECT_EQ(plain->text, L"note");
    EXPECT_EQ(plain->flags, kHidden | kBox);

    song.HideTypedLabelsOnAllStaves();
    EXPECT_TRUE(emptyTyped->flags & kHidden);
    // Works on the labels as the refresh left them: the typed one keeps its activity bit without a
    // box, the plain one its box without the activity bit.
    song.MarkTypedLabelsForExample();
    EXPECT_EQ(typed->flags & (kBox | kActivity), kActivity);
    EXPECT_EQ(plain->flags & (kBox | kActivity), kBox);

    // Reaches plain labels as well as typed ones: all three lose the hidden and activity bits and
    // gain the shown answer.
    song.ShowAllLabels();
    for (StaffItemLabel* label : {typed, emptyTyped, plain}) {
        EXPECT_FALSE(label->flags & kHidden);
        EXPECT_EQ(label->flags & (kActivity | kShowAnswer), kShowAnswer);  // measured again
    }
}

TEST_F(StaffLabels, KindsTextsAndChoicesOfTheLabels)
{
    const std::vector<StaffItem*> items = Write("clef key 4/4 q q q q");
    // Kind 0 keeps this label out of the first kind, the count and the collected texts, its second
    // text included.
    Label(items[3], L"plain", 0)->text2 = L"ignored";
    StaffItemLabel* second = Label(items[4], L"Maj3", 4);
    second->text3 = L"M3";
    StaffItemLabel* third = Label(items[5], L"", 2);
    third->answerText = L"Min3";
    third->text2 = L"m3";
    third->text4 = L"minor third";
    Staff* other = new Staff(&song);
    song.AppendStaff(other);
    const std::vector<StaffItem*> otherItems = WriteScore(*other, "q");
    Label(otherItems[0], L"P5", 7);

    EXPECT_EQ(staff->GetFirstLabelKind(), 4);
    EXPECT_EQ(staff->CountTypedLabels(), 2);
    EXPECT_EQ(song.GetFirstLabelKind(), 4);
    // The caller owns the returned vector, so the pointer is wrapped at once.
    std::unique_ptr<std::vector<std::wstring>> texts(song.CollectLabelTexts());
    // Texts come in staff and chain order. Where the text is empty, as on the third label, the
    // answer text takes its place, and empty alternatives are left out.
    EXPECT_EQ(*texts, (std::vector<std::wstring>{L"Maj3", L"M3", L"Min3", L"m3", L"minor third", L"P5"}));

    // Only labels with alternatives take a kind from the list.
    const std::vector<std::wstring> names = {L"P5", L"Min3", L"Maj3"};
    // A kind becomes the one-based place of the text in the list: Maj3 gives 3 and Min3 gives 2.
    // P5 has no alternatives and keeps 7, though it stands first.
    song.AssignLabelKindsFromList(names);
    EXPECT_EQ(items[3]->Marks().label->kind, 0u);  // "plain" is not listed
    EXPECT_EQ(second->kind, 3u);
    EXPECT_EQ(third->kind, 2u);
    EXPECT_EQ(otherItems[0]->Marks().label->kind, 7u);

    // The last matching label wins; entries 3 and then 2 give 2.
    EXPECT_EQ(staff->FindLabelChoiceIndex(names), 2);
    // The second staff's P5 is entry 1, yet the song's answer stays the 2 found on the first
    // staff.
    EXPECT_EQ(song.FindLabelChoiceIndex(names), 2);
    EXPECT_EQ(song.FindLabelChoiceIndex({L"P5"}), 1);  // found on the second staff only
    // Zero means no match, which is why entries count from one.
    EXPECT_EQ(song.FindLabelChoiceIndex({L"none"}), 0);
    staff->ClearItems();
    other->ClearItems();
    EXPECT_EQ(song.GetFirstLabelKind(), 0);
}

TEST_F(StaffLabels, NotationTypesSetTheirBitsAlone)
{
    // The bits that the notation types share out among themselves; the other bits of the flags
    // must survive a change of type.
    const uint32_t notationBits = 1u << 3 | 1u << 6 | 1u << 15 | 1u << 23 | 1u << 24;
    // Types 0 and 9 both leave these bits clear and are still told apart when read back, so the
    // bits alone do not hold the type.
    const struct {
        int type;
        uint32_t bits;
    } cases[] = {
        {0, 0}, {1, 1u << 23 | 1u << 24}, {2, 1u << 23}, {3, 1u << 15}, {4, 1u << 6}, {5, 1u << 3}, {9, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Starting from all ones shows both halves of the rule: for type 4 only bit 6 of the mask
        // may remain, and outside the mask no bit may fall.
        staff->flags = 0xFFFFFFFF;
        staff->SetNotationType(c.type);
        EXPECT_EQ(staff->GetNotationType(), static_cast<uint32_t>(c.type));
        EXPECT_EQ(staff->flags & notationBits, c.bits);
        EXPECT_EQ(staff->flags | notationBits, 0xFFFFFFFFu);
    }
    staff->SetNotationType(1);
    // Going from type 1 to 3 has to clear bits 23 and 24, not just add bit 15.
    staff->SetNotationType(3);
    EXPECT_EQ(staff->flags & notationBits, 1u << 15);

    // Percussion heads on every note and chord member once the glyphs are chosen again.
    staff->flags = kStaffEditable;
    staff->SetNotationType(3);
    Write("clef key 4/4 q@180+196 h@188");
    staff->RefreshNoteGlyphs();
    for (StaffItem* note = staff->FirstNote(); note; note = note->GetNextNote())
        for (StaffItem* member = note; member; member = member->GetNextInChord())
            EXPECT_EQ(static_cast<StaffItemNote*>(member)->Rare().shapeHeadCode, 44);
}
