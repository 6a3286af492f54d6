// The song's systems and pages: the lists the breaking pass fills, the
// vertical placement of systems on pages, margins and extents, the spacing
// queries of the staff layout and the page drawing state; the propagation
// of a system break to every staff is SystemBreakPropagation.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/LayoutTerms.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/SystemBreakPropagation.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <typeinfo>

namespace CantavoCore {

namespace {

constexpr int32_t kNoSystem = 0x7FFFFFFF;
constexpr uint32_t kBreakAfter = kItemSystemStart;    // bit 16
constexpr uint32_t kAutomaticItem = kItemSystemHeader; // bit 26
constexpr uint32_t kHiddenStaff = 1u << 7;
// From how many staves free-space queries take the others' greatest walk
// from a tree of maxima.
constexpr size_t kFewStavesForMaxima = 8;

int32_t Cut(double value)
{
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

int32_t Clamp32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The literal start of a free-space walk on another staff: its first
// spaced item after the time within the beat the time falls in, resumed
// from where the last walk for an earlier time stopped.
StaffItem* SpacedItemAfterTime(Staff* staff, int32_t ticks)
{
    const int32_t beatTicks = (staff->meter.beatValueIn64ths > 0 ? staff->meter.beatValueIn64ths : 16) * 945;
    const int32_t beat = ticks / beatTicks + 1;
    Staff::FreeSpaceCursor& cursor = staff->freeSpaceCursor;
    const bool resumable = cursor.item && cursor.item->staff == staff && ticks >= cursor.ticks &&
                           cursor.beatTicks == beatTicks && cursor.chainChanges == staff->chainChanges;
    StaffItem* item = resumable ? cursor.item : staff->firstItem;
    // Items at or before the time, and notes and rests that are not grace
    // notes, are passed over by every walk for a later time: the cursor may
    // move past them whatever their widths become.
    StaffItem* resume = item;
    bool passing = true;
    StaffItem* found = nullptr;
    for (; item; item = item->next) {
        PrefetchChainAhead(*staff, item);
        if (item->beatNumber > beat) {
            found = item->IsGrace() ? item : nullptr;
            break;
        }
        const bool noteOrRest = IsNoteOrRestKind(item->kind);
        if (item->HasWidth() && item->GetTime() > ticks && (!noteOrRest || item->IsGrace())) {
            found = item;
            break;
        }
        if (passing && (item->GetTime() <= ticks || (noteOrRest && !item->IsGrace())))
            resume = item->next ? item->next : item;
        else
            passing = false;
    }
    cursor = {resume, ticks, beatTicks, staff->chainChanges};
    return found;
}

// The beat a free-space walk on the staff for the time stays within.
[[gnu::always_inline]] inline int32_t WalkBeatAtTime(const Staff* staff, int32_t ticks)
{
    const int32_t beatTicks = (staff->meter.beatValueIn64ths > 0 ? staff->meter.beatValueIn64ths : 16) * 945;
    return ticks / beatTicks + 1;
}

// Reads the chain into the index from its start again, on first use.
void ResetFreeSpaceIndex(Staff* staff)
{
    Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
    index.entries.clear();
    index.clefEntries.clear();
    index.keyEntries.clear();
    index.unread = staff->firstItem;
    index.negativeBeat = false;
    index.hint = 0;
    index.chainChanges = staff->chainChanges;
    index.built = true;
    ++index.generation;
    ++index.readings;
    if (staff->song)
        staff->song->FreeSpaceIndexChanged(staff);
}

// Whether the staff's index answers free-space walks now: not while the
// staff's own placement moves its beats, nor once a beat below 0, which
// reading it may change, was met.
[[gnu::always_inline]] inline bool UseFreeSpaceIndex(Staff* staff)
{
    Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
    if (index.placing)
        return false;
    if (!index.built || index.chainChanges != staff->chainChanges)
        ResetFreeSpaceIndex(staff);
    return !index.negativeBeat;
}

// The entry of an item read after the entry before it (none for the first).
// Inline in the reading of the chain, which takes every item of every staff
// a sweep.
[[gnu::always_inline]] inline Staff::FreeSpaceIndexEntry EntryAfter(const Staff::FreeSpaceIndexEntry* before, StaffItem* item)
{
    const int16_t greatestBeat = before ? std::max(before->greatestBeat, item->beatNumber) : item->beatNumber;
    int32_t greatestTime = before ? before->greatestTime : INT32_MIN;
    const bool grace = item->IsGrace();
    // A note or rest that is not a grace note is passed over at any time.
    if (!IsNoteOrRestKind(item->kind) || grace)
        greatestTime = std::max(greatestTime, item->GetTime());
    return {item, greatestTime, greatestBeat, grace};
}

// The lines of an item an entry reads: its links, kind, beat, flags and time
// lie in the first, a note's grace mode in the fourth.
constexpr uintptr_t kIndexEntryLines = 4;

// Reads the next item of the chain into the index. Inline in the loops that
// read up to an item, as it runs for every item of every staff a sweep.
[[gnu::always_inline]] inline void ReadIndexEntry(const Staff& staff, Staff::FreeSpaceIndex& index)
{
    std::vector<Staff::FreeSpaceIndexEntry>& entries = index.entries;
    StaffItem* item = index.unread;
    PrefetchChainAhead(staff, item, kIndexEntryLines);
    index.negativeBeat = index.negativeBeat || item->beatNumber < 0;
    if (index.negativeBeat && staff.song) [[unlikely]]
        staff.song->FreeSpaceMetNegativeBeat();
    if (item->kind == kStaffItemClef)
        index.clefEntries.push_back(static_cast<uint32_t>(entries.size()));
    else if (item->kind == kStaffItemKeySignature)
        index.keyEntries.push_back(static_cast<uint32_t>(entries.size()));
    entries.push_back(EntryAfter(entries.empty() ? nullptr : &entries.back(), item));
    index.unread = item->next;
}

// How far from the end of the read entries, or from the first unread item,
// an item just linked is looked for.
constexpr size_t kSpliceReach = 64;

// The item was just linked into the staff's chain, the only change since
// the index was read (`changesBefore`): the index takes it in where it
// stands, as reading the chain again would, when that place lies near the
// end of what was read or in the part not read yet. False when it does
// not: the index is then read again on its next use. The system breaking
// links the automatic system-start items of every staff near the break it
// makes, and a reading from the first item for each would make the
// breaking of a long song quadratic.
bool SpliceIntoIndex(Staff* staff, StaffItem* item, uint32_t changesBefore)
{
    Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
    if (!index.built || index.placing || index.chainChanges != changesBefore || staff->chainChanges != changesBefore + 1)
        return false;
    std::vector<Staff::FreeSpaceIndexEntry>& entries = index.entries;
    StaffItem* before = item->previous;
    bool taken = false;
    if (index.unread == item->next && (entries.empty() ? !before : entries.back().item == before)) {
        // Right after what was read: it is the next item to read.
        index.unread = item;
        taken = true;
    } else if (before) {
        for (size_t k = entries.size(); k > 0 && entries.size() - k < kSpliceReach; --k) {
            if (entries[k - 1].item != before)
                continue;
            const auto at = static_cast<uint32_t>(k);
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), EntryAfter(&entries[at - 1], item));
            // The running greatest values of the entries after it. An entry
            // whose entry before holds the values it was read after stands
            // as it was read, and so do all after it: an item linked at a
            // system start seldom raises them, and the walk stops at once.
            int32_t readAfterTime = entries[at - 1].greatestTime;
            int16_t readAfterBeat = entries[at - 1].greatestBeat;
            for (size_t j = at + 1; j < entries.size(); ++j) {
                if (entries[j - 1].greatestTime == readAfterTime && entries[j - 1].greatestBeat == readAfterBeat)
                    break;
                readAfterTime = entries[j].greatestTime;
                readAfterBeat = entries[j].greatestBeat;
                entries[j] = EntryAfter(&entries[j - 1], entries[j].item);
            }
            for (std::vector<uint32_t>* positions : {&index.clefEntries, &index.keyEntries}) {
                // Only the few listed near the end move: a walk over the
                // whole list for every splice made the breaking of a long
                // song quadratic, as each system adds a clef and a key. The
                // ones at or after the new entry lie within the splice's
                // reach of the end, so they are found from the end, and the
                // new one is listed before them.
                auto moved = positions->end();
                while (moved != positions->begin() && *(moved - 1) >= at)
                    --moved;
                for (auto later = moved; later != positions->end(); ++later)
                    ++*later;
                if ((positions == &index.clefEntries && item->kind == kStaffItemClef) ||
                    (positions == &index.keyEntries && item->kind == kStaffItemKeySignature))
                    positions->insert(moved, at);
            }
            if (index.hint >= at)
                ++index.hint;
            index.negativeBeat = index.negativeBeat || item->beatNumber < 0;
            if (index.negativeBeat && staff->song)
                staff->song->FreeSpaceMetNegativeBeat();
            taken = true;
            break;
        }
    }
    if (!taken) {
        // In the part not read yet, the item is read in its turn.
        StaffItem* unread = index.unread;
        for (size_t k = 0; unread && k < kSpliceReach && !taken; ++k, unread = unread->next)
            taken = unread == item;
    }
    if (!taken)
        return false;
    index.chainChanges = staff->chainChanges;
    ++index.generation;
    ++index.readings;
    if (staff->song)
        staff->song->FreeSpaceIndexChanged(staff);
    return true;
}

// How many entries ahead a walk from the index asks for the entries and
// items the next walks will read.
constexpr size_t kEntryPrefetchDistance = 8;

// What SpacedItemAfterTime finds, from the index, in two steps: the search
// of the index, then the walk from the entry found. A query asks every
// staff, and searching them all before walking any lets the waits for
// their items overlap. The walk passes over an item when it lies at or
// before the walk's beat, and at or before the time unless it is a note or
// rest that is not a grace note; the items before the first it cannot pass
// over are skipped.

// The first of `count` places at which `passed` fails, the count when it
// holds at all (it holds on a leading run and fails after). The first not
// passed lies in [low, high]: every place before low is passed and high is
// the end or not passed. From the hint, where the last search ended, it
// gallops on; an answer before the hint is searched for below it.
template <typename Passed>
size_t FirstNotPassed(size_t count, size_t hint, Passed passed)
{
    size_t low = 0;
    size_t high = 0;
    hint = std::min(hint, count);
    if (hint > 0 && !passed(hint - 1)) {
        high = hint - 1;
    } else {
        low = hint;
        size_t probe = hint;
        size_t step = 1;
        while (probe < count && passed(probe)) {
            low = probe + 1;
            probe += step;
            step *= 2;
        }
        high = std::min(probe, count);
    }
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (passed(middle))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Reads the chain into the index up to the first item a walk at the time
// and beat cannot pass over. Apart from the search, which mostly reads
// nothing and stays short so.
[[gnu::noinline]] void ReadIndexUpTo(Staff* staff, int32_t ticks, int32_t beat)
{
    Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
    const std::vector<Staff::FreeSpaceIndexEntry>& entries = index.entries;
    while (index.unread &&
           (entries.empty() || (entries.back().greatestBeat <= beat && entries.back().greatestTime <= ticks)))
        ReadIndexEntry(*staff, index);
}

// Where a search for the beat from the last answer `start` may begin: a
// walk some beats beyond it starts where the entries read so far (`count`)
// put the beat before its own. The entries a beat are taken with their
// fraction, a little short, as most beats hold one or two. `start` itself
// when the beat is not that far on; the search confirms a guess.
[[gnu::always_inline]] inline size_t GuessedStart(const std::vector<Staff::FreeSpaceIndexEntry>& entries, size_t count,
                                                  size_t start, int32_t beat)
{
    if (start < count && entries[start].greatestBeat >= 0 && beat > entries[start].greatestBeat + 1) {
        const int64_t beatsAhead = static_cast<int64_t>(beat) - entries[start].greatestBeat - 1;
        const int64_t ahead = beatsAhead * static_cast<int64_t>(start) * 31 / (32 * (entries[start].greatestBeat + 1));
        return std::min(count, start + static_cast<size_t>(ahead));
    }
    return start;
}

// How many lines of entries from a guessed start a search mostly reads.
constexpr uintptr_t kGuessedLinesRead = 2;

// The first entry the walk cannot pass over; the count of entries when it
// passes them all. Asks for that entry's item, which the walk may read.
size_t FindIndexEntry(Staff* staff, int32_t ticks, int32_t beat)
{
    Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
    std::vector<Staff::FreeSpaceIndexEntry>& entries = index.entries;
    auto passed = [&](size_t k) { return entries[k].greatestBeat <= beat && entries[k].greatestTime <= ticks; };
    // The chain is read as far as walks need: up to the first item this
    // walk cannot pass over.
    if (index.unread && (entries.empty() || passed(entries.size() - 1)))
        ReadIndexUpTo(staff, ticks, beat);
    const size_t count = entries.size();
    // Walks at rising times gallop on from the last answer. A walk some
    // beats beyond it starts at the guess, when that lies before the
    // answer: the gallop then has a few entries to go, not the whole way.
    size_t start = index.hint;
    if (const size_t guess = GuessedStart(entries, count, start, beat); guess > start && passed(guess - 1))
        start = guess;
    const size_t low = FirstNotPassed(count, start, passed);
    index.hint = low;
    // The next walks on this staff start a little further on: their entries
    // are asked for now. Not their items: reading the entry for the address
    // would wait whenever the next walk lies far ahead.
    if (low + kEntryPrefetchDistance < count)
        __builtin_prefetch(&entries[std::min(low + 2 * kEntryPrefetchDistance, count - 1)]);
    if (low < count && entries[low].greatestBeat <= beat)
        PrefetchItemLines(entries[low].item);
    return low;
}

// The item the walk from the entry `low` finds.
StaffItem* WalkFromIndexEntry(const Staff* staff, size_t low, int32_t ticks, int32_t beat)
{
    const std::vector<Staff::FreeSpaceIndexEntry>& entries = staff->freeSpaceIndex.entries;
    if (low >= entries.size())
        return nullptr;
    // Everything before the entry lies at or before the beat: a greater
    // running beat is the item's own, where the walk ends. Most walks end so,
    // without reading the item.
    if (entries[low].greatestBeat > beat)
        return entries[low].grace ? entries[low].item : nullptr;
    for (StaffItem* item = entries[low].item; item; item = item->next) {
        if (item->beatNumber > beat)
            return item->IsGrace() ? item : nullptr;
        const bool noteOrRest = IsNoteOrRestKind(item->kind);
        if (item->HasWidth() && item->GetTime() > ticks && (!noteOrRest || item->IsGrace()))
            return item;
    }
    return nullptr;
}

// The staff's latest sign times when they were read for the free-space
// sweep `sweep` from the chain as it is; null otherwise.
[[gnu::always_inline]] inline const Staff::LatestSignTimes* LatestSignTimesOf(const Staff* staff, uint32_t sweep)
{
    const Staff::LatestSignTimes& latest = staff->latestSignTimes;
    const bool current = staff->song && latest.usable && latest.sweep != 0 && latest.sweep == sweep &&
                         latest.chainChanges == staff->chainChanges;
    return current ? &latest : nullptr;
}

// Whether a free-space walk on the staff for the time, within the beat, is
// sure to find nothing: no sign at or before the beat lies after the time.
// `sweep` is the song's current free-space sweep, asked once by the caller.
[[gnu::always_inline]] inline bool NoSignAfter(const Staff* staff, int32_t ticks, int32_t beat, uint32_t sweep)
{
    const Staff::LatestSignTimes* latest = LatestSignTimesOf(staff, sweep);
    if (!latest || beat < 0)
        return false;
    if (latest->byBeat.empty())
        return true;
    const size_t at = std::min(static_cast<size_t>(beat), latest->byBeat.size() - 1);
    return latest->byBeat[at] <= ticks;
}

} // namespace

const Staff::LatestSignTimes* Staff::CurrentLatestSignTimes() const
{
    return song ? LatestSignTimesOf(this, song->CurrentFreeSpaceSweep()) : nullptr;
}

void Staff::LinkSystemStartItem(StaffItem* after, StaffItem* item)
{
    const uint32_t changesBefore = chainChanges;
    LinkItemAfter(after, item);
    SpliceIntoIndex(this, item, changesBefore);
}

namespace {

// The item of the last listed clef or key up to the first entry whose running
// greatest beat reaches `upTo`: a listed entry counts when the one before it
// has not reached the beat, which the running greatest beat tells without
// finding that first entry. The counted places lead the list, so the first
// place not counted is one; `hint` is where the last search ended. The
// breaking asks for rising beats: the place is mostly the hint again, or a
// step or two on where the clefs and keys the breaking linked at the last
// system start were listed before it. A few single steps find it; a search
// gallops on past them, and one for a lower beat searches below the hint.
constexpr int kListSteps = 4;

[[gnu::always_inline]] inline StaffItem* LastListedUpTo(const std::vector<Staff::FreeSpaceIndexEntry>& entries,
                                                        const std::vector<uint32_t>& positions, size_t& hint,
                                                        int32_t upTo)
{
    const size_t count = positions.size();
    const auto counted = [&](size_t k) { return positions[k] == 0 || entries[positions[k] - 1].greatestBeat < upTo; };
    size_t after = std::min(hint, count);
    if (after > 0 && !counted(after - 1)) {
        after = FirstNotPassed(count, after, counted);
    } else {
        for (int step = 0; after < count && counted(after); ++step) {
            ++after;
            if (step + 1 == kListSteps) {
                after = FirstNotPassed(count, after, counted);
                break;
            }
        }
    }
    hint = after;
    return after == 0 ? nullptr : entries[positions[after - 1]].item;
}

} // namespace

int Song::IndexedHeaderItems(Staff* staff, int32_t beat, int count, StaffItem** clefItems, StaffItem** keyItems)
{
    if (m_freeSpaceSweeps <= 0 || !UseFreeSpaceIndex(staff))
        return 0;
    Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
    std::vector<Staff::FreeSpaceIndexEntry>& entries = index.entries;
    // The clef and key in force are the last ones up to the first entry whose
    // running greatest beat reaches the beat. In page view every system adds
    // a clef and a key: each list is searched on from where its last search
    // ended.
    for (int k = 0; k < count; ++k) {
        const int32_t asked = beat + k;
        // The search for rising beats stops at the first item that reaches the
        // beat, where the running greatest beat first does; the clef and key in
        // force are the last ones up to it. The chain is read as far as needed.
        while (index.unread && (entries.empty() || entries.back().greatestBeat < asked))
            ReadIndexEntry(*staff, index);
        // Reading may meet a beat below 0, which the search writes back as 0.
        if (index.negativeBeat)
            return k;
        if (entries.empty()) {
            clefItems[k] = keyItems[k] = nullptr;
            continue;
        }
        clefItems[k] = LastListedUpTo(entries, index.clefEntries, index.clefHint, asked);
        keyItems[k] = LastListedUpTo(entries, index.keyEntries, index.keyHint, asked);
    }
    return count;
}

// ---- lookups --------------------------------------------------------------------------

int32_t Song::GetBeatSystem(int32_t beat) const
{
    if (layout.viewMode != kPageView || !beatTable)
        return 0;
    return beatTable->GetBeatSystem(beat);
}

// ---- maintenance of the lists ---------------------------------------------------------

void Song::ResetSystemLists()
{
    layout.systemStarts.assign(1, 0);
    layout.systemOffsets.assign(1, 0);
}

void Song::AppendSystemStart(float x) { layout.systemStarts.push_back(Cut(x)); }

void Song::AppendSystemOffset(int32_t width) { layout.systemOffsets.push_back(width); }

void Song::ResetPageList()
{
    layout.pageFirstSystems.assign(1, 0);
    layout.pageStartSystem = 0;
}

void Song::SetPageFirstSystem(int32_t page, int32_t system)
{
    const size_t index = static_cast<size_t>(page < 1 ? 0 : page - 1);
    if (index < layout.pageFirstSystems.size())
        layout.pageFirstSystems[index] = system;
    else
        layout.pageFirstSystems.push_back(system);
}

void Song::UpdateCurrentPageFirstSystem() { layout.pageStartSystem = GetCurrentPageFirstSystem(); }

void Song::StorePageCount(int32_t count)
{
    layout.pageCount = count;
    // Only the song on screen is the header's: a song read for its chord
    // patterns or a copy laid out for playback has pages of its own.
    if (::GetCurrentSong() == this)
        ::SetPageCount(count);
}

void Song::ClearStaffSystemCounters()
{
    for (Staff* staff : staves)
        staff->systemBreakCount = 0;
}

void Song::IncrementStaffSystemCounters()
{
    for (Staff* staff : staves)
        ++staff->systemBreakCount;
}

void Song::DecrementStaffSystemCounters()
{
    for (Staff* staff : staves)
        if (staff->systemBreakCount > 0)
            --staff->systemBreakCount;
}

// ---- pages ----------------------------------------------------------------------------

int32_t Song::GetPageFirstSystem(int32_t page) const
{
    const size_t index = static_cast<size_t>(page < 1 ? 0 : page - 1);
    if (index < layout.pageFirstSystems.size())
        return layout.pageFirstSystems[index];
    return page < 2 ? 0 : kNoSystem;
}

int32_t Song::GetSystemAdvanceAsDrawn(int32_t systemIndex) const
{
    if (systemIndex >= 0 && static_cast<size_t>(systemIndex) < layout.systemHeights.size())
        return layout.systemHeights[static_cast<size_t>(systemIndex)];
    return layout.defaultSystemHeight;
}

int64_t Song::GetSystemTopOnItsPage(int32_t systemIndex) const
{
    if (systemIndex < 0)
        return 0;
    int32_t first = 0;
    for (size_t i = 1; i < layout.pageFirstSystems.size() && layout.pageFirstSystems[i] <= systemIndex; ++i)
        first = std::max(layout.pageFirstSystems[i], 0);
    // A later page's first system stands where page 1's does.
    int64_t top = GetSystemAdvanceAsDrawn(0);
    for (int32_t system = std::max(first, 0) + 1; system <= systemIndex; ++system)
        top += GetSystemAdvanceAsDrawn(system);
    return top;
}

int32_t Song::GetPageFirstBeat(int32_t page) const
{
    Staff* staff = longestStaff;
    if (!staff)
        return 1;
    const int64_t index = static_cast<int64_t>(page) - 1;
    StaffItem* item = index >= 0 && index < static_cast<int64_t>(staff->pageBreaks.size())
                          ? staff->pageBreaks[static_cast<size_t>(index)]
                          : nullptr;
    if (!item) {
        if (page < 2)
            return 1;
        item = staff->lastItem;
    }
    if (!item)
        return 1;
    return BeatOf(item) + 1;
}

int32_t Song::GetPageOfPosition(int32_t x) const
{
    if (x < 0)
        return 1;
    const int32_t system = GetSystemOfPosition(x);
    if (system < GetPageFirstSystem(1))
        return 0;
    if (static_cast<size_t>(system) + 1 >= layout.systemHeights.size())
        return 0;
    // The page whose next page starts after the system; pages past the
    // list start at kNoSystem, so the walk ends.
    for (int32_t page = 1;; ++page)
        if (system < GetPageFirstSystem(page + 1))
            return page;
}

int32_t Song::GetPlayLimitBeat() const
{
    if (layout.viewMode != kPageView)
        return timing.songLengthBeats;
    return GetPageFirstBeat((layout.currentPage < 1 ? 1 : layout.currentPage) + 1);
}

// ---- vertical placement ---------------------------------------------------------------

Song::PageColumnTop Song::SystemTopBeforeRaise(int32_t systemIndex, int32_t page, int32_t pageFirstSystem,
                                                 bool pastListAtDefault) const
{
    PageColumnTop result;
    if (systemIndex < 0)
        return result;
    // System 0 always has its advance, the default one while the list is
    // empty: its top is where the staves draw it (GetSystemHeight of 0).
    const int64_t count = static_cast<int64_t>(layout.systemHeights.size());
    const int64_t listed = std::max<int64_t>(1, count);
    const int64_t last = pastListAtDefault ? systemIndex : std::min<int64_t>(systemIndex, listed - 1);
    result.last = static_cast<int32_t>(last);
    // A later page starts at the top page 1 gives its first system, however
    // tall the systems of the pages before: one that overran its page pushed
    // every later page down by the overrun.
    const bool laterPage = page > 1 && pageFirstSystem > 0 && systemIndex >= pageFirstSystem;
    const int64_t from = laterPage ? pageFirstSystem + 1 : 0;
    int64_t top = laterPage ? GetSystemHeight(0) : 0;
    result.summed = laterPage ? 1 : 0;
    for (int64_t i = from; i <= last && i < count; ++i)
        top += layout.systemHeights[static_cast<size_t>(i)];
    // Past the list every advance is the default (system 0's too while the
    // list is empty).
    const int64_t unlisted = last - std::max(from, count) + 1;
    if (unlisted > 0)
        top += unlisted * GetSystemHeight(static_cast<int32_t>(std::max(from, count)));
    result.summed += static_cast<int32_t>(std::max<int64_t>(0, last - from + 1));
    result.top = top;
    return result;
}

int32_t Song::SystemTopOnPage(int32_t systemIndex, int32_t page, int32_t pageFirstSystem)
{
    if (systemIndex < 0)
        return 0;
    const PageColumnTop column = SystemTopBeforeRaise(systemIndex, page, pageFirstSystem, false);
    // No system starts less than 40 below the top of its page: the last
    // advance summed grows (and keeps what it gained).
    if (column.top < 40 && column.summed >= 2 && column.last >= 1) {
        int32_t& advance = layout.systemHeights[static_cast<size_t>(column.last)];
        advance = Clamp32(advance + (40 - column.top));
        return 40;
    }
    return Clamp32(column.top);
}

int32_t Song::GetSystemTop(int32_t systemIndex)
{
    return SystemTopOnPage(systemIndex, layout.currentPage < 1 ? 1 : layout.currentPage, GetCurrentPageFirstSystem());
}

int32_t Song::GetBeatMarkerSystemY(int32_t systemIndex, int32_t page)
{
    Staff* top = GetTopStaff();
    const int64_t base = top ? top->yPosition - 91 : 0;
    if (systemIndex < 0)
        return Clamp32(base);
    const int32_t shownPage = page < 1 ? 1 : page;
    return Clamp32(base + SystemTopOnPage(systemIndex, shownPage, GetPageFirstSystem(shownPage)));
}

int32_t Song::GetSystemYForBeat(int32_t beat) const
{
    if (layout.viewMode == kPageView)
        return GetSystemYOnPage(GetBeatSystem(beat));
    return GetSystemHeight(0);
}

int32_t Song::GetSystemLowestY(int32_t systemIndex) const
{
    if (systemIndex == 0 || staves.empty())
        return 0;
    Staff* top = GetTopStaff();
    if (systemIndex < 0)
        return top->yPosition;
    bool any = false;
    int32_t lowest = 0;
    for (Staff* staff : staves) {
        if (systemIndex > 1 && staff->systemBreakCount < static_cast<uint32_t>(systemIndex))
            continue;
        lowest = any ? std::max(lowest, staff->yPosition) : staff->yPosition;
        any = true;
    }
    return any ? lowest : top->yPosition - 43;
}

namespace {

// The staff lines lie from this far above a staff's y position to that far
// above it (the top line 72 below the drawing base at y − 163).
constexpr int32_t kStaffLinesTop = 91;
constexpr int32_t kStaffLinesBottom = 43;
// Room a sheet keeps below its last staff, as a system keeps above its top.
constexpr int32_t kSheetBottomRoom = 40;

} // namespace

int32_t Song::GetPageLastDrawnSystem(int32_t page) const
{
    // The last entry of the starts list is the end of the music, no system.
    const int32_t last = GetPageLastSystem(page);
    const size_t starts = layout.systemStarts.size();
    return starts >= 2 ? std::min<int64_t>(last, static_cast<int64_t>(starts) - 2) : last;
}

std::vector<Song::PageBand> Song::GetPageBands(int32_t page)
{
    std::vector<PageBand> bands(1);
    if (staves.empty())
        return bands;
    const int32_t shown = page < 1 ? 1 : page;
    const int32_t first = GetPageFirstSystem(shown);
    const int32_t last = GetPageLastDrawnSystem(shown);
    // The tops the page's drawing gives its systems.
    ListSystemAdvancesBefore(last + 1);
    struct Span {
        int64_t top, bottom;
    };
    std::vector<Span> spans;
    for (int32_t system = first; system <= last && system >= 0; ++system) {
        const int64_t top = SystemTopOnPage(system, shown, first);
        for (const Staff* staff : staves) {
            if (staff->options & Staff::kOptionHidden)
                continue;
            if (system > 1 && staff->systemBreakCount < static_cast<uint32_t>(system))
                continue;
            spans.push_back({top + staff->yPosition - kStaffLinesTop, top + staff->yPosition - kStaffLinesBottom});
        }
    }
    if (spans.empty())
        return bands;
    // A page prints as it is unless a staff's middle line falls off the paper
    // (the page breaking lets the lowest staff reach a few units past it).
    const int64_t paper = GetPageHeight();
    if (std::all_of(spans.begin(), spans.end(), [&](const Span& span) { return (span.top + span.bottom) / 2 <= paper; }))
        return bands;
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.top < b.top; });
    const int64_t limit = paper - kSheetBottomRoom;
    const int64_t origin = spans.front().top;
    int64_t shift = 0;
    int64_t lowest = spans.front().bottom;
    for (size_t i = 1; i < spans.size(); ++i) {
        // A new sheet only where a gap lies between the staves above and this one.
        if (spans[i].bottom - shift > limit && spans[i].top > lowest) {
            // Nearer the staff above: a staff's name stands just over it.
            const int64_t cut = lowest + (spans[i].top - lowest) * 3 / 10;
            bands.back().bottom = Clamp32(cut);
            shift = spans[i].top - origin;
            bands.push_back({Clamp32(cut), INT32_MAX, Clamp32(shift)});
        }
        lowest = std::max(lowest, spans[i].bottom);
    }
    return bands;
}

