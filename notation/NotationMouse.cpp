// Editing the score with the mouse: a press with no tool selects, drags or
// starts a rubber band; a press with a tool enters an item on the staff
// nearest the click and sounds a note until the release. The view turns each
// platform event into one of these calls.
#include "notation/Notation.h"

#include "core/items/ItemInfoPanel.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/music/ToolValues.h"
#include "core/music/ToolID.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

namespace CantavoCore {

namespace {

// A staff's reference for the nearest-staff search lies this far above its line position.
constexpr int32_t kStaffReferenceRise = 67;
// Clefs and bar lines go in only this close to the nearest staff's reference.
constexpr int32_t kSignatureReach = 47;
// A clicked note needing this many ledger lines is refused.
constexpr int kTooManyLedgerLines = 4;
constexpr int32_t kTempoChangeCode = 207;

bool IsPerformanceDirectionCode(int32_t code)
{
    switch (code) {
    case 138:
    case 139:
    case 154:
    case 156:
    case 157:
    case 158:
    case 159:
    case kTempoChangeCode:
        return true;
    default:
        return false;
    }
}

// A rest code has bit 7 of its low byte set (the slash tool's 191 counts as one).
bool IsRestCode(int32_t code) { return (code & 0x80) != 0; }

} // namespace

// ---- the system under the click ---------------------------------------------------------------

int32_t Notation::SystemTopAt(double y)
{
    // The song's own walk over the current page's systems, which ends with
    // the page's last one.
    if (song->layout.viewMode != kPageView)
        return song->GetSystemTop(song->GetCurrentPageFirstSystem());
    return song->GetSystemTop(song->SystemAtY(y));
}

void Notation::StartRubberBand(double x, double y)
{
    bandAnchor = {x, y};
    selectionRectShown = true;
    selectionRect = {{x, y}, {0, 0}};
    song->Refresh();
}

// ---- press ---------------------------------------------------------------------------------------

void Notation::MouseDown(Point2D point)
{
    const double x = point.x;
    const double y = point.y;
    if (currentItem && currentItem->kind == kStaffItemText)
        currentItem->MouseUp();
    currentItem = nullptr;
    Activity* activity = ::GetCurrentActivity();
    if (activity)
        RunningActivity::OnNotationMouseDown(*activity);
    lastClickPoint = {x, y};
    ToolID tool = ::GetSelectedTool();
    const ToolSetID toolSet = ::GetSelectedToolSet();
    itemWasSelected = false;
    pressSavedUndoStep = false;
    selectionRectShown = false;
    if (!song)
        return;
    enteredItem = nullptr;
    const bool shift = ::GetShiftState();
    Staff* first = shift ? song->GetActiveStaff() : (song->staves.empty() ? nullptr : song->staves.front());
    const int32_t systemTop = SystemTopAt(y);
    dragged = false;

    // Chord symbols come first.
    currentChord = song->HitChordAt(x, y);
    if (currentChord) {
        currentItem = nullptr;
        song->chords.chordLineHit = 1;
        song->DisableSwipeLeftOnMouseDown();
        SaveUndoStepForDrag();
        itemWasSelected = currentChord->IsSelected();
        return;
    }
    if (!first)
        return;

    if (tool == 0) {
        // Select or drag what the press hits; with shift only the active staff is asked.
        if (!shift)
            song->DeselectAll();
        for (Staff* staff = first; staff; staff = shift ? nullptr : song->GetStaffAfter(staff)) {
            currentItem = staff->MouseDown(x, y);
            if (!currentItem)
                continue;
            currentChord = nullptr;
            staff->MakeActive();
            song->chords.chordLineHit = 0;
            song->DisableSwipeLeftOnMouseDown();
            staff->StampModificationTime();
            SaveUndoStepForDrag();
            itemWasSelected = (currentItem->flags & kItemSelected) != 0;
            if (!shift)
                song->DeselectAllExcept(currentItem);
            return;
        }
        activity = ::GetCurrentActivity();
        if (!activity)
            return;
        ::HandleNoHitClick();
        currentItem = nullptr;
        currentChord = nullptr;
        if (!RunningActivity::AcceptsNotationClicks(*activity))
            return;
        song->HandleMouseDown(x, y);
        if (!::GetShiftState())
            song->DeselectAll();
        StartRubberBand(x, y);
        return;
    }

    // A tool is selected: the nearest staff, the earlier one on a tie.
    Staff* nearest = nullptr;
    int32_t best = INT32_MAX;
    for (Staff* staff = first; staff; staff = song->GetStaffAfter(staff)) {
        const float reference = static_cast<float>(staff->yPosition + systemTop - kStaffReferenceRise);
        const float d = std::fabs(static_cast<float>(y) - reference);
        if (static_cast<float>(best) > d) {
            nearest = staff;
            best = TruncateCoordinate(d);
        }
    }
    if (!nearest)
        return;
    if (nearest != song->GetActiveStaff() && ::GetSelectedChordTool() == 0)
        nearest->MakeActive();

    Staff* receiver = nearest;
    StaffItem* hit = nullptr;
    if (toolSet == kToolSetNoteRest) {
        hit = nearest->ItemAtPoint(x, y);
        tool = ::GetSelectedTool();
    } else if (toolSet == kToolSetLabel) {
        if (!nearest->MouseDown(x, y)) {
            receiver = nullptr;
            for (Staff* staff : song->staves)
                if (staff->MouseDown(x, y)) {
                    receiver = staff;
                    break;
                }
            if (!receiver)
                receiver = song->GetActiveStaff();
        }
    } else {
        nearest->MouseDown(x, y);
    }
    if (toolSet == 0 || tool == 0) {
        song->DeselectAll();
        StartRubberBand(x, y);
        return;
    }

    // What the tool enters.
    int kind = kStaffItemNone;
    int32_t code = 0;
    int pitch = 0;
    KeyDefinition key;
    std::optional<MeterDefinition> meter;
    switch (toolSet) {
    case kToolSetClef:
        if (best <= kSignatureReach && tool >= kToolTrebleClef && tool <= kToolBaritoneCClef) {
            kind = kStaffItemClef;
            code = tool - (kToolTrebleClef - 1);
        }
        break;
    case kToolSetKey:
        kind = kStaffItemKeySignature;
        code = 7;
        key = ::KeyForTool(tool);
        break;
    case kToolSetMeter:
        meter = ::MeterForTool(tool);
        if (meter) {
            kind = kStaffItemTimeSignature;
            code = 5;
        }
        break;
    case kToolSetNoteRest:
        code = Song::GetItemTypeForTool(tool);
        if (code == 0)
            break;
        if (IsRestCode(code)) {
            kind = kStaffItemRest;
        } else {
            kind = kStaffItemNote;
            pitch = receiver->PitchAtClick(receiver->ItemBeforePoint(x, y), x, y - systemTop);
            if (receiver->CountLedgerLines(pitch) >= kTooManyLedgerLines) {
                ::UnselectToolForPalette(kToolSetNoteRest);
                ::UnselectCurrentTool();
                return;
            }
        }
        break;
    case kToolSetBarline:
        if (best <= kSignatureReach) {
            kind = kStaffItemBar;
            code = Song::GetItemTypeForTool(tool);
        }
        break;
    case kToolSetMiscSymbol:
        code = Song::GetItemTypeForTool(tool);
        kind = IsPerformanceDirectionCode(code) ? kStaffItemPerformanceDirection : kStaffItemSymbol;
        break;
    case kToolSetChord:
        if (tool >= kToolChordI && tool <= kToolChordVII) {
            // A click off the chord row places no symbol: no edit to undo.
            Song::UndoPoint before = song->CurrentUndoPoint();
            song->SaveUndoState();
            before.generations = song->UndoGenerations();
            song->AddActivityChordAtClick(tool, x, y);
            song->TakeBackUndoStep(before);
        }
        break;
    case kToolSetKeyBuilding:
        kind = kStaffItemSymbol;
        code = Song::GetItemTypeForTool(tool);
        break;
    default:
        break;
    }
    if (code == 0 || kind == kStaffItemNone || !receiver || receiver->IsEditLocked()) {
        if (toolSet != kToolSetLabel)
            ::UnselectCurrentTool();
        return;
    }
    // Only a click the staff accepts changes its meter.
    if (meter)
        receiver->meter = *meter;
    receiver->StampModificationTime();
    song->SaveUndoState();

    StaffItem* newItem = nullptr;
    const bool noteOrRest = IsNoteOrRestKind(static_cast<int16_t>(kind));
    if (receiver->rangeMode) {
        // The student gives pitches to fixed rhythms.
        if (hit) {
            hit->UpdatePitchDisplay(pitch);
            hit->SetGlyphForDuration();
        }
        if (receiver->AllNotesPitched())
            ::UnselectToolForPalette(kToolSetNoteRest);
        currentItem = hit;
    } else if (noteOrRest && (receiver->flags & kStaffGuided)) {
        currentItem = receiver->InsertItemIntoMeasure(receiver->ItemBeforePoint(x, y), kind,
                                                      static_cast<uint32_t>(code), pitch);
    } else {
        StaffItem* item = receiver->CreateItem(kind, code, pitch);
        StaffItem* after = receiver->ItemBeforePoint(x, y);
        // A click on a rest, or anywhere over its span (from its left to the
        // next item's), puts the item in the rest's place, never into a
        // chord with it.
        StaffItem* rest = hit ? (hit->kind == kStaffItemRest ? hit : nullptr)
                              : (after && after->kind == kStaffItemRest ? after : nullptr);
        if (noteOrRest && rest && receiver->ContainsItem(rest)) {
            after = receiver->EntryPointOnRest(rest);
            hit = nullptr;
        }
        if (noteOrRest)
            after = receiver->EntryPointAfter(after);
        if (item && toolSet == kToolSetKey)
            item->SetKey(key);
        if (item && meter)
            item->SetMeter(*meter);
        // Only a note or rest can hold another: anything else would leave the new item unowned.
        if (item && noteOrRest && hit && hit->IsNoteOrRest()) {
            hit->JoinChord(item);
            receiver->currentVoice = static_cast<int8_t>(item->GetVoice());
            item->SetJustEntered(true);
            item->PlayNote();
            newItem = item;
        } else if (item) {
            if (!receiver->CanInsert(after, item) || !receiver->InsertUserItemAfter(after, item)) {
                delete item;
            } else {
                if (noteOrRest) {
                    receiver->MakeRoomInMeasure(item);
                    item->SetJustEntered(true);
                    item->PlayNote();
                } else if (kind == kStaffItemSymbol || kind == kStaffItemPerformanceDirection) {
                    item->PlaceAtPoint(x, y);
                }
                newItem = item;
            }
        }
        if (newItem)
            currentItem = enteredItem = newItem;
    }

    receiver->MakeActive();
    song->RelayoutAll();
    if (toolSet == kToolSetMiscSymbol)
        ::UnselectCurrentTool();
    if (::GetDoubleDotStatus())
        ::UnselectDoubleDotTool();
    ::AutoScrollIfNeeded(x, y);
    // A new tempo change's panel opens at the release: the mark takes the
    // beat it stands on only when it is dropped there.
}

// ---- drag ----------------------------------------------------------------------------------------

void Notation::MouseDragged(Point2D current, Point2D previous)
{
    const Point2D d{WholeCoordinate(current.x - previous.x), WholeCoordinate(current.y - previous.y)};
    if (currentItem) {
        dragged = true;
        if (itemWasSelected && IsNoteOrRestKind(currentItem->kind)) {
            if (song)
                song->MouseDraggedOnStaves(d);
        } else if (currentItem->Marks().frameRect.origin.x != 0 || currentItem->Marks().frameRect.origin.y != 0) {
            // An item never drawn has no place to move from.
            currentItem->MouseDraggedTo(d);
        }
    } else if (currentChord) {
        dragged = true;
        currentChord->DragBy(d.x);
    } else if (selectionRectShown) {
        const double cx = current.x;
        const double cy = current.y;
        selectionRect = {{std::min(bandAnchor.x, cx), std::min(bandAnchor.y, cy)},
                         {std::fabs(cx - bandAnchor.x), std::fabs(cy - bandAnchor.y)}};
    }
}

// ---- release -------------------------------------------------------------------------------------

void Notation::MouseUp(Point2D point)
{
    const ToolID tool = ::GetSelectedTool();
    if (currentItem && currentItem->kind == kStaffItemText) {
        currentItem->MouseUp();
        currentItem = nullptr;
    } else if (!currentItem) {
        if (currentChord) {
            if (song)
                song->SetTextPlacementMode(false);
            const int beatBefore = currentChord->GetBeat();
            currentChord->DropAt();
            if (tool == 0 && currentChord->GetBeat() == beatBefore) {
                currentChord->Select();
                if (song)
                    song->EnableSwipeLeftGesture();
            }
        }
    } else {
        StaffItem* item = currentItem;
        // The drop may move the item in its chain, which lets the gesture
        // forget it: what it was is read before.
        const bool newTempoChange = item == enteredItem && item->kind == kStaffItemPerformanceDirection &&
                                    item->itemCode == kTempoChangeCode;
        bool keptUnselected = false;
        const bool plainClick = !dragged && tool == 0 && item != enteredItem && !item->IsSlurSelected();
        if (plainClick) {
            Activity* activity = ::GetCurrentActivity();
            if (IsSignatureKind(item->kind) && activity && !RunningActivity::AllowsSignatureEdits(*activity)) {
                keptUnselected = true;
            } else {
                item->Select();
                if (song) {
                    song->SetTextPlacementMode(false);
                    song->EnableSwipeLeftGesture();
                }
            }
        }
        if (itemWasSelected && item->kind == kStaffItemNote) {
            if (song)
                song->MouseUpOnStaves(point);
        } else {
            item->MouseUp();
            if (tool == 0 && item != enteredItem && !item->IsSlurSelected() && !keptUnselected) {
                item->Select();
                if (song)
                    song->EnableSwipeLeftGesture();
            }
        }
        if ((tool != 0 || item == enteredItem) && enteredItem)
            enteredItem->StopEntrySound();
        if (newTempoChange && item->staff && item->staff->ContainsItem(item))
            ::ShowInfoForTempoChangeItem(item);
    }
    if (selectionRectShown && song) {
        if (!::GetShiftState())
            song->DeselectAll();
        song->SelectInRect(selectionRect.origin.x, selectionRect.origin.y, selectionRect.size.width,
                           selectionRect.size.height);
    }
    EndGesture();
}

void Notation::SaveUndoStepForDrag()
{
    beforePress = song->CurrentUndoPoint();
    pressSavedUndoStep = true;
    song->SaveUndoState();
    beforePress.generations = song->UndoGenerations();
}

void Notation::EndGesture()
{
    // A press and release that moved nothing is no edit.
    if (pressSavedUndoStep && !dragged && song)
        song->TakeBackUndoStep(beforePress);
    pressSavedUndoStep = false;
    currentItem = nullptr;
    currentChord = nullptr;
    dragged = false;
    selectionRectShown = false;
}

// ---- double and right clicks -----------------------------------------------------------------------

void Notation::DoubleClick()
{
    // The second press deselected everything, and the release that would
    // select the item again does not come: the panels open only for a
    // selected item, so the item is selected as that release would.
    if (currentItem && currentItem != enteredItem && ::GetSelectedTool() == 0 && !currentItem->IsSlurSelected())
        currentItem->Select();
    if (currentItem)
        currentItem->ShowInfoPanel();
    else if (currentChord)
        currentChord->ShowChordTools();
    else
        ::ShowScoreInfo(song);
    // The second release runs no MouseUp: the note its press entered stops
    // sounding here, and the gesture ends as a release ends it.
    if (enteredItem)
        enteredItem->StopEntrySound();
    EndGesture();
}

void Notation::RightMouseDown(double x, double y)
{
    if (!song)
        return;
    if (ChordObject* chord = song->HitChordAt(x, y)) {
        chord->Select();
        chord->ShowChordTools();
        return;
    }
    for (Staff* staff : song->staves)
        if (StaffItem* item = staff->MouseDown(x, y)) {
            ::ShowInfoForItem(item);
            return;
        }
    if (tieHandleShown && handleNote) {
        ::ShowTieInfoForNoteItem(handleNote);
        return;
    }
    if (slurHandleShown && handleNote) {
        ::ShowSlurInfoForNoteItem(handleNote);
        return;
    }
    ::ShowScoreInfo(song);
}

// ---- the text tool's click -------------------------------------------------------------------------

void Notation::PlaceTextAt(double x, double y)
{
    ::SetWaitingForTextLocation();
    Song* current = ::GetCurrentSong();
    if (!current || !current->activeStaff)
        return;
    current->activeStaff->textDragLock = 0;
    ::CreateTextEditorAt(current, {{x, y}, {200, 50}});
    ::UnselectCurrentTool();
    ::NotationViewRequestRedraw();
}

// ---- items that go ----------------------------------------------------------------------------------

void Notation::ForgetItem(StaffItem* item)
{
    if (!item)
        return;
    if (currentItem == item)
        currentItem = nullptr;
    if (enteredItem == item)
        enteredItem = nullptr;
    if (handleNote && static_cast<StaffItem*>(handleNote) == item)
        handleNote = nullptr;
}

void Notation::ForgetChord(ChordObject* chord)
{
    if (chord && currentChord == chord)
        currentChord = nullptr;
}

void Notation::ForgetAllItems()
{
    currentItem = enteredItem = nullptr;
    currentChord = nullptr;
    handleNote = nullptr;
}

} // namespace CantavoCore
