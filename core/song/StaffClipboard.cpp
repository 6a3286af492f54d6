// A staff's share of selection, copy and paste: selecting and deselecting
// items and text items, what is selected, copying the selection into an
// unlinked chain and pasting clones of such a chain.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <cmath>

namespace CantavoCore {

namespace {

// The first selected member of the kind in any chord of the chain.
bool AnySelectedMemberOfKind(StaffItem* first, int16_t kind)
{
    // The outer loop steps along the chain and the inner one through the members of each chord, so
    // a selected note inside an otherwise unselected chord still counts. A null first gives false.
    for (StaffItem* item = first; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->kind == kind && (member->flags & kItemSelected))
                return true;
    return false;
}

// A copy leaves its staff behind: the clipboard may outlive the song.
void DetachFromStaff(StaffItem* copy)
{
    // Each chord member holds its own staff pointer, so clearing only the head would leave the
    // others pointing at the source staff.
    for (StaffItem* member = copy; member; member = member->GetNextInChord())
        member->staff = nullptr;
}

} // namespace

// Null passes straight through, so the result of GetFirstSelectedItem or an empty staff's
// firstItem can be handed in unchecked.
StaffItem* Staff::FirstNoteFrom(StaffItem* item)
{
    if (!item)
        return nullptr;
    return item->kind == kStaffItemNote ? item : item->GetNextNote();
}

// The walk ends at the first item that is not a signature: for clef, key, note, clef it returns
// the key. Null means the staff is empty or starts with something else.
StaffItem* Staff::LastLeadingSignature() const
{
    StaffItem* last = nullptr;
    for (StaffItem* item = firstItem; item && IsSignatureKind(item->kind); item = item->next)
        last = item;
    return last;
}

void Staff::DeselectAll()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        PrefetchChainAhead(*this, item);
        item->DeselectChord();
    }
    // Only the item flag is reset here; textSelection belongs to the text items and is cleared by
    // DeselectTextItems.
    hasSelection = 0;
    DisableSwipeLeftGesture();
}

void Staff::DeselectAllExcept(StaffItem* keep)
{
    // The flag drops even when keep stays selected. Finders such as FindFirstSelectedItemSetFlag
    // and HasSelectedNotes raise it again on a hit.
    hasSelection = 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item != keep)
            item->DeselectChordExcept(keep);
}

void Staff::SelectEveryItem()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        item->SelectChord();
    // An empty staff has nothing to select, so it neither raises the flag nor turns on the
    // gesture.
    if (firstItem) {
        hasSelection = 1;
        EnableSwipeLeftGesture();
    }
}

// Widens the selection to the voice of its first selected member, across the whole staff. Nothing
// is deselected, so members of other voices that were already selected stay so.
void Staff::SelectVoiceOfFirstSelected()
{
    StaffItem* first = GetFirstSelectedItem();
    if (!first)
        return;
    const int voice = first->GetVoice();
    if (voice == 0)
        return;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (!IsNoteOrRestKind(item->kind))
            continue;
        if (StaffItem* member = item->FindChordMemberByVoice(voice)) {
            member->Select();
            hasSelection = 1;
        }
    }
    if (hasSelection)
        EnableSwipeLeftGesture();
}

// Tests only the items on the chain itself, not the members behind a chord head, unlike
// GetFirstSelectedItem. A miss leaves hasSelection as it was.
StaffItem* Staff::FindFirstSelectedItemSetFlag()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->flags & kItemSelected) {
            hasSelection = 1;
            return item;
        }
    return nullptr;
}

// The order is chain first, then chord, so the result is the earliest selected member. It does not
// touch hasSelection.
StaffItem* Staff::GetFirstSelectedItem()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->flags & kItemSelected)
                return member;
    return nullptr;
}

bool Staff::HasSelectedNotes()
{
    if (!AnySelectedMemberOfKind(firstItem, kStaffItemNote))
        return false;
    // A hit also repairs the flag. A miss leaves it alone, because items of another kind may still
    // be selected.
    hasSelection = 1;
    return true;
}

bool Staff::HasSelectedRests()
{
    if (!AnySelectedMemberOfKind(firstItem, kStaffItemRest))
        return false;
    hasSelection = 1;
    return true;
}

bool Staff::HasSelectedBarLine()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemBar && (item->flags & kItemSelected))
            return true;
    return false;
}

StaffItem* Staff::FindNoteWithSelectedSlur()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->IsSlurSelected())
                return member;
    return nullptr;
}

int32_t Staff::GetReferencePitch()
{
    // The search starts at the first selected item and moves on to a note, since that item may be
    // a rest or a bar line. If no selected note follows, the staff's first note is used instead,
    // and 0 is returned when there is none.
    if (hasSelection)
        for (StaffItem* note = FirstNoteFrom(GetFirstSelectedItem()); note; note = note->GetNextNote())
            if (note->flags & kItemSelected)
                return note->GetPitch();
    StaffItem* first = FirstNoteFrom(firstItem);
    return first ? first->GetPitch() : 0;
}