double Song::GetPageViewHeight()
{
    const double page = GetPageHeight();
    double height = 1.5 * page;
    const int32_t pages = std::max(1, layout.pageCount);
    for (int32_t p = 1; p <= pages; ++p) {
        const int32_t first = GetPageFirstSystem(p);
        const int32_t last = GetPageLastDrawnSystem(p);
        for (int32_t system = first; system <= last && system >= 0; ++system)
            height = std::max(height, static_cast<double>(SystemTopOnPage(system, p, first)) +
                                          GetSystemLowestY(std::max(system, 1)) - kStaffLinesBottom + page / 2);
    }
    return height;
}

void Song::SetSystemHeight(int32_t systemIndex, float advance)
{
    // Systems that exist, and the one after them (a staff dragged below a
    // one-system song's first system opens the second): an index from a
    // caller's arithmetic must not grow the list without end.
    const size_t known = std::max(layout.systemHeights.size(), layout.systemStarts.size());
    if (advance < 0 || systemIndex < 0 || static_cast<size_t>(systemIndex) > known)
        return;
    while (static_cast<size_t>(systemIndex) >= layout.systemHeights.size())
        AdvanceDrawingSystem();
    layout.systemHeights[static_cast<size_t>(systemIndex)] = Cut(advance);
    StampPanoramaSystems();
    PublishPageTop();
    Refresh();
}

