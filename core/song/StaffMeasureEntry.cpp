// Notes and rests clicked into a barred staff keep its measures whole: the
// rests of the measure make room for them, and a measure that notes already
// fill sends the next click on into the measure after it. Bar lines of the
// staff so stay in line with those of the other staves.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/music/MeterDefinition.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int16_t kFirstRestCode = 176;
constexpr int kPlainBarCode = 162;
// Plain rests from the whole down to the sixty-fourth: duration types 1 to 7.
constexpr int kWholeRestType = 1;
constexpr int kSixtyFourthRestType = 7;

int32_t RestTicks(int type) { return (64 >> (type - 1)) * kTicksPerSixtyFourth; }

bool IsRestItem(const StaffItem* item) { return item->kind == kStaffItemRest; }

// The notes and rests of the measure that holds `item`, in order, with the
// measure's length; empty when the measure is not one this file may change.
struct Measure {
    std::vector<StaffItem*> items;
    int32_t length = 0;
};

// `barred`: whether the staff has bar lines, which a paste knows without
// counting them again for each item.
Measure MeasureOf(Staff& staff, StaffItem* item, bool barred)
{
    Measure measure;
    if (!item || (staff.flags & kStaffGuided) || !barred)
        return measure;
    MeterDefinition meter;
    item->GetMeter(&meter);
    measure.length = meter.MeasureTicks();
    StaffItem* start = item->kind == kStaffItemBar ? item : item->PreviousBar();
    const int voice = IsNoteOrRestKind(item->kind) ? item->GetVoice() : 0;
    for (StaffItem* at = start ? start->GetNext() : staff.firstItem; at && at->kind != kStaffItemBar; at = at->GetNext()) {
        if (!IsNoteOrRestKind(at->kind))
            continue;
        // Several voices share the measure's time, and a multi-measure rest
        // or a filler stands for more than it shows: such a measure stays.
        const bool otherVoice = voice != 0 && at->GetVoice() != voice;
        if (otherVoice || at->itemCode == kMultiMeasureRestCode || at->IsMeasureFiller() ||
            (at->flags & kItemHidden)) {
            measure.items.clear();
            return measure;
        }
        measure.items.push_back(at);
    }
    return measure;
}

int32_t Sum(const std::vector<StaffItem*>& items)
{
    int32_t sum = 0;
    for (StaffItem* item : items)
        sum += item->GetMeasuredTicks();
    return sum;
}

StaffItem* EntryPointAfterIn(Staff& staff, StaffItem* after, bool barred)
{
    if (!after || !IsNoteOrRestKind(after->kind))
        return after;
    StaffItem* next = after->GetNext();
    if (!next || next->kind != kStaffItemBar)
        return after;
    const Measure measure = MeasureOf(staff, after, barred);
    if (measure.items.empty() || measure.length <= 0)
        return after;
    for (StaffItem* item : measure.items)
        if (IsRestItem(item))
            return after;
    return Sum(measure.items) >= measure.length ? next : after;
}

// The meter a reindexing gives an item linked after `item`.
MeterDefinition MeterAfter(StaffItem* item)
{
    MeterDefinition meter;
    if (item)
        item->GetMeter(&meter);
    return meter;
}

} // namespace

StaffItem* Staff::EntryPointAfter(StaffItem* after) { return EntryPointAfterIn(*this, after, CountBars() != 0); }

StaffItem* Staff::EntryPointOnRest(StaffItem* rest)
{
    if (!rest || !IsRestItem(rest) || MeasureOf(*this, rest, CountBars() != 0).items.empty())
        return rest;
    return rest->GetPrevious();
}

