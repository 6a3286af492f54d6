// Taking items out of a staff and deleting them: the selection, the item
// before the caret, and the bulk deletions of generators and activities.
// Every item goes through the chain's one removal path, so that no pointer
// of the staff or its song is left naming it.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore {

namespace {

// The tie and beam marks of the notes beside a note that goes.
void RepairNeighboursOf(StaffItem* note)
{
    const int32_t pitch = note->GetPitch();
    const bool startsBeam = note->RepairBeamStart();
    const bool endsBeam = note->HasBeamEnd();
    if (StaffItem* following = note->GetNextNote()) {
        // A tie is taken to belong to the deleted note only when both pitches match. Deleting the
        // middle of three tied notes of one pitch clears the third's backward tie here and the
        // first's forward tie below; a neighbour of another pitch keeps its marks.
        if (following->GetPitch() == pitch && following->IsTiedBackward())
            following->ClearTieBackward();
        // A start directly followed by an end is a beam of two, so the note left over loses its
        // beam. In a longer beam the following note is no end and nothing is cleared here.
        if (startsBeam && following->HasBeamEnd())
            following->ClearBeams();
    }
    if (StaffItem* before = note->PreviousNoteOrRest()) {
        // The item before may be a rest, which carries no tie to clear; the beam check below still
        // covers it.
        if (before->kind == kStaffItemNote && before->GetPitch() == pitch && before->IsTiedForward())
            before->ClearTieForward();
        if (endsBeam && before->RepairBeamStart())
            before->ClearBeams();
    }
}

} // namespace

void Staff::DeleteKeepingPlace(StaffItem* item)
{
    // The removal path moves the insertion item back by itself; the
    // previous insertion item follows it here instead of being cleared.
    if (previousInsertionItem == item)
        previousInsertionItem = item->previous;
    DeleteItem(item);
}

// Deletes the selected members below the head and leaves the head itself to the caller. `prev` is
// the chain item standing before the head, or null at the start, and takes over the insertion
// pointers of a deleted member.
void Staff::DeleteSelectedChordMembers(StaffItem* head, StaffItem* prev)
{
    StaffItem* holder = head;
    // `holder` is the last member kept. It moves on only past a kept member, so after a deletion
    // the same holder is asked for its new next one and runs of selected members go in one pass.
    while (StaffItem* member = holder->GetNextInChord()) {
        if (!(member->flags & kItemSelected) || member == ::GetNotationItemInHand()) {
            holder = member;
            continue;
        }
        if (insertionItem == member)
            insertionItem = prev;
        if (previousInsertionItem == member)
            previousInsertionItem = prev;
        // The member is forgotten and cut out of the chord while it still exists; its own link is
        // cleared so that it no longer names the members after it when it is deleted.
        ForgetItem(member);
        holder->SetNextInChord(member->GetNextInChord());
        member->SetNextInChord(nullptr);
        delete member;
        head->ArrangeChord(this);
    }
}

// Returns what stands in the item's place afterwards: the chord member that took over as head, or
// null when the place is gone. The caller's walk depends on this to know its next `prev`.
StaffItem* Staff::DeleteSelectedChainItem(StaffItem* item)
{
    if (StaffItem* heir = item->GetNextInChord()) {
        // The first remaining member heads the chord in the item's place.
        item->SetNextInChord(nullptr);
        heir->SetChordHead(nullptr);
        for (StaffItem* member = heir->GetNextInChord(); member; member = member->GetNextInChord())
            member->SetChordHead(heir->GetChordHead());
        if (item->GetVoice() == 1)
            heir->SetVoice(1);
        // The heir enters the chain while the item is still there, since the item's `previous`
        // gives the place: A, item, B becomes A, heir, item, B and then A, heir, B.
        LinkItemAfter(item->previous, heir);
        // The pointers move to the heir before the deletion, because the removal path would move
        // the insertion item back past it.
        if (insertionItem == item)
            insertionItem = heir;
        if (previousInsertionItem == item)
            previousInsertionItem = heir;
        if (timingStart == item)
            timingStart = nullptr;
        heir->ArrangeChord(this);
        DeleteItem(item);
        return heir;
    }
    if (item->kind == kStaffItemNote)
        RepairNeighboursOf(item);
    // Noted before the deletion, after which the item can't be compared and the field may already
    // have changed. Timing then starts from the new first item, null in an emptied chain.
    const bool wasTimingStart = timingStart == item;
    DeleteKeepingPlace(item);
    if (wasTimingStart)
        timingStart = firstItem;
    return nullptr;
}