void Song::StampPanoramaSystems()
{
    if (layout.viewMode == kPageView)
        return;
    const int32_t height = GetSystemHeight(0);
    for (Staff* staff : staves)
        if (staff)
            staff->StampPanoramaSystem(height);
}

void Song::AdjustSystemHeight(int32_t systemIndex, float amount)
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= layout.systemHeights.size())
        return;
    int32_t& height = layout.systemHeights[static_cast<size_t>(systemIndex)];
    const int32_t value = Cut(height + static_cast<double>(amount));
    if (value < 0)
        return;
    height = std::min(value, GetPageHeight());
    StampPanoramaSystems();
    PublishPageTop();
    Refresh();
}

// ---- margins and extents --------------------------------------------------------------

float Song::GetFirstSystemLeftMargin()
{
    if ((options & (1u << 18)) && !layout.leftMarginAdjusted)
        CenterMusicInPanorama();
    return static_cast<float>(layout.scoreScale * static_cast<double>(layout.firstSystemLeftMargin) / 1000.0);
}

float Song::GetFirstSystemLeftMarginInView()
{
    const float margin = GetFirstSystemLeftMargin();
    return static_cast<float>(margin / GetLayoutZoom());
}

float Song::GetRightMarginInView() const
{
    if (layout.viewMode != kPageView)
        return 0;
    const PageWidthAndZoom page = GetPageWidthAndZoom();
    return static_cast<float>(layout.scoreScale * static_cast<double>(layout.rightMargin) / 1000.0 / page.zoom);
}

