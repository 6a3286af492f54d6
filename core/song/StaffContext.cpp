// The clef, key and meter in force at a beat of a staff, and the song values
// built on them that rests read: the space of one beat and the width of a
// system's clef and key area.
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// Beat number of an item on a walk: a negative one is taken as 0 and the 0
// written back.
int WalkBeat(StaffItem* item)
{
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

// The last item of a kind up to and including the first item that reaches
// the beat.
StaffItem* FindItemInForce(StaffItem* first, int16_t kind, int beat)
{
    StaffItem* found = nullptr;
    for (StaffItem* item = first; item; item = item->next) {
        if (item->kind == kind)
            found = item;
        if (WalkBeat(item) >= beat)
            break;
    }
    return found;
}

} // namespace

void Staff::GetMeterAt(MeterDefinition* out, int beat)
{
    if (!out)
        return;
    *out = MeterDefinition{};
    for (StaffItem* item = firstItem; item; item = item->next) {
        if (item->kind == kStaffItemTimeSignature) {
            item->GetMeter(out);
            if (WalkBeat(item) >= beat)
                return;
        } else if (WalkBeat(item) > beat) {
            return;
        }
    }
}

StaffItem* Staff::FindClefItemAt(int beat)
{
    return FindItemInForce(firstItem, kStaffItemClef, beat);
}

StaffItem* Staff::FindKeyItemAt(int beat)
{
    return FindItemInForce(firstItem, kStaffItemKeySignature, beat);
}

int32_t Song::GetTempoInMeterUnits()
{
    Staff* staff = GetActiveStaff();
    if (!staff)
        return 35;
    MeterDefinition meter;
    staff->GetMeterAt(&meter, 1);
    return baseNoteSpacing * meter.beatValueIn64ths / 16;
}

int32_t Song::GetSystemHeaderWidth(int32_t beat)
{
    int32_t clefWidth = 0;
    int32_t keyWidth = 0;
    int32_t extra = 0;
    auto followedByHeaderBar = [](StaffItem* item) {
        return item && item->next && item->next->kind == kStaffItemBar && (item->next->flags & kItemSystemHeader);
    };
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        StaffItem* clefItem = staff->FindClefItemAt(beat);
        StaffItem* keyItem = staff->FindKeyItemAt(beat);
        if (clefItem)
            clefWidth = std::max(clefWidth, clefItem->CalculateWidth());
        if (keyItem)
            keyWidth = std::max(keyWidth, keyItem->CalculateWidth());
        if (followedByHeaderBar(clefItem) || followedByHeaderBar(keyItem))
            extra = 20;
    }
    return extra + keyWidth + clefWidth;
}

} // namespace CantavoCore
