// Rhythm transcription of one recorded beat: the onsets become a 32-slot
// mask, the mask and the onset count choose a rhythm pattern, and the
// pattern is written at the end of the staff with the onsets' pitches.

#include "instruments/RhythmTranscription.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/song/RecordedEvent.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace CantavoCore {

namespace {

constexpr RhythmWord kTripletRatio{3, 2};
// AttachTuplet's word: denominator in the high byte.
constexpr int kTripletWord = (2 << 8) | 3;
constexpr int32_t kSlots = 32;

bool IsOnsetSlot(uint32_t mask, int slot) { return slot >= 0 && slot < kSlots && ((mask >> (31 - slot)) & 1u); }

void SetRatioForChord(StaffItem* head, RhythmWord ratio)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        member->SetTupletRatio(ratio);
}

void ClearTiesForChord(StaffItem* head)
{
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        member->ClearTies();
}

// The recorded pitch: the song's transcription has put the resolved pitch
// code into the note field, the pitch field being 0 when none was given.
int32_t PitchOf(const RecordedEvent& event) { return event.pitch != 0 ? event.pitch : event.note; }

} // namespace

// ---- patterns, beats and grids -----------------------------------------------------------------

int TranscriptionPattern::Count() const
{
    int n = 0;
    while (n < kMaxEntries && entries[n].durationCode != 0)
        ++n;
    return n;
}

int32_t TranscriptionPattern::Ticks() const
{
    int32_t ticks = 0;
    for (int i = 0; i < Count(); ++i)
        ticks += DurationCodeTicks(entries[i].durationCode);
    return triplet ? ticks * 2 / 3 : ticks;
}

std::vector<int32_t> TranscriptionPattern::OnsetTicks() const
{
    std::vector<int32_t> onsets;
    int32_t at = 0;
    for (int i = 0; i < Count(); ++i) {
        if (i == 0 || !entries[i - 1].tiedForward)
            onsets.push_back(triplet ? at * 2 / 3 : at);
        at += DurationCodeTicks(entries[i].durationCode);
    }
    return onsets;
}

TranscriptionBeat TranscriptionBeatForSpan(int32_t spanMs, int32_t msPerQuarter)
{
    if (spanMs <= 0)
        return kNoTranscribedBeat;
    const int32_t spans[kTranscribedBeatCount] = {msPerQuarter / 2, msPerQuarter, msPerQuarter / 2 + msPerQuarter,
                                                  2 * msPerQuarter, 3 * msPerQuarter};
    for (int b = 0; b < kTranscribedBeatCount; ++b)
        if (spanMs == spans[b])
            return static_cast<TranscriptionBeat>(b);
    return kNoTranscribedBeat;
}

int32_t TranscriptionBeatTicks(TranscriptionBeat beat)
{
    static constexpr int32_t kTicks[kTranscribedBeatCount] = {7560, 15120, 22680, 30240, 45360};
    return beat >= 0 && beat < kTranscribedBeatCount ? kTicks[beat] : 0;
}

int32_t TranscriptionGridStep(int32_t gridCode)
{
    switch (gridCode & ~0x40) {
    case 3: return 15120;
    case 4: return 7560;
    case 5: return 3780;
    case 6: return 1890;
    default: return 0;
    }
}

bool IsOnsetMaskWithinTemplate(uint32_t tolerance, uint32_t mask)
{
    if (mask & ~tolerance)
        return false;
    int point = 0; // check point 1 is the beat start
    int slot = 0;
    while (slot < kSlots) {
        // The next window of the template.
        while (slot < kSlots && !IsOnsetSlot(tolerance, slot))
            ++slot;
        if (slot >= kSlots)
            return true;
        const int windowStart = slot;
        while (slot < kSlots && IsOnsetSlot(tolerance, slot))
            ++slot;
        if (point < windowStart || point >= slot)
            return false;
        // The next check point: past the run of onsets that starts here.
        int next = point;
        if (IsOnsetSlot(mask, next))
            while (IsOnsetSlot(mask, next))
                ++next;
        else
            ++next;
        while (next < kSlots && !IsOnsetSlot(mask, next))
            ++next;
        if (next >= kSlots)
            return true;
        point = next;
    }
    return true;
}