int32_t Song::GetSystemExtent(int32_t systemIndex) const
{
    const PageWidthAndZoom page = GetPageWidthAndZoom();
    if (page.zoom <= 0)
        return 0;
    const double width = 2.0 * layout.pageWidth / page.zoom;
    const double right = layout.viewMode == kPageView ? layout.scoreScale * static_cast<double>(layout.rightMargin) / 1000.0 / page.zoom : 0;
    return Cut(width - (right + GetSystemLeftMarginInView(systemIndex)));
}

Song::PageWidthAndZoom Song::GetPageHeightAndZoom() const
{
    PageWidthAndZoom result;
    result.zoom = static_cast<float>(layout.scaling) / 100.0f;
    if (result.zoom > 0)
        result.width = Cut(2.0 * layout.pageHeight / result.zoom);
    return result;
}

int32_t Song::GetPageHeight() const { return GetPageHeightAndZoom().width; }

void Song::SetFirstSystemLeftMarginFromOffset(float x)
{
    if (layout.scoreScale != 0)
        layout.firstSystemLeftMargin = std::max(0, Cut(x * 1000.0 / layout.scoreScale));
    layout.leftMarginAdjusted = 1;
}

void Song::SetSystemLeftMarginFromOffset(float x)
{
    if (layout.scoreScale != 0) {
        layout.systemLeftMargin = std::max(0, Cut(x * 1000.0 / layout.scoreScale));
        if (options & (1u << 7))
            layout.firstSystemLeftMargin = layout.systemLeftMargin;
    }
    layout.leftMarginAdjusted = 1;
}

