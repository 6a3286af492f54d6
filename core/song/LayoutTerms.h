#pragma once
// The small words the layout passes share: item tests and readings that
// the timing, placing, breaking and propagation passes all make.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"

#include <cstdint>

namespace CantavoCore {

// A bar line that opens a repeat: a start repeat or a double repeat.
inline bool IsRepeatStart(const StaffItem* item)
{
    return item && item->kind == kStaffItemBar &&
           (item->itemCode == kBarStartRepeat || item->itemCode == kBarDoubleRepeat);
}

// The item's beat number, a negative one set to 0 first: an item made
// before its staff's timing reads as standing at the start.
inline int16_t BeatOf(StaffItem* item)
{
    if (item->beatNumber < 0)
        item->beatNumber = 0;
    return item->beatNumber;
}

} // namespace CantavoCore
