// Presses, rubber-band selection, drags and arrow-key nudges on a staff: the
// staff decides which items are asked and in which order; the items answer
// for themselves whether a point hits them and how they move.

#include "core/song/RunningActivity.h"
#include "core/items/ItemServices.h"
#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "core/music/ToolID.h"

namespace CantavoCore {

namespace {

constexpr int32_t kChordLineToolSet = kToolSetLabel;
// In panorama view the search gives up this far right of the press.
constexpr double kPanoramaReach = 250;

bool IsPageView(const Song* song) { return song && song->layout.viewMode == kPageView; }

// An item the mouse can reach: shown, or hidden but carrying a label.
bool VisibleToMouse(const StaffItem* item) { return !(item->flags & kItemHidden) || item->Marks().label; }

// Neither a placeholder nor a courtesy item of a system start.
bool CountsAsHit(StaffItem* item) { return !item->IsMeasureFiller() && !(item->flags & kItemSystemHeader); }

bool IsActive(const Staff* staff) { return staff->song && staff->song->GetActiveStaff() == staff; }

// The refusals that hold on every staff but with the chord-line palette:
// the staff's edit lock and the running activity's staff mouse lock.
bool RefusedOutsideChordLine(const Staff* staff)
{
    if (::GetSelectedToolSet() == kChordLineToolSet)
        return false;
    return staff->IsEditLocked() || RunningActivity::LocksStaffMouse();
}

bool HasSelectedNoteOrRest(const Staff* staff)
{
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if ((member->flags & kItemSelected) && IsNoteOrRestKind(member->kind))
                return true;
    return false;
}

// The arrow tools move every selected note of the song one step, so only
// the first staff that holds one applies them.
bool AppliesArrowTools(const Staff* staff)
{
    if (!staff->song)
        return true;
    for (const Staff* other : staff->song->staves)
        if (other && HasSelectedNoteOrRest(other))
            return other == staff;
    return false;
}

// Before a press walks the items: input goes at the start item unless the
// press lies left of it, and a press on the staff's lines makes it active.
void BeginPress(Staff* staff, StaffItem* start, double x, double y)
{
    if (staff->song)
        staff->song->FetchScrollOffset();
    staff->insertionIndex = 0;
    staff->insertionItem = start && x < start->Marks().frameRect.origin.x ? nullptr : start;
    if (staff->ContainsY(x, y))
        staff->MakeActive();
}

// Asks the item and then each member of its chord; the member that accepts
// the press moves the insertion point to the spaced item before it.
StaffItem* AskChord(Staff* staff, StaffItem* item, double x, double y)
{
    for (StaffItem* member = item; member; member = member->GetNextInChord())
        if (member->MouseDown(x, y)) {
            staff->insertionItem = member->PreviousSpacedItem();
            return member;
        }
    return nullptr;
}

} // namespace

StaffItem* Staff::MouseDown(double x, double y)
{
    if (!IsPageView(song))
        return MouseDownInPanorama(x, y);
    previousInsertionItem = insertionItem;
    if (::GetSelectedChordTool() != 0)
        return nullptr;
    if (RefusedOutsideChordLine(this))
        return nullptr;

    const size_t pageIndex = song->layout.currentPage < 1 ? 0 : static_cast<size_t>(song->layout.currentPage - 1);
    StaffItem* start = firstItem;
    if (pageIndex > 0 && pageIndex < pageBreaks.size() && pageBreaks[pageIndex])
        start = pageBreaks[pageIndex]->next;
    const int32_t system = song->SystemAtY(y);

    BeginPress(this, start, x, y);

    StaffItem* hit = nullptr;
    uint32_t counter = 0;
    bool examined = false;
    uint32_t lastExamined = 0;
    for (StaffItem* item = start; item && !hit; item = item->GetNext(), ++counter) {
        if (item->systemIndex > system || song->GetPageOfPosition(item->layoutX) > song->layout.currentPage)
            break;
        examined = true;
        lastExamined = counter;
        if (!VisibleToMouse(item))
            continue;
        if (item->Marks().frameRect.origin.x < x) {
            insertionItem = item;
            insertionIndex = counter;
        }
        if (StaffItem* accepted = AskChord(this, item, x, y)) {
            insertionIndex = counter;
            if (CountsAsHit(accepted))
                hit = accepted;
        }
    }
    if (examined)
        insertionIndex = lastExamined;

    StaffItem* candidate = hit;
    if (hit) {
        song->chords.chordLineHit = 0;
        MakeActive();
    } else {
        candidate = FindTextItemAtPoint(x, y);
    }
    if (IsActive(this)) {
        if (insertionItem && insertionItem->beatNumber < 0)
            insertionItem->beatNumber = 0;
        song->chords.currentBeat = insertionItem ? insertionItem->beatNumber + 1 : 1;
    }
    return FinishPress(candidate);
}

StaffItem* Staff::MouseDownInPanorama(double x, double y)
{
    if (RefusedOutsideChordLine(this))
        return nullptr;
    previousInsertionItem = insertionItem;
    if (::GetSelectedChordTool() != 0)
        return nullptr;

    StaffItem* start = firstDrawnItem;
    BeginPress(this, start, x, y);

    StaffItem* hit = nullptr;
    uint32_t counter = 0;
    for (StaffItem* item = start; item && !hit; item = item->GetNext(), ++counter) {
        const double left = item->Marks().frameRect.origin.x;
        if (left >= x && left > x + kPanoramaReach)
            return FindTextItemAtPoint(x, y);
        insertionIndex = counter;
        if (!VisibleToMouse(item))
            continue;
        if (left < x)
            insertionItem = item;
        if (StaffItem* accepted = AskChord(this, item, x, y); accepted && CountsAsHit(accepted))
            hit = accepted;
    }

    StaffItem* candidate = hit;
    if (hit) {
        if (song)
            song->chords.chordLineHit = 0;
        MakeActive();
    } else {
        candidate = FindTextItemAtPoint(x, y);
    }
    return FinishPress(candidate);
}

StaffItem* Staff::FinishPress(StaffItem* candidate)
{
    if (IsActive(this) && insertionItem) {
        // The keyboard follows the key in force where input now goes.
        KeyDefinition inForce;
        if (insertionItem->kind == kStaffItemKeySignature)
            insertionItem->GetKey(&inForce);
        else
            insertionItem->GetKeyDefinition(&inForce);
        if (inForce.scale != key.scale || inForce.keySignature != key.keySignature) {
            key = inForce;
            ::SetKeyboardKeyContext(&key);
        }
    }
    if (candidate)
        currentVoice = static_cast<int8_t>(candidate->GetVoice());

    if (::GetShiftState() && !candidate && previousInsertionItem && insertionItem) {
        // Shift extends the selection from the previous insertion point to this one.
        auto select = [](StaffItem* item) {
            if (ItemServices::AllowsItemEdit(item->kind))
                item->SelectChord();
        };
        if (insertionItem->layoutX > previousInsertionItem->layoutX) {
            for (StaffItem* item = previousInsertionItem->GetNext(); item; item = item->GetNext()) {
                select(item);
                if (item == insertionItem)
                    break;
            }
        } else if (insertionItem->layoutX < previousInsertionItem->layoutX) {
            for (StaffItem* item = previousInsertionItem; item && item != insertionItem; item = item->GetPrevious())
                select(item);
        }
    }
    return candidate && ItemServices::AllowsItemEdit(candidate->kind) ? candidate : nullptr;
}

StaffItem* Staff::FindTextItemAtPoint(double x, double y)
{
    int32_t firstSystem = 0;
    int32_t nextPageSystem = 0;
    const bool page = IsPageView(song);
    if (page) {
        firstSystem = song->GetPageFirstSystem(song->layout.currentPage);
        nextPageSystem = song->GetPageFirstSystem(song->layout.currentPage + 1);
    }
    for (StaffItem* text = firstTextItem; text; text = text->GetNext()) {
        if (page && (text->systemIndex < firstSystem || text->systemIndex >= nextPageSystem))
            continue;
        if (text->MouseDown(x, y)) {
            MakeActive();
            return text;
        }
    }
    return nullptr;
}

void Staff::SelectInRect(double originX, double originY, double width, double height)
{
    if (!IsEditLocked()) {
        const bool page = IsPageView(song);
        const Platform::CGRect rect = Platform::MakeCGRect(originX, originY, width, height);
        StaffItem* item = firstItem;
        uint32_t counter = 0;
        if (page) {
            item = GetFirstItemOfPage(song->layout.currentPage);
            for (StaffItem* before = firstItem; before && before != item; before = before->GetNext())
                ++counter;
        }
        const int32_t leftHidden = ::GetLeftHidden();
        while (item && item->layoutX < leftHidden)
            item = item->GetNext();
        bool indexSet = false;
        for (; item; item = item->GetNext(), ++counter) {
            if (page && song->GetPageOfPosition(item->layoutX) > song->layout.currentPage)
                break;
            if (!indexSet) {
                const double systemY = item->systemHeight;
                const bool inSystem =
                    !page || (originY > systemY && originY < systemY + song->GetSystemHeight(item->systemIndex + 1));
                if (inSystem && item->Marks().frameRect.origin.x >= originX) {
                    insertionIndex = counter;
                    indexSet = true;
                }
            }
            for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                if (!member->IntersectsRect(rect))
                    continue;
                insertionIndex = counter;
                indexSet = true;
                if (ItemServices::AllowsItemEdit(member->kind)) {
                    member->Select();
                    hasSelection = 1;
                }
            }
        }
        if (!indexSet)
            insertionIndex = counter;
    }
    if (hasSelection)
        EnableSwipeLeftGesture();
}

