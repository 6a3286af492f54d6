// The ending of a melody that an activity composed: its last measure becomes
// the tonic held for the whole measure and the note before it a neighbour of
// the tonic (or the dominant below), all fixed against the analyzer's
// repairs. A measure that no single value fills (5/4, 7/8, 9/8) holds the
// tonic as tied values.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Duration.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/MeterDefinition.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int kCodesPerOctave = 54;
// The tonic is taken in the octave that lies within this many codes of the
// composer's closing pitch.
constexpr int kTonicReach = 30;

// Activities whose melodies approach the closing tonic from above.
constexpr uint32_t kUpperNeighbourActivities[] = {
    0xF2E49AE2, 0xF34CD755, 0xF351CF47, 0xF3A67AD9, 0xF3AA0CA3, 0xF3B72FDE, 0xF3DFB180, 0xF3E039D1,
    0xF3E0C788, 0xF3E1EA80, 0xF3E250D0, 0xF3E25589, 0xF40E85CC, 0xF420F1E4, 0xF420FA67,
};

bool InUpperNeighbourActivity()
{
    const Activity* activity = ::GetCurrentActivity();
    if (!activity)
        return false;
    const uint32_t id = RunningActivity::Id(*activity);
    return std::find(std::begin(kUpperNeighbourActivities), std::end(kUpperNeighbourActivities), id) !=
           std::end(kUpperNeighbourActivities);
}

// The first octave of the tonic, from its lowest one up, that lies within
// reach of the pitch. A pitch far below the lowest tonic has none; the
// lowest tonic is then the nearest.
int TonicNear(int tonic, int pitch)
{
    const int lowest = tonic % kCodesPerOctave;
    for (int c = lowest; c <= pitch + kTonicReach; c += kCodesPerOctave)
        if (std::abs(c - pitch) <= kTonicReach)
            return c;
    return lowest;
}

struct Neighbours {
    int lower;
    int upper;
};

Neighbours NeighboursOfTonic(int c, int scale)
{
    switch (scale) {
    case 2: case 5: case 6: case 7: case 9: case 12: case 13: return {c - 8, c + 8};
    case 10: return {c - 8, c + 7};
    case 15: return {c - 7, c + 7};
    default: return {c - 7, c + 8};
    }
}

// The penultimate note's new pitch: the nearest to its own of the lower
// neighbour, the dominant below (scales below 9) and the upper neighbour,
// ties to the earlier; 0 when no candidate is left.
int PenultimatePitch(int c, int scale, int own, int beforeOwn)
{
    const Neighbours n = NeighboursOfTonic(c, scale);
    int chosen = 0;
    int best = 500;
    int lower = n.lower;
    if (lower < 0)
        lower += kCodesPerOctave;
    // A note one code below the leading tone (B flat before B) would make
    // the approach chromatic.
    if (beforeOwn != lower - 1) {
        chosen = lower;
        best = std::abs(own - lower);
    }
    if (scale < 9 && std::abs(own - (c - 23)) < best) {
        chosen = c - 23;
        best = std::abs(own - chosen);
    }
    if (std::abs(own - n.upper) < best)
        chosen = n.upper;
    return chosen;
}

void Untie(StaffItem* note)
{
    note->ClearTieBackward();
    note->ClearTieForwardForChord();
    note->flags &= ~static_cast<uint32_t>(kItemTiedForward | kItemTiedBackward);
}

void MarkFixed(StaffItem* note) { note->alternateBits = static_cast<uint16_t>(note->alternateBits | kNoteFixed); }
bool IsFixed(const StaffItem* note) { return (note->alternateBits & kNoteFixed) != 0; }

// The beat the tied values of a held measure keep to: the dotted beat of
// 6/8, 9/8, 12/8 ... however the meter counts its beats (9/8 is h.~q., not
// w~e), else the meter's own beat.
int32_t GroupingBeatTicks(const MeterDefinition& meter)
{
    const MeterFigures figures = FiguresOf(meter);
    if (figures.denominator >= 8 && figures.numerator > 3 && figures.numerator % 3 == 0)
        return 3 * (64 / figures.denominator) * kTicksPerSixtyFourth;
    return meter.BeatTicks();
}