void Staff::PutRestsAfter(StaffItem* place, int32_t position, int32_t length, int voice, RhythmWord ratio)
{
    // Inside a tuplet the rests are counted in its written values.
    if (ratio.numerator != 0 && ratio.denominator != 0) {
        length = length * ratio.numerator / ratio.denominator;
        position = 0;
    }
    // Each rest the largest value that fits and starts on a multiple of itself.
    for (int32_t left = length; left >= RestTicks(kSixtyFourthRestType);) {
        int type = kWholeRestType;
        while (type < kSixtyFourthRestType && (RestTicks(type) > left || position % RestTicks(type) != 0))
            ++type;
        StaffItem* rest = CreateItem(kStaffItemRest, kFirstRestCode + type, 0);
        if (!rest)
            return;
        // Plain values unless asked, also while notes are being entered as triplets.
        rest->SetTupletRatio(ratio);
        rest->SetVoice(voice);
        // The meter of its place, as the next reindexing gives it: a paste
        // reads the measure again before that.
        rest->meterInForce = MeterAfter(place);
        LinkItemAfter(place, rest);
        place = rest;
        position += RestTicks(type);
        left -= RestTicks(type);
    }
}

void Staff::MakeRoomInMeasure(StaffItem* item)
{
    if (!item || !IsNoteOrRestKind(item->kind) || !ContainsItem(item))
        return;
    // The meters, voices and bar lines in force around the new item.
    ReindexItems();
    if (FitIntoMeasure(item, CountBars() != 0) == MeasureFit::kLeft)
        return;
    ReindexItems();
    StampModificationTime();
}

Staff::MeasureFit Staff::FitIntoMeasure(StaffItem* item, bool barred, const std::function<void(bool)>& beforeChanging)
{
    const Measure measure = MeasureOf(*this, item, barred);
    if (measure.items.empty() || measure.length <= 0)
        return MeasureFit::kLeft;
    const std::vector<StaffItem*>& items = measure.items;
    size_t at = 0;
    while (at < items.size() && items[at] != item)
        ++at;
    if (at == items.size())
        return MeasureFit::kLeft;
    const bool noRests = std::none_of(items.begin(), items.end(), IsRestItem);

    // New lengths of the measure's rests (0 deletes one), and the rests
    // that follow the item when it took a measure rest's place.
    std::vector<int32_t> lengths(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        lengths[i] = items[i]->GetMeasuredTicks();
    std::vector<bool> changed(items.size(), false);
    int32_t restsAfterItem = 0;
    const int32_t ticks = lengths[at];
    if (items.size() == 2 && IsRestItem(items[1 - at]) && lengths[1 - at] >= measure.length) {
        // The measure's rest gives way: the item opens the measure.
        lengths[1 - at] = 0;
        changed[1 - at] = true;
        restsAfterItem = measure.length > ticks ? measure.length - ticks : 0;
    } else {
        int32_t excess = Sum(items) - measure.length;
        std::vector<size_t> order;
        for (size_t i = at + 1; i < items.size(); ++i)
            order.push_back(i);
        for (size_t i = at; i-- > 0;)
            order.push_back(i);
        for (size_t i : order) {
            if (excess <= 0)
                break;
            if (!IsRestItem(items[i]))
                continue;
            const int32_t taken = lengths[i] < excess ? lengths[i] : excess;
            lengths[i] -= taken;
            excess -= taken;
            changed[i] = true;
        }
    }

    if (beforeChanging) {
        const bool any = restsAfterItem > 0 || std::find(changed.begin(), changed.end(), true) != changed.end();
        if (any)
            beforeChanging(std::find(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(at), true) !=
                           changed.begin() + static_cast<std::ptrdiff_t>(at));
    }
    const int voice = item->GetVoice();
    int32_t position = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (changed[i]) {
            StaffItem* place = items[i]->GetPrevious();
            DeleteKeepingPlace(items[i]);
            PutRestsAfter(place, position, lengths[i], voice);
        }
        position += lengths[i];
        if (i == at && restsAfterItem > 0) {
            PutRestsAfter(item, position, restsAfterItem, voice);
            position += restsAfterItem;
        }
    }
    insertionItem = item;
    return noRests ? MeasureFit::kNoRests : MeasureFit::kFitted;
}

