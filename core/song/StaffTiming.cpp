// The staff timing pass: every item's time in ticks, beat number, offset in
// its beat, measure number and the clef, key and meter in force; the staff's
// beat count, pickup and accidental state; and the measures and meters the
// song's beat table learns from the active staff.

#include "core/items/ChordMembers.h"
#include "core/items/StaffItem.h"
#include "core/music/Duration.h"
#include "core/music/KeyDefinition.h"
#include "core/music/Pitch.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace CantavoCore {

namespace {

constexpr uint32_t kFlagSystemBreak = 1u << 16;
constexpr uint32_t kFlagFixedSystemBreak = 1u << 17;
constexpr uint32_t kFlagPlaceholder = 1u << 22;
constexpr uint32_t kFlagVisualOnly = 1u << 23;
constexpr uint32_t kFlagSystemStartItem = 1u << 26;
constexpr int16_t kKindChordHeadWithoutGlyph = 16;
constexpr int kRestManyMeasures = 195;
constexpr int kVoices = 9;
constexpr int kMaxBeat = 32767;  // beat numbers are 16-bit: held here, never wrapped

int HeldBeat(int64_t beat) { return static_cast<int>(std::clamp<int64_t>(beat, 0, kMaxBeat)); }

// Voices of the working arrays are 0 to 8; anything else counts as voice 1.
int VoiceOf(StaffItem* item)
{
    const int voice = item->GetVoice();
    return voice >= 0 && voice < kVoices ? voice : 1;
}

int WalkBeat(StaffItem* item)
{
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

int BeatTicksOf(const MeterDefinition& meter) { return ValidMeterOr44(meter).BeatTicks(); }

// The running state of one pass: per voice the time, the beat reached, the
// ticks filled in that beat and the beat of its member in the previous chord.
struct VoiceClock {
    int64_t time[kVoices] = {};
    int beat[kVoices] = {};
    int64_t offset[kVoices] = {};
    int previousBeat[kVoices] = {};
    int maxBeat = 0;
    int64_t maxOffset = 0;

    // Voice 8 keeps its clock but stays out of the two maxima.
    void ComputeMaxima()
    {
        maxBeat = 0;
        for (int v = 0; v < 8; ++v)
            maxBeat = std::max(maxBeat, beat[v]);
        maxOffset = 0;
        for (int v = 0; v < 8; ++v)
            if (beat[v] >= maxBeat)
                maxOffset = std::max(maxOffset, offset[v]);
    }
    void RestartVoices(int first, int lastVoice, int atBeat)
    {
        for (int v = first; v <= lastVoice; ++v) {
            offset[v] = 0;
            beat[v] = atBeat;
        }
    }
    // Adds ticks to a voice's offset and moves it on by the whole beats filled.
    void Advance(int voice, int64_t ticks, int beatTicks)
    {
        offset[voice] += ticks;
        if (offset[voice] >= beatTicks) {
            const int64_t beats = offset[voice] / beatTicks;
            offset[voice] %= beatTicks;
            beat[voice] = HeldBeat(beat[voice] + beats);
        }
    }
    void FillTimes(uint32_t out[kVoices]) const
    {
        for (int v = 0; v < kVoices; ++v)
            out[v] = static_cast<uint32_t>(time[v]);
    }
};

} // namespace

void Staff::RecalculateTiming(int first, int last)
{
    // Times change: a free-space walk starts again from the first item.
    freeSpaceCursor = {};
    freeSpaceIndex.built = false;
    breakWalkCursor = {};
    if (!firstItem)
        return;
    // The bar lines the pass drops leave the text anchors in one walk at
    // its end, not one walk each.
    const DeletionBatch dropped(*this);
    Song* owner = song;
    BeatTable* table = owner ? owner->beatTable : nullptr;
    const bool firstStaff = owner && !owner->staves.empty() && owner->staves.front() == this;
    const bool activeStaff = owner && owner->GetActiveStaff() == this;

    // ---- the context and the running values ------------------------------------
    GetMeterAt(&meter, first);
    GetClefAt(&clef, first);
    GetKeyAt(&key, first);
    ResetAccidentalsToKeyInForce();

    // A start item that is no longer in the chain is never used.
    StaffItem* start = nullptr;
    for (StaffItem* item = firstItem; item && timingStart; item = item->next)
        if (item == timingStart) {
            start = item;
            break;
        }
    if (!start)
        start = firstItem;
    timingStart = start;
    int measure = start->GetMeasureNumber();
    start->GetKeyDefinition(&key);
    meter = ValidMeterOr44(start->meterInForce);
    clef = start->clefInForce;

    int b0 = WalkBeat(start);
    firstBeatInMeasure = 0;
    if (start->kind == kStaffItemBar) {
        b0 = HeldBeat(b0 + 1);
        firstBeatInMeasure = static_cast<uint32_t>(b0);
    }
    VoiceClock clock;
    for (int v = 0; v < kVoices; ++v) {
        clock.time[v] = start->GetTime();
        clock.beat[v] = b0;
    }
    BuildKeySpelling(key);
    if (firstStaff && !owner->AnyStaffHasShortFirstMeasure())
        ComputePickupRemainder();
    for (int v = 0; v < 8; ++v)
        clock.offset[v] = pickupRemainder;
    clock.offset[8] = 0;
    highestVoice = 1;
    int beatTicks = start == firstItem ? kTicksPerQuarter : BeatTicksOf(meter);
    beatCount = 1;
    timingWork = 0;
    if (table && firstStaff) {
        table->ApplyTempoAtBeat(owner->playback.tempoPeriod, 0, 2);
        table->ApplyMeterAtBeat(meter, 0);
    }
    clock.ComputeMaxima();
    if (start->kind == kStaffItemBar)
        clock.RestartVoices(0, 7, clock.maxBeat);

    // ---- the items ---------------------------------------------------------------
    ChordMembers::VoiceLookback lookback;
    bool seenNoteOrRest = false;
    StaffItem* lastTimed = nullptr;
    for (StaffItem* x = start; x;) {
        PrefetchChainAhead(*this, x);
        WalkBeat(x);
        lastTimed = x;
        // System breaks are set again by the layout pass where it breaks.
        if (!(x->flags & kFlagFixedSystemBreak))
            x->flags &= ~kFlagSystemBreak;

        // A bar line directly after a bar line is a leftover of an edit,
        // unless the first one stands in for a hidden filler.
        if (x->kind == kStaffItemBar && !(x->flags & kFlagPlaceholder)) {
            StaffItem* following = x->GetNext();
            if (following && following->kind == kStaffItemBar) {
                DeleteItem(following); // the one removal path clears every pointer to it
            }
        }

        x->measureNumber = measure;
        StaffItem* head = x->GetChordHead();
        head->ClearVoiceArray();
        head->SetClefInForce(clef);
        head->SetKeyDefinition(key);
        head->meterInForce = meter;
        int16_t kind = head->kind;
        int v = VoiceOf(head);
        highestVoice = std::max<int32_t>(highestVoice, v);

        head->SetBeatOffset(static_cast<int32_t>(clock.offset[v]));
        if (kind != kStaffItemSymbol && kind != kStaffItemPerformanceDirection)
            head->SetBeatNumberUnchecked(static_cast<int16_t>(clock.beat[v]));
        StaffItem* item = x;
        if (kind == kKindChordHeadWithoutGlyph && head->HasNextInChord()) {
            StaffItem* member = head->GetNextInChord();
            kind = member->kind;
            v = VoiceOf(member);
            head->SetBeatOffset(static_cast<int32_t>(clock.offset[v]));
            head->SetBeatNumber(static_cast<int16_t>(clock.beat[v]));
            head->SetLayoutX(member->layoutX);
            member->SetBeatOffset(static_cast<int32_t>(clock.offset[v]));
            member->SetBeatNumber(static_cast<int16_t>(clock.beat[v]));
            item = member;
        }

        // ---- time ----
        uint32_t times[kVoices];
        if (!item->HasNextInChord() || (item->flags & kFlagVisualOnly)) {
            item->SetTime(static_cast<int32_t>(clock.time[v]));
            clock.FillTimes(times);
            lookback.at = x;
            item->FillVoiceArray(times, &lookback);
        } else {
            // A chord starts when its latest voice is free.
            int64_t chordTime = 0;
            for (StaffItem* member = head; member; member = member->GetNextInChord()) {
                const int mv = VoiceOf(member);
                chordTime = std::max(chordTime, clock.time[mv]);
                highestVoice = std::max<int32_t>(highestVoice, mv);
            }
            for (StaffItem* member = head; member; member = member->GetNextInChord()) {
                member->SetTime(static_cast<int32_t>(chordTime));
                clock.time[VoiceOf(member)] = chordTime;
            }
            clock.FillTimes(times);
            lookback.at = x;
            head->FillVoiceArray(times, &lookback);
        }
        item->SetBeatOffset(static_cast<int32_t>(clock.offset[v]));
        if (item->beatNumber < 1)
            item->beatNumber = 1;

        // ---- by kind ----
        switch (kind) {
        case kStaffItemNote:
        case kStaffItemRest: {
            const bool visualOnly = (item->flags & kFlagVisualOnly) != 0;
            if (clock.beat[v] == 0 && !visualOnly)
                clock.beat[v] = 1;
            item->SetBeatNumber(static_cast<int16_t>(clock.beat[v]));
            if (kind == kStaffItemNote && !visualOnly) {
                item->SetGeometryForChord(accidentalState);
                if (const int shown = item->NeedsAccidental(this))
                    SetAccidentalState(item->GetPitch(), static_cast<uint8_t>(shown));
            }
            if (item->IsGrace()) {
                seenNoteOrRest = true;
                break;
            }
            if (item->itemCode == kRestManyMeasures && kind == kStaffItemRest)
                measure += std::max(item->GetRestMeasureCount() - 1, 0);
            if (!seenNoteOrRest && clock.beat[1] == 0) {
                clock.RestartVoices(0, 7, 1);
                item->SetBeatOffset(0);
            }
            seenNoteOrRest = true;
            for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                const int mv = VoiceOf(member);
                if (clock.previousBeat[mv] != 0) {
                    head->SetBeatNumberUnchecked(static_cast<int16_t>(clock.beat[mv]));
                    head->SetBeatOffset(static_cast<int32_t>(clock.offset[mv]));
                    break;
                }
            }
            bool inChord[kVoices] = {};
            for (StaffItem* member = head; member; member = member->GetNextInChord()) {
                const int y = VoiceOf(member);
                inChord[y] = true;
                const int64_t duration = member->GetDurationTicks();
                clock.time[y] += duration;
                if (member->kind == kKindChordHeadWithoutGlyph) {
                    member->SetBeatNumberUnchecked(static_cast<int16_t>(clock.beat[v]));
                    member->SetBeatOffset(static_cast<int32_t>(clock.offset[v]));
                } else {
                    const int beat = head->beatNumber;
                    const int64_t offset = head->GetBeatOffset();
                    clock.beat[y] = beat;
                    member->SetBeatNumberUnchecked(static_cast<int16_t>(beat));
                    clock.offset[y] = offset;
                    member->SetBeatOffset(static_cast<int32_t>(offset));
                    clock.previousBeat[y] = beat;
                }
                clock.Advance(y, duration, beatTicks);
            }
            for (int y = 0; y < kVoices; ++y)
                if (!inChord[y])
                    clock.previousBeat[y] = 0;
            break;
        }
        case kStaffItemSymbol:
        case kStaffItemPerformanceDirection:
            break;
        case kStaffItemClef:
        case kStaffItemKeySignature:
            item->SetBeatNumberUnchecked(static_cast<int16_t>(
                clock.offset[1] == 0 && item->beatNumber > 0 ? HeldBeat(clock.beat[v] - 1) : clock.beat[v]));
            if (kind == kStaffItemClef) {
                item->GetClef(&clef);
            } else {
                item->GetKey(&key);
                BuildKeySpelling(key);
                ResetAccidentalsToKeyInForce();
            }
            break;
        case kStaffItemTimeSignature: {
            MeterDefinition read = meter;
            item->GetMeter(&read);
            meter = ValidMeterOr44(read);
            const int b = clock.maxOffset != 0 ? HeldBeat(clock.maxBeat + 1) : clock.maxBeat;
            clock.RestartVoices(1, 7, b);
            beatTicks = meter.BeatTicks();
            item->SetBeatNumberUnchecked(static_cast<int16_t>(std::max(b, 1) - 1));
            item->SetBeatOffset(static_cast<int32_t>(clock.maxOffset));
            if (table && activeStaff) {
                if (first >= 1)
                    table->RewriteFromBeat(item->beatNumber + 1, meter);
                else
                    table->ApplyMeterAtBeat(meter, item->beatNumber + 1);
            }
            break;
        }
        case kStaffItemBar: {
            item->SetBeatOffset(static_cast<int32_t>(clock.offset[v]));
            item->SetBeatNumberUnchecked(static_cast<int16_t>(
                clock.maxBeat != 0 && clock.maxOffset == 0 ? clock.maxBeat - 1 : clock.maxBeat));
            // A courtesy bar line at a system start closes no measure.
            if (item->flags & kFlagSystemStartItem) {
                item->SetTime(static_cast<int32_t>(clock.time[1]));
                break;
            }
            int nextBeat = clock.maxBeat;
            if (clock.maxOffset != 0) {
                clock.beat[1] = HeldBeat(clock.beat[1] + 1);
                nextBeat = HeldBeat(clock.maxBeat + 1);
            }
            // A bar line before the staff's first note or rest (a start
            // repeat at the top of a tune) closes no measure: it opens the
            // first, and the first bar line after the music places the
            // pickup and numbers the measures.
            const bool leading = !seenNoteOrRest && start == firstItem && !item->HasNumberingStart();
            if (firstBeatInMeasure == 0 && !leading) {
                const int n = meter.beatsPerMeasure;
                const int place = n - clock.beat[1] + 2;
                firstBeatInMeasure = static_cast<uint32_t>(clock.beat[1] > n || place > n ? 1 : place);
                if (owner)
                    owner->timing.firstBeatInMeasure = static_cast<int32_t>(firstBeatInMeasure);
                if (item->HasNumberingStart())
                    measure = item->GetNumberingStart();
                else if (measure < 3)
                    measure = 2;
            }
            if (!seenNoteOrRest && item->beatNumber == 1)
                item->beatNumber = 0;
            if (item->HasNumberingStart())
                measure = item->GetNumberingStart();
            item->measureNumber = measure;
            clock.RestartVoices(1, 7, nextBeat);
            if (!leading)
                ++measure;
            // Accidentals hold to the end of their measure.
            ResetAccidentalsToKeyInForce();
            if (table)
                table->MarkMeasureStart(nextBeat);
            break;
        }
        default:
            if (clock.maxBeat != 0)
                item->SetBeatNumberUnchecked(static_cast<int16_t>(clock.maxBeat - 1));
            item->SetBeatOffset(static_cast<int32_t>(clock.maxOffset));
            break;
        }

        clock.ComputeMaxima();
        if (x->kind == kStaffItemBar)
            clock.RestartVoices(0, 7, clock.maxBeat);
        if (clock.maxBeat > beatCount)
            beatCount = clock.maxBeat - 1;
        lookback.Passed(x);
        if (x->beatNumber >= last)
            break;
        x = x->GetNext();
    }

