// Deleting a staff's items: the selection with its tie, beam and chord
// repairs, the caret's Backspace, the bulk deletions, and random selections
// that must never leave a pointer outside the chain.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

using StaffDelete = TestSupport::StaffFixture;

// Deletes items from a staff written from a short score script and compares the remaining music,
// as text, with what is expected. Write returns the items by their position before the deletion,
// so checks use those positions to name the survivors, while ChainFault looks for broken links and
// stray pointers. Staff, song and bridge come from the fixture, new for each test; tests that loop
// over cases empty the staff before each script. The selection, the caret or a mode flag must be
// set before the deletion runs, since these decide what goes and what is only blanked.
TEST_F(StaffDelete, SelectedItemsGoAndTheCaretStandsBeforeThem)
{
    struct Case {
        const char* script;
        std::vector<int> selected; // item positions
        const char* left;
        int insertionPosition;     // -1 for none
    };
    // Positions count from 0, so in the first script the clef is 0 and the first quarter 3;
    // deleting 3 leaves the caret on 2. In the last case 3 and 6 go, and the caret ends on 5,
    // before the later gap, not on 2.
    const Case cases[] = {
        {"clef key 4/4 q h e | q", {3}, "clef key 4/4 h e | q", 2},
        {"clef key 4/4 q h e | q", {4, 5}, "clef key 4/4 q | q", 3},
        {"clef key 4/4 q h e | q", {3, 4, 5, 6, 7}, "clef key 4/4", 2},
        {"q h e", {0}, "h e", 2},  // the closing re-index puts the caret at the end
        {"q h e", {0, 1, 2}, "", -1},
        {"clef key 4/4 -q q | -h", {3, 6}, "clef key 4/4 q |", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->ClearItems();
        const std::vector<StaffItem*> items = Write(c.script);
        for (int position : c.selected)
            items[static_cast<size_t>(position)]->SelectChord();
        staff->DeleteSelectedItems();
        EXPECT_EQ(Describe(*staff), c.left);
        EXPECT_EQ(ChainFault(*staff), "");
        // The caret is compared by address with an item that survives. A position of -1 stands for
        // no caret, as when the whole staff is emptied.
        EXPECT_EQ(staff->insertionItem, c.insertionPosition < 0 ? nullptr : items[static_cast<size_t>(c.insertionPosition)]);
        EXPECT_EQ(staff->hasSelection, 0);
    }
}

TEST_F(StaffDelete, TiesToADeletedNoteAreUndone)
{
    struct Case {
        const char* what;
        const char* script;
        size_t deleted;
        bool tieKept; // of the two tied notes, items 4 and 5
    };
    // Items 4 and 5 are tied in each case. In the last one, item 3 goes: it merely stands before
    // the tie, so both ends of the tie must survive.
    const Case cases[] = {
        {"the second of two tied notes", "clef key 4/4 q q@180 q@180", 5, false},
        {"the first of two tied notes", "clef key 4/4 q q@180 q@180", 4, false},
        {"a note before a tie of another pitch", "clef key 4/4 q@180 q@188 q@188", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        staff->ClearItems();
        std::vector<StaffItem*> items = Write(c.script);
        // A tie is recorded on both notes, forward on the first and backward on the second, so a
        // deletion has to clear the mark on whichever note is left.
        items[4]->SetTieForward();
        items[5]->SetTiedBackward(true);
        ASSERT_TRUE(items[4]->IsTiedForward());
        ASSERT_TRUE(items[5]->IsTiedBackward());
        items[c.deleted]->Select();
        staff->DeleteSelectedItems();
        // The deleted note may no longer be read, so only the surviving ends are checked; when
        // item 3 was deleted, that is both.
        if (c.deleted != 4) {
            EXPECT_EQ(items[4]->IsTiedForward(), c.tieKept);
        }
        if (c.deleted != 5) {
            EXPECT_EQ(items[5]->IsTiedBackward(), c.tieKept);
        }
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(StaffDelete, ABeamLosesTheNoteThatStartedOrEndedIt)
{
    // Two notes make up the beam, so whichever goes, the other is left alone and must lose its
    // beam mark too.
    for (const bool deleteFirst : {true, false}) {
        SCOPED_TRACE(deleteFirst);
        staff->ClearItems();
        std::vector<StaffItem*> items = Write("clef key 4/4 e e q");
        items[3]->SetBeamStart(1, true);
        items[4]->SetBeamEnd(1, true);
        ASSERT_TRUE(items[3]->IsBeamed());
        ASSERT_TRUE(items[4]->IsBeamed());
        StaffItem* kept = deleteFirst ? items[4] : items[3];
        (deleteFirst ? items[3] : items[4])->Select();
        staff->DeleteSelectedItems();
        EXPECT_FALSE(kept->IsBeamed());
    }
}

TEST_F(StaffDelete, TheWalkEndsAtTheStudentsNote)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q h e q");
    // Items 4 to 6 are selected, but the walk stops at item 5: only the half note goes, while the
    // student's note and the selected quarter after it stay.
    song.input.studentNote = items[5];
    for (size_t i = 4; i <= 6; ++i)
        items[i]->Select();
    staff->DeleteSelectedItems();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q e q");
    EXPECT_EQ(song.input.studentNote, items[5]);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffDelete, ChordMembersAndHeads)
{
    // One selected member of a three-note chord goes; the other two stay a chord.
    std::vector<StaffItem*> items = Write("clef key 4/4 q@180+188+196 q");
    StaffItem* chord = items[3];
    StaffItem* middle = chord->GetNextInChord();
    StaffItem* top = middle->GetNextInChord();
    // Select marks a single member and SelectChord the whole chord. This is why only one note goes
    // here and the entire chord in the last part.
    middle->Select();
    staff->DeleteSelectedItems();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q(2) q");
    EXPECT_EQ(chord->GetNextInChord(), top);
    EXPECT_EQ(top->GetChordHead(), chord);

    // The selected head goes; the next member heads the chord where it stood.
    staff->ClearItems();
    items = Write("clef key 4/4 q q@180+188+196 q");
    chord = items[4];
    middle = chord->GetNextInChord();
    top = middle->GetNextInChord();
    chord->Select();
    // Points at the head that is about to go, so ChainFault below would report it if it were not
    // moved off the deleted note.
    staff->timingStart = chord;
    staff->DeleteSelectedItems();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q q(2) q");
    // The new head must take over the links to both neighbours, and the remaining member must name
    // it as head instead of the deleted note.
    EXPECT_EQ(items[3]->next, middle);
    EXPECT_EQ(middle->next, items[5]);
    EXPECT_EQ(middle->GetChordHead(), middle);
    EXPECT_EQ(top->GetChordHead(), middle);
    EXPECT_EQ(middle->GetVoice(), 1);
    EXPECT_EQ(ChainFault(*staff), "");

    // A chord selected whole goes whole.
    staff->ClearItems();
    items = Write("clef key 4/4 q@180+188+196 q");
    items[3]->SelectChord();
    staff->DeleteSelectedItems();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q");
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffDelete, TheItemInHandAndGuidedBarLinesStay)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q q |");
    // The hub now names the second quarter as the item in hand. All six items are selected, and
    // this one alone is left.
    bridge.Script("GetNotationItemInHand", items[4]);
    for (StaffItem* item : items)
        item->Select();
    staff->DeleteSelectedItems();
    EXPECT_EQ(Describe(*staff), "q");
    // Takes the answer back before the next part. The cast gives the null the same pointer type as
    // the item scripted above.
    bridge.Script("GetNotationItemInHand", static_cast<StaffItem*>(nullptr));

    // On a guided staff a selected measure loses its notes, keeps its bar
    // line and is filled again by a hidden placeholder rest.
    staff->ClearItems();
    items = Write("clef key 4/4 h h | q q h |");
    staff->flags |= kStaffGuided;
    // Items 6 to 9 are the second measure together with its closing bar line.
    for (size_t i = 6; i <= 9; ++i)
        items[i]->Select();
    staff->DeleteSelectedItems();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h h | -p60480 |");
    // The placeholder is a new item and so not in the list; it is reached from the bar line before
    // it, which was not selected.
    StaffItem* placeholder = items[5]->GetNext();
    EXPECT_TRUE(placeholder->flags & kItemHidden);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffDelete, RangeModeTakesPitchesOnly)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q@188 q@196 q@204");
    // In this mode the notes stay in the chain and only lose their pitch, which becomes 0, and
    // their selection. The unselected middle note keeps 196.
    staff->rangeMode = 1;
    items[3]->Select();
    items[5]->Select();
    staff->DeleteSelectedItems();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q q q");
    EXPECT_EQ(items[3]->GetPitch(), 0);
    EXPECT_EQ(items[4]->GetPitch(), 196);
    EXPECT_EQ(items[5]->GetPitch(), 0);
    EXPECT_FALSE(items[3]->flags & kItemSelected);
    EXPECT_EQ(staff->insertionItem, nullptr);
}

TEST_F(StaffDelete, BackspaceDeletesTheInsertionItemWhenTheActivityAllows)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q h e");
    staff->insertionItem = items[4];
    EXPECT_TRUE(staff->DeleteAtInsertionPoint());
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q e");
    // The caret steps back to the item before the deleted one, so repeated calls would work
    // towards the start.
    EXPECT_EQ(staff->insertionItem, items[3]);

    // An activity that forbids key edits keeps a key signature.
    Activity activity;
    activity.identity.activityId = 0xA33CCBBF;
    bridge.SetCurrentActivity(&activity);
    // The refusal concerns the key signature alone: under the same activity the eighth note at
    // position 5 is deleted further down.
    staff->insertionItem = items[1];
    EXPECT_FALSE(staff->DeleteAtInsertionPoint());
    staff->insertionItem = items[5];
    EXPECT_TRUE(staff->DeleteAtInsertionPoint());
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q");
    // The activity is a local object, so the hub must let go of it before the test returns.
    bridge.SetCurrentActivity(nullptr);
    // Without an insertion item there is nothing to delete, and the call reports false.
    staff->insertionItem = nullptr;
    EXPECT_FALSE(staff->DeleteAtInsertionPoint());
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffDelete, GuidedBackspaceLeavesAPlaceholderNote)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q@188 q@196");
    staff->flags |= kStaffGuided;
    staff->insertionItem = items[4];
    // False means that no item left the chain. The note is blanked to pitch 0 and marked as a
    // filler, and the caret still moves back by one, taking the previous insertion item along.
    EXPECT_FALSE(staff->DeleteAtInsertionPoint());
    EXPECT_EQ(items[4]->GetPitch(), 0);
    EXPECT_TRUE(items[4]->flags & kItemMeasureFiller);
    EXPECT_EQ(staff->insertionItem, items[3]);
    EXPECT_EQ(staff->previousInsertionItem, items[2]);
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q q");
}