void Song::SetRightMarginFromOffset(float x)
{
    if (layout.scoreScale != 0)
        layout.rightMargin = std::max(0, Cut(x * 1000.0 / layout.scoreScale));
}

// ---- spacing queries ------------------------------------------------------------------

int32_t Song::GetMusicWidthBetweenBeats(int32_t first, int32_t last) const
{
    int64_t greatest = 0;
    if (first >= last)
        return 0;
    for (Staff* staff : staves) {
        if (staff->options & kHiddenStaff)
            continue;
        // The first item with a width past `first` and before `last` that
        // is neither a note nor a rest.
        StaffItem* item = staff->firstItem;
        for (; item; item = item->next) {
            if (item->beatNumber >= last) {
                item = nullptr;
                break;
            }
            if (item->beatNumber > first && item->HasWidth() && !IsNoteOrRestKind(item->kind))
                break;
        }
        int64_t sum = 0;
        for (; item; item = item->NextSpacedItem()) {
            if (IsNoteOrRestKind(item->kind)) {
                // The attached sign of a note is its accidental.
                sum += item->GetX() + item->GetAccidentalWidth();
                break;
            }
            sum += item->CalculateWidth() + item->GetX();
            if (item->beatNumber >= last)
                break;
        }
        greatest = std::max(greatest, sum);
    }
    return Clamp32(greatest);
}

int32_t Song::GetFreeSpaceInBeat(StaffItem* item)
{
    if (!item)
        return 35;
    const int16_t beat = BeatOf(item);
    // The table's positions, as GetBeatPosition reads them.
    const int64_t room =
        beatTable ? static_cast<int64_t>(beatTable->GetBeatPosition(beat + 1)) - beatTable->GetBeatPosition(beat) : 0;
    if (room <= 0)
        return 35;
    const int32_t time = item->GetTime();
    int64_t greatest = 0;
    if (FreeSpaceFromMaxima(item, beat, time, &greatest))
        return Clamp32(room - greatest);
    const size_t stride = staves.size();
    // First every staff's kept answer or index search, then the walks.
    std::vector<FreeSpaceProbe>& probes = m_freeSpaceProbes;
    probes.assign(stride, FreeSpaceProbe{});
    // The beat's kept answers and each staff's index where its last search
    // ended are asked for together: queries jump from beat to beat as the
    // notes inside beats come, and waiting for each in turn costs most.
    if (m_freeSpaceMemos > 0 && beat >= 0) {
        const size_t first = static_cast<size_t>(beat) * stride;
        const size_t end = std::min(first + stride, m_freeSpaceMemo.size());
        for (size_t at = first; at < end; at += kCacheLine / sizeof(FreeSpaceMemoEntry))
            __builtin_prefetch(&m_freeSpaceMemo[at]);
        if (first < end)
            __builtin_prefetch(&m_freeSpaceMemo[end - 1]);
    }
    if (m_freeSpaceSweeps > 0)
        for (Staff* staff : staves) {
            const Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
            if (index.hint < index.entries.size())
                __builtin_prefetch(&index.entries[index.hint]);
        }
    for (size_t k = 0; k < stride; ++k) {
        Staff* staff = staves[k];
        FreeSpaceProbe& probe = probes[k];
        if (staff->options & kHiddenStaff) {
            probe.how = FreeSpaceProbe::kSkipped;
            continue;
        }
        const bool own = staff == item->staff;
        const bool indexed = !own && m_freeSpaceSweeps > 0 && UseFreeSpaceIndex(staff);
        const bool memo = indexed && m_freeSpaceMemos > 0 && beat >= 0; // the table is indexed by beat
        const size_t at = static_cast<size_t>(beat) * stride + k;
        if (memo) {
            if (m_freeSpaceMemo.size() <= at)
                m_freeSpaceMemo.resize((static_cast<size_t>(beat) + 1) * stride);
            const FreeSpaceMemoEntry& kept = m_freeSpaceMemo[at];
            if (kept.filled && kept.ticks == time && kept.generation == staff->freeSpaceIndex.generation) {
                greatest = std::max(greatest, kept.total);
                probe.how = FreeSpaceProbe::kSkipped;
                continue;
            }
        }
        probe.memo = memo;
        probe.how = own ? FreeSpaceProbe::kOwn : indexed ? FreeSpaceProbe::kIndexed : FreeSpaceProbe::kChain;
        if (indexed)
            probe.entry = FindIndexEntry(staff, time, WalkBeatAtTime(staff, time));
    }
    for (size_t k = 0; k < stride; ++k) {
        const FreeSpaceProbe& probe = probes[k];
        if (probe.how == FreeSpaceProbe::kSkipped)
            continue;
        Staff* staff = staves[k];
        const int64_t total =
            probe.how == FreeSpaceProbe::kIndexed
                ? FreeSpaceWalkFromEntry(staff, item, probe.entry, beat, time, WalkBeatAtTime(staff, time))
                : FreeSpaceWalk(staff, item,
                                probe.how == FreeSpaceProbe::kOwn ? item->NextItemOnSameBeat() : SpacedItemAfterTime(staff, time),
                                beat, time);
        const size_t at = static_cast<size_t>(beat) * stride + k;
        if (probe.memo && at < m_freeSpaceMemo.size())
            m_freeSpaceMemo[at] = {total, time, staff->freeSpaceIndex.generation, true};
        greatest = std::max(greatest, total);
    }
    return Clamp32(room - greatest);
}

