// The song's selection across its staves and its chord-symbol row: the
// select-all family, the first selected item, copying to and pasting from
// the hub's three clipboards, deleting, and the insertion point blinker.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/text/TextItem.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/system/Milliseconds.h"
#include "framework/geometry/Geometry.h"
#include "platform/graphics/Types.h"
#include "core/music/ToolID.h"

#include <cmath>

namespace CantavoCore {

namespace {

// Carries the selection commands of a song over to its chord symbols and staves; the staves do the
// work on their own notes and texts. Select-all, copy and delete look for a selected chord first
// and turn to the staves without one, while the rectangle takes chords when no staff reports a
// selected item. Copying empties the three clipboards and fills at most one, so pasting can tell
// what was copied by testing them in turn. Presses and drags end here too: a press picks the
// active staff or marks a hit on a chord row, and a drag gathers the relayouts its items ask for
// into one.
constexpr int32_t kChordToolSet = kToolSetChord;
// A press this close to a chord row, above or below it, lands on the row.
constexpr double kChordLineReach = 40;

// An empty row passes null and gives false, which sends the callers on to the staves.
bool AnyChordSelected(const ChordObject* first)
{
    for (const ChordObject* chord = first; chord; chord = chord->next)
        if (chord->IsSelected())
            return true;
    return false;
}

// Whether pasted music goes into the staff's measures item by item, as
// clicks there would enter it: a barred staff that is neither guided (its
// own fill completes the measures) nor in range mode, and music of one voice.
bool PastesIntoMeasures(const Staff& staff, StaffItem* chain)
{
    if (staff.HasGuideStaff() || staff.rangeMode || staff.CountBars() == 0)
        return false;
    // Voice 0 means none seen yet. The first note or rest sets it and a later one that differs
    // refuses the chain: voices 1, 1, 2 fail at the third. Other kinds are skipped, so a chain
    // without notes or rests passes.
    int voice = 0;
    for (StaffItem* item = chain; item; item = item->next) {
        if (!IsNoteOrRestKind(item->kind))
            continue;
        if (voice == 0)
            voice = item->GetVoice();
        else if (item->GetVoice() != voice)
            return false;
    }
    return true;
}

// Every staff in list order, the given one first.
template <class Visit>
StaffItem* FirstFromStaves(const std::vector<Staff*>& staves, Staff* first, Visit visit)
{
    // The given staff is asked first, so its answer wins over a staff earlier in the list; the
    // loop then passes over it to avoid a second visit. With a null first staff the search is
    // plain list order.
    if (first)
        if (StaffItem* found = visit(first))
            return found;
    for (Staff* staff : staves)
        if (staff != first)
            if (StaffItem* found = visit(staff))
                return found;
    return nullptr;
}

// Whether y lies within reach of a chord row: the first system's in
// panorama, each system's of the current page, down to its foot, in page view.
bool NearChordLine(const Song& song, double y)
{
    // The bound is strict: 39 units away is a hit, 40 is not.
    const auto near = [y](int64_t line) { return std::fabs(y - static_cast<double>(line)) < kChordLineReach; };
    const int64_t rowY = song.chords.chordLineY;
    if (song.layout.viewMode != kPageView)
        return near(rowY + song.GetSystemHeight(0));
    const int64_t pageHeight = song.GetPageHeight();
    // A current page below 1 counts as page 1, so the walk ends at the first system of page 2 at
    // the latest.
    const int32_t page = song.layout.currentPage < 1 ? 1 : song.layout.currentPage;
    const int32_t nextPageStart = song.GetPageFirstSystem(page + 1);
    // Past the list every advance is the positive default, so the page's
    // foot always ends the walk.
    int64_t advance = 0;
    // The height is added before the row is tested, and the foot of the page is checked in
    // between. With a page height of 800 and systems of 300, rows are tested at rowY + 300 and
    // rowY + 600; the third system brings the sum to 900 and ends the walk untested.
    for (int32_t system = song.GetCurrentPageFirstSystem(); system < nextPageStart; ++system) {
        advance += song.GetSystemHeight(system);
        if (advance >= pageHeight)
            return false;
        if (near(rowY + advance))
            return true;
    }
    return false;
}

} // namespace

void Song::DeselectAll()
{
    ::EnableSwipeLeftRecognizer(false);
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->Deselect();
    for (Staff* staff : staves) {
        staff->DeselectAll();
        staff->DeselectTextItems();
    }
    changed = 1;
    ::SetControlSelectedState(false);
}

// The kept item is a StaffItem, so the chord symbols are deselected without exception.
void Song::DeselectAllExcept(StaffItem* keep)
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->Deselect();
    for (Staff* staff : staves)
        staff->DeselectAllExcept(keep);
    changed = 1;
    ::SetControlSelectedState(false);
}

// What is selected now decides what "all" means: one selected chord extends to the chord row, one
// selected text to the active staff's texts, anything else to that staff's items. Chords need no
// active staff, the other two do.
void Song::SelectAll()
{
    if (AnyChordSelected(chords.firstChord)) {
        SelectAllChords();
        return;
    }
    Staff* staff = activeStaff;
    if (!staff)
        return;
    if (staff->FirstSelectedTextItem())
        staff->SelectAllTextItems();
    else
        staff->SelectEveryItem();
    Refresh();
}

