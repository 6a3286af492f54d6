// The song's relayout that ends every edit: timing, the beat grid, the
// staves' layout on it, placement at the final beat positions, joined
// staves, bar-line alignment and the redraw; with the keyed offset table,
// measure spacing, the visible beat range and the redraw of the visible area.

#include "core/items/ItemServices.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/DirectionSpacing.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/DrawingBridge.h"
#include "platform/graphics/Font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int kSpacingByValue = 258;
constexpr int kExtentMargin = 300;

KeyDefinition ActiveKeyOf(const Song& song)
{
    KeyDefinition key;
    song.GetActiveKey(&key);
    return key;
}

// The layout x that a bar line should take: the greatest x among the other
// staves' bar lines at its time, 0 without one. `next` gives, for each other
// staff, the first bar line at or after the time.
template <typename FirstBarAtOrAfter>
int32_t GreatestBarX(const std::vector<Staff*>& staves, const Staff* own, int32_t time, FirstBarAtOrAfter next)
{
    int32_t greatest = 0;
    for (size_t k = 0; k < staves.size(); ++k) {
        Staff* other = staves[k];
        if (!other || other == own)
            continue;
        StaffItem* bar = next(k, other, time);
        if (bar && bar->GetTime() == time)
            greatest = std::max(greatest, bar->layoutX);
    }
    return greatest;
}

// A bar line's time, x, offset and flags lie in its first two lines. The
// alignment meets each staff's bar lines once, far apart in a long chain.
constexpr uintptr_t kBarLines = 2;

[[gnu::always_inline]] inline void PrefetchBarAhead(const std::vector<StaffItem*>& list, size_t at)
{
    if (at + kChainPrefetchDistance < list.size())
        PrefetchItemLines(list[at + kChainPrefetchDistance], kBarLines);
}

void MoveBarTo(StaffItem* bar, int32_t greatest)
{
    if (greatest > bar->layoutX) {
        bar->horizontalOffset = static_cast<float>(greatest - bar->layoutX);
        bar->SetLayoutX(greatest);
    }
}

StaffItem* FirstBarAtOrAfter(StaffItem* from, int32_t time)
{
    for (StaffItem* item = from; item; item = item->GetNext())
        if (item->kind == kStaffItemBar && item->GetTime() >= time)
            return item;
    return nullptr;
}

} // namespace

