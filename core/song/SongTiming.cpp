// The song's side of timing: the meter and beat width the beat table reads,
// and the timing pass over every staff.

#include "core/items/StaffItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <climits>

namespace CantavoCore {

void Song::GetMeterAt(int beat, MeterDefinition* out) const
{
    if (!out)
        return;
    *out = MeterDefinition{};
    if (Staff* staff = GetActiveStaff())
        staff->GetMeterAt(out, beat);
}

int32_t Song::GetDefaultBeatWidth() const
{
    Staff* staff = GetActiveStaff();
    StaffItem* meterItem = staff ? staff->FindMeterItemAt(1) : nullptr;
    if (!meterItem)
        return layout.baseNoteSpacing;
    MeterDefinition meter;
    meterItem->GetMeter(&meter);
    return static_cast<int32_t>(layout.baseNoteSpacing * (meter.beatValueIn64ths * 0.0625));
}

int32_t Song::GetWidestNonNoteRun(int from, int to) const
{
    int64_t widest = 0;
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        int64_t run = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            if (item->beatNumber > to)
                break;
            if (item->beatNumber < from)
                continue;
            if (IsNoteOrRestKind(item->kind))
                run = 0;
            else
                widest = std::max(widest, run += std::max(item->width, 0));
        }
    }
    return static_cast<int32_t>(std::min<int64_t>(widest, INT32_MAX));
}

void Song::RecalculateTiming(int first, int last)
{
    timing.songLengthBeats = 0;
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        // The pass starts at the bar line before the first beat, with the
        // clef and key in force there.
        staff->SetTimingContextAt(first);
        staff->RecalculateTiming(first, last);
        staff->RelinkTextItems();
        timing.songLengthBeats = std::max(timing.songLengthBeats, staff->beatCount);
    }
}

void Song::RecalculateTimingAll() { RecalculateTiming(0, INT_MAX); }

} // namespace CantavoCore