// Shared body of the commands below, which differ just in the Staff method they pass. Without an
// active staff nothing is selected or redrawn.
void Song::SelectOnActiveStaff(void (Staff::*select)())
{
    if (!activeStaff)
        return;
    (activeStaff->*select)();
    Refresh();
}

void Song::SelectAllText() { SelectOnActiveStaff(&Staff::SelectAllTextItems); }

void Song::SelectAllLyricText() { SelectOnActiveStaff(&Staff::SelectLyricTextItems); }

void Song::SelectAllForTrack() { SelectOnActiveStaff(&Staff::SelectVoiceOfFirstSelected); }

void Song::SelectAllChords()
{
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        chord->Select();
    Refresh();
}

// Within a staff a selected item comes before a selected text, but a text on the active staff
// still comes before a note on another one. Selected chord symbols are not reported.
StaffItem* Song::GetFirstSelectedItem()
{
    return FirstFromStaves(staves, activeStaff, [](Staff* staff) -> StaffItem* {
        if (StaffItem* item = staff->GetFirstSelectedItem())
            return item;
        return staff->FirstSelectedTextItem();
    });
}

StaffItem* Song::GetNoteWithSelectedSlur()
{
    return FirstFromStaves(staves, activeStaff, [](Staff* staff) { return staff->FindNoteWithSelectedSlur(); });
}

// Copies from one source: the chord row if a chord is selected, else the first staff in list order
// with a selection, and there the items before the texts. With nothing selected all three
// clipboards end up empty.
void Song::CopySelection()
{
    // Each clipboard frees the chain it held; at most one is filled again.
    ::SetChordItemClipboard(nullptr);
    ::SetStaffItemClipboard(nullptr);
    ::SetTextItemClipboard(nullptr);
    if (AnyChordSelected(chords.firstChord)) {
        ChordObject* head = nullptr;
        ChordObject* tail = nullptr;
        for (ChordObject* chord = chords.firstChord; chord; chord = chord->next) {
            if (!chord->IsSelected())
                continue;
            ChordObject* copy = chord->Clone();
            // The copy is cut loose from the song and from its neighbours, so that unselected
            // chords cannot come along. With the first and third of three chords selected, the
            // chain is the copy of the first followed by the copy of the third.
            copy->SetSong(nullptr);
            copy->next = nullptr;
            (tail ? tail->next : head) = copy;
            tail = copy;
        }
        ::SetChordItemClipboard(head);
        return;
    }
    for (Staff* staff : staves) {
        if (staff->GetFirstSelectedItem()) {
            ::SetStaffItemClipboard(staff->CopySelectedItems());
            return;
        }
        if (staff->FirstSelectedTextItem()) {
            ::SetTextItemClipboard(staff->CopySelectedTextItems());
            return;
        }
    }
}

void Song::PasteClipboard()
{
    if (ChordObject* clipboard = ::GetChordItemClipboard()) {
        ChordObject* clone = clipboard->CloneChainRelative();
        // The clone's beats are offsets: a chord at 4 pasted at current beat 9 lands on 13. The
        // whole chain must be shifted before the next loop, which overwrites currentBeat with
        // every chord it adds.
        for (ChordObject* chord = clone; chord; chord = chord->next)
            chord->beat = static_cast<int16_t>(chord->beat + chords.currentBeat);
        while (clone) {
            // The successor is read before the link is cut, since AddChord is given one chord at a
            // time and the rest of the chain would otherwise be lost.
            ChordObject* following = clone->next;
            clone->next = nullptr;
            chords.currentBeat = clone->beat;
            AddChord(clone);
            clone = following;
        }
        Refresh();
        return;
    }
    Staff* staff = activeStaff;
    if (StaffItem* items = ::GetStaffItemClipboard()) {
        if (!staff)
            return;
        if (PastesIntoMeasures(*staff, items))
            staff->PasteIntoMeasures(items);
        else
            staff->InsertClipboardItems(items);
    } else if (TextItem* texts = ::GetTextItemClipboard(); texts && staff) {
        staff->InsertClipboardTextItems(texts);
    } else {
        return;
    }
    RelayoutAll();
    Refresh();
}