void Song::Relayout(int32_t first, int32_t last)
{
    if (m_layoutHolds > 0 && !layoutAfterEveryStep) {
        m_relayoutAskedWhileHeld = true;
        return;
    }
    const bool whole = first == 0 && last == kWholeRange;
    // The layout starts from the marks' own places; the spacing after it
    // adds its part again.
    TakeBackDirectionSpacing(*this);
    // A step that changes the music asks for another pass; a few are enough
    // for any change to settle, and a step that asks every time cannot hold
    // the program in here.
    for (int pass = 0;; ++pass) {
        const LeadingSignPass leadingSigns(*this);
        layout.relayoutAgain = 0;
        timing.timingMaximum = 0;

        const KeyDefinition keyBefore = ActiveKeyOf(*this);
        MeterDefinition meterBefore;
        if (activeStaff)
            activeStaff->GetMeterAt(&meterBefore, first);

        if (staves.size() >= 2)
            layout.noteSpacingMode = kSpacingByValue;

        if (whole)
            beatTable->Reinitialize(this);
        else
            beatTable->RewriteFromBeat(first, meterBefore);

        RecalculateTiming(first, last);
        if (layout.keyedOffsetsPending)
            RebuildKeyedPositions();
        ++layout.lyricRoomPass;
        layout.lyricRoomClaimed = 0;
        for (Staff* staff : staves)
            if (staff && staff->firstTextItem && staff->ClaimLyricRoom(layout.lyricRoomPass))
                layout.lyricRoomClaimed = 1;
        if (last == kWholeRange) {
            layout.systemStarts.clear();
            layout.systemOffsets.clear();
            layout.pageFirstSystems.clear();
        }

        // With an active staff among the staves, the staff the breaking
        // takes is one of them, and its reindexing after the breaking makes
        // the song's system offsets anew: the reindexings before it leave
        // them out.
        const bool breakingFollows =
            activeStaff && std::find(staves.begin(), staves.end(), activeStaff) != staves.end();
        int32_t widest = 0;
        for (size_t k = 0; k < staves.size(); ++k) {
            Staff* staff = staves[k];
            if (!staff)
                continue;
            if (staff->layoutWidth > widest) {
                widest = staff->layoutWidth;
                longestStaff = staff;
            }
            // Automatic system starts of an earlier pass would take room in
            // the layout; the system breaking below makes them again.
            staff->RemoveSystemStartItems(first, last, breakingFollows);
            RereadLeadingSigns(k);
            staff->LayoutRange(first, last);
            // A guide with a locked model aligns the staff below with itself.
            if (staff->flags & Staff::kLockedModel)
                ForgetLeadingSigns();
            else
                RereadLeadingSigns(k);
        }
        KeepChordNamesApart();
        beatTable->SpaceFreeBeats();
        int32_t rightEnd = 0;
        {
            // The breaking and the placement ask the free space of items.
            const FreeSpaceSweep sweep(*this);
            if (Staff* longest = FindLongestStaff())
                longest->BreakIntoSystems(first, last);
            for (Staff* staff : staves)
                if (staff)
                    staff->ReindexItems();
            // The breaking put system start items on the staves.
            ForgetLeadingSigns();

            const FreeSpaceMemo memo(*this);
            for (size_t k = 0; k < staves.size(); ++k) {
                Staff* staff = staves[k];
                if (!staff)
                    continue;
                staff->PlaceItemsAtBeats(first, last);
                RereadLeadingSigns(k);
                rightEnd = std::max(rightEnd, staff->contentEnd);
            }
        }
        layout.contentExtent = rightEnd + kExtentMargin;

        const KeyDefinition keyAfter = ActiveKeyOf(*this);
        if (keyAfter.scale != keyBefore.scale || keyAfter.keySignature != keyBefore.keySignature)
            ::ReformChordPalette();

        UpdateJoinedStaves();
        if (owningActivity) {
            const Platform::CGSize size = ::GetNotationContentSize();
            ::CheckContentSize(layout.contentExtent, size.height);
        }
        AlignBarLines();
        beatTable->RecomputeTimes();
        layout.lastRelayoutFirstBeat = first;
        layout.lastRelayoutLastBeat = last;
        if (!layout.relayoutAgain || pass >= kMaxRelayoutRepeats)
            break;
    }

    layout.totalItemCount = 0;
    for (Staff* staff : staves)
        if (staff)
            layout.totalItemCount += staff->itemCount;
    // Lyrics and texts follow the notes and beats to their new places.
    for (Staff* staff : staves)
        if (staff)
            staff->LayoutTextItems(first, last);
    // The directions stand clear of their notes and apart at the new places.
    SpaceDirections(*this);
    // Slur curves the program laid out follow their notes to the new layout;
    // before the systems are stamped, as a note's height is measured from the
    // system it was last drawn in.
    // The pass's reindexing saw whether a staff has any slur mark at all.
    for (Staff* staff : staves)
        if (staff && (staff->reindexFindings.slurMarks || !staff->ReindexFindingsCurrent()))
            staff->LayoutSlurs();
    ++layout.relayoutsDone;
    StampPanoramaSystems();
    // The markers follow their beats to where the layout put them.
    if (!errorViews.empty())
        RepositionErrorViews();
    if (layout.onScreen)
        ::NotationViewRequestRedraw();
}

void Song::KeepChordNamesApart()
{
    if (!chords.firstChord || chords.chordSymbolsHidden)
        return;
    const FontRef font = GetChordFont();
    // Two spaces of the chord font between names.
    const double gap = 2 * ::GetTextSize(" ", font.get()).width;
    const BeatTable::DeferredShifts deferred(beatTable);
    int32_t beforeBeat = 0;
    double beforeHalf = 0;
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next) {
        const double half = chord->PrintedNameWidth() / 2;
        const int32_t beat = chord->GetBeat();
        if (half <= 0 || beat < 1)
            continue;
        if (beforeBeat > 0 && beat > beforeBeat) {
            const int64_t need = static_cast<int64_t>(std::ceil(beforeHalf + half + gap));
            const int64_t apart = static_cast<int64_t>(GetBeatPosition(beat)) - GetBeatPosition(beforeBeat);
            if (apart < need) {
                beatTable->EnsureBeats(beat);
                beatTable->FixBeatPosition(beat, static_cast<int>(need - apart));
            }
        }
        beforeBeat = beat;
        beforeHalf = half;
    }
}

void Song::RelayoutAll() { Relayout(0, kWholeRange); }

void Song::RelayoutFromStart()
{
    layout.firstVisibleBeat = 1;
    Relayout(1, kFromStartRange);
    layout.lastRelayoutLastBeat = layout.lastVisibleBeat;
}