namespace {

constexpr int32_t kQuarterTicks = 15120;

// Plain or dotted values that together last `ticks`, longest first, or
// longest last where the time ends on a stretch edge but does not start on
// one (16~q, not q~16, from a quarter's second sixteenth to its end).
bool AddValues(std::vector<ExactPiece>& pieces, int32_t ticks, bool triplet, bool continued, bool longestLast)
{
    int32_t left = triplet ? ticks * 3 / 2 : ticks;
    if (left <= 0 || (triplet && ticks * 3 % 2 != 0))
        return false;
    const size_t first = pieces.size();
    while (left > 0) {
        ExactPiece piece;
        const int32_t rest = LargestPlainDurationNotAbove(&piece.durationCode, left);
        if (piece.durationCode == 0 || rest == left)
            return false;
        piece.triplet = triplet;
        pieces.push_back(piece);
        left = rest;
    }
    if (longestLast)
        std::reverse(pieces.begin() + static_cast<std::ptrdiff_t>(first), pieces.end());
    for (size_t i = first; i < pieces.size(); ++i)
        pieces[i].continued = i > first || continued;
    return true;
}

// A beat cut into stretches: `edges` runs from 0 to the beat's end, and
// `triplets` says for each stretch whether it is a triplet group.
struct Stretches {
    std::vector<int32_t> edges;
    std::vector<bool> triplets;

    size_t IndexOf(int32_t at) const
    {
        return static_cast<size_t>(std::upper_bound(edges.begin(), edges.end(), at) - edges.begin()) - 1;
    }
};

// Stretches of `unit` from the beat start, the last one shorter where the
// beat is no whole number of them.
Stretches EvenStretches(int32_t beatTicks, int32_t unit)
{
    Stretches stretches;
    for (int32_t at = 0; at < beatTicks; at += unit)
        stretches.edges.push_back(at);
    stretches.edges.push_back(beatTicks);
    stretches.triplets.assign(stretches.edges.size() - 1, false);
    return stretches;
}

// Each span from an onset (or the beat start) to the next onset (or the
// beat end) written in the values of the stretches it lies in: a span is
// cut where it enters or leaves a triplet stretch, and a straight span that
// is no single value is also cut at the stretch edges.
std::vector<ExactPiece> WriteSpans(const std::vector<int32_t>& onsets, int32_t beatTicks, const Stretches& stretches)
{
    std::vector<ExactPiece> pieces;
    std::vector<int32_t> spans;
    if (onsets.front() > 0)
        spans.push_back(0);
    spans.insert(spans.end(), onsets.begin(), onsets.end());
    spans.push_back(beatTicks);
    size_t lastGroup = stretches.triplets.size();
    for (size_t e = 0; e + 1 < spans.size(); ++e) {
        const int32_t from = spans[e];
        const int32_t to = spans[e + 1];
        bool anyTriplet = false;
        for (size_t k = stretches.IndexOf(from); k <= stretches.IndexOf(to - 1); ++k)
            anyTriplet = anyTriplet || stretches.triplets[k];
        uint16_t single = 0;
        const bool whole = LargestPlainDurationNotAbove(&single, to - from) == 0 && single != 0;
        if (!anyTriplet && whole) {
            pieces.push_back({single, false, false, false, false});
            continue;
        }
        bool continued = false;
        for (int32_t at = from; at < to;) {
            const size_t k = stretches.IndexOf(at);
            const int32_t end = std::min(to, stretches.edges[k + 1]);
            const bool triplet = stretches.triplets[k];
            const size_t before = pieces.size();
            const bool startsOnEdge = at == stretches.edges[k];
            const bool endsOnEdge = end == stretches.edges[k + 1];
            if (!AddValues(pieces, end - at, triplet, continued, endsOnEdge && !startsOnEdge))
                return {};
            if (triplet && k != lastGroup) {
                pieces[before].tupletStart = true;
                lastGroup = k;
            }
            continued = true;
            at = end;
        }
    }
    // A triplet group ends with the last value in its stretch.
    int32_t at = 0;
    for (ExactPiece& piece : pieces) {
        at += piece.triplet ? DurationCodeTicks(piece.durationCode) * 2 / 3 : DurationCodeTicks(piece.durationCode);
        if (piece.triplet && std::binary_search(stretches.edges.begin(), stretches.edges.end(), at))
            piece.tupletEnd = true;
    }
    return pieces;
}

} // namespace

