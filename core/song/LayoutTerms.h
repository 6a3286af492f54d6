#pragma once
// The small words the layout passes share: item tests and readings that
// the timing, placing, breaking and propagation passes all make.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"

#include <algorithm>
#include <cstdint>

namespace CantavoCore {

// Beat numbers are 16-bit: a beat past the last is held there, never wrapped.
constexpr int kMaxBeat = 32767;
inline int HeldBeat(int64_t beat) { return static_cast<int>(std::clamp<int64_t>(beat, 0, kMaxBeat)); }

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