int32_t Song::GetBeatWidthForActiveMeter() const
{
    if (!activeStaff)
        return layout.baseNoteSpacing;
    MeterDefinition meter;
    activeStaff->GetMeterAt(&meter, 1);
    if (meter.beatValueIn64ths == 16 || meter.beatValueIn64ths == 0)
        return layout.baseNoteSpacing;
    return static_cast<int32_t>(std::trunc(static_cast<double>(layout.baseNoteSpacing) * meter.beatValueIn64ths / 16));
}

// ---- the keyed offset table ---------------------------------------------------------------

void Song::RebuildKeyedPositions()
{
    layout.keyedOffsets.clear();
    for (Staff* staff : staves)
        if (staff)
            staff->ContributeKeyedPositions();
    layout.keyedOffsetsPending = 0;
}

int32_t Song::GetKeyedValue(int32_t time) const
{
    const auto found = layout.keyedOffsets.find(time);
    return found == layout.keyedOffsets.end() ? 0 : found->second;
}

void Song::SetKeyedValue(int32_t time, int32_t offset)
{
    if (offset == 0)
        EraseKeyedValue(time);
    else
        layout.keyedOffsets[time] = offset;
}

void Song::EraseKeyedValue(int32_t key) { layout.keyedOffsets.erase(key); }

// ---- measure spacing, page layout and the visible area ---------------------------------------

void Song::ApplyMeasureSpacing(StaffItemBar* previousBar, StaffItemBar* bar, int32_t perMille)
{
    if (!bar)
        return;
    if (bar->beatNumber < 0)
        bar->beatNumber = 0;
    if (previousBar && previousBar->beatNumber < 0)
        previousBar->beatNumber = 0;
    const int from = previousBar ? previousBar->beatNumber + 1 : 1;
    beatTable->SetBeatWidthFactors(from, bar->beatNumber, perMille);
    RelayoutFromStart();
    Refresh();
}

void Song::SetPageLayoutPending(uint8_t value)
{
    if (layout.pageLayoutPending == value)
        return;
    layout.pageLayoutPending = value;
    Relayout(0, kWholeRange);
}


void Song::UpdateVisibleBeats(int32_t scrollOffsetInView)
{
    if (layout.viewMode != kPanoramaView)
        return;
    const double zoom = ItemServices::Magnification();
    const double visibleWidth = ::GetBoundsRect().size.width / zoom;
    const double margin = static_cast<double>(layout.scoreScale) * layout.firstSystemLeftMargin / 1000.0 / GetLayoutZoom();
    const double left = std::trunc(scrollOffsetInView / zoom) + margin;
    const int leftX = static_cast<int>(std::trunc(left));
    const int first = beatTable->FindBeatAtPosition(leftX);
    const int lastBeat = beatTable->FindBeatAtPosition(static_cast<int>(std::trunc(leftX + visibleWidth))) + 4;
    const bool wider = first < layout.firstVisibleBeat || lastBeat > layout.lastVisibleBeat;
    layout.firstVisibleBeat = first;
    layout.lastVisibleBeat = lastBeat;
    if (wider)
        RedrawVisibleArea();
}

void Song::RedrawVisibleArea()
{
    if (!layout.onScreen)
        return;
    const double zoom = ItemServices::Magnification();
    const Platform::CGRect bounds = ::GetBoundsRect();
    Platform::CGRect rect;
    rect.origin.x = std::max(0.0, ::GetContentXOffset() / zoom - 100);
    rect.origin.y = bounds.origin.y;
    rect.size.width = 2 * bounds.size.width / zoom;
    rect.size.height = 2 * bounds.size.height / zoom;
    ::SetNeedsDisplayInRect(rect);
}

// ---- bar lines -----------------------------------------------------------------------------

namespace {

// The bar lines of one time that the other staves' walks can stop at, each
// staff's first bar line at or after the time (one later than every bar line
// before it on its staff), with the two rightmost of them, so that a bar
// line finds the rightmost of the others without looking at every staff.
struct BarsAtOneTime {
    static constexpr uint32_t kNone = UINT32_MAX;
    uint32_t rightmost = kNone;
    uint32_t second = kNone;
};

struct StoppingBar {
    const Staff* staff;
    int32_t x;
};

// Keeps the two rightmost after `at` was added to the time or moved right.
// Inline in the alignment's loops, which take every bar line twice.
[[gnu::always_inline]] inline void KeepRightmost(BarsAtOneTime& time, const std::vector<StoppingBar>& bars, uint32_t at)
{
    if (at == time.rightmost)
        return;
    if (time.rightmost == BarsAtOneTime::kNone || bars[at].x > bars[time.rightmost].x) {
        time.second = time.rightmost;
        time.rightmost = at;
    } else if (at != time.second && (time.second == BarsAtOneTime::kNone || bars[at].x > bars[time.second].x)) {
        time.second = at;
    }
}

} // namespace