    // ---- the end of the pass -------------------------------------------------------
    if (lastTimed && clock.offset[VoiceOf(lastTimed)] != 0)
        beatCount = std::min(beatCount + 1, kMaxBeat);
    if (beatCount == 0)
        beatCount = 1;
    if (firstBeatInMeasure == 0)
        firstBeatInMeasure = 1;
    if (owner) {
        owner->timing.timingMaximum = std::max<int32_t>(owner->timing.timingMaximum, static_cast<int32_t>(pickupRemainder));
        const auto own = static_cast<int32_t>(firstBeatInMeasure);
        if (owner->timing.firstBeatInMeasure == 1 || (own < owner->timing.firstBeatInMeasure && owner->timing.firstBeatInMeasure > 1))
            owner->timing.firstBeatInMeasure = own;
    }
    ShiftPickup(last, beatTicks);
}

void Staff::ShiftPickup(int last, int beatTicks)
{
    if (pickupRemainder == 0 || beatTicks <= 0 || pickupRemainder % static_cast<uint32_t>(beatTicks) == 0)
        return;
    BeatTable* table = song ? song->beatTable : nullptr;
    auto shift = [&](StaffItem* item) {
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest) {
            int64_t offset = static_cast<int64_t>(item->GetBeatOffset()) + pickupRemainder;
            int beat = WalkBeat(item);
            if (offset >= beatTicks) {
                beat = HeldBeat(beat + offset / beatTicks);
                offset %= beatTicks;
            }
            item->SetBeatOffset(static_cast<int32_t>(offset));
            item->beatNumber = static_cast<int16_t>(beat);
        } else if (item->kind == kStaffItemTimeSignature) {
            MeterDefinition read = meter;
            item->GetMeter(&read);
            meter = ValidMeterOr44(read);
            if (table)
                table->ApplyMeterAtBeat(meter, WalkBeat(item) + 1);
            beatTicks = meter.BeatTicks();
        }
    };
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar)
            break;
        if (item->kind == kKindChordHeadWithoutGlyph && item->HasNextInChord()) {
            for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
                shift(member);
        } else {
            shift(item);
        }
        if (WalkBeat(item) > last)
            break;
    }
}