std::vector<ExactPiece> ExactBeatPieces(const std::vector<int32_t>& onsets, int32_t beatTicks, int32_t step)
{
    const int32_t tripletStep = step * 4 / 3;
    if (onsets.empty() || onsets.front() < 0 || onsets.back() >= beatTicks || step <= 0 ||
        !std::is_sorted(onsets.begin(), onsets.end()))
        return {};
    auto straight = [&](int32_t from, int32_t to) {
        return std::all_of(onsets.begin(), onsets.end(),
                           [&](int32_t at) { return at < from || at >= to || at % step == 0; });
    };
    auto onTriplets = [&](int32_t from, int32_t to) {
        return std::all_of(onsets.begin(), onsets.end(),
                           [&](int32_t at) { return at < from || at >= to || (at - from) % tripletStep == 0; });
    };
    // Straight values cut at quarters (dotted quarters in a compound beat).
    const int32_t straightUnit = beatTicks == 2 * kQuarterTicks   ? kQuarterTicks
                                 : beatTicks == 3 * kQuarterTicks ? 3 * kQuarterTicks / 2
                                                                  : beatTicks;
    if (straight(0, beatTicks))
        return WriteSpans(onsets, beatTicks, EvenStretches(beatTicks, straightUnit));

    // One triplet group for the beat, against a group for each quarter (or
    // each eighth where a quarter mixes straight and triplet onsets): the
    // fewer values win, the smaller groups on a tie.
    std::vector<ExactPiece> whole;
    const bool plainBeat = beatTicks == kQuarterTicks / 2 || beatTicks == kQuarterTicks || beatTicks == 2 * kQuarterTicks;
    if (plainBeat && onTriplets(0, beatTicks)) {
        Stretches one = EvenStretches(beatTicks, beatTicks);
        one.triplets = {true};
        whole = WriteSpans(onsets, beatTicks, one);
    }
    // A group for each stretch that holds a triplet onset.
    auto grouped = [&](int32_t unit) -> std::vector<ExactPiece> {
        Stretches stretches = EvenStretches(beatTicks, unit);
        for (size_t k = 0; k + 1 < stretches.edges.size(); ++k) {
            const int32_t from = stretches.edges[k];
            const int32_t to = stretches.edges[k + 1];
            const bool plain = straight(from, to);
            if (!plain && (to - from) % tripletStep != 0)
                return {};
            if (!plain && !onTriplets(from, to))
                return {};
            stretches.triplets[k] = !plain;
        }
        return WriteSpans(onsets, beatTicks, stretches);
    };
    std::vector<ExactPiece> groups = grouped(kQuarterTicks);
    if (groups.empty())
        groups = grouped(kQuarterTicks / 2);
    if (!whole.empty() && (groups.empty() || whole.size() < groups.size()))
        return whole;
    return groups;
}

// ---- the staff's beat transcription ------------------------------------------------------------

