#include "files/import/ImportEndings.h"

#include "core/items/StaffItem.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore {

StaffItem* MakeClosingEndingMark(Staff& staff)
{
    StaffItem* item = staff.CreateItem(kStaffItemPerformanceDirection, StaffItemPerformanceDirection::kEndingOpen, 0);
    if (!item)
        return nullptr;
    item->flags |= kItemHidden;
    item->SetDirectionText(L"");
    item->SetDrawWidth(0);
    return item;
}

void PlaceEndingBeats(Song& song)
{
    for (Staff* staff : song.staves) {
        if (!staff)
            continue;
        int beat = 1;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            PrefetchChainAhead(*staff, item);
            if (item->kind == kStaffItemBar && !(item->flags & kItemSystemHeader))
                beat = item->beatNumber + 1;
            else if (item->kind == kStaffItemPerformanceDirection
                     && (item->itemCode == StaffItemPerformanceDirection::kEndingOpen
                         || item->itemCode == StaffItemPerformanceDirection::kEndingClosed))
                item->beatNumber = static_cast<int16_t>(std::clamp(beat, 1, 32767));
        }
    }
}

} // namespace CantavoCore