namespace {

// A bar line the alignment moves: its time, the item, its place among the
// stopping bar lines (or none) and its time's place in the list of times
// (or none when no walk stops at that time).
struct AlignedBar {
    int32_t time;
    StaffItem* item;
    uint32_t stopping;
    uint32_t timeAt;
};

// What the alignment lists, kept from one relayout to the next so that it
// allocates nothing once grown: every listing's bar lines one after another
// (each listing's from its first), the stopping bar lines, the times they
// stop at in rising order with their two rightmost, and the staves sorted
// with their places in the list (to find a staff's first listing).
struct BarAlignmentLists {
    std::vector<AlignedBar> bars;
    std::vector<size_t> listingStarts;
    std::vector<StoppingBar> stopping;
    std::vector<int32_t> times;
    std::vector<int32_t> merged;
    std::vector<BarsAtOneTime> rightmost;
    std::vector<std::pair<const Staff*, size_t>> listings;
    std::vector<size_t> firstListing;
};

thread_local BarAlignmentLists t_barAlignment;

// Merges the rising times of one staff's stopping bar lines into the list
// of every time, which stays rising and without repeats. Mostly the staves
// stop at the same times, which the list holds already.
void MergeStoppingTimes(BarAlignmentLists& lists, const AlignedBar* bars, size_t count)
{
    std::vector<int32_t>& times = lists.times;
    size_t at = 0;
    bool held = true;
    for (size_t i = 0; i < count && held; ++i) {
        if (bars[i].stopping == BarsAtOneTime::kNone)
            continue;
        while (at < times.size() && times[at] < bars[i].time)
            ++at;
        held = at < times.size() && times[at] == bars[i].time;
    }
    if (held)
        return;
    std::vector<int32_t>& merged = lists.merged;
    merged.clear();
    size_t t = 0;
    for (size_t i = 0; i < count; ++i) {
        if (bars[i].stopping == BarsAtOneTime::kNone)
            continue;
        const int32_t time = bars[i].time;
        while (t < times.size() && times[t] < time)
            merged.push_back(times[t++]);
        if (t < times.size() && times[t] == time)
            ++t;
        merged.push_back(time);
    }
    merged.insert(merged.end(), times.begin() + static_cast<std::ptrdiff_t>(t), times.end());
    times.swap(merged);
}

// The place of each bar line's time in the list of times, or none. A
// staff's times rise but for a few that run back, looked for again.
void FindTimePlaces(const std::vector<int32_t>& times, AlignedBar* bars, size_t count)
{
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const int32_t time = bars[i].time;
        if (at > 0 && times[at - 1] >= time)
            at = static_cast<size_t>(std::lower_bound(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(at), time) -
                                     times.begin());
        while (at < times.size() && times[at] < time)
            ++at;
        bars[i].timeAt = at < times.size() && times[at] == time ? static_cast<uint32_t>(at) : BarsAtOneTime::kNone;
    }
}

} // namespace

