// Breaking the longest staff into systems and pages: see SystemBreaking.h.

#include "core/song/SystemBreaking.h"

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/LayoutTerms.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <climits>

namespace CantavoCore {

namespace {

// How far a staff's drawing reaches below its position: its five lines
// and room for notes and words under them.
constexpr int32_t kStaffDepthOnPage = 120;

// The flags that make an item open or end a system or page in the walk.
constexpr uint32_t kBreakingFlags = kItemSystemStart | kItemSystemBreak | kItemPageStart | kItemPageBreak;

int32_t BeatTicksOr15120(const MeterDefinition& meter) { return meter.BeatTicks() > 0 ? meter.BeatTicks() : 15120; }

} // namespace

SystemBreaking::SystemBreaking(Staff& staff, int first, int last) : m_staff(staff), m_first(first), m_last(last) {}

void SystemBreaking::Run()
{
    if (!m_staff.timingStart || !m_staff.song || !m_staff.song->beatTable)
        return;
    m_song = m_staff.song;
    m_table = m_song->beatTable;
    const Song::HeaderWidthSweep sweep(*m_song);
    // Justifying a system moves every later beat: the table applies the
    // moves of the beats past it once, at the end.
    const BeatTable::DeferredShifts deferred(m_table);
    m_pageView = m_song->layout.viewMode == kPageView;
    if (!SetUp())
        return;
    Walk();
    End();
}

bool SystemBreaking::SetUp()
{
    Song& owner = *m_song;
    const int32_t firstSystem = owner.GetBeatSystem(m_first);
    m_key = KeyDefinition{};
    if (StaffItem* keyAtStart = m_staff.FindKeyItemAt(1))
        keyAtStart->GetKey(&m_key);
    m_staff.GetMeterAt(&m_meter, m_first);
    m_start = m_staff.timingStart;
    m_system = m_start->systemIndex;
    m_staff.systemBreakCount = static_cast<uint32_t>(std::max(m_system, 0));
    m_extent = owner.GetSystemExtent(firstSystem);
    m_limit = m_extent;
    m_clef = m_staff.clef;
    if (m_start != m_staff.firstItem) {
        m_clef = m_start->clefInForce;
        m_key = m_start->keyInForce;
        m_meter = m_start->meterInForce;
        m_limit = int64_t{m_extent} - owner.GetSystemHeaderWidth(m_start->beatNumber) + m_start->layoutX;
    }
    m_pageHeight = owner.GetPageHeight();
    m_layoutPending = owner.layout.pageLayoutPending != 0;
    m_makesPages = owner.longestStaff == &m_staff || !m_staff.GetStaffBelow();
    m_measure = m_start->GetMeasureNumber();
    return owner.GetSystemLeftMarginInView(m_first) <= m_extent - 200;
}

void SystemBreaking::Walk()
{
    m_beatTicks = BeatTicksOr15120(m_meter);
    m_accumulatedHeight = m_makesPages ? m_song->GetSystemTopOnItsPage(m_system) : 0;
    m_systemFirstBeat = std::max<int>(m_start->beatNumber, 1);
    for (StaffItem* x = m_start; x; x = x->NextSpacedItem()) {
        PrefetchChainAhead(m_staff, x);
        SystemAndContext(x);
        if (x != m_start)
            MoveEarlierBreaks(x);
        OpenKeptBreak(x);
        const int32_t chordWidth = RightEnd(x);
        if (BreakTest(x))
            Break(x);
        LastBarAndBeatEnd(x, chordWidth);
        if (m_ended || x->beatNumber > m_last)
            break;
    }
}

void SystemBreaking::SystemAndContext(StaffItem* x)
{
    x->systemIndex = m_system;
    if (x->kind == kStaffItemClef) {
        x->GetClef(&m_clef);
    } else if (x->kind == kStaffItemKeySignature) {
        x->GetKey(&m_key);
        m_keyMet = true;
    } else {
        x->SetClefInForce(m_clef);
        x->SetKeyDefinition(m_key);
    }
}

void SystemBreaking::MoveEarlierBreaks(StaffItem* x)
{
    if (!(x->flags & kItemSystemBreak) && (x->flags & kItemSystemStart)) {
        x->flags &= ~kItemSystemStart;
        m_song->DecrementStaffSystemCounters();
    }
    if (!(x->flags & kItemPageBreak))
        x->flags &= ~kItemPageStart;
}

void SystemBreaking::OpenKeptBreak(StaffItem* x)
{
    // The break test passes a system break on to the other staves.
    if (m_pageView && (x->flags & (kItemSystemStart | kItemPageStart))) {
        SystemStartItems(x, m_system);
        if (!(x->flags & (kItemSystemStart | kItemSystemBreak)))
            m_song->PropagateSystemBreak(&m_staff, x);
    }
}

int32_t SystemBreaking::RightEnd(StaffItem* x)
{
    const bool automatic = (x->flags & kItemSystemHeader) != 0;
    x->measureNumber = m_measure;
    int32_t chordWidth = 0;
    if (x->kind == kStaffItemTimeSignature) {
        x->GetMeter(&m_meter);
        m_beatTicks = BeatTicksOr15120(m_meter);
    }
    if (x->kind != kStaffItemBar) {
        chordWidth = x->CalculateChordWidth();
        m_right = int64_t{m_table->GetBeatPosition(x->beatNumber)} + chordWidth;
        const int32_t offset = x->GetBeatOffset();
        if (offset != 0)
            m_right += ShareOfFreeSpace(x, offset);
        return chordWidth;
    }
    chordWidth = x->CalculateChordWidth();
    if (automatic) {
        // A system-start bar line closes no measure.
        m_right += 20;
        m_extra = 20;
    } else if (x->HasNumberingStart()) {
        m_measure = x->GetNumberingStart();
    } else {
        ++m_measure;
        if (x != m_start)
            x->measureNumber = m_measure;
    }
    if (m_staff.barConnection == 0) {
        x->flags |= kBarConnectsBelow;
    } else if (m_staff.barConnection == 1) {
        if ((x->flags & kItemSystemStart) || x == m_staff.lastItem)
            x->flags |= kBarConnectsBelow;
        else
            x->flags &= ~kBarConnectsBelow;
    }
    return chordWidth;
}

int64_t SystemBreaking::ShareOfFreeSpace(StaffItem* x, int32_t offset)
{
    // The free space of a beat is its room less what the staves take of it,
    // never more than the room, and 35 where the beat has none. An item
    // whose right end stays within the limit even with the whole room needs
    // no query, when no break can happen at it and only plain bar lines,
    // which test the same right end against the same limit, come before
    // the next item that sets the right end again: the test is false either
    // way, and the free-space query, which asks every staff, is saved.
    const int16_t beat = BeatOf(x);
    const int64_t room = int64_t{m_table->GetBeatPosition(beat + 1)} - m_table->GetBeatPosition(beat);
    if (room <= 0)
        return int64_t{35} * offset / m_beatTicks;
    if (offset > 0 && !(x->flags & kBreakingFlags)) {
        const int64_t most = room * offset / m_beatTicks;
        if (m_right + most <= m_limit && OnlyPlainBarsBeforeNextRightEnd(x))
            return most;
    }
    return int64_t{m_song->GetFreeSpaceInBeat(x)} * offset / m_beatTicks;
}

bool SystemBreaking::OnlyPlainBarsBeforeNextRightEnd(StaffItem* x)
{
    for (StaffItem* next = x->NextSpacedItem(); next; next = next->NextSpacedItem()) {
        if (next->kind != kStaffItemBar)
            return true;
        if (next->flags & (kBreakingFlags | kItemSystemHeader))
            return false;
    }
    return true;
}

bool SystemBreaking::BreakTest(const StaffItem* x) const
{
    return m_right > m_limit || (x->flags & (kItemSystemStart | kItemSystemBreak));
}

void SystemBreaking::Break(StaffItem* x)
{
    StaffItem* breakItem =
        (x->flags & (kItemSystemStart | kItemSystemBreak)) ? x : m_lastBar ? m_lastBar : m_lastBeatEnd;
    if (!breakItem || breakItem == m_start || breakItem == m_previousBreak) {
        // The previous break was passed on when it was made.
        if (breakItem && breakItem != m_previousBreak)
            m_song->PropagateSystemBreak(&m_staff, breakItem);
        return;
    }
    NewBreak(breakItem, x);
}

void SystemBreaking::NewBreak(StaffItem* breakItem, StaffItem* x)
{
    breakItem->SetFlag16();
    m_song->IncrementStaffSystemCounters();
    const int32_t newSystem = m_system + 1;
    // Items already walked past the break belong to the new system.
    for (StaffItem* moved = breakItem->next; moved && moved != x->next; moved = moved->next)
        moved->systemIndex = newSystem;
    if (m_pageView)
        SystemStartItems(breakItem, newSystem);
    if (m_makesPages)
        BreakPage(breakItem, newSystem);
    if (m_layoutPending)
        JustifySystem(breakItem);
    StartNextSystem(breakItem);
    m_song->PropagateSystemBreak(&m_staff, breakItem);
    m_system = newSystem;
    m_extra = 0;
    if (breakItem == m_staff.lastItem)
        m_ended = true;
}

void SystemBreaking::BreakPage(StaffItem* breakItem, int32_t newSystem)
{
    m_accumulatedHeight += m_song->GetSystemAdvanceAsDrawn(newSystem);
    // The lowest staff's lines and the notes below them must end on the
    // page, or a print loses them.
    if (m_pageHeight <= m_song->GetSystemLowestY(newSystem) + m_accumulatedHeight + kStaffDepthOnPage ||
        (breakItem->flags & kItemPageBreak)) {
        breakItem->SetFlags16And18();
        m_accumulatedHeight = m_song->GetSystemAdvanceAsDrawn(0);
    }
}

void SystemBreaking::JustifySystem(StaffItem* breakItem)
{
    const int b = breakItem->beatNumber;
    const int32_t adjust = breakItem->kind == kStaffItemBar && breakItem->itemCode == kBarStartRepeat    ? 3
                           : breakItem->kind == kStaffItemBar && breakItem->itemCode == kBarDoubleRepeat ? 8
                                                                                                    : breakItem->GetDrawWidth();
    const int32_t open = IsRepeatStart(m_previousBreak) ? m_previousBreak->CalculateWidth() : 0;
    // What the system's music takes up to the bar line: the next beat
    // stands after the signs and grace notes that follow the bar line,
    // which open the next system instead.
    int64_t used = int64_t{m_table->GetBeatPosition(b + 1)} - breakItem->CalculateChordWidth();
    if (breakItem == m_lastBar)
        used -= m_table->GetLeadInWidth(b + 1);
    const int64_t spare = m_limit + m_extra - used - open - adjust;
    if (spare > 0)
        m_table->JustifyBeats(m_systemFirstBeat, b + 1, static_cast<int>(std::min<int64_t>(spare, INT_MAX)));
    breakItem->SetLayoutX(static_cast<int32_t>(std::clamp<int64_t>(m_limit - adjust, INT32_MIN, INT32_MAX)));
    breakItem->CalculateChordWidth();
}

void SystemBreaking::StartNextSystem(StaffItem* breakItem)
{
    const int b = breakItem->beatNumber;
    // The next system's header draws the clef and key in force at its first
    // beat: a key change right after the break bar stands there, not the
    // key of the system that ends. A meter change or grace notes before its
    // first beat take room after the header too.
    int32_t header = 0;
    int32_t nextHeader = 0;
    m_song->GetSystemHeaderWidths(b, &header, &nextHeader);
    m_song->AppendSystemOffset(header);
    const int32_t nextExtent = m_pageView ? m_song->GetSystemExtent(1) : m_extent;
    m_limit = int64_t{nextExtent} - nextHeader + m_table->GetBeatPosition(b + 1) - m_table->GetSystemLeadIn(b + 1);
    m_systemFirstBeat = b + 1;
    m_previousBreak = breakItem;
    // The break item stands for the last bar line, or else the last beat
    // end, of the system it closes.
    if (breakItem->kind == kStaffItemBar) {
        m_lastBar = breakItem;
    } else {
        m_lastBar = nullptr;
        m_lastBeatEnd = breakItem;
    }
}

void SystemBreaking::LastBarAndBeatEnd(StaffItem* x, int32_t chordWidth)
{
    if (x->kind == kStaffItemBar && x != m_previousBreak)
        m_lastBar = x;
    if (chordWidth != 0) {
        if (m_processedBefore && m_processedBefore->beatNumber != x->beatNumber && m_processedBefore != m_previousBreak)
            m_lastBeatEnd = m_processedBefore;
        m_lastWithWidth = x;
    }
    if (chordWidth != 0 || m_processedBefore)
        m_processedBefore = x;
}

void SystemBreaking::End()
{
    if (m_last >= m_staff.beatCount && m_lastWithWidth)
        m_lastWithWidth->SetFlag16();
}

void SystemBreaking::StampSystemStart(StaffItem* item, StaffItem* breakItem, int32_t system) const
{
    item->flags |= kItemSystemHeader;
    item->beatNumber = breakItem->beatNumber;
    item->SetTime(breakItem->GetTime());
    item->measureNumber = m_measure;
    item->SetClefInForce(m_clef);
    item->SetKeyDefinition(m_key);
    item->meterInForce = m_meter;
    item->systemIndex = system;
}

void SystemBreaking::SystemStartItems(StaffItem* breakItem, int32_t system)
{
    if (breakItem == m_staff.lastItem)
        return;
    StaffItem* anchor = breakItem;
    StaffItem* clef = nullptr;
    StaffItem* following = breakItem->next;
    if (following && following->kind == kStaffItemClef) {
        clef = following;
        anchor = following;
    } else if (m_staff.FindClefItemAt(1)) {
        clef = m_staff.NewSystemStartItem<StaffItemClef>(m_clef);
        StampSystemStart(clef, breakItem, system);
        clef->SetLayoutX(breakItem->layoutX + breakItem->GetDrawWidth());
        clef->CalculateWidth();
        m_staff.LinkSystemStartItem(breakItem, clef);
        anchor = clef;
    }
    // Without a clef (a staff that starts without one) the key signature
    // opens the system right after the break item.
    StaffItem* afterClef = anchor->next;
    if (m_keyMet && !(afterClef && afterClef->kind == kStaffItemKeySignature)) {
        auto* key = m_staff.NewSystemStartItem<StaffItemKeySignature>(m_key, &m_staff);
        StampSystemStart(key, breakItem, system);
        key->SetLayoutX(clef ? clef->layoutX + clef->CalculateWidth()
                             : breakItem->layoutX + breakItem->GetDrawWidth());
        m_staff.LinkSystemStartItem(anchor, key);
        anchor = key;
    } else if (afterClef && afterClef->kind == kStaffItemKeySignature) {
        anchor = afterClef;
    }
    StaffItem* afterInserted = anchor->next;
    if (IsRepeatStart(breakItem) && !(afterInserted && afterInserted->kind == kStaffItemBar)) {
        auto* repeat = m_staff.NewSystemStartItem<StaffItemBar>(kBarStartRepeat);
        StampSystemStart(repeat, breakItem, system);
        m_staff.LinkSystemStartItem(anchor, repeat);
    }
}

} // namespace CantavoCore