StaffItem* Staff::GetTransformStartItem()
{
    if (hasSelection) {
        StaffItem* item = GetFirstSelectedItem();
        // A selected bar line or signature cannot be the start, so the search goes on from it to
        // the next selected note or rest.
        if (item && !IsNoteOrRestKind(item->kind))
            item = item->NextNoteOrRest();
        for (; item; item = item->NextNoteOrRest())
            if (item->flags & kItemSelected)
                return item;
    }
    if (!firstItem)
        return nullptr;
    return IsNoteOrRestKind(firstItem->kind) ? firstItem : firstItem->GetNextNote();
}

// Adds up the durations of one voice from the first selected member to the last one in the same
// measure and tests whether units divides the sum. Unselected members of that voice in between
// count too. With durations 4, 2, 2 the sum is 8, which passes for units 4 but not for 3.
bool Staff::SelectionSpansWholeUnits(int8_t units)
{
    StaffItem* first = GetFirstSelectedItem();
    // A zero units must be turned away here, as it would be the divisor of the remainder below.
    if (!first || units == 0)
        return false;
    const int voice = first->GetVoice();
    StaffItem* head = first->GetChordHead();
    StaffItem* last = nullptr;
    for (StaffItem* chord = head; chord; chord = chord->NextNoteOrRestInMeasure())
        for (StaffItem* member = chord; member; member = member->GetNextInChord())
            if (member->GetVoice() == voice && (member->flags & kItemSelected))
                last = member;
    if (!last)
        return false;
    int sum = 0;
    for (StaffItem* chord = head; chord; chord = chord->NextNoteOrRestInMeasure()) {
        StaffItem* member = chord->FindChordMemberByVoice(voice);
        if (!member)
            continue;
        sum += member->GetDurationUnits();
        if (member == last)
            break;
    }
    return sum % units == 0;
}

TextItem* Staff::FirstSelectedTextItem()
{
    for (TextItem* text = firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()))
        if (text->flags & kItemSelected) {
            textSelection = 1;
            return text;
        }
    return nullptr;
}

void Staff::SelectTextItems(bool lyricsOnly)
{
    // With lyricsOnly set, only texts whose line is not 0 are taken; otherwise every text is.
    for (TextItem* text = firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()))
        if (!lyricsOnly || text->line != 0) {
            text->flags |= kItemSelected;
            textSelection = 1;
        }
    if (textSelection)
        EnableSwipeLeftGesture();
}

void Staff::SelectAllTextItems() { SelectTextItems(false); }

void Staff::SelectLyricTextItems() { SelectTextItems(true); }

void Staff::DeselectTextItems()
{
    // The cast makes the complement a full 32-bit mask, so only the selection bit is cleared and
    // the other flags survive.
    for (TextItem* text = firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()))
        text->flags &= ~static_cast<uint32_t>(kItemSelected);
    textSelection = 0;
    DisableSwipeLeftGesture();
}

void Staff::SetFontOfSelectedTextItems(FontRef font, uint32_t size)
{
    for (TextItem* text = firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()))
        if (text->flags & kItemSelected) {
            text->font = font;
            text->SetFontSize(size);
        }
    if (song)
        song->Refresh();
}

// Chords without any selected member are skipped, and the rest contribute what CopySelected
// returns. With nothing selected the result is null, which LinkClipboardItems accepts and answers
// with false.
StaffItem* Staff::CopySelectedItems()
{
    StaffItem* first = nullptr;
    StaffItem* last = nullptr;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (!item->IsAnySelected())
            continue;
        StaffItem* copy = item->CopySelected();
        if (!copy)
            continue;
        DetachFromStaff(copy);
        StaffItem::AppendToChain(first, last, copy);
    }
    return first;
}

TextItem* Staff::CopySelectedTextItems()
{
    TextItem* first = nullptr;
    TextItem* last = nullptr;
    for (TextItem* text = firstTextItem; text; text = static_cast<TextItem*>(text->GetNext())) {
        if (!(text->flags & kItemSelected))
            continue;
        TextItem* copy = text->Clone();
        if (!copy)
            continue;
        // The copy must not keep pointers to the staff, note or editor of its source.
        // InsertClipboardTextItems gives its own clones a staff again when pasting.
        copy->staff = nullptr;
        copy->anchorNote = nullptr;
        copy->editor = nullptr;
        StaffItem::AppendToChain(first, last, copy);
    }
    return first;
}

void Staff::InsertClipboardItems(StaffItem* chain)
{
    // Linking comes first and retiming runs once for the whole chain, not once per item. If
    // nothing could be linked, the staff is left unretimed.
    if (LinkClipboardItems(chain))
        RetimeAfterInsertion();
}