int64_t Song::FreeSpaceWalk(Staff* staff, StaffItem* item, StaffItem* walked, int16_t beat, int32_t time)
{
    int64_t total = 0;
    if (walked)
        PrefetchChainAhead(*staff, walked);
    while (walked) {
        if (walked != item && walked->GetTime() >= time && time > 0) {
            total += walked->CalculateWidth();
            total += walked->GetDurationCode() != 0 ? GetKeyedValue(walked->GetTime()) : walked->GetX();
            if (walked->kind == kStaffItemBar)
                total += GetKeyedValue(walked->GetTime());
            if (walked->IsGrace())
                total += 3;
        }
        walked = walked->NextSpacedItem();
        if (walked && ((walked->flags & kAutomaticItem) || walked->beatNumber > beat))
            break;
    }
    return total;
}

int64_t Song::FreeSpaceWalkFromEntry(Staff* staff, StaffItem* item, size_t entry, int16_t beat, int32_t time,
                                     int32_t walkBeat, bool* barWalk)
{
    if (barWalk)
        *barWalk = false;
    // Most walks asked at a measure's last beat start at the bar line that
    // ends it and stop at the item after it. A bar line of the bar line
    // class itself overrides none of the calls of the two walks below but
    // its width: its first steps read its fields as those calls do, without
    // asking the item's class for each.
    const std::vector<Staff::FreeSpaceIndexEntry>& entries = staff->freeSpaceIndex.entries;
    if (entry < entries.size() && entries[entry].greatestBeat <= walkBeat) {
        StaffItem* bar = entries[entry].item;
        if (bar->kind == kStaffItemBar && typeid(*bar) == typeid(StaffItemBar) && bar->beatNumber <= walkBeat &&
            bar->width != 0 && bar->time > time) {
            int64_t total = 0;
            if (bar != item && time > 0) {
                // No duration and no grace note: its offset, then the
                // keyed value a bar line adds.
                total += static_cast<StaffItemBar*>(bar)->StaffItemBar::CalculateWidth();
                total += static_cast<int>(bar->horizontalOffset);
                total += GetKeyedValue(bar->time);
            }
            // A bar line is its own chord head.
            StaffItem* walked = bar->next;
            // A note or rest always has width, and a sign keeps a width
            // once it has one: after such an item the walk reads its
            // automatic mark and beat only.
            const bool firmNext = !walked || typeid(*walked) == typeid(StaffItemNote) ||
                                  typeid(*walked) == typeid(StaffItemRest) ||
                                  ((walked->flags & kAutomaticItem) && walked->HasWidth());
            while (walked && !walked->HasWidth())
                walked = walked->GetNext();
            if (!walked || (walked->flags & kAutomaticItem) || walked->beatNumber > beat) {
                if (barWalk)
                    *barWalk = firmNext;
                return total;
            }
            return total + FreeSpaceWalk(staff, item, walked, beat, time);
        }
    }
    return FreeSpaceWalk(staff, item, WalkFromIndexEntry(staff, entry, time, walkBeat), beat, time);
}

void Song::StartFreeSpaceMaxima()
{
    m_freeSpaceOwnStaff = nullptr;
    m_freeSpaceMaxima.clear();
    m_freeSpaceMaximaOfBeat.clear();
    m_freeSpaceTrees.clear();
    m_freeSpaceLeaves.clear();
    m_freeSpaceSigns = FreeSpaceSigns::kUnmade;
    m_freeSpacePlaces.clear();
    m_freeSpaceChanges.clear();
    m_freeSpacePlacements.assign(staves.size(), 0);
    // A few staves are asked faster one by one.
    m_freeSpaceMaximaOff = staves.size() < kFewStavesForMaxima;
    for (size_t k = 0; k < staves.size() && !m_freeSpaceMaximaOff; ++k)
        m_freeSpaceMaximaOff = !staves[k] || !m_freeSpacePlaces.emplace(staves[k], k).second;
}

void Song::FreeSpaceIndexChanged(const Staff* staff)
{
    if (m_freeSpaceMaximaOff)
        return;
    if (const auto place = m_freeSpacePlaces.find(staff); place != m_freeSpacePlaces.end()) {
        m_freeSpaceChanges.push_back(place->second);
        // The sign maxima stand while the staff's table serves the sweep: it
        // stops when its chain changes or its placement moved a beat.
        if (m_freeSpaceSigns == FreeSpaceSigns::kMade && !(staff->options & kHiddenStaff) &&
            !LatestSignTimesOf(staff, CurrentFreeSpaceSweep()))
            m_freeSpaceSigns = FreeSpaceSigns::kGivenUp;
    }
}

void Song::MakeFreeSpaceSignMaxima(uint32_t sweep)
{
    m_freeSpaceSigns = FreeSpaceSigns::kGivenUp;
    const size_t count = staves.size();
    int32_t beatTicks = 0;
    size_t beats = 1;
    for (Staff* staff : staves) {
        if (staff->options & kHiddenStaff)
            continue;
        const Staff::LatestSignTimes* latest = LatestSignTimesOf(staff, sweep);
        const int32_t ticks = (staff->meter.beatValueIn64ths > 0 ? staff->meter.beatValueIn64ths : 16) * 945;
        if (!latest || (beatTicks != 0 && ticks != beatTicks))
            return;
        beatTicks = ticks;
        beats = std::max(beats, latest->byBeat.size());
    }
    m_freeSpaceSignMaxima.assign(beats, FreeSpaceSignMaxima{});
    for (size_t k = 0; k < count; ++k) {
        Staff* staff = staves[k];
        if (staff->options & kHiddenStaff)
            continue;
        // A beat past a staff's table reads its last entry, as its walks do;
        // an empty table has no sign at all.
        const std::vector<int32_t>& byBeat = LatestSignTimesOf(staff, sweep)->byBeat;
        if (byBeat.empty())
            continue;
        const auto take = [place = static_cast<uint32_t>(k)](FreeSpaceSignMaxima& at, int32_t latest) {
            if (latest > at.greatest) {
                at.second = at.greatest;
                at.greatest = latest;
                at.greatestPlace = place;
            } else if (latest > at.second) {
                at.second = latest;
            }
        };
        FreeSpaceSignMaxima* const maxima = m_freeSpaceSignMaxima.data();
        const size_t listed = std::min(beats, byBeat.size());
        for (size_t beat = 0; beat < listed; ++beat)
            take(maxima[beat], byBeat[beat]);
        for (size_t beat = listed; beat < beats; ++beat)
            take(maxima[beat], byBeat.back());
    }
    m_freeSpaceSignBeatTicks = beatTicks;
    m_freeSpaceSigns = FreeSpaceSigns::kMade;
}

bool Song::NoOtherStaffSignAfter(size_t ownPlace, int32_t time, uint32_t sweep)
{
    if (m_freeSpaceSigns == FreeSpaceSigns::kUnmade)
        MakeFreeSpaceSignMaxima(sweep);
    if (m_freeSpaceSigns != FreeSpaceSigns::kMade || time < 0)
        return false;
    // Every staff's walk stays within the beat of this length the time falls in.
    const size_t beat = static_cast<size_t>(time / m_freeSpaceSignBeatTicks + 1);
    const FreeSpaceSignMaxima& at = m_freeSpaceSignMaxima[std::min(beat, m_freeSpaceSignMaxima.size() - 1)];
    const int32_t others = at.greatestPlace == ownPlace ? at.second : at.greatest;
    return others <= time;
}

void Song::FreeSpacePlacing(const Staff* staff, bool placing, bool barWalksKept)
{
    m_freeSpacePlacing = placing ? staff : nullptr;
    if (!placing && !barWalksKept)
        if (const auto place = m_freeSpacePlaces.find(staff);
            place != m_freeSpacePlaces.end() && place->second < m_freeSpacePlacements.size())
            ++m_freeSpacePlacements[place->second];
    FreeSpaceIndexChanged(staff);
}

