// The staff's timing (the pass is StaffTimingPass) and what it leans on:
// the pickup and its shift, the accidental state and the spelling table.

#include "core/items/StaffItem.h"
#include "core/music/KeyDefinition.h"
#include "core/music/Pitch.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/LayoutTerms.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/StaffTimingPass.h"

#include <algorithm>
#include <cstdint>

namespace CantavoCore {

namespace {

// Hands the timing walk to StaffTimingPass and supplies the steps around it. While setting up, the
// pass asks whether a staff has a short first measure and may then have the pickup remainder
// computed; after its walk, ShiftPickup adds that remainder to the notes and rests ahead of the
// first bar line. During the walk, notes that show an accidental report it through
// SetAccidentalState. The two sides share their state through the staff's own fields, so the order
// of these calls matters.
constexpr int16_t kKindChordHeadWithoutGlyph = 16;

} // namespace

// The walk begins at timingStart, not at first, so a caller that wants a partial pass sets
// timingStart beforehand.
void Staff::RecalculateTiming(int first, int last) { StaffTimingPass(*this, first, last).Run(); }

void Staff::ShiftPickup(int last, int beatTicks)
{
    // A remainder of whole beats leaves no item inside a beat, so nothing moves; the test on
    // beatTicks also guards the modulo.
    if (pickupRemainder == 0 || beatTicks <= 0 || pickupRemainder % static_cast<uint32_t>(beatTicks) == 0)
        return;
    BeatTable* table = song ? song->beatTable : nullptr;
    auto shift = [&](StaffItem* item) {
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest) {
            int64_t offset = static_cast<int64_t>(item->GetBeatOffset()) + pickupRemainder;
            int beat = BeatOf(item);
            // With a beat of 480 ticks and a remainder of 240, an item at beat 1, offset 240
            // reaches 480 and so becomes beat 2, offset 0.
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
                table->ApplyMeterAtBeat(meter, BeatOf(item) + 1);
            // The lambda holds beatTicks by reference, so the items after this signature are
            // carried over by the new beat length.
            beatTicks = meter.BeatTicks();
        }
    };
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar)
            break;
        // The head itself is not a note or rest, so the shift goes to its members instead.
        if (item->kind == kKindChordHeadWithoutGlyph && item->HasNextInChord()) {
            for (StaffItem* member = item->GetNextInChord(); member; member = member->GetNextInChord())
                shift(member);
        } else {
            shift(item);
        }
        if (BeatOf(item) > last)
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
    // Running out of items before the measure is full counts as short too, and so does an empty
    // staff.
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
            // Only voice 1 is summed. In 4/4 with 480 ticks to the beat, 720 ticks before the bar
            // line leave 720 % 480 = 240; a full measure, or a staff without a bar line, leaves 0.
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
    // The pass searches the chain for timingStart, so setting it to the first item makes the walk
    // cover the whole staff.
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

namespace {

// The state's step and the spelling's key number, each stored where it has a place.
[[gnu::always_inline]] inline void StoreAccidentalAndSpelling(Staff& staff, int step, uint8_t accidental,
                                                              int pitchClass, int keyNumber)
{
    // Step 0 and steps beyond the table are dropped here, which keeps entry 0 untouched, as the
    // resets in the timing pass do.
    if (step >= 1 && static_cast<size_t>(step) < staff.accidentalState.size())
        staff.accidentalState[static_cast<size_t>(step)] = accidental;
    // Later input on this staff spells the semitone the same way.
    if (keyNumber >= 0 && keyNumber < 13)
        staff.spelling[static_cast<size_t>(keyNumber)] = static_cast<uint16_t>(pitchClass);
}

// A code without a table entry works its facts out; out of line, so the
// usual call keeps to the table.
[[gnu::noinline]] void StoreAccidentalOfCodeOutsideTable(Staff& staff, int32_t pitchCode, uint8_t accidental)
{
    // A code that spells no note has step 0, which no table entry stands for.
    const int pitchClass = SpellingCodeOf(pitchCode);
    StoreAccidentalAndSpelling(staff, PitchLetterIndex(pitchCode), accidental, pitchClass,
                               PitchToKeyNumber(static_cast<uint16_t>(pitchClass)));
}

} // namespace

void Staff::SetAccidentalState(int32_t pitchCode, uint8_t accidental)
{
    // Codes with table entries read what follows from the table.
    if (const PitchCodeFacts* facts = FactsOfPitchCode(pitchCode))
        StoreAccidentalAndSpelling(*this, facts->step, accidental, facts->spellingCode, facts->spellingKey);
    else
        StoreAccidentalOfCodeOutsideTable(*this, pitchCode, accidental);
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