namespace {

bool KeepsItsBeat(const StaffItem* item)
{
    return item->kind == kStaffItemSymbol || item->kind == kStaffItemPerformanceDirection;
}

// The meters the next reindexing would give the items after `from` up to
// the next bar line or time signature: a pasted time signature leaves those
// after it behind until then, and the measure walks read them.
void RefreshMetersAfter(StaffItem* from)
{
    const MeterDefinition meter = MeterAfter(from);
    for (StaffItem* item = from->GetNext(); item && item->kind != kStaffItemTimeSignature; item = item->GetNext()) {
        item->meterInForce = meter;
        if (item->kind == kStaffItemBar)
            break;
    }
}

// Whether `item`, a pasted note right after `last`, joins the measure of
// notes of its voice that `last` was fitted into, as the measure walk would
// take it: a note of that voice and meter that stands for its own value.
bool JoinsNotesOnly(StaffItem* item, StaffItem* last)
{
    MeterDefinition meter, lastMeter;
    item->GetMeter(&meter);
    last->GetMeter(&lastMeter);
    return item->kind == kStaffItemNote && last->kind == kStaffItemNote && item->GetVoice() == last->GetVoice() &&
           !item->IsMeasureFiller() && !(item->flags & kItemHidden) && item->itemCode != kMultiMeasureRestCode &&
           meter.MeasureTicks() == lastMeter.MeasureTicks();
}

} // namespace

// Each item goes in as a click enters it, but the staff is reindexed and
// timed once at the end: doing so for each item made a long paste
// quadratic. The measure walks in between read only voices, lengths and
// meters, and the meters are kept current around the insertion point.
//
// A pasted symbol or performance direction keeps a beat counted from the
// beat the item before it had when it went in, which the timing gives. That
// beat is read after the next timing instead, as long as nothing before
// that item changes meanwhile: the paste goes in forwards, and only a
// measure's rests before a newly fitted note change behind the insertion
// point. Where they would, the staff is timed first.
class Staff::MeasurePaste {
public:
    explicit MeasurePaste(Staff& staff) : m_staff(staff), m_barred(staff.CountBars() != 0) { m_bars.Count(staff); }

    void Paste(StaffItem* chain)
    {
        // A leading clef, key or time signature goes where the first note
        // would: past the bar line of a measure that notes fill.
        if (chain && IsSignatureKind(chain->kind) && m_staff.insertionItem)
            MoveTo(EntryPointAfterIn(m_staff, m_staff.insertionItem, m_barred));
        m_opened = OpenedBefore(m_staff.insertionItem);
        for (StaffItem* source = chain; source; source = source->next)
            Step(source);
        m_deletions.reset();
        if (m_passesOwed) {
            m_staff.RetimeAfterInsertion();
            SettlePendingBeats();
        }
        if (m_endsReindexed)
            m_staff.ReindexItems();
    }

private:
    // Whether a bar line stands at or after the insertion point, kept as
    // the point moves on one item at a time: the chain's last bar line and
    // whether the point has passed it. A walk to the next bar line for each
    // pasted bar line went to the chain's end once the point was past the
    // last one.
    class BarLinesAhead {
    public:
        void Count(const Staff& staff)
        {
            m_last = nullptr;
            for (StaffItem* item = staff.lastItem; item && !m_last; item = item->GetPrevious())
                if (item->kind == kStaffItemBar)
                    m_last = item;
            m_ahead = false;
            for (StaffItem* item = staff.insertionItem ? staff.insertionItem : staff.firstItem; item && !m_ahead;
                 item = item->GetNext())
                m_ahead = item->kind == kStaffItemBar;
        }

        bool Ahead() const { return m_ahead; }

        // The point went from `from` to `to`, the item right after it (or
        // an item in front of every bar line, from no point at all).
        void Moved(const StaffItem* from, StaffItem* to)
        {
            if (from == to)
                return;
            if (to->kind == kStaffItemBar) {
                if (!m_ahead)
                    m_last = to;
                m_ahead = true;
            } else if (from && from == m_last) {
                m_ahead = false;
            }
        }

    private:
        StaffItem* m_last = nullptr;
        bool m_ahead = false;
    };

    // A pasted mark whose beat is counted from its anchor's once the
    // anchor is timed.
    struct PendingBeat {
        StaffItem* mark;
        StaffItem* source;
        StaffItem* anchor;
    };

