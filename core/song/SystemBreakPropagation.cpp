// A system break carried over to every staff: see SystemBreakPropagation.h.

#include "core/song/SystemBreakPropagation.h"

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/song/LayoutTerms.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

namespace CantavoCore {

namespace {

// The clef an item stands under: its own for a clef item.
ClefDefinition ClefAt(StaffItem* item)
{
    ClefDefinition clef = item->clefInForce;
    if (item->kind == kStaffItemClef)
        item->GetClef(&clef);
    return clef;
}

KeyDefinition KeyAt(StaffItem* item)
{
    KeyDefinition key = item->keyInForce;
    if (item->kind == kStaffItemKeySignature)
        item->GetKey(&key);
    return key;
}

// StaffItem::NextSpacedItem for an item of the chain, which is its own
// chord's head: the items after it are heads too, reached by their links.
// An item with a width takes room whatever its class, so only one without
// asks its class.
[[gnu::always_inline]] inline StaffItem* NextSpacedInChain(StaffItem* item)
{
    for (StaffItem* next = item->GetChordHead()->next; next; next = next->next)
        if (next->width != 0 || next->HasWidth())
            return next;
    return nullptr;
}

} // namespace

SystemBreakPropagation::SystemBreakPropagation(Song& song, Staff* longest, StaffItem* breakItem)
    : m_song(song), m_longest(longest), m_breakItem(breakItem)
{
}

void SystemBreakPropagation::Run()
{
    if (!m_breakItem)
        return;
    m_breakTime = m_breakItem->GetTime();
    m_breakFlags = kItemSystemStart | (m_breakItem->flags & kItemPageStart);
    for (Staff* staff : m_song.staves) {
        if (staff == m_longest || !staff->firstItem)
            continue;
        PropagateTo(staff);
    }
}

void SystemBreakPropagation::Context(StaffItem* item, Signs& signs)
{
    // Read into locals, so that the walk's signs never have their address
    // taken and stay apart from the items written.
    if (item->kind == kStaffItemClef) {
        ClefDefinition clef = signs.clef;
        item->GetClef(&clef);
        signs.clef = clef;
    } else {
        item->SetClefInForce(signs.clef);
    }
    if (item->kind == kStaffItemKeySignature) {
        KeyDefinition key = signs.key;
        item->GetKey(&key);
        signs.key = key;
        signs.keyItem = item;
    } else {
        item->SetKeyDefinition(signs.key);
    }
    if (item->kind == kStaffItemTimeSignature) {
        MeterDefinition meter = signs.meter;
        item->GetMeter(&meter);
        signs.meter = meter;
        signs.meterFromStaff = true;
    } else {
        item->meterInForce = signs.meter;
    }
}

SystemBreakPropagation::BreakCase SystemBreakPropagation::BreakAt(const StaffItem* item, const StaffItem* previous,
                                                                  int32_t breakTime)
{
    // The time is the item's own: no item class answers for it otherwise.
    const int32_t t = item->time;
    // Every case falls at or after the break: the walk meets most items
    // before it.
    if (t < breakTime)
        return BreakCase::kNone;
    const bool noteOrRest = IsNoteOrRestKind(item->kind);
    const bool bar = item->kind == kStaffItemBar;
    if (previous && ((noteOrRest && t == breakTime) || (bar && t > breakTime)))
        return BreakCase::kBeforeNoteOrBar;
    if (bar && t == breakTime)
        return BreakCase::kOnBar;
    if (previous && t > breakTime)
        return BreakCase::kBeforeLater;
    return BreakCase::kNone;
}

void SystemBreakPropagation::PropagateTo(Staff* staff)
{
    m_staff = staff;
    m_signs.clef = staff->clef;
    m_signs.key = staff->key;
    m_signs.meterFromStaff = false;
    m_previous = nullptr;
    m_marked = nullptr;
    m_case = BreakCase::kNone;
    StaffItem* item = ResumeWalk();
    // The walk's state in locals: held in the pass, each write to an item
    // might have changed it, and every item read it all again.
    Signs signs = m_signs;
    StaffItem* previous = m_previous;
    const int32_t breakTime = m_breakTime;
    // No prefetch: the breaking looked up every staff's header for the next
    // system just before, which read the staff's chain into its free-space
    // index up to the break, so the items walked here are in the cache.
    for (; item; previous = item, item = NextSpacedInChain(item)) {
        // The signs in force before the item, for a later walk that starts
        // at it: only a clef, key or time signature changes them.
        const bool setsSigns = item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature ||
                               item->kind == kStaffItemTimeSignature;
        if (setsSigns) {
            m_signsBefore = signs;
            Context(item, signs);
        } else {
            item->SetClefInForce(signs.clef);
            item->SetKeyDefinition(signs.key);
            item->meterInForce = signs.meter;
        }
        const BreakCase found = BreakAt(item, previous, breakTime);
        if (found != BreakCase::kNone) {
            m_signs = signs;
            m_previous = previous;
            m_case = found;
            Break(item);
            KeepCursor(item, setsSigns ? m_signsBefore : m_signs);
            break;
        }
    }
    m_signs = signs;
    m_previous = previous;
    if (m_marked && m_song.layout.viewMode == kPageView)
        SystemStartItems();
}

StaffItem* SystemBreakPropagation::ResumeWalk()
{
    // Every item before the last stop lies at or before the earlier, smaller
    // break time, so a walk for a later break meets nothing there but the
    // signs in force, which the cursor keeps: going on from the stop keeps
    // the propagation linear in the staff's length.
    StaffItem* start = m_staff->firstItem;
    Staff::BreakWalkCursor& cursor = m_staff->breakWalkCursor;
    if (cursor.item && cursor.chainChanges == m_staff->chainChanges && m_breakTime > cursor.breakTime &&
        start->GetTime() <= cursor.breakTime) {
        m_signs.clef = cursor.clef;
        m_signs.key = cursor.key;
        m_signs.keyItem = cursor.keyItem;
        if (cursor.meterFromStaff)
            m_signs.meter = cursor.meter;
        m_signs.meterFromStaff = cursor.meterFromStaff;
        m_previous = cursor.previous;
        start = cursor.item;
    } else {
        // A walk from the first item starts under the key in force at beat 1.
        m_signs.keyItem = m_staff->FindKeyItemAt(1);
    }
    cursor = {};
    return start;
}

void SystemBreakPropagation::Break(StaffItem* item)
{
    switch (m_case) {
    case BreakCase::kBeforeNoteOrBar:
        if (!(item->GetTime() == m_breakTime && m_previous->kind == kStaffItemBar)) {
            m_previous->flags |= m_breakFlags;
            m_staff->systemBreaks.push_back(m_previous);
        }
        ++m_staff->systemBreakCount;
        m_marked = m_previous;
        break;
    case BreakCase::kOnBar:
        item->flags |= m_breakFlags;
        // While the pages wait for their layout a system-break bar line
        // keeps its place through the placing of items, and the signs after
        // it are placed from it: it ends the system where the breaking
        // staff's bar line does, not where it stood before the system was
        // spread.
        if (m_breakItem->kind == kStaffItemBar && m_song.IsPageLayoutPending())
            item->SetLayoutX(m_breakItem->layoutX);
        m_marked = item;
        break;
    case BreakCase::kBeforeLater:
        m_previous->flags |= m_breakFlags;
        m_marked = m_previous;
        break;
    case BreakCase::kNone:
        break;
    }
}

void SystemBreakPropagation::KeepCursor(StaffItem* item, const Signs& before)
{
    m_staff->breakWalkCursor = {m_previous,          item,       m_breakTime,  m_staff->chainChanges,
                                before.clef,         before.key, before.keyItem, before.meter,
                                before.meterFromStaff};
}

void SystemBreakPropagation::SystemStartItems()
{
    m_following = m_marked->GetNext();
    if (!m_following)
        return;
    // The items linked below stand right after the marked item: the staff's
    // free-space index takes them in, and the next propagation goes on from
    // the marked item over them, as a walk from the first item would.
    const uint32_t changesBeforeLinks = m_staff->chainChanges;
    m_markedBeat = BeatOf(m_marked);
    m_startTime = m_case == BreakCase::kBeforeNoteOrBar ? m_breakTime : m_marked->GetTime();
    BeatOf(m_following);
    m_anchor = m_marked;
    Clef();
    KeySignature();
    StartRepeat();
    KeepCursorOverLinks(changesBeforeLinks);
}

void SystemBreakPropagation::Clef()
{
    const bool beforeNoteOrBar = m_case == BreakCase::kBeforeNoteOrBar;
    if (m_following->kind != kStaffItemClef && m_staff->FindClefItemAt(1)) {
        m_signs.clef = ClefAt(beforeNoteOrBar ? m_following : m_marked);
        auto* courtesy = m_staff->NewSystemStartItem<StaffItemClef>(m_signs.clef);
        MarkAutomatic(courtesy, m_markedBeat);
        if (!beforeNoteOrBar) {
            courtesy->SetLayoutX(m_breakItem->layoutX + m_breakItem->GetDrawWidth());
            courtesy->measureNumber = m_breakItem->GetMeasureNumber();
            courtesy->systemHeight = m_following->systemHeight;
        }
        Link(courtesy);
    } else if (!beforeNoteOrBar && m_following->kind == kStaffItemClef) {
        m_anchor = m_following;
    }
}

void SystemBreakPropagation::KeySignature()
{
    StaffItem* before = m_anchor->GetNext();
    bool makeKey = false;
    if (m_case == BreakCase::kBeforeNoteOrBar) {
        m_signs.key = KeyAt(m_following);
        makeKey = true;
    } else if (m_case == BreakCase::kOnBar) {
        makeKey = m_signs.keyItem != nullptr;
    } else {
        makeKey = !(m_signs.key.scale == 1 && m_signs.key.keySignature == 0);
    }
    if (makeKey && !(before && before->kind == kStaffItemKeySignature)) {
        auto* courtesy = m_staff->NewSystemStartItem<StaffItemKeySignature>(m_signs.key, m_staff);
        MarkAutomatic(courtesy, m_markedBeat);
        Link(courtesy);
    }
}

void SystemBreakPropagation::StartRepeat()
{
    StaffItem* after = m_anchor->GetNext();
    if (after)
        BeatOf(after);
    bool makeRepeat = false;
    int16_t repeatBeat = m_markedBeat;
    if (m_case == BreakCase::kBeforeNoteOrBar) {
        makeRepeat = IsRepeatStart(m_following);
        repeatBeat = m_following->beatNumber;
    } else {
        const bool repeatHere = m_case == BreakCase::kOnBar
                                    ? IsRepeatStart(m_marked)
                                    : m_marked->kind == kStaffItemBar && m_marked->itemCode == kBarStartRepeat;
        makeRepeat = repeatHere && !(after && after->kind == kStaffItemBar);
        if (after)
            repeatBeat = after->beatNumber;
    }
    if (makeRepeat) {
        auto* repeat = m_staff->NewSystemStartItem<StaffItemBar>(kBarStartRepeat);
        MarkAutomatic(repeat, repeatBeat);
        Link(repeat);
    }
}

void SystemBreakPropagation::Link(StaffItem* added)
{
    m_staff->LinkSystemStartItem(m_anchor, added);
    m_anchor = added;
}

void SystemBreakPropagation::MarkAutomatic(StaffItem* item, int16_t beat) const
{
    item->flags |= kItemSystemHeader;
    item->SetStaff(m_staff);
    item->beatNumber = beat;
    item->SetTime(m_startTime);
    item->SetClefInForce(m_signs.clef);
    item->SetKeyDefinition(m_signs.key);
    item->meterInForce = m_signs.meter;
}

void SystemBreakPropagation::KeepCursorOverLinks(uint32_t changesBeforeLinks)
{
    Staff::BreakWalkCursor& kept = m_staff->breakWalkCursor;
    if (kept.chainChanges != changesBeforeLinks || !(kept.previous == m_marked || kept.item == m_marked))
        return;
    if (kept.previous == m_marked)
        kept.item = m_marked->NextSpacedItem();
    kept.chainChanges = m_staff->chainChanges;
}

} // namespace CantavoCore