bool Song::FreeSpaceFromMaxima(StaffItem* item, int16_t beat, int32_t time, int64_t* greatest)
{
    if (m_freeSpaceMaximaOff || m_freeSpaceMemos == 0 || m_freeSpaceSweeps == 0 || beat < 0 ||
        m_freeSpacePlaces.size() != staves.size() || (m_freeSpacePlacing && m_freeSpacePlacing != item->staff))
        return false;
    const size_t count = staves.size();
    bool refused = false;
    const uint32_t sweep = CurrentFreeSpaceSweep();
    // A placement asks for its own staff's items, query after query: the
    // place of the staff last looked up is kept (the places stand while
    // the maxima live).
    if (m_freeSpaceOwnStaff != item->staff) {
        const auto own = m_freeSpacePlaces.find(item->staff);
        m_freeSpaceOwnPlace = own == m_freeSpacePlaces.end() ? SIZE_MAX : own->second;
        m_freeSpaceOwnStaff = item->staff;
    }
    const size_t ownPlace = m_freeSpaceOwnPlace;
    // Mostly no other staff has a sign in the beat after the time: each
    // one's walk is empty, and only the item's own staff is walked.
    if (NoOtherStaffSignAfter(ownPlace, time, sweep)) {
        int64_t best = 0;
        if (ownPlace != SIZE_MAX && !(item->staff->options & kHiddenStaff))
            best = std::max(best, FreeSpaceWalk(item->staff, item, item->NextItemOnSameBeat(), beat, time));
        *greatest = best;
        return true;
    }
    // The walk of the staff at a place in the list, as another staff's, in
    // two steps: the search of its index (false when the answer is known
    // without a walk, in `*value`), then the walk from the entry found.
    size_t leaves = 0; // where the tree's leaves' entries start
    const auto searchOf = [&](size_t k, int64_t* value) -> bool {
        Staff* staff = staves[k];
        FreeSpaceLeaf& leaf = m_freeSpaceLeaves[leaves + k];
        leaf.barWalk = false;
        // The staff being placed is asked only by its own items, which
        // walk it themselves; it is taken in again once placed.
        if ((staff->options & kHiddenStaff) || staff == m_freeSpacePlacing) {
            *value = INT64_MIN;
            return false;
        }
        // Most staves have no sign in the beat after the time: the walk's
        // answer whatever the index holds.
        const int32_t walkBeat = WalkBeatAtTime(staff, time);
        if (NoSignAfter(staff, time, walkBeat, sweep)) {
            *value = 0;
            return false;
        }
        if (!UseFreeSpaceIndex(staff)) {
            refused = true;
            *value = INT64_MIN;
            return false;
        }
        // The entries of one reading never move: the search for this beat
        // and time found the same entry before.
        const uint32_t readings = staff->freeSpaceIndex.readings;
        if (leaf.entry == UINT32_MAX || leaf.readings != readings) {
            leaf.entry = static_cast<uint32_t>(FindIndexEntry(staff, time, walkBeat));
            leaf.readings = readings;
        }
        leaf.placements = m_freeSpacePlacements[k];
        leaf.relayouts = layout.relayoutsDone;
        return true;
    };
    const auto walkFromSearch = [&](size_t k) -> int64_t {
        Staff* staff = staves[k];
        FreeSpaceLeaf& leaf = m_freeSpaceLeaves[leaves + k];
        return FreeSpaceWalkFromEntry(staff, item, leaf.entry, beat, time, WalkBeatAtTime(staff, time), &leaf.barWalk);
    };
    const auto walkOf = [&](size_t k) -> int64_t {
        int64_t value = 0;
        return searchOf(k, &value) ? walkFromSearch(k) : value;
    };
    // Whether the leaf's walk reads what it read: a walk of a bar line and
    // a firm item after it, with the staff's index the same reading of the
    // same chain, no placement since that did not keep such walks, and no
    // relayout in between.
    const auto standsAsWalked = [&](size_t k) {
        const FreeSpaceLeaf& leaf = m_freeSpaceLeaves[leaves + k];
        const Staff* staff = staves[k];
        const Staff::FreeSpaceIndex& index = staff->freeSpaceIndex;
        return leaf.barWalk && leaf.readings == index.readings && index.built &&
               index.chainChanges == staff->chainChanges && !index.negativeBeat && !index.placing &&
               leaf.placements == m_freeSpacePlacements[k] && leaf.relayouts == layout.relayoutsDone &&
               !(staff->options & kHiddenStaff);
    };
    // The tree of the beat and time: found along the beat's chain, or made
    // and chained on. Places, not addresses: the lists may grow.
    if (m_freeSpaceMaximaOfBeat.size() <= static_cast<size_t>(beat))
        m_freeSpaceMaximaOfBeat.resize(static_cast<size_t>(beat) + 1, 0);
    uint32_t found = m_freeSpaceMaximaOfBeat[static_cast<size_t>(beat)];
    uint32_t last = 0;
    while (found != 0 && m_freeSpaceMaxima[found - 1].time != time) {
        last = found;
        found = m_freeSpaceMaxima[found - 1].nextOfBeat;
    }
    const bool added = found == 0;
    if (added) {
        m_freeSpaceMaxima.push_back({m_freeSpaceTrees.size(), 0, time, 0});
        found = static_cast<uint32_t>(m_freeSpaceMaxima.size());
        (last == 0 ? m_freeSpaceMaximaOfBeat[static_cast<size_t>(beat)] : m_freeSpaceMaxima[last - 1].nextOfBeat) = found;
        m_freeSpaceTrees.resize(m_freeSpaceTrees.size() + 2 * count, INT64_MIN);
        m_freeSpaceLeaves.resize(m_freeSpaceLeaves.size() + count);
    }
    const size_t keyAt = found - 1;
    const size_t base = m_freeSpaceMaxima[keyAt].tree;
    leaves = base / 2;
    const auto tree = [&](size_t node) -> int64_t& { return m_freeSpaceTrees[base + node]; };
    if (!added) {
        // A tree asked again was mostly made while another staff was placed,
        // and has left the cache since: its nodes and leaves are asked for
        // together before the replay and the search read them one by one.
        const auto ask = [](const void* first, size_t bytes) {
            const auto from = reinterpret_cast<uintptr_t>(first) & ~(kCacheLine - 1);
            const auto end = reinterpret_cast<uintptr_t>(first) + bytes;
            for (uintptr_t line = from; line < end; line += kCacheLine)
                __builtin_prefetch(reinterpret_cast<const void*>(line));
        };
        ask(&m_freeSpaceTrees[base], 2 * count * sizeof(int64_t));
        ask(&m_freeSpaceLeaves[leaves], count * sizeof(FreeSpaceLeaf));
    }
    if (added) {
        // Every staff's index is searched before any is walked: each walk
        // reads items of its own staff only, far from the others' in
        // memory, and the searches ask for the items they find, so the
        // waits for all of them overlap. The searches and the walks keep
        // the staves' order, each its own, and every staff searched before
        // a refusal is walked, as one by one.
        // The entries each search reads first are asked for ahead of all:
        // the searches of a tree lie some measures on from the last ones
        // made on each staff, when the placing staff's tree came first.
        for (Staff* staff : staves) {
            const std::vector<Staff::FreeSpaceIndexEntry>& entries = staff->freeSpaceIndex.entries;
            const size_t hint = staff->freeSpaceIndex.hint;
            if (hint >= entries.size())
                continue;
            const size_t guess = GuessedStart(entries, entries.size(), hint, WalkBeatAtTime(staff, time));
            // Addresses counted as numbers: the line after may lie past the end.
            const auto from = reinterpret_cast<uintptr_t>(entries.data() + (guess > 0 ? guess - 1 : 0));
            for (uintptr_t line = 0; line < kGuessedLinesRead; ++line)
                __builtin_prefetch(reinterpret_cast<const void*>(from + line * kCacheLine));
        }
        std::vector<uint8_t>& walks = m_freeSpaceLeafWalks;
        walks.assign(count, 0);
        for (size_t k = 0; k < count && !refused; ++k) {
            int64_t value = 0;
            walks[k] = searchOf(k, &value) ? 1 : 0;
            tree(count + k) = value;
        }
        // A walk from a bar line reads the item after it too: asked for
        // once every search asked for its bar line.
        for (size_t k = 0; k < count; ++k) {
            const std::vector<Staff::FreeSpaceIndexEntry>& entries = staves[k]->freeSpaceIndex.entries;
            if (const uint32_t entry = m_freeSpaceLeaves[leaves + k].entry; walks[k] && entry < entries.size())
                __builtin_prefetch(entries[entry].item->next);
        }
        for (size_t k = 0; k < count; ++k)
            if (walks[k])
                tree(count + k) = walkFromSearch(k);
        for (size_t node = count - 1; node >= 1; --node)
            tree(node) = std::max(tree(2 * node), tree(2 * node + 1));
    } else {
        // A staff listed more than once since (its placement begins and
        // ends) is walked once: its walk reads only its own items, which the
        // others' walks leave as they are. The staff being placed is left
        // out of its own items' answers and keeps its leaf until its
        // placement ends; a walk that reads what it read is not taken again.
        if (m_freeSpaceReplayed.size() != count || ++m_freeSpaceReplaySerial == 0) {
            m_freeSpaceReplayed.assign(count, 0);
            m_freeSpaceReplaySerial = 1;
        }
        for (size_t change = m_freeSpaceMaxima[keyAt].changesTaken; change < m_freeSpaceChanges.size() && !refused; ++change) {
            const size_t place = m_freeSpaceChanges[change];
            if (m_freeSpaceReplayed[place] == m_freeSpaceReplaySerial)
                continue;
            m_freeSpaceReplayed[place] = m_freeSpaceReplaySerial;
            if (staves[place] == m_freeSpacePlacing || standsAsWalked(place))
                continue;
            size_t node = count + place;
            const int64_t walked = walkOf(place);
            // Mostly a staff's walk comes out as before: the greatest above
            // it stand as they are.
            if (walked == tree(node))
                continue;
            tree(node) = walked;
            for (node /= 2; node >= 1; node /= 2)
                tree(node) = std::max(tree(2 * node), tree(2 * node + 1));
        }
    }
    if (refused) {
        m_freeSpaceMaximaOff = true;
        return false;
    }
    m_freeSpaceMaxima[keyAt].changesTaken = m_freeSpaceChanges.size();
    const auto greatestIn = [&](size_t low, size_t high) {
        int64_t best = INT64_MIN;
        for (low += count, high += count; low < high; low /= 2, high /= 2) {
            if (low & 1)
                best = std::max(best, tree(low++));
            if (high & 1)
                best = std::max(best, tree(--high));
        }
        return best;
    };
    int64_t best = 0;
    if (ownPlace == SIZE_MAX) {
        best = std::max(best, greatestIn(0, count));
    } else {
        best = std::max({best, greatestIn(0, ownPlace), greatestIn(ownPlace + 1, count)});
        if (!(item->staff->options & kHiddenStaff))
            best = std::max(best, FreeSpaceWalk(item->staff, item, item->NextItemOnSameBeat(), beat, time));
    }
    *greatest = best;
    return true;
}