namespace {

// A file's beat whose onsets all lie on the grid or its triplets (within an
// eighth of a step: a writer may start each note a tick late) is written as
// it stands; the tables would move such onsets where their templates do
// not reach.
std::vector<ExactPiece> ExactOnsetPieces(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first,
                                         int32_t end, int32_t span, int32_t beatStart, int32_t beatTicks,
                                         int32_t step)
{
    if (step <= 0 || span <= 0)
        return {};
    std::vector<int32_t> onsets;
    bool lateStart = false;
    bool seenNoteOn = false;
    int64_t latest = -1;
    const int32_t tripletStep = step * 4 / 3;
    for (int32_t i = first; i < end; ++i) {
        const RecordedEvent& event = *records[static_cast<size_t>(i)];
        if (event.kind == kRecordedNone)
            break;
        if (event.kind != kRecordedNoteOn)
            continue;
        if (!seenNoteOn)
            lateStart = event.inexact > 0;
        seenNoteOn = true;
        const int64_t time = event.time;
        if (time <= latest)
            continue;
        latest = time;
        if (time < beatStart)
            return {};
        const int64_t ticks = (time - beatStart) * beatTicks / span;
        int64_t onGrid = (ticks + step / 2) / step * step;
        if (std::abs(ticks - onGrid) > step / 8) {
            // Triplets count from the quarter they lie in.
            const int64_t quarter = ticks / kQuarterTicks * kQuarterTicks;
            onGrid = quarter + (ticks - quarter + tripletStep / 2) / tripletStep * tripletStep;
            if (std::abs(ticks - onGrid) > step / 8)
                return {};
        }
        if (!onsets.empty() && onGrid <= onsets.back())
            return {};
        onsets.push_back(static_cast<int32_t>(onGrid));
    }
    if (onsets.empty() || lateStart != (onsets.front() > 0))
        return {};
    return ExactBeatPieces(onsets, beatTicks, step);
}

// The entries of a pattern that take an onset (a tied entry's continuation
// takes none).
int OnsetEntries(const TranscriptionPattern& pattern)
{
    int count = 0;
    for (int i = 0; i < pattern.Count(); ++i)
        if (i == 0 || !pattern.entries[i - 1].tiedForward)
            ++count;
    return count;
}

// How far the pattern moves the beat's onsets from where they sound, at
// most, in ticks: each onset takes the pattern's next onset place, after
// the place a late start holds over.
int64_t PatternDisplacement(const TranscriptionPattern& pattern, const std::vector<std::unique_ptr<RecordedEvent>>& records,
                            int32_t first, int32_t end, int32_t span, int32_t beatStart, int32_t beatTicks,
                            bool lateStartTakesPlace)
{
    const std::vector<int32_t> places = pattern.OnsetTicks();
    size_t next = lateStartTakesPlace ? 1 : 0;
    int64_t worst = 0;
    bool any = false;
    uint32_t latest = 0;
    for (int32_t i = first; i < end && span > 0; ++i) {
        const RecordedEvent& event = *records[static_cast<size_t>(i)];
        if (event.kind == kRecordedNone)
            break;
        if (event.kind != kRecordedNoteOn || (any && event.time <= latest))
            continue;
        any = true;
        latest = event.time;
        if (next >= places.size())
            return std::numeric_limits<int64_t>::max();
        const int64_t at = (static_cast<int64_t>(event.time) - beatStart) * beatTicks / span;
        worst = std::max(worst, std::abs(at - places[next++]));
    }
    return worst;
}

// Moves each onset of a file's beat to the nearest point of the grid (or,
// with `triplets`, of the grid and the triplets of its quarters); onsets
// that meet become a chord. False, moving nothing, when an onset lies
// before the beat.
bool SnapOnsetsToGrid(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first, int32_t end,
                      int32_t span, int32_t beatStart, int32_t beatTicks, int32_t step, bool triplets)
{
    if (step <= 0 || span <= 0 || beatTicks < step)
        return false;
    const int32_t tripletStep = step * 4 / 3;
    std::vector<std::pair<RecordedEvent*, int64_t>> moves; // each onset and its place on the grid
    for (int32_t i = first; i < end; ++i) {
        RecordedEvent& event = *records[static_cast<size_t>(i)];
        if (event.kind == kRecordedNone)
            break;
        if (event.kind != kRecordedNoteOn)
            continue;
        if (static_cast<int64_t>(event.time) < beatStart)
            return false;
        const int64_t ticks = (static_cast<int64_t>(event.time) - beatStart) * beatTicks / span;
        int64_t onGrid = (ticks + step / 2) / step * step;
        if (triplets) {
            const int64_t quarter = ticks / kQuarterTicks * kQuarterTicks;
            const int64_t onTriplet = quarter + (ticks - quarter + tripletStep / 2) / tripletStep * tripletStep;
            if (std::abs(ticks - onTriplet) < std::abs(ticks - onGrid))
                onGrid = onTriplet;
        }
        // The beat's end belongs to the next beat.
        onGrid = std::min<int64_t>(onGrid, (beatTicks - 1) / step * step);
        moves.emplace_back(&event, onGrid);
    }
    for (const auto& [event, onGrid] : moves)
        event->time = static_cast<uint32_t>(beatStart + onGrid * span / beatTicks);
    // A first onset moved onto the beat starts it.
    if (!moves.empty() && moves.front().second == 0)
        moves.front().first->inexact = 0;
    return !moves.empty();
}

// Writes the values: each onset takes the next value that is not tied on;
// the values tied on from it follow once its chord is whole, as copies of
// the chord. Values before the first onset hold the carried note over, or
// rest.
void EmitExactPieces(Staff& staff, const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first,
                     int32_t last, const std::vector<ExactPiece>& pieces, StaffItem* heldNote)
{
    const int32_t size = static_cast<int32_t>(records.size());
    last = std::min(last, size);
    if (first < 0 || first >= last || pieces.empty())
        return;
    size_t next = 0;
    StaffItem* current = nullptr;
    uint16_t currentCode = 0;
    const ExactPiece* currentPiece = nullptr;

    auto dress = [&](StaffItem* item, const ExactPiece& piece) {
        SetRatioForChord(item, piece.triplet ? kTripletRatio : RhythmWord{});
        if (piece.tupletStart)
            item->AttachTuplet(kTripletWord);
        if (piece.tupletEnd)
            item->flags |= kItemTupletLast;
        staff.AppendItem(item);
        current = item;
        currentCode = piece.durationCode;
        currentPiece = &piece;
    };
    // The same chord (or rest) again, tied on from the one before.
    auto holdOver = [&](StaffItem* from, const ExactPiece& piece) {
        if (!from || from->kind != kStaffItemNote) {
            dress(staff.CreateItem(kStaffItemRest, piece.durationCode + 0xB0, 0), piece);
            return;
        }
        from->SetTieForwardForChord();
        StaffItem* copy = from->Duplicate();
        ClearTiesForChord(copy);
        for (StaffItem* member = copy; member; member = member->GetNextInChord()) {
            member->SetTupletObject(nullptr);
            member->flags &= ~static_cast<uint32_t>(kItemTupletLast);
        }
        copy->SetDurationCodeForChord(piece.durationCode);
        dress(copy, piece);
        copy->SetTiedBackwardForChord();
    };
    auto flushContinued = [&] {
        while (next < pieces.size() && pieces[next].continued)
            holdOver(current, pieces[next++]);
    };

    bool seenNoteOn = false;
    int64_t lastOnset = -1;
    for (int32_t i = first; i < last; ++i) {
        const RecordedEvent& event = *records[static_cast<size_t>(i)];
        if (event.kind == kRecordedNone)
            break;
        if (event.kind != kRecordedNoteOn)
            continue;
        if (!seenNoteOn && event.inexact > 0 && next < pieces.size()) {
            // A late start: the time before the first onset.
            holdOver(heldNote, pieces[next++]);
            flushContinued();
        }
        seenNoteOn = true;
        const int64_t time = event.time;
        if (time == lastOnset && current && current->kind == kStaffItemNote) {
            // Onsets moved together may repeat a pitch the chord holds.
            bool held = false;
            for (StaffItem* member = current; member; member = member->GetNextInChord())
                held = held || member->GetPitch() == PitchOf(event);
            if (!held)
                current->JoinChord(staff.CreateItem(kStaffItemNote, currentCode + 0x20, PitchOf(event)));
            SetRatioForChord(current, currentPiece->triplet ? kTripletRatio : RhythmWord{});
        } else if (time > lastOnset) {
            flushContinued();
            if (next >= pieces.size())
                break;
            lastOnset = time;
            dress(staff.CreateItem(kStaffItemNote, pieces[next].durationCode + 0x20, PitchOf(event)), pieces[next]);
            ++next;
        }
    }
    flushContinued();
}

} // namespace