    void Step(StaffItem* source)
    {
        Staff& staff = m_staff;
        if (source->kind == kStaffItemBar && m_bars.Ahead() && !Overfilled())
            return;
        const bool noteOrRest = IsNoteOrRestKind(source->kind);
        if (noteOrRest && staff.insertionItem) {
            RefreshMetersAfter(staff.insertionItem);
            StaffItem* const entry = EntryPointAfterIn(staff, staff.insertionItem, m_barred);
            MoveTo(entry);
        }
        StaffItem* const before = staff.insertionItem;
        const bool mark = KeepsItsBeat(source);
        StaffItem* const anchor = before || !mark ? before : staff.LastLeadingSignature();
        // A pasted mark as anchor has been timed once since it went in.
        if (mark && anchor && m_pastedMarks.count(anchor) && anchor->beatNumber < 1)
            anchor->beatNumber = 1;
        // The clipboard's chain lent one item at a time.
        StaffItem* following = source->next;
        source->next = nullptr;
        const bool linked = staff.LinkClipboardItems(source);
        source->next = following;
        if (!linked)
            return;
        // Something went in since the last timing: the anchor's beat is not
        // timed yet. (A deleted item's memory may be taken by a new one, so
        // no item is remembered as timed.)
        const bool anchorUntimed = m_passesOwed;
        m_passesOwed = true;
        m_endsReindexed = false;
        StaffItem* const item = staff.insertionItem;
        if (item != before) {
            m_bars.Moved(before, item);
            if (item->kind == kStaffItemBar) {
                m_unsettled = false;
                m_opened = true;
            }
            if (item->kind == kStaffItemTimeSignature)
                item->GetMeter(&item->meterInForce);
            else
                item->meterInForce = MeterAfter(item->GetPrevious());
        }
        if (mark && item != before && anchor) {
            m_pastedMarks.insert(item);
            const bool pendingAnchor = m_pendingMarks.count(anchor) != 0;
            if (pendingAnchor || (!KeepsItsBeat(anchor) && anchorUntimed)) {
                m_pending.push_back({item, source, anchor});
                m_pendingMarks.insert(item);
                m_unsettled = true;
                // In the first measure the pickup, which the whole measure
                // sets, moves the anchor's beat: timed now.
                if (!pendingAnchor && InFirstMeasure(anchor))
                    Retime();
            }
        }
        if (noteOrRest && item != before) {
            Fit(item, NextKeepsBeatFrom(item, following));
            m_endsReindexed = true;
        } else {
            m_notesOnlyAfter = nullptr;
        }
    }

    static bool InFirstMeasure(StaffItem* item) { return item->kind != kStaffItemBar && !item->PreviousBar(); }

    // The next pasted item that is not a bar line keeps a beat counted
    // from `point`.
    static bool NextKeepsBeatFrom(const StaffItem* point, const StaffItem* following)
    {
        if (KeepsItsBeat(point))
            return false;
        while (following && following->kind == kStaffItemBar)
            following = following->next;
        return following && KeepsItsBeat(following);
    }

    void MoveTo(StaffItem* entry)
    {
        m_bars.Moved(m_staff.insertionItem, entry);
        if (entry != m_staff.insertionItem && entry->kind == kStaffItemBar) {
            m_unsettled = false;
            m_opened = true;
        }
        m_staff.insertionItem = entry;
    }

    // No note or rest stands between `point` and the bar line or staff
    // start before it.
    static bool OpenedBefore(StaffItem* point)
    {
        for (StaffItem* item = point; item && item->kind != kStaffItemBar; item = item->GetPrevious())
            if (IsNoteOrRestKind(item->kind))
                return false;
        return true;
    }