void Song::AlignBarLines()
{
    // Every bar line takes the rightmost x of the bar lines the other staves'
    // walks stop at for its time, as they stand when its turn comes. Those
    // bar lines are gathered by time once; a bar line that moves moves in
    // its time's list too. Alignment changes no time.
    BarAlignmentLists& lists = t_barAlignment;
    std::vector<AlignedBar>& bars = lists.bars;
    std::vector<size_t>& starts = lists.listingStarts;
    bars.clear();
    starts.assign(staves.size() + 1, 0);
    for (size_t k = 0; k < staves.size(); ++k) {
        starts[k] = bars.size();
        Staff* staff = staves[k];
        if (!staff)
            continue;
        // The placement of this pass met the bar lines of an unchanged chain.
        if (staff->placedBars.whole && staff->placedBars.chainChanges == staff->chainChanges) {
            const std::vector<StaffItem*>& placed = staff->placedBars.bars;
            for (size_t i = 0; i < placed.size(); ++i) {
                PrefetchBarAhead(placed, i);
                bars.push_back({placed[i]->GetTime(), placed[i], BarsAtOneTime::kNone, BarsAtOneTime::kNone});
            }
            continue;
        }
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            PrefetchChainAhead(*staff, item);
            if (item->kind == kStaffItemBar)
                bars.push_back({item->GetTime(), item, BarsAtOneTime::kNone, BarsAtOneTime::kNone});
        }
    }
    starts[staves.size()] = bars.size();
    // A staff listed twice is gathered once; its other listing shares the
    // same bar lines.
    std::vector<std::pair<const Staff*, size_t>>& listings = lists.listings;
    std::vector<size_t>& firstListing = lists.firstListing;
    listings.clear();
    for (size_t k = 0; k < staves.size(); ++k)
        if (staves[k])
            listings.emplace_back(staves[k], k);
    std::sort(listings.begin(), listings.end());
    firstListing.assign(staves.size(), 0);
    for (size_t i = 0; i < listings.size(); ++i)
        firstListing[listings[i].second] =
            i > 0 && listings[i - 1].first == listings[i].first ? firstListing[listings[i - 1].second] : listings[i].second;
    std::vector<StoppingBar>& stopping = lists.stopping;
    stopping.clear();
    lists.times.clear();
    for (size_t k = 0; k < staves.size(); ++k) {
        if (!staves[k] || firstListing[k] != k)
            continue;
        int64_t latest = INT64_MIN;
        for (size_t i = starts[k]; i < starts[k + 1]; ++i) {
            AlignedBar& bar = bars[i];
            if (bar.time <= latest)
                continue;
            latest = bar.time;
            bar.stopping = static_cast<uint32_t>(stopping.size());
            stopping.push_back({staves[k], bar.item->layoutX});
        }
        MergeStoppingTimes(lists, bars.data() + starts[k], starts[k + 1] - starts[k]);
    }
    for (size_t k = 0; k < staves.size(); ++k) {
        if (!staves[k])
            continue;
        if (firstListing[k] != k) {
            const size_t shared = starts[firstListing[k]];
            const size_t count = std::min(starts[k + 1] - starts[k], starts[firstListing[k] + 1] - shared);
            for (size_t i = 0; i < count; ++i)
                bars[starts[k] + i].stopping = bars[shared + i].stopping;
        }
        FindTimePlaces(lists.times, bars.data() + starts[k], starts[k + 1] - starts[k]);
    }
    // Each time's two rightmost, taken in as the bar lines were listed.
    std::vector<BarsAtOneTime>& rightmost = lists.rightmost;
    rightmost.assign(lists.times.size(), BarsAtOneTime{});
    for (size_t k = 0; k < staves.size(); ++k) {
        if (!staves[k] || firstListing[k] != k)
            continue;
        for (size_t i = starts[k]; i < starts[k + 1]; ++i)
            if (bars[i].stopping != BarsAtOneTime::kNone)
                KeepRightmost(rightmost[bars[i].timeAt], stopping, bars[i].stopping);
    }
    for (size_t s = 0; s < staves.size(); ++s) {
        if (!staves[s])
            continue;
        for (size_t i = starts[s]; i < starts[s + 1]; ++i) {
            const AlignedBar& bar = bars[i];
            if (i + kChainPrefetchDistance < starts[s + 1])
                PrefetchItemLines(bars[i + kChainPrefetchDistance].item, kBarLines);
            int32_t greatest = 0;
            BarsAtOneTime* time = nullptr;
            if (bar.timeAt != BarsAtOneTime::kNone) {
                time = &rightmost[bar.timeAt];
                uint32_t other = time->rightmost;
                if (other != BarsAtOneTime::kNone && stopping[other].staff == staves[s])
                    other = time->second;
                if (other != BarsAtOneTime::kNone)
                    greatest = std::max(greatest, stopping[other].x);
            }
            MoveBarTo(bar.item, greatest);
            if (time && bar.stopping != BarsAtOneTime::kNone) {
                stopping[bar.stopping].x = bar.item->layoutX;
                KeepRightmost(*time, stopping, bar.stopping);
            }
            staves[s]->ApplyBarlineConnectionTo(bar.item);
        }
    }
    // The lists serve the alignment right after the placement only.
    for (Staff* staff : staves)
        if (staff)
            staff->placedBars.whole = false;
}

void Song::AlignBarLinesByWalk()
{
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        for (StaffItem* bar = staff->firstItem; bar; bar = bar->GetNext())
            if (bar->kind == kStaffItemBar)
                MoveBarTo(bar, GreatestBarX(staves, staff, bar->GetTime(), [](size_t, Staff* other, int32_t t) {
                              return FirstBarAtOrAfter(other->firstItem, t);
                          }));
        staff->ApplyBarlineConnection();
    }
}

} // namespace CantavoCore