TEST_F(StaffDelete, KeepFirstNotes)
{
    struct Case {
        int count;
        const char* left;
    };
    // The script has six notes, the chord counting as one. A count of 4 also keeps the bar line
    // after the fourth note, 9 is more than there are and keeps everything, and 0 or less leaves
    // just the leading signatures.
    const Case cases[] = {
        {4, "clef key 4/4 q q | q q |"},
        {6, "clef key 4/4 q q | q q | q q(3)"},
        {9, "clef key 4/4 q q | q q | q q(3)"},
        {0, "clef key 4/4"},
        {-2, "clef key 4/4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        staff->ClearItems();
        Write("clef key 4/4 q q | q q | q q@180+188+196");
        staff->KeepFirstNotes(c.count);
        EXPECT_EQ(Describe(*staff), c.left);
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(StaffDelete, BulkDeletionsKeepEveryPointerInTheChain)
{
    struct Case {
        const char* name;
        // A pointer to a member function, so that the same setup and checks run for each of the
        // operations.
        void (Staff::*operation)();
        const char* left;
    };
    // The script's bar line is item 5. DeleteAllNotes spares rests and signatures,
    // DeleteKeySignatures takes items 1 and 6, TrimAfterLastBar takes 6 to 9, and ClearMusic keeps
    // 0 to 2.
    const Case cases[] = {
        {"DeleteAllNotes", &Staff::DeleteAllNotes, "clef key 4/4 -q | key clef"},
        {"DeleteKeySignatures", &Staff::DeleteKeySignatures, "clef 4/4 q -q | q clef q"},
        {"TrimAfterLastBar", &Staff::TrimAfterLastBar, "clef key 4/4 q -q |"},
        {"ClearMusic", &Staff::ClearMusic, "clef key 4/4"},
        {"DeleteAllItems", &Staff::DeleteAllItems, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        staff->ClearItems();
        const std::vector<StaffItem*> items = Write("clef key 4/4 q -q | key q clef q");
        auto* text = new TextItem(staff);
        // Text items hang in a chain of their own but can name a note in the music, so this is one
        // more pointer that a deletion has to keep valid.
        text->anchorNote = items[8];
        staff->InsertTextItemAfter(nullptr, text);
        // Every pointer names an item that the operation deletes.
        staff->timingStart = items[8];
        staff->insertionItem = items[9];
        staff->previousInsertionItem = items[7];
        staff->lastDrawnItem = items[9];
        song.input.studentNote = items[9];
        (staff->*c.operation)();
        EXPECT_EQ(Describe(*staff), c.left);
        EXPECT_EQ(ChainFault(*staff), "");
        // The text is required to be gone for ClearMusic only; for the others a valid chain is
        // enough.
        if (std::string(c.name) == "ClearMusic") {
            EXPECT_EQ(staff->firstTextItem, nullptr);
        }
    }
}

TEST_F(StaffDelete, ClearMusicKeepsOnlyTheLeadingSignatures)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q clef q");
    // Item 4 is the clef after the first note. It is not a leading signature and goes, so the
    // pointer has to move back to the time signature, item 2.
    staff->timingStart = items[4];
    staff->ClearMusic();
    EXPECT_EQ(Describe(*staff), "clef key 4/4");
    EXPECT_EQ(staff->insertionItem, items[2]);
    EXPECT_EQ(staff->lastItem, items[2]);
    EXPECT_EQ(staff->timingStart, items[2]);

    staff->ClearItems();
    // The first item is a note, so no signature leads and the clef goes with it.
    Write("q clef");
    staff->ClearMusic();
    EXPECT_EQ(staff->firstItem, nullptr);
    EXPECT_EQ(staff->insertionItem, nullptr);
}

TEST_F(StaffDelete, TrimAfterTheLastBarLine)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q q |");
    // The bar line is already last, so the music stays as it is and only the caret is put on that
    // bar line.
    staff->TrimAfterLastBar();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q q |");
    EXPECT_EQ(staff->insertionItem, items[5]);

    staff->ClearItems();
    Write("q q");
    // Without a bar line there is nothing to trim back to, and the whole staff is emptied.
    staff->TrimAfterLastBar();
    EXPECT_EQ(staff->firstItem, nullptr);
    EXPECT_EQ(staff->itemCount, 0u);
    EXPECT_EQ(staff->insertionItem, nullptr);
}

TEST_F(StaffDelete, SelectedTextItemsGo)
{
    TextItem* kept = new TextItem(staff);
    TextItem* gone = new TextItem(staff);
    TextItem* alsoGone = new TextItem(staff);
    // Inserting after null puts an item in front, so the chain reads gone, kept, alsoGone: both
    // the first and the last item are removed around one that stays.
    staff->InsertTextItemAfter(nullptr, alsoGone);
    staff->InsertTextItemAfter(nullptr, kept);
    staff->InsertTextItemAfter(nullptr, gone);
    gone->flags |= kItemSelected;
    alsoGone->flags |= kItemSelected;
    staff->textSelection = 1;
    staff->DeleteSelectedTextItems();
    EXPECT_EQ(staff->firstTextItem, kept);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(staff->textSelection, 0);
}

TEST_F(StaffDelete, EmptyStaffClearsTheSelectionState)
{
    staff->hasSelection = 1;
    // Zeroed so that the stamp can be seen: it is written even when there was nothing to delete.
    staff->modifiedTime = 0;
    staff->DeleteSelectedItems();
    EXPECT_EQ(staff->hasSelection, 0);
    EXPECT_NE(staff->modifiedTime, 0u);
}

TEST_F(StaffDelete, RandomSelectionsNeverLeaveAPointerOutsideTheChain)
{
    const char* tokens[] = {"q", "h", "e", "-q", "|", "q@180+188", "q@180+188+196", "key", "clef"};
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        // The engine is seeded and used directly, without a distribution, so each seed gives the
        // same staff with any standard library and the traced seed is enough to repeat a failure.
        std::mt19937 random(seed);
        staff->ClearItems();
        // Set anew each round, so a guided round, about one in four, does not carry over into the
        // next.
        staff->flags = (random() % 4 == 0) ? (kStaffEditable | kStaffGuided) : kStaffEditable;
        std::string script = "clef key 4/4";
        for (int i = 0; i < 30; ++i)
            script += std::string(" ") + tokens[random() % std::size(tokens)];
        const std::vector<StaffItem*> items = Write(script);
        // The written items are only the chord heads. The other members are gathered too, so that
        // any part of a chord can be selected without its head.
        std::vector<StaffItem*> everything;
        for (StaffItem* item : items)
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                everything.push_back(member);
        for (StaffItem* member : everything)
            if (random() % 3 == 0)
                member->Select();
        // The script starts with three signatures, so the list is never empty and the remainder is
        // defined.
        const auto pick = [&] { return items[random() % items.size()]; };
        staff->insertionItem = pick();
        staff->previousInsertionItem = pick();
        staff->timingStart = pick();
        staff->firstDrawnItem = pick();
        staff->lastDrawnNote[1] = pick();
        // The song's playback holds this pointer, not the staff, and it too may name an item that
        // is about to go.
        song.playback.positionMarkerItem = pick();
        staff->DeleteSelectedItems();
        // Stops the test at the first fault, because the walk below would otherwise follow a
        // broken chain.
        ASSERT_EQ(ChainFault(*staff), "");
        // Nothing selected is left on an unguided staff (a guided one keeps
        // its placeholders after the last bar line selected).
        if (!(staff->flags & kStaffGuided)) {
            for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
                EXPECT_FALSE(item->IsAnySelected());
        }
    }
}