// The closing note takes the first of the values that fill a measure of the
// meter; a tied copy of it follows for each further value. Returns the last
// piece.
StaffItem* HoldForTheMeasure(Staff& staff, StaffItem* closing, const MeterDefinition& meter)
{
    const std::vector<WrittenValueRow> values = TiedValuesFor(meter.MeasureTicks(), GroupingBeatTicks(meter));
    if (values.empty()) {
        closing->ChangeDuration(meter.MeasureTicks());
        return closing;
    }
    closing->ChangeDuration(values.front().ticks);
    StaffItem* last = closing;
    for (size_t i = 1; i < values.size(); ++i) {
        StaffItem* piece = closing->Copy();
        if (!piece)
            break;
        piece->Deselect();
        piece->ClearBeams();
        piece->ClearSlurFlags();
        piece->ClearTies();
        piece->ChangeDuration(values[i].ticks);
        if (!staff.InsertItemAfter(last, piece)) {
            delete piece;
            break;
        }
        last->SetTieForward();
        piece->SetTiedBackward(true);
        MarkFixed(piece);
        last = piece;
    }
    return last;
}

} // namespace

void Staff::AdjustGeneratedMelodyForActivity(int trim)
{
    const bool upperNeighbour = InUpperNeighbourActivity();
    ReindexItems();
    DeselectAll();
    struct Finish {
        Staff* staff;
        ~Finish()
        {
            if (Song* owner = staff->song) {
                owner->layout.relayoutAgain = 1;
                owner->RelayoutAll();
            }
        }
    } finish{this};

    if (!lastItem)
        return;
    StaffItem* bar = lastItem->PreviousBar();
    if (!bar)
        return;
    StaffItem* closing = bar->GetNextNote();
    if (!closing)
        return;

    bool selected = false;
    for (StaffItem* item = closing->GetNext(); item; item = item->GetNext())
        if (IsNoteOrRestKind(item->kind)) {
            item->SelectChord();
            selected = true;
        }
    if (selected)
        DeleteSelectedItems();
    DeselectAll();

    closing->ChangeDuration(ValidMeterOr44(meter).MeasureTicks());

    KeyDefinition key;
    closing->GetKeyDefinition(&key);
    const int tonic = GetKeyTonic(&key);
    const int c = tonic != 0 ? TonicNear(tonic, closing->GetPitch()) : 0;
    if (c != 0)
        closing->SetPitch(c);

    // A key without a tonic gives no neighbours to move the note before to.
    StaffItem* penultimate = closing->PreviousNote();
    if (penultimate && c != 0) {
        StaffItem* beforePenultimate = penultimate->PreviousNote();
        const int q = beforePenultimate ? beforePenultimate->GetPitch() : 0;
        const int pitch = upperNeighbour ? NeighboursOfTonic(c, key.scale).upper
                                         : PenultimatePitch(c, key.scale, penultimate->GetPitch(), q);
        if (pitch != 0) {
            penultimate->SetPitch(pitch);
            MarkFixed(penultimate);
        }
        Untie(penultimate);
    }
    Untie(closing);
    MarkFixed(closing);

    MeterDefinition inForce;
    closing->GetMeter(&inForce);
    StaffItem* held = HoldForTheMeasure(*this, closing, ValidMeterOr44(inForce));

    if (trim > 0) {
        // Nothing stands between the closing tonic and the bar line that closes it.
        while (StaffItem* following = held->GetNext()) {
            if (following->kind == kStaffItemBar)
                break;
            DeleteItem(following);
        }
    }
    StampModificationTime();
}

void Staff::ClearTiesButClosingTonic()
{
    std::vector<StaffItem*> held;
    for (StaffItem* note = FirstNoteFrom(firstItem); note; note = note->GetNextNote()) {
        StaffItem* following = note->GetNextNote();
        if (following && note->IsTiedForward() && following->IsTiedBackward() && IsFixed(note) &&
            IsFixed(following) && note->GetPitch() == following->GetPitch())
            held.push_back(note);
    }
    ClearAllTies();
    for (StaffItem* note : held) {
        note->SetTieForward();
        note->GetNextNote()->SetTiedBackward(true);
    }
}

} // namespace CantavoCore
