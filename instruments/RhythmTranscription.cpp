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

bool ExactTranscriptionPattern(const std::vector<int32_t>& onsets, int32_t beatTicks, bool lastMayTie,
                               TranscriptionPattern* pattern)
{
    *pattern = TranscriptionPattern{};
    if (onsets.empty() || onsets.front() < 0 || onsets.back() >= beatTicks)
        return false;
    int count = 0;
    auto add = [&](int32_t ticks, bool tiedForward) {
        uint16_t code = 0;
        if (ticks <= 0 || count >= TranscriptionPattern::kMaxEntries || LargestPlainDurationNotAbove(&code, ticks) != 0)
            return false;
        pattern->entries[count++] = {code, tiedForward};
        return true;
    };
    if (onsets.front() > 0 && !add(onsets.front(), false))
        return false;
    for (size_t i = 0; i + 1 < onsets.size(); ++i)
        if (!add(onsets[i + 1] - onsets[i], false))
            return false;
    const int32_t last = beatTicks - onsets.back();
    const int before = count;
    if (add(last, false))
        return true;
    count = before;
    if (!lastMayTie)
        return false;
    uint16_t code = 0;
    const int32_t rest = LargestPlainDurationNotAbove(&code, last);
    return add(last - rest, true) && add(rest, false);
}

// ---- the staff's beat transcription ------------------------------------------------------------

namespace {

// A file's beat whose onsets all lie on the grid (within an eighth of a
// step: a writer may start each note a tick late) is written as it stands;
// the tables would move such onsets where their templates do not reach.
bool ExactOnsetPattern(const std::vector<std::unique_ptr<RecordedEvent>>& records, int32_t first, int32_t end,
                       int32_t span, int32_t beatStart, int32_t beatTicks, int32_t step,
                       TranscriptionPattern* pattern)
{
    std::vector<int32_t> onsets;
    bool lateStart = false;
    bool seenNoteOn = false;
    bool chordAtEnd = false;
    int64_t latest = -1;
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
        if (time == latest)
            chordAtEnd = true;
        if (time <= latest)
            continue;
        latest = time;
        chordAtEnd = false;
        if (time < beatStart)
            return false;
        const int64_t ticks = (time - beatStart) * beatTicks / span;
        const int64_t onGrid = (ticks + step / 2) / step * step;
        if (std::abs(ticks - onGrid) > step / 8 || (!onsets.empty() && onGrid <= onsets.back()))
            return false;
        onsets.push_back(static_cast<int32_t>(onGrid));
    }
    if (onsets.empty() || lateStart != (onsets.front() > 0))
        return false;
    // A tie at the end continues the chord's head alone: a chord keeps the tables.
    return ExactTranscriptionPattern(onsets, beatTicks, !chordAtEnd, pattern);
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
    if (n > 0 && head.inexact > 0) {
        // In 64 bits: the offset of a long recording times the beat's ticks
        // passes 32 bits.
        const int64_t late = static_cast<int64_t>(head.inexact) * beatTicks / span;
        if (RoundToMultiple(static_cast<float>(late), static_cast<float>(step)) > 0)
            ++n;
    }
    TranscriptionPattern exact;
    if (n > 0 && head.pendingBeats == 0 && song && song->input.transcribingFile &&
        ExactOnsetPattern(records, first, end, span, position, beatTicks, step, &exact)) {
        EmitTranscribedNotes(records, first, end, exact, heldNote);
        return lastItem != lastBefore;
    }
    if (const TranscriptionPattern* pattern = ChooseTranscriptionPattern(n, grid, beat, mask))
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