// Returns whether something was deleted. Without a current activity the first test lets the
// deletion through; the activity is needed again further down, for deleting at the insertion
// point.
bool Song::DeleteSelection()
{
    if (const Activity* activity = ::GetCurrentActivity(); activity && !RunningActivity::AllowsDeletingSelection(*activity))
        return false;
    if (AnyChordSelected(chords.firstChord)) {
        undo.changeStamp = GetMilliseconds();
        StampChordsChanged();
        ::CloseAllInfoPanels();
        DeleteSelectedChords();
        ::EnableSwipeLeftRecognizer(false);
        if (!chords.firstChord)
            ::HeaderViewConfigure(this);
        Refresh();
        return true;
    }
    bool deleted = false;
    // Unlike copying, this goes through all staves with a selection. A staff with selected items
    // loses those and keeps its selected texts, because the text branch is an else.
    for (Staff* staff : staves) {
        if (staff->GetFirstSelectedItem()) {
            ::CloseAllInfoPanels();
            staff->DeleteSelectedItems();
            staff->MakeActive();
            deleted = true;
        } else if (staff->FirstSelectedTextItem()) {
            ::CloseTextInfoPanels();
            staff->DeleteSelectedTextItems();
            staff->MakeActive();
            deleted = true;
        }
    }
    ::EnableSwipeLeftRecognizer(false);
    if (deleted) {
        Refresh();
        return true;
    }
    // With nothing selected the command falls back to the insertion point of the active staff, and
    // the staff's own result is returned.
    Staff* active = activeStaff;
    if (!active || !::GetCurrentActivity())
        return false;
    ::CloseAllInfoPanels();
    const bool result = active->DeleteAtInsertionPoint();
    Refresh();
    return result;
}

void Song::StartInsertionBlinker()
{
    // A staff whose staffId is 0 gets no blinker, here and in the two other places that move it.
    if (activeStaff && activeStaff->staffId != 0)
        ::StartInsertionBlinker(this, activeStaff->staffId);
}

void Song::MoveInsertionBlinkerToActiveStaff()
{
    if (activeStaff && activeStaff->staffId != 0)
        ::MoveInsertionBlinker(this, activeStaff->staffId);
}

void Song::DisableSwipeLeftOnMouseDown() { ::EnableSwipeLeftRecognizer(false); }

void Song::SelectInRect(double originX, double originY, double width, double height)
{
    bool staffItemsSelected = false;
    for (Staff* staff : staves) {
        staff->SelectInRect(originX, originY, width, height);
        // This asks for the staff's selection as a whole, so an item that was selected before and
        // still is also keeps the chords out of the rectangle.
        if (staff->GetFirstSelectedItem())
            staffItemsSelected = true;
    }
    if (!staffItemsSelected) {
        const Platform::CGRect rect = Platform::MakeCGRect(originX, originY, width, height);
        for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
            if (chord->IsInRect(rect))
                chord->Select();
    }
    MoveInsertionBlinkerToActiveStaff();
}

void Song::NudgeSelection(int dx, int dy)
{
    for (Staff* staff : staves)
        staff->NudgeSelection(dx, dy);
    Refresh();
}

void Song::HandleMouseDown(double x, double y)
{
    // The first staff that contains y takes the press and becomes active; the chord hit is cleared
    // because the press belongs to a staff.
    for (Staff* staff : staves) {
        if (!staff->ContainsY(x, y))
            continue;
        chords.chordLineHit = 0;
        if (activeStaff != staff)
            staff->MakeActive();
        return;
    }
    // Off the staves a press matters for chord entry or pasting. With no chord tool, chord
    // clipboard or chord tool set it returns early and leaves chordLineHit as it was.
    ChordObject* const clipboard = ::GetChordItemClipboard();
    if (::GetSelectedChordTool() == 0 && !clipboard && ::GetSelectedToolSet() != kChordToolSet)
        return;
    chords.chordLineHit = NearChordLine(*this, y) ? 1 : 0;
    if (chords.chordLineHit && clipboard)
        Refresh();
    // The beat of the press for chord entry and pasting comes from the
    // chord row's own hit operation once it exists.
}

void Song::MouseDraggedOnStaves(Point2D point)
{
    // Each selected note or rest moved sideways asks for a relayout: one
    // after the move serves them all, where one each made a long
    // selection's every mouse move quadratic.
    const bool outerHold = m_layoutHolds > 0;
    const bool askedBefore = m_relayoutAskedWhileHeld;
    m_relayoutAskedWhileHeld = false;
    {
        const LayoutHold hold(*this);
        for (Staff* staff : staves) {
            staff->DragSelectedItems(point);
            staff->StampModificationTime();
        }
    }
    // Read once the scope of the hold has closed. Since the flag was cleared first, it tells of
    // this drag's requests alone.
    const bool asked = m_relayoutAskedWhileHeld;
    // Under an outer hold the request is handed on: with askedBefore false and asked true the flag
    // stays true and no relayout runs here. Without an outer hold the relayout is done below, so
    // just the earlier state is put back.
    m_relayoutAskedWhileHeld = askedBefore || (outerHold && asked);
    if (asked && !outerHold) {
        RelayoutFromStart();
        RedrawVisibleArea();
    }
}

void Song::MouseUpOnStaves(Point2D)
{
    for (Staff* staff : staves) {
        staff->EndDragOfSelectedNotes();
        staff->StampModificationTime();
    }
}

void Song::MoveInsertionPoint(int32_t steps)
{
    if (!activeStaff)
        return;
    activeStaff->MoveInsertionPoint(steps);
    if (activeStaff->staffId != 0)
        ::MoveInsertionBlinker(this, activeStaff->staffId);
}

} // namespace CantavoCore