bool Staff::LinkClipboardItems(StaffItem* chain)
{
    if (!chain)
        return false;
    // A chain copied from an upper voice starts its leading chords at voice 1,
    // numbered in chord order, so that it pastes as the staff's own music.
    if (IsNoteOrRestKind(chain->kind) && chain->GetVoice() != 1) {
        // This renumbers the chain itself, not the clones: a chord with voices 3 and 4 becomes 1
        // and 2. It stops at the first bar, signature or chord that already starts at voice 1.
        for (StaffItem* chord = chain; chord && IsNoteOrRestKind(chord->kind) && chord->GetVoice() != 1;
             chord = chord->next) {
            int voice = 1;
            for (StaffItem* member = chord; member; member = member->GetNextInChord())
                member->SetVoice(voice++);
        }
    }
    // Kept before anchor can move to a signature or a clone, because previousInsertionItem must
    // receive the original value, which may be null.
    StaffItem* startedFrom = insertionItem;
    StaffItem* anchor = insertionItem;
    // Without an insertion item the music goes after the leading clef, key
    // and time signature, never in front of them.
    if (!anchor)
        anchor = LastLeadingSignature();
    StaffItem* source = chain;
    // With no insertion item and no leading signature, the first clone is linked at time 0 and
    // beat 0 and becomes the anchor for the rest.
    if (!anchor) {
        StaffItem* clone = StaffItem::CloneUnlinked(source);
        if (!clone)
            return false;
        clone->SetTime(0);
        clone->SetBeatNumber(0);
        LinkItemAfter(nullptr, clone);
        anchor = clone;
        source = source->next;
    } else if (source->kind == kStaffItemBar && anchor->kind == kStaffItemBar) {
        // Pasting a bar line right after a bar line would double it, so the chain's first one is
        // dropped.
        source = source->next;
    }
    if (anchor->beatNumber < 0)
        anchor->beatNumber = 0;
    // Read once, before anchor moves on in the loop. With the anchor at beat 4, sources at beats 0
    // and 2 land on 4 and 6.
    const int beatShift = anchor->beatNumber;
    for (; source; source = source->next) {
        StaffItem* clone = StaffItem::CloneUnlinked(source);
        if (!clone)
            continue;
        clone->SetBeatNumber(static_cast<int16_t>(source->beatNumber + beatShift));
        LinkItemAfter(anchor, clone);
        anchor = clone;
    }
    previousInsertionItem = startedFrom;
    // The insertion point moves to the last pasted item, so another paste continues after it.
    insertionItem = anchor;
    return true;
}

void Staff::RetimeAfterInsertion()
{
    ReindexItems();
    Reformat();
    StampModificationTime();
}

void Staff::AppendItemChain(StaffItem* chain)
{
    ReindexItems();
    insertionIndex = itemCount;
    insertionItem = lastItem;
    // This null lasts only if the paste links nothing; otherwise LinkClipboardItems overwrites it
    // with the old last item.
    previousInsertionItem = nullptr;
    InsertClipboardItems(chain);
}

void Staff::InsertClipboardTextItems(TextItem* chain)
{
    if (!chain || !song)
        return;
    const Platform::CGPoint click = ::GetNotationLastClickPoint();
    const uint32_t scroll = song->FetchScrollOffset();
    const int32_t firstMargin = song->GetSystemLeftMargin(0);
    int32_t system = 0;
    if (song->layout.viewMode == 2)
        system = song->FindSystemForPosition(static_cast<int32_t>(click.x + scroll - firstMargin));
    // The shift is taken from the first text and applied to all, so their vertical spacing is
    // kept. With a system at 300, a click at 250, yPosition 10 and a first offset of 20, dy is 40:
    // offsets 20 and 35 become 60 and 75.
    const int32_t dy =
        static_cast<int32_t>(std::trunc(song->GetSystemYOnPage(system) - click.y + yPosition)) - chain->yOffsetFromBaseline;
    TextItem* tail = firstTextItem;
    while (tail && tail->next)
        tail = static_cast<TextItem*>(tail->next);
    // The pasted texts change no note: their anchor lookups go on from each
    // other, and they are linked at the end in one pass, relinked once.
    const LyricLookupPass lookups(*this);
    for (TextItem* source = chain; source; source = static_cast<TextItem*>(source->next)) {
        TextItem* clone = source->Clone();
        if (!clone)
            continue;
        clone->staff = this;
        clone->yOffsetFromBaseline = source->yOffsetFromBaseline + dy;
        const int32_t x = static_cast<int32_t>(source->layoutX + (click.x - source->Marks().frameRect.origin.x));
        const int32_t beat = song->GetBeatAtPosition(x);
        // The place is stored as a beat plus the distance from x to that beat: a beat at 130 and x
        // at 118 give 12.
        clone->SetPosition(static_cast<uint32_t>(song->GetBeatPosition(beat) - x), static_cast<int16_t>(beat));
        clone->SetLocation(source->Marks().frameRect.origin.x + click.x - firstMargin, source->Marks().frameRect.origin.y + dy);
        if (clone->line != 0)
            clone->UpdateAnchor();
        // The clone becomes the new end of the staff's list, so it must not carry a link into the
        // clipboard chain.
        clone->next = nullptr;
        if (tail)
            tail->next = clone;
        else
            firstTextItem = clone;
        tail = clone;
    }
    RelinkTextItems();
    song->Refresh();
}

} // namespace CantavoCore