// ---- pickups ----------------------------------------------------------------------------

bool Staff::HasShortFirstMeasure()
{
    MeterDefinition inForce;
    int64_t measureTicks = inForce.MeasureTicks();
    int64_t sum = 0;
    for (StaffItem* item = firstItem; item; item = item->NextSpacedItem()) {
        if (item->kind == kStaffItemBar)
            return true;
        if (item->kind == kStaffItemTimeSignature) {
            item->GetMeter(&inForce);
            measureTicks = ValidMeterOr44(inForce).MeasureTicks();
        } else if (item->kind == kStaffItemNote || item->kind == kStaffItemRest) {
            sum += item->IsGrace() ? 0 : item->GetChordDurationTicks();
            if (sum >= measureTicks)
                return false;
        }
    }
    return true;
}

void Staff::ComputePickupRemainder()
{
    pickupRemainder = 0;
    MeterDefinition inForce;
    int64_t measureTicks = inForce.MeasureTicks();
    int64_t beatTicks = inForce.BeatTicks();
    int64_t sum = 0;
    for (StaffItem* item = firstItem; item; item = item->FindNextByVoice(1)) {
        if (item->kind == kStaffItemBar) {
            if (sum < measureTicks)
                pickupRemainder = static_cast<uint32_t>(sum % beatTicks);
            break;
        }
        if (item->kind == kStaffItemTimeSignature) {
            item->GetMeter(&inForce);
            inForce = ValidMeterOr44(inForce);
            measureTicks = inForce.MeasureTicks();
            beatTicks = inForce.BeatTicks();
        } else if (item->kind == kStaffItemNote || item->kind == kStaffItemRest) {
            sum += item->GetMeasuredTicks();
        }
    }
    if (song)
        song->timing.timingMaximum = std::max<int32_t>(song->timing.timingMaximum, static_cast<int32_t>(pickupRemainder));
}