void Staff::DragSelectedItems(Point2D offset)
{
    // The item (or chord member) that took the press moves alone.
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->IsHandleGrabbed()) {
                member->MouseDragged(offset.x, offset.y);
                return;
            }
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (IsNoteOrRestKind(item->kind) && (item->flags & kItemSelected))
            item->MouseDragged(offset.x, offset.y);
}

void Staff::EndDragOfSelectedNotes()
{
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote && (item->flags & kItemSelected))
            item->MouseUp();
}

void Staff::NudgeSelection(int dx, int dy)
{
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (!(member->flags & kItemSelected))
                continue;
            if (member->kind == kStaffItemSymbol || member->kind == kStaffItemPerformanceDirection) {
                // Where the user moves it, with what the spacing added, is the user's.
                member->SetMark(&StaffItemMarks::placedByHand, true);
                member->SetMark(&StaffItemMarks::spacedX, 0);
                member->SetMark(&StaffItemMarks::spacedY, 0);
                member->SetMark(&StaffItemMarks::spacedWidth, 0);
                member->SetX(member->GetX() + dx);
                member->SetVerticalOffset(member->Marks().verticalOffset + dy);
            } else if (IsNoteOrRestKind(member->kind)) {
                // Notes move by staff steps through the activity's arrow
                // tools, which handle every selected note at once.
                if (dy != 0 && AppliesArrowTools(this))
                    RunningActivity::DoToolAction(dy < 0 ? kToolUpArrow : kToolDownArrow, kToolSetAction);
                if (dx != 0)
                    member->GetChordHead()->MouseDragged(dx, 0);
                return;
            } else {
                member->SetX(member->GetX() + dx);
            }
        }
    }
}

} // namespace CantavoCore