Song::FreeSpaceSweep::FreeSpaceSweep(Song& song) : m_song(song)
{
    if (m_song.m_freeSpaceSweeps++ == 0 && ++m_song.m_freeSpaceSweepSerial == 0)
        ++m_song.m_freeSpaceSweepSerial;
    if (m_song.m_freeSpaceSweeps == 1)
        for (Staff* staff : m_song.staves)
            if (staff)
                staff->freeSpaceIndex.built = false;
}

Song::FreeSpaceSweep::~FreeSpaceSweep()
{
    if (--m_song.m_freeSpaceSweeps == 0)
        for (Staff* staff : m_song.staves)
            if (staff) {
                // Beats and times change before the next sweep.
                staff->freeSpaceIndex.built = false;
                staff->freeSpaceIndex.entries.clear();
                staff->freeSpaceIndex.unread = nullptr;
            }
}

Song::FreeSpaceMemo::FreeSpaceMemo(Song& song) : m_song(song)
{
    if (m_song.m_freeSpaceMemos++ == 0) {
        m_song.m_freeSpaceMemo.clear();
        m_song.StartFreeSpaceMaxima();
    }
}

Song::FreeSpaceMemo::~FreeSpaceMemo()
{
    if (--m_song.m_freeSpaceMemos == 0) {
        m_song.m_freeSpaceMemo.clear();
        m_song.m_freeSpaceMaxima.clear();
        m_song.m_freeSpaceMaximaOfBeat.clear();
        m_song.m_freeSpaceTrees.clear();
        m_song.m_freeSpaceLeaves.clear();
        m_song.m_freeSpacePlaces.clear();
        m_song.m_freeSpaceOwnStaff = nullptr;
        m_song.m_freeSpaceChanges.clear();
        m_song.m_freeSpaceMaximaOff = true;
    }
}

// ---- drawing a page -------------------------------------------------------------------

void Song::ResetStaffDrawState()
{
    if (layout.viewMode == kPageView && layout.currentPage > 1)
        return;
    for (Staff* staff : staves)
        staff->drawInSegment = staff->startsInSegment;
}

void Song::SetPageStartItems()
{
    for (Staff* staff : staves)
        staff->SetCurrentPageItem(layout.currentPage);
    layout.drawingYOffset = 0;
}

void Song::AdvanceDrawingSystem()
{
    if (layout.drawingSystemIndex < 0)
        layout.drawingSystemIndex = 0;
    if (static_cast<size_t>(layout.drawingSystemIndex) >= layout.systemHeights.size())
        layout.systemHeights.push_back(layout.defaultSystemHeight);
    layout.drawingYOffset = Clamp32(static_cast<int64_t>(layout.drawingYOffset) + GetSystemHeight(layout.drawingSystemIndex));
    ++layout.drawingSystemIndex;
}

void Song::ListSystemAdvancesBefore(int32_t end)
{
    // A system's top sums the listed advances only: a page reached past
    // pages never drawn stood a page lower, off the paper, and a page's
    // systems stood one system lower until each had been drawn once.
    if (end > 0 && static_cast<size_t>(end) > layout.systemHeights.size())
        layout.systemHeights.resize(static_cast<size_t>(end), layout.defaultSystemHeight);
}

int32_t Song::GetDrawingSystemOffset() const
{
    if (layout.viewMode != kPageView)
        return 0;
    return Clamp32(static_cast<int64_t>(GetSystemHeight(layout.drawingSystemIndex)) + layout.drawingYOffset);
}

void Song::DrawSystemStartBar(int32_t systemIndex)
{
    if (staves.size() >= 2)
        ::DrawStartBar(this, systemIndex);
}

void Song::AssignBeatSystems()
{
    if (beatTable && longestStaff) {
        int system = 0;
        int beat = 1;
        for (StaffItem* item = longestStaff->firstItem; item; item = item->next) {
            for (; beat <= item->beatNumber; ++beat)
                beatTable->SetBeatSystem(system, beat);
            // The next system starts at the beat after a break item's.
            if (item->flags & kBreakAfter)
                ++system;
        }
        const int end = std::min<int>(static_cast<int>(beatTable->records.size()) - 1, BeatTable::kMaxRecords - 1);
        for (; beat <= end; ++beat)
            beatTable->SetBeatSystem(system, beat);
    }
    // Playback follows: the play timer's thread reads the page top from here on.
    PublishPageTop();
}

void Song::PublishPageTop() { GetCurrentPageTop(); }

void Song::RemoveSystemStartItemsAll(int32_t first, int32_t last)
{
    for (Staff* staff : staves)
        staff->RemoveSystemStartItems(first, last);
}

// ---- propagation of a system break ----------------------------------------------------

void Song::PropagateSystemBreak(Staff* longest, StaffItem* breakItem)
{
    SystemBreakPropagation(*this, longest, breakItem).Run();
}

} // namespace CantavoCore
