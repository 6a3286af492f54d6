#pragma once
// What the graders share: the evaluation marks they set on score items, the
// flag of a graded staff, and the walk from one example staff to the next.

#include "core/items/StaffItem.h"

#include <cstdint>

namespace CantavoCore {

class Song;
class Staff;

// Bits of an item's markBits.
constexpr uint16_t kMarkRight = 0x02;
constexpr uint16_t kMarkWrong = 0x40;
constexpr uint16_t kMarkAttention = 0x0800;
// A student staff the last evaluation compared (a bit of the staff's flags
// that nothing else uses: bit 11 guards a guide staff's hand-down).
constexpr uint32_t kStaffGraded = 1u << 25;

// Marks a note wrong; other items keep their marks.
inline void MarkWrong(StaffItem* item)
{
    if (item)
        item->SetRedEllipseMark();
}

inline void AddMark(StaffItem* item, uint16_t mark)
{
    if (item)
        item->SetMark(&StaffItemMarks::markBits, static_cast<uint16_t>(item->Marks().markBits | mark));
}

// The next staff below `after` that the activity writes examples into and
// that is not hidden; null at the bottom.
Staff* NextExampleStaff(const Song& song, const Staff* after);

} // namespace CantavoCore