    // Whether the pasted notes that opened the insertion point's measure
    // have run past its length with no rest to give way: the staff's bar
    // line ahead then closes no measure of theirs, and a pasted bar line
    // goes in. A paste into the middle of a measure leaves it as clicks
    // there would.
    bool Overfilled()
    {
        if (!m_opened)
            return false;
        StaffItem* last = m_staff.insertionItem;
        while (last && last->kind != kStaffItemBar && !IsNoteOrRestKind(last->kind))
            last = last->GetPrevious();
        if (!last || last->kind != kStaffItemNote)
            return false;
        const Measure measure = MeasureOf(m_staff, last, m_barred);
        return !measure.items.empty() && measure.length > 0 &&
               std::none_of(measure.items.begin(), measure.items.end(), IsRestItem) && Sum(measure.items) > measure.length;
    }

    // `item`'s measure keeps its length. A note that follows the last one
    // fitted into a measure without rests leaves that measure as it is, and
    // a long paste in the middle of a full measure need not walk it again
    // for each note.
    void Fit(StaffItem* item, bool anchorToBe)
    {
        if (m_notesOnlyAfter && item->GetPrevious() == m_notesOnlyAfter && JoinsNotesOnly(item, m_notesOnlyAfter)) {
            m_notesOnlyAfter = item;
            return;
        }
        RefreshMetersAfter(item);
        // Rests before the item that change would move the beat of an
        // anchor before them, or of the item itself when a mark follows it.
        const auto beforeChanging = [this, item, anchorToBe](bool behind) {
            if ((anchorToBe && (behind || InFirstMeasure(item))) || (behind && m_unsettled && !m_pending.empty()))
                Retime();
        };
        const MeasureFit fit = m_staff.FitIntoMeasure(item, m_barred, beforeChanging);
        m_notesOnlyAfter = fit == MeasureFit::kNoRests ? item : nullptr;
    }

    // The reindexing and timing now, and the beats they give the pending marks.
    void Retime()
    {
        m_deletions.reset();
        m_staff.RetimeAfterInsertion();
        m_deletions.emplace(m_staff);
        m_passesOwed = false;
        m_notesOnlyAfter = nullptr;
        SettlePendingBeats();
        // The timing drops a bar line that follows another.
        m_bars.Count(m_staff);
    }

    // Each mark's beat from its anchor's, in the order they went in, and
    // held to beat 1 as the timing holds it.
    void SettlePendingBeats()
    {
        for (const PendingBeat& pending : m_pending) {
            const int shift = pending.anchor->beatNumber < 0 ? 0 : pending.anchor->beatNumber;
            pending.mark->SetBeatNumber(static_cast<int16_t>(pending.source->beatNumber + shift));
            if (pending.mark->beatNumber < 1)
                pending.mark->beatNumber = 1;
        }
        m_pending.clear();
        m_pendingMarks.clear();
        m_unsettled = false;
    }

    Staff& m_staff;
    const bool m_barred;
    // Deleted rests leave the lists that name items in one walk, always
    // before a reindexing rebuilds those lists: a new item may take the
    // place in memory of one deleted.
    std::optional<DeletionBatch> m_deletions{std::in_place, m_staff};
    BarLinesAhead m_bars;
    bool m_passesOwed = false;
    bool m_endsReindexed = false;
    // The last note fitted into a measure that holds no rest.
    StaffItem* m_notesOnlyAfter = nullptr;
    std::vector<PendingBeat> m_pending;
    std::unordered_set<const StaffItem*> m_pastedMarks;
    std::unordered_set<const StaffItem*> m_pendingMarks;
    // Pending beats whose anchors are in the insertion point's measure.
    bool m_unsettled = false;
    // Only pasted items stand between the insertion point's measure's bar
    // line and the point.
    bool m_opened = false;
};

void Staff::PasteIntoMeasures(StaffItem* chain) { MeasurePaste(*this).Paste(chain); }

int32_t Staff::RoomAfterInMeasure(StaffItem* item)
{
    if (item)
        item = item->GetChordHead();
    if (!item || !IsNoteOrRestKind(item->kind) || !ContainsItem(item))
        return -1;
    ReindexItems();
    const Measure measure = MeasureOf(*this, item, CountBars() != 0);
    if (measure.items.empty() || measure.length <= 0)
        return -1;
    const int32_t lacking = measure.length - Sum(measure.items);
    int32_t room = lacking > 0 ? lacking : 0;
    bool after = false;
    for (StaffItem* at : measure.items) {
        if (after && IsRestItem(at))
            room += at->GetMeasuredTicks();
        after = after || at == item;
    }
    return room;
}