Staff::BeatTranscriber Staff::beatTranscriber = nullptr;

uint32_t Staff::OnsetMask(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first, int32_t end,
                          int32_t span, int32_t beatStart)
{
    const int32_t size = static_cast<int32_t>(records.size());
    if (span <= 0 || first < 0 || first >= size)
        return 0;
    uint32_t mask = records[static_cast<size_t>(first)]->inexact != 0 ? 0x80000000u : 0;
    for (int32_t i = first; i < std::min(end, size); ++i) {
        const RecordedEvent& event = *records[static_cast<size_t>(i)];
        if (event.kind != kRecordedNoteOn)
            continue;
        // An onset before the beat start wraps to a huge slot and sets nothing.
        const uint32_t d = 32u * (event.time - static_cast<uint32_t>(beatStart));
        const uint32_t slot = d / static_cast<uint32_t>(span);
        if (slot < static_cast<uint32_t>(kSlots))
            mask |= 1u << (31 - slot);
    }
    return mask;
}

bool Staff::TranscribeBeat(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first, int32_t last,
                           const MeterDefinition& meter, int32_t grid, StaffItem* heldNote, int32_t position)
{
    if (beatTranscriber)
        return beatTranscriber(*this, records, first, last, meter, grid, heldNote, position);
    const int32_t size = static_cast<int32_t>(records.size());
    if (first < 0 || first >= size || last < first || last > size)
        return false;
    const StaffItem* lastBefore = lastItem;
    const int32_t end = last == first ? first + 1 : last;
    const int32_t tempo = song ? song->playback.tempoPeriod : 0;
    // A tempo of 0 (from a file) gives no beat at all: nothing to divide by.
    const int32_t span = tempo * meter.beatValueIn64ths / 16;
    const TranscriptionBeat beat = TranscriptionBeatForSpan(span, tempo);
    if (beat == kNoTranscribedBeat)
        return false;
    const RecordedEvent& head = *records[static_cast<size_t>(first)];
    const uint32_t mask = OnsetMask(records, first, end, span, position);

    int n = 0;
    uint32_t latest = 0;
    for (int32_t i = first; i < end; ++i) {
        const RecordedEvent& event = *records[static_cast<size_t>(i)];
        if (event.kind == kRecordedNoteOn && (n == 0 || event.time > latest)) {
            ++n;
            latest = event.time;
        }
        if (event.kind == kRecordedNone)
            break;
    }
    // The places a pattern needs for every onset: a late start takes one.
    const int places = n + (head.inexact > 0 ? 1 : 0);

    const int32_t beatTicks = meter.beatValueIn64ths * kTicksPerSixtyFourth;
    uint16_t beatCode = 0;
    LargestPlainDurationNotAbove(&beatCode, beatTicks);

    if (head.pendingBeats != 0) {
        n = std::max(0, n - 1);
        if (heldNote) {
            heldNote->SetTieForwardForChord();
            const int32_t length = heldNote->GetDurationTicks() + beatTicks;
            uint16_t code = 0;
            const int32_t leftover = LargestPlainDurationNotAbove(&code, length);
            heldNote->ChangeChordDuration(length - leftover);
            if (leftover > 0) {
                StaffItem* copy = heldNote->Duplicate();
                uint16_t rest = 0;
                LargestPlainDurationNotAbove(&rest, std::min(leftover, beatTicks));
                copy->SetDurationCodeForChord(rest);
                AppendItem(copy);
            }
        } else {
            AppendItem(CreateItem(kStaffItemRest, beatCode + 0xB0, 0));
        }
    }
    if (mask == 0)
        n = 0;
    const int32_t step = TranscriptionGridStep(grid) != 0 ? TranscriptionGridStep(grid) : 15120;
    bool lateStartTakesPlace = false;
    if (n > 0 && head.inexact > 0) {
        // In 64 bits: the offset of a long recording times the beat's ticks
        // passes 32 bits.
        const int64_t late = static_cast<int64_t>(head.inexact) * beatTicks / span;
        if (RoundToMultiple(static_cast<float>(late), static_cast<float>(step)) > 0) {
            ++n;
            lateStartTakesPlace = true;
        }
    }
    const TranscriptionPattern* pattern = ChooseTranscriptionPattern(n, grid, beat, mask);
    if (n > 0 && head.pendingBeats == 0 && song && song->input.transcribingFile) {
        const int32_t fine = TranscriptionGridStep(grid);
        std::vector<ExactPiece> exact = ExactOnsetPieces(records, first, end, span, position, beatTicks, fine);
        // A file loses no note, and moves none far: where the pattern has
        // fewer places than the beat's onsets, or would move one by more
        // than a sixteenth (a grace note a thirty-second before its note
        // written as an eighth, an arpeggio spread over the beat), they move
        // to the nearest point of the grid or its triplets, else of the grid
        // alone.
        if (exact.empty() &&
            (!pattern || OnsetEntries(*pattern) < places ||
             PatternDisplacement(*pattern, records, first, end, span, position, beatTicks, lateStartTakesPlace) >
                 kQuarterTicks / 4)) {
            for (const bool triplets : {true, false}) {
                if (!SnapOnsetsToGrid(records, first, end, span, position, beatTicks, fine, triplets))
                    break;
                exact = ExactOnsetPieces(records, first, end, span, position, beatTicks, fine);
                if (!exact.empty())
                    break;
            }
        }
        if (!exact.empty()) {
            EmitExactPieces(*this, records, first, end, exact, heldNote);
            return lastItem != lastBefore;
        }
    }
    if (pattern)
        EmitTranscribedNotes(records, first, end, *pattern, heldNote);
    return lastItem != lastBefore;
}

