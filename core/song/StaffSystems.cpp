// Breaking the longest staff into systems and pages, with the courtesy
// clefs, keys and repeat bars that start each system in page view, and the
// staff operations that prepare a pass and read its result.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <climits>

namespace CantavoCore {

namespace {

constexpr uint32_t kBreakAfter = kItemSystemStart;     // bit 16
constexpr uint32_t kFixedBreak = kItemSystemBreak;     // bit 17
constexpr uint32_t kPageBreakAfter = kItemPageStart;   // bit 18
// How far a staff's drawing reaches below its position: its five lines
// and room for notes and words under them.
constexpr int32_t kStaffDepthOnPage = 120;
constexpr uint32_t kFixedPageBreak = kItemPageBreak;   // bit 19
constexpr uint32_t kAutomaticItem = kItemSystemHeader; // bit 26

bool IsSignatureOrBar(const StaffItem* item)
{
    return item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature || item->kind == kStaffItemBar;
}

bool IsRepeatStart(const StaffItem* item)
{
    return item && item->kind == kStaffItemBar &&
           (item->itemCode == kBarStartRepeat || item->itemCode == kBarDoubleRepeat);
}

// The running state of one breaking pass.
struct BreakState {
    ClefDefinition clef;
    KeyDefinition key;
    MeterDefinition meter;
    int32_t measure = 1;
    int32_t system = 0;
    StaffItem* lastClefItem = nullptr;
    bool keyMet = false;
};

// Makes the courtesy clef, key signature and start repeat that open the
// system after the break item; returns the last item made (the break item
// when none was).
StaffItem* MakeSystemStartItems(Staff* staff, StaffItem* breakItem, const BreakState& state)
{
    if (breakItem == staff->lastItem)
        return breakItem;
    auto stamp = [&](StaffItem* item) {
        item->flags |= kAutomaticItem;
        item->beatNumber = breakItem->beatNumber;
        item->SetTime(breakItem->GetTime());
        item->measureNumber = state.measure;
        item->SetClefInForce(state.clef);
        item->SetKeyDefinition(state.key);
        item->meterInForce = state.meter;
        item->systemIndex = state.system;
    };
    StaffItem* anchor = breakItem;
    StaffItem* clef = nullptr;
    StaffItem* following = breakItem->next;
    if (following && following->kind == kStaffItemClef) {
        clef = following;
        anchor = following;
    } else if (staff->FindClefItemAt(1)) {
        clef = new StaffItemClef(state.clef);
        stamp(clef);
        clef->SetLayoutX(breakItem->layoutX + breakItem->GetDrawWidth());
        clef->CalculateWidth();
        staff->LinkSystemStartItem(breakItem, clef);
        anchor = clef;
    }
    // Without a clef (a staff that starts without one) the key signature
    // opens the system right after the break item.
    StaffItem* afterClef = anchor->next;
    if (state.keyMet && !(afterClef && afterClef->kind == kStaffItemKeySignature)) {
        auto* key = new StaffItemKeySignature(state.key, staff);
        stamp(key);
        key->SetLayoutX(clef ? clef->layoutX + clef->CalculateWidth()
                             : breakItem->layoutX + breakItem->GetDrawWidth());
        staff->LinkSystemStartItem(anchor, key);
        anchor = key;
    } else if (afterClef && afterClef->kind == kStaffItemKeySignature) {
        anchor = afterClef;
    }
    StaffItem* afterInserted = anchor->next;
    if (IsRepeatStart(breakItem) && !(afterInserted && afterInserted->kind == kStaffItemBar)) {
        auto* repeat = new StaffItemBar(kBarStartRepeat);
        stamp(repeat);
        staff->LinkSystemStartItem(anchor, repeat);
        anchor = repeat;
    }
    return anchor;
}

} // namespace

void Staff::SetTimingContextAt(int beat)
{
    timingStart = firstItem;
    StaffItem* at = firstItem;
    while (at && at->beatNumber < beat)
        at = at->next;
    if (!at)
        return;
    if (StaffItem* bar = at->PreviousBar())
        timingStart = bar;
    for (StaffItem* item = firstItem; item != at; item = item->next) {
        if (item->kind == kStaffItemClef)
            item->GetClef(&clef);
        else if (item->kind == kStaffItemKeySignature)
            item->GetKey(&key);
    }
}

void Staff::RemoveSystemStartItems(int first, int last)
{
    // Over the whole chain they are the ones the last reindexing listed,
    // while the chain is as it was then.
    if (last == Song::kWholeRange && firstItem && firstItem->beatNumber >= first && ReindexFindingsCurrent()) {
        std::vector<StaffItem*> automatic;
        for (StaffItem* item : reindexFindings.systemStarts)
            if ((item->flags & kAutomaticItem) && IsSignatureOrBar(item))
                automatic.push_back(item);
        DeleteItemsTogether(automatic);
        ReindexItems();
        return;
    }
    StaffItem* at = firstItem;
    while (at && at->beatNumber < first) {
        PrefetchChainAhead(*this, at);
        at = at->next;
    }
    StaffItem* bar = at ? at->PreviousBar() : nullptr;
    std::vector<StaffItem*> automatic;
    for (StaffItem* item = bar ? bar : firstItem; item && item->beatNumber < last; item = item->next) {
        PrefetchChainAhead(*this, item);
        if ((item->flags & kAutomaticItem) && IsSignatureOrBar(item))
            automatic.push_back(item);
    }
    // The one removal path moves every pointer that names them.
    DeleteItemsTogether(automatic);
    ReindexItems();
}

void Staff::SetCurrentPageItem(int page)
{
    const size_t index = static_cast<size_t>(page < 1 ? 0 : page - 1);
    currentPageItem = index < pageBreaks.size() ? pageBreaks[index] : nullptr;
}

void Staff::BreakIntoSystems(int first, int last)
{
    if (!timingStart || !song || !song->beatTable)
        return;
    Song& owner = *song;
    const Song::HeaderWidthSweep sweep(owner);
    BeatTable& table = *owner.beatTable;
    // Justifying a system moves every later beat: the table applies the
    // moves of the beats past it once, at the end.
    const BeatTable::DeferredShifts deferred(&table);
    const bool pageView = owner.layout.viewMode == kPageView;

    // ---- set-up ------------------------------------------------------------------------
    BreakState state;
    const int32_t firstSystem = owner.GetBeatSystem(first);
    state.key = KeyDefinition{};
    if (StaffItem* keyAtStart = FindKeyItemAt(1))
        keyAtStart->GetKey(&state.key);
    GetMeterAt(&state.meter, first);
    StaffItem* start = timingStart;
    state.system = start->systemIndex;
    systemBreakCount = static_cast<uint32_t>(std::max(state.system, 0));
    const int32_t extent = owner.GetSystemExtent(firstSystem);
    int64_t limit = extent;
    state.clef = clef;
    if (start != firstItem) {
        state.clef = start->clefInForce;
        state.key = start->keyInForce;
        state.meter = start->meterInForce;
        limit = int64_t{extent} - owner.GetSystemHeaderWidth(start->beatNumber) + start->layoutX;
    }
    const int32_t pageHeight = owner.GetPageHeight();
    const bool layoutPending = owner.layout.pageLayoutPending != 0;
    const bool makesPages = owner.longestStaff == this || !GetStaffBelow();
    state.measure = start->GetMeasureNumber();
    if (owner.GetSystemLeftMarginInView(first) > extent - 200)
        return;

    // ---- the walk ------------------------------------------------------------------------
    int32_t beatTicks = state.meter.BeatTicks() > 0 ? state.meter.BeatTicks() : 15120;
    StaffItem* lastBar = nullptr;
    StaffItem* lastBeatEnd = nullptr;
    StaffItem* previousBreak = nullptr;
    StaffItem* processedBefore = nullptr;  // counts once an item with a width was met
    StaffItem* lastWithWidth = nullptr;
    int64_t right = 0;
    // How far below the paper's top the current system stands: a page's
    // first system at system 0's advance, each later one an advance lower.
    int64_t accumulatedHeight = makesPages ? owner.GetSystemTopOnItsPage(state.system) : 0;
    int32_t extra = 0;
    int systemFirstBeat = std::max<int>(start->beatNumber, 1);
    bool ended = false;

    for (StaffItem* x = start; x; x = x->NextSpacedItem()) {
        PrefetchChainAhead(*this, x);
        // 1. System and context.
        x->systemIndex = state.system;
        if (x->kind == kStaffItemClef) {
            x->GetClef(&state.clef);
            state.lastClefItem = x;
        } else if (x->kind == kStaffItemKeySignature) {
            x->GetKey(&state.key);
            state.keyMet = true;
        } else {
            x->SetClefInForce(state.clef);
            x->SetKeyDefinition(state.key);
        }
        const bool automatic = (x->flags & kAutomaticItem) != 0;
        // 2. Breaks of an earlier pass move unless fixed.
        if (x != start) {
            if (!(x->flags & kFixedBreak) && (x->flags & kBreakAfter)) {
                x->flags &= ~kBreakAfter;
                owner.DecrementStaffSystemCounters();
            }
            if (!(x->flags & kFixedPageBreak))
                x->flags &= ~kPageBreakAfter;
        }
        // 3. A kept break opens the next system here; the break test below
        // passes a system break on to the other staves.
        if (pageView && (x->flags & (kBreakAfter | kPageBreakAfter))) {
            MakeSystemStartItems(this, x, state);
            if (!(x->flags & (kBreakAfter | kFixedBreak)))
                owner.PropagateSystemBreak(this, x);
        }
        // 4. The measure.
        x->measureNumber = state.measure;
        // 5. The right end.
        int32_t chordWidth = 0;
        if (x->kind == kStaffItemTimeSignature) {
            x->GetMeter(&state.meter);
            beatTicks = state.meter.BeatTicks() > 0 ? state.meter.BeatTicks() : 15120;
        }
        if (x->kind != kStaffItemBar) {
            chordWidth = x->CalculateChordWidth();
            right = int64_t{table.GetBeatPosition(x->beatNumber)} + chordWidth;
            const int32_t offset = x->GetBeatOffset();
            if (offset != 0)
                right += int64_t{owner.GetFreeSpaceInBeat(x)} * offset / beatTicks;
        } else {
            chordWidth = x->CalculateChordWidth();
            if (automatic) {
                // A system-start bar line closes no measure.
                right += 20;
                extra = 20;
            } else if (x->HasNumberingStart()) {
                state.measure = x->GetNumberingStart();
            } else {
                ++state.measure;
                if (x != start)
                    x->measureNumber = state.measure;
            }
            if (barConnection == 0)
                x->flags |= kBarConnectsBelow;
            else if (barConnection == 1) {
                if ((x->flags & kBreakAfter) || x == lastItem)
                    x->flags |= kBarConnectsBelow;
                else
                    x->flags &= ~kBarConnectsBelow;
            }
        }
        // 6. The break test.
        if (right > limit || (x->flags & (kBreakAfter | kFixedBreak))) {
            StaffItem* breakItem = (x->flags & (kBreakAfter | kFixedBreak)) ? x : lastBar ? lastBar : lastBeatEnd;
            if (!breakItem || breakItem == start || breakItem == previousBreak) {
                // The previous break was passed on when it was made.
                if (breakItem && breakItem != previousBreak)
                    owner.PropagateSystemBreak(this, breakItem);
            } else {
                breakItem->SetFlag16();
                owner.IncrementStaffSystemCounters();
                const int32_t newSystem = state.system + 1;
                // Items already walked past the break belong to the new system.
                for (StaffItem* moved = breakItem->next; moved && moved != x->next; moved = moved->next)
                    moved->systemIndex = newSystem;
                if (pageView) {
                    BreakState next = state;
                    next.system = newSystem;
                    MakeSystemStartItems(this, breakItem, next);
                }
                if (makesPages) {
                    accumulatedHeight += owner.GetSystemAdvanceAsDrawn(newSystem);
                    // The lowest staff's lines and the notes below them
                    // must end on the page, or a print loses them.
                    if (pageHeight <= owner.GetSystemLowestY(newSystem) + accumulatedHeight + kStaffDepthOnPage ||
                        (breakItem->flags & kFixedPageBreak)) {
                        breakItem->SetFlags16And18();
                        accumulatedHeight = owner.GetSystemAdvanceAsDrawn(0);
                    }
                }
                const int b = breakItem->beatNumber;
                if (layoutPending) {
                    const int32_t adjust = breakItem->kind == kStaffItemBar && breakItem->itemCode == kBarStartRepeat    ? 3
                                           : breakItem->kind == kStaffItemBar && breakItem->itemCode == kBarDoubleRepeat ? 8
                                                                                                                    : breakItem->GetDrawWidth();
                    const int32_t open = IsRepeatStart(previousBreak) ? previousBreak->CalculateWidth() : 0;
                    // What the system's music takes up to the bar line: the
                    // next beat stands after the signs and grace notes that
                    // follow the bar line, which open the next system instead.
                    int64_t used = int64_t{table.GetBeatPosition(b + 1)} - breakItem->CalculateChordWidth();
                    if (breakItem == lastBar)
                        used -= table.GetLeadInWidth(b + 1);
                    const int64_t spare = limit + extra - used - open - adjust;
                    if (spare > 0)
                        table.JustifyBeats(systemFirstBeat, b + 1, static_cast<int>(std::min<int64_t>(spare, INT_MAX)));
                    breakItem->SetLayoutX(static_cast<int32_t>(std::clamp<int64_t>(limit - adjust, INT32_MIN, INT32_MAX)));
                    breakItem->CalculateChordWidth();
                }
                owner.AppendSystemOffset(owner.GetSystemHeaderWidth(b));
                const int32_t nextExtent = pageView ? owner.GetSystemExtent(1) : extent;
                // The next system's header draws the clef and key in force
                // at its first beat: a key change right after the break bar
                // stands there, not the key of the system that ends.
                // A meter change or grace notes before its first beat take
                // room after the header too.
                limit = int64_t{nextExtent} - owner.GetSystemHeaderWidth(b + 1) + table.GetBeatPosition(b + 1) -
                        table.GetSystemLeadIn(b + 1);
                systemFirstBeat = b + 1;
                previousBreak = breakItem;
                // The break item stands for the last bar line, or else the
                // last beat end, of the system it closes.
                if (breakItem->kind == kStaffItemBar) {
                    lastBar = breakItem;
                } else {
                    lastBar = nullptr;
                    lastBeatEnd = breakItem;
                }
                owner.PropagateSystemBreak(this, breakItem);
                state.system = newSystem;
                extra = 0;
                if (breakItem == lastItem)
                    ended = true;
            }
        }
        // 7. The last bar line and the last beat end.
        if (x->kind == kStaffItemBar && x != previousBreak)
            lastBar = x;
        if (chordWidth != 0) {
            if (processedBefore && processedBefore->beatNumber != x->beatNumber && processedBefore != previousBreak)
                lastBeatEnd = processedBefore;
            lastWithWidth = x;
        }
        if (chordWidth != 0 || processedBefore)
            processedBefore = x;
        if (ended || x->beatNumber > last)
            break;
    }

    // The music ends a system.
    if (last >= beatCount && lastWithWidth)
        lastWithWidth->SetFlag16();
}

} // namespace CantavoCore