bool Song::AnyStaffHasShortFirstMeasure()
{
    for (Staff* staff : staves)
        if (staff && staff->HasShortFirstMeasure())
            return true;
    return false;
}

void Staff::Reformat()
{
    timingStart = firstItem;
    RecalculateTiming(0, 2147483647);
}

// ---- spelling and accidentals --------------------------------------------------------------------------

void Staff::ResetAccidentalState()
{
    // The key signature item the staff shows wins over the staff's own key.
    KeyDefinition inForce = key;
    if (keyItem)
        keyItem->GetKey(&inForce);
    ResetAccidentalTable(inForce, accidentalState.data());
}

void Staff::ResetAccidentalsToKeyInForce() { ResetAccidentalTable(key, accidentalState.data()); }

void Staff::SetAccidentalState(int32_t pitchCode, uint8_t accidental)
{
    // A code that spells no note has step 0, which no table entry stands for.
    const int step = PitchLetterIndex(pitchCode);
    if (step >= 1 && static_cast<size_t>(step) < accidentalState.size())
        accidentalState[static_cast<size_t>(step)] = accidental;
    // Later input on this staff spells the semitone the same way.
    int pitchClass = pitchCode % kPitchCodesPerOctave;
    if (pitchClass < 3)
        pitchClass += kPitchCodesPerOctave;
    const int keyNumber = PitchToKeyNumber(static_cast<uint16_t>(pitchClass));
    if (keyNumber >= 0 && keyNumber < 13)
        spelling[static_cast<size_t>(keyNumber)] = static_cast<uint16_t>(pitchClass);
}

void Staff::StoreItemXByTime()
{
    if (!song)
        return;
    for (StaffItem* item = firstItem; item; item = item->NextSpacedItem())
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            if (const int x = item->GetX())
                song->SetKeyedValue(item->GetTime(), x);
}

} // namespace CantavoCore