void Staff::DeleteSelectedItems()
{
    if (rangeMode) {
        // A guided student staff keeps its notes; they give back their pitch.
        insertionItem = previousInsertionItem = nullptr;
        for (StaffItem* note = FirstNoteFrom(firstItem); note; note = note->GetNextNote())
            for (StaffItem* member = note; member; member = member->GetNextInChord())
                if (member->kind == kStaffItemNote && (member->flags & kItemSelected)) {
                    member->SetPitch(0);
                    member->Deselect();
                }
        StampModificationTime();
        return;
    }
    // Both pointers start empty and are rebuilt by the walk, so none can keep naming an item about
    // to be deleted.
    insertionItem = previousInsertionItem = nullptr;
    const bool guided = (flags & kStaffGuided) != 0;
    StaffItem* inHand = ::GetNotationItemInHand();
    bool insertionPlaced = false;
    uint32_t position = 0;
    StaffItem* prev = nullptr;
    for (StaffItem* item = firstItem; item;) {
        // Read before anything is deleted, as the item may be gone by the end of the round.
        StaffItem* following = item->next;
        const bool guidedBar = guided && item->kind == kStaffItemBar;
        // Only the first selected item sets the insertion index, counted in places of the chain
        // before deletion: with the second of three items selected it is 1. Bars of a guided staff
        // neither set it nor get deleted.
        if (!insertionPlaced && !guidedBar && item->IsAnySelected()) {
            previousInsertionItem = insertionItem;
            insertionItem = item->GetPrevious();
            insertionIndex = position;
            insertionPlaced = true;
        }
        StaffItem* standing = item;
        if (!guidedBar) {
            DeleteSelectedChordMembers(item, prev);
            if ((item->flags & kItemSelected) && item != inHand)
                standing = DeleteSelectedChainItem(item);
        }
        // A place still filled, by the item or its heir, becomes the new `prev`. An emptied place
        // puts the insertion item on the last item standing before it, so with several deletions
        // the last one decides.
        if (standing) {
            previousInsertionItem = prev;
            prev = standing;
        } else if (prev) {
            insertionItem = previousInsertionItem = prev;
        }
        ++position;
        // Input stands at the student's current note: the walk ends there.
        if (following && song && following == song->input.studentNote)
            break;
        item = following;
    }
    if (firstItem) {
        ReindexItems();
        RefillMeasuresWithRests();
        if (song) {
            song->layout.keyedOffsetsPending = 1;
            song->layout.relayoutAgain = 1;
            song->RelayoutAll();
            song->Refresh();
            song->MarkChanged();
        }
    }
    DeleteSelectedTextItems();
    hasSelection = 0;
    DisableSwipeLeftGesture();
    StampModificationTime();
}

// Returns true only when the deletion has run. The guided path returns false although it has
// cleared a note and moved the caret.
bool Staff::DeleteAtInsertionPoint()
{
    if (flags & kStaffGuided) {
        GuidedBackspace();
        return false;
    }
    StaffItem* item = insertionItem;
    if (!item)
        return false;
    if (const Activity* activity = ::GetCurrentActivity()) {
        if (IsSignatureKind(item->kind) && !RunningActivity::AllowsSignatureEdits(*activity))
            return false;
        if (!RunningActivity::AllowsItemEdit(item->kind, activity))
            return false;
    }
    // The deletion goes through the selection, so whatever else is still selected goes with this
    // item, and range mode clears its pitch instead of removing it.
    item->Select();
    insertionItem = item->GetPrevious();
    previousInsertionItem = insertionItem ? insertionItem->GetPrevious() : nullptr;
    DeleteSelectedItems();
    return true;
}

void Staff::GuidedBackspace()
{
    StaffItem* item = insertionItem;
    if (!item)
        return;
    // The note or rest stays in the chain without a pitch, marked as filler, which keeps the
    // rhythm. Other kinds, such as bars, are only stepped over.
    if (IsNoteOrRestKind(item->kind)) {
        item->SetPitch(0);
        item->flags |= kItemMeasureFiller;
    }
    insertionItem = item->GetPrevious();
    previousInsertionItem = insertionItem ? insertionItem->GetPrevious() : nullptr;
    ReindexItems();
    if (song)
        song->MoveInsertionBlinkerToActiveStaff();
}

void Staff::DeleteItemsOfKind(int16_t kind)
{
    // Items go one by one without the tie and beam repair of the selection path, and the indices
    // are renewed once at the end.
    for (StaffItem* item = firstItem; item;) {
        StaffItem* following = item->next;
        if (item->kind == kind)
            DeleteKeepingPlace(item);
        item = following;
    }
    ReindexItems();
}

void Staff::DeleteAllNotes() { DeleteItemsOfKind(kStaffItemNote); }

void Staff::DeleteKeySignatures() { DeleteItemsOfKind(kStaffItemKeySignature); }

void Staff::TrimAfterLastBar()
{
    insertionItem = previousInsertionItem = nullptr;
    ReindexItems();
    StaffItem* lastBar = lastItem;
    // The search runs back from the tail and ends at null when the staff has no bar.
    while (lastBar && lastBar->kind != kStaffItemBar)
        lastBar = lastBar->previous;
    DeleteItemsAfter(lastBar);
    insertionItem = lastBar;
    ReindexItems();
    if (song)
        song->MarkChanged();
}

void Staff::KeepFirstNotes(int count)
{
    DeselectAll();
    StaffItem* note = FirstNoteFrom(firstItem);
    // With a count of 2 the walk stops at the third note, the first to go. A staff with no more
    // notes than the count ends at null and keeps everything, though its selection is already
    // cleared.
    for (int moved = 0; note && moved < count; ++moved)
        note = note->GetNextNote();
    if (!note)
        return;
    // Whole chords go: a member left behind would become a note of its own.
    for (StaffItem* item = note; item; item = item->GetNext())
        item->SelectChord();
    DeleteSelectedItems();
}

void Staff::DeleteAllItems()
{
    ClearItems();
    hasSelection = 0;
    if (song)
        song->layout.keyedOffsetsPending = 1;
    StampModificationTime();
}

void Staff::ClearMusic()
{
    insertionItem = previousInsertionItem = nullptr;
    StaffItem* kept = LastLeadingSignature();
    // What follows the leading signatures is deleted with the insertion pointers empty; the caret
    // is then put on the last signature kept.
    DeleteItemsAfter(kept);
    insertionItem = kept;
    DeleteTextItems();
    if (song)
        song->layout.keyedOffsetsPending = 1;
    ReindexItems();
}

void Staff::DeleteSelectedTextItems()
{
    StampModificationTime();
    for (TextItem* text = firstTextItem; text;) {
        auto* following = static_cast<TextItem*>(text->next);
        if (text->flags & kItemSelected) {
            // Unlinked before it is deleted, so that the text chain never holds a deleted item.
            UnlinkTextItem(text);
            delete text;
        }
        text = following;
    }
    textSelection = 0;
}

} // namespace CantavoCore