namespace {

// The rests of the item's tuplet ratio and voice that follow it unbroken.
std::vector<StaffItem*> TupletRestsAfter(StaffItem* item)
{
    std::vector<StaffItem*> rests;
    RhythmWord ratio;
    item->GetTupletRatio(&ratio);
    for (StaffItem* at = item->GetNext(); at && IsRestItem(at) && at->IsSameTupletRatio(ratio) &&
                                           at->GetVoice() == item->GetVoice();
         at = at->GetNext())
        rests.push_back(at);
    return rests;
}

} // namespace

int32_t Staff::TupletRoomAfter(StaffItem* item)
{
    if (item)
        item = item->GetChordHead();
    if (!item || !IsNoteOrRestKind(item->kind) || !item->HasTupletRatio() || !ContainsItem(item))
        return -1;
    return Sum(TupletRestsAfter(item));
}

void Staff::KeepTupletSpanAfter(StaffItem* last, int32_t freed)
{
    if (last)
        last = last->GetChordHead();
    if (freed == 0 || !last || !IsNoteOrRestKind(last->kind) || !last->HasTupletRatio() || !ContainsItem(last))
        return;
    RhythmWord ratio;
    last->GetTupletRatio(&ratio);
    if (freed < 0) {
        const std::vector<StaffItem*> rests = TupletRestsAfter(last);
        freed += Sum(rests);
        for (StaffItem* rest : rests)
            DeleteKeepingPlace(rest);
    }
    if (freed > 0)
        PutRestsAfter(last, 0, freed, last->GetVoice(), ratio);
    ReindexItems();
    StampModificationTime();
}

void Staff::ContinueWithMeasuresOf(std::vector<StaffItem*>& before, int measures)
{
    MeterDefinition meter;
    GetMeterAt(&meter, 1);
    const int32_t length = meter.MeasureTicks();
    if (length > 0) {
        ReindexItems();
        int32_t open = 0;
        int voice = 0;
        for (StaffItem* item = lastItem; item && item->kind != kStaffItemBar; item = item->GetPrevious())
            if (IsNoteOrRestKind(item->kind)) {
                open += item->GetMeasuredTicks();
                voice = item->GetVoice();
            }
        if (open > 0) {
            if (open < length)
                PutRestsAfter(lastItem, open, length - open, voice);
            AppendItem(CreateItem(kStaffItemBar, kPlainBarCode, 0));
        }
    }
    const int recorded = CountBars();
    int bars = 0;
    for (StaffItem*& item : before) {
        const bool bar = item->kind == kStaffItemBar;
        if (bars >= recorded && (length > 0 || !bar)) {
            AppendItem(item);
            item = nullptr;
        }
        bars += bar ? 1 : 0;
    }
    for (StaffItem* item : before)
        delete item;
    before.clear();
    for (int count = CountBars(); length > 0 && count < measures; ++count) {
        PutRestsAfter(lastItem, 0, length, 0);
        AppendItem(CreateItem(kStaffItemBar, kPlainBarCode, 0));
    }
    ReindexItems();
    StampModificationTime();
}

void Staff::KeepMeasureLengthAfter(StaffItem* last, int32_t freed)
{
    if (last)
        last = last->GetChordHead();
    if (freed == 0 || !last || !IsNoteOrRestKind(last->kind) || !ContainsItem(last))
        return;
    if (freed < 0) {
        // Longer values take the time of the measure's rests.
        MakeRoomInMeasure(last);
        return;
    }
    ReindexItems();
    const Measure measure = MeasureOf(*this, last, CountBars() != 0);
    if (measure.items.empty() || measure.length <= 0)
        return;
    int32_t position = 0;
    for (StaffItem* item : measure.items) {
        position += item->GetMeasuredTicks();
        if (item == last)
            break;
    }
    PutRestsAfter(last, position, freed, last->GetVoice());
    ReindexItems();
    StampModificationTime();
}

} // namespace CantavoCore