void Staff::EmitTranscribedNotes(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first,
                                 int32_t last, const TranscriptionPattern& pattern, StaffItem* heldNote)
{
    const int32_t size = static_cast<int32_t>(records.size());
    last = std::min(last, size);
    if (first < 0 || first >= last || records[static_cast<size_t>(first)]->kind == kRecordedNone)
        return;
    const RhythmWord ratio = pattern.triplet ? kTripletRatio : RhythmWord{};
    const TranscriptionEntry* entries = pattern.entries;
    int p = -1;
    int64_t lastOnset = -1; // none
    StaffItem* current = nullptr;
    StaffItem* lastWritten = nullptr;
    bool continued = false;
    bool seenNoteOn = false;

    auto append = [&](StaffItem* item) {
        AppendItem(item);
        lastWritten = item;
    };
    auto newNote = [&](const TranscriptionEntry& entry, int32_t pitch) {
        StaffItem* note = CreateItem(kStaffItemNote, entry.durationCode + 0x20, pitch);
        note->SetTupletRatio(ratio);
        return note;
    };
    auto newRest = [&](const TranscriptionEntry& entry) {
        StaffItem* rest = CreateItem(kStaffItemRest, entry.durationCode + 0xB0, 0);
        rest->SetTupletRatio(ratio);
        return rest;
    };

    for (int32_t i = first; i < last; ++i) {
        const RecordedEvent& event = *records[static_cast<size_t>(i)];
        if (event.kind == kRecordedNoteOn) {
            if (!seenNoteOn && event.inexact > 0) {
                // A late start: the first value is held over or silent.
                const TranscriptionEntry& e0 = entries[0];
                p = 0;
                if (heldNote) {
                    heldNote->SetTieForwardForChord();
                    StaffItem* copy = heldNote->Duplicate();
                    ClearTiesForChord(copy);
                    copy->SetDurationCodeForChord(e0.durationCode);
                    SetRatioForChord(copy, ratio);
                    if (pattern.triplet)
                        copy->AttachTuplet(kTripletWord);
                    append(copy);
                    copy->SetTiedBackwardForChord();
                    current = copy;
                } else {
                    StaffItem* rest = newRest(e0);
                    if (pattern.triplet)
                        rest->AttachTuplet(kTripletWord);
                    append(rest);
                    current = rest;
                }
                lastOnset = 0;
            }
            seenNoteOn = true;
            const int64_t time = event.time;
            if (lastOnset >= 0 && time == lastOnset) {
                if (current && p >= 0 && entries[p].durationCode != 0) {
                    StaffItem* note = newNote(entries[p], PitchOf(event));
                    current->JoinChord(note);
                    SetRatioForChord(current, ratio);
                    if (entries[p].tiedForward)
                        current->SetTieForwardForChord();
                }
            } else if (lastOnset < 0 || time > lastOnset) {
                ++p;
                lastOnset = time;
                if (entries[p].durationCode != 0) {
                    StaffItem* note = newNote(entries[p], PitchOf(event));
                    if (p == 0 && pattern.triplet)
                        note->AttachTuplet(kTripletWord);
                    if (entries[p].tiedForward)
                        note->SetTieForward();
                    append(note);
                    current = note;
                }
            }
        }
        if (event.kind == kRecordedNone)
            break;
        if (p >= 0 && entries[p].durationCode == 0)
            break;
        if (i + 1 >= last && !continued && current && entries[p + 1].durationCode != 0) {
            // The pattern holds one value more than the onsets: the last
            // note sounds on into it.
            continued = true;
            const TranscriptionEntry& next = entries[p + 1];
            if (current->kind == kStaffItemNote) {
                StaffItem* note = newNote(next, current->GetPitch());
                current->SetTieForwardForChord();
                append(note);
                note->SetTiedBackwardForChord();
                current = note;
            } else {
                StaffItem* rest = newRest(next);
                append(rest);
                current = rest;
            }
        }
    }
    if (pattern.triplet && lastWritten)
        lastWritten->flags |= kItemTupletLast;
}

} // namespace CantavoCore
