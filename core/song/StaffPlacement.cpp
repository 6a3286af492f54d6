// Placing a staff's items at their beats (the pass is BeatPlacement), and
// the beat table's record of every beat's system.

#include "core/items/StaffItem.h"
#include "core/song/BeatPlacement.h"
#include "core/song/BeatTable.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

namespace CantavoCore {

void Staff::PlaceItemsAtBeats(int /*first*/, int last) { BeatPlacement(*this, last).Run(); }

void Staff::RecordBeatSystems()
{
    if (!song || !song->beatTable)
        return;
    BeatSystemRuns systems;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        PrefetchChainAhead(*this, item);
        systems.Take(item);
    }
    systems.Write(*song->beatTable);
}

} // namespace CantavoCore
