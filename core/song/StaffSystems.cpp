// The staff operations that prepare the breaking into systems and read its
// result; the pass itself, with the courtesy clefs, keys and repeat bars
// that start each system in page view, is SystemBreaking.

#include "core/items/StaffItem.h"
#include "core/song/ChainPrefetch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "core/song/SystemBreaking.h"

#include <vector>

namespace CantavoCore {

namespace {

constexpr uint32_t kAutomaticItem = kItemSystemHeader; // bit 26

bool IsSignatureOrBar(const StaffItem* item)
{
    return item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature || item->kind == kStaffItemBar;
}

} // namespace

void Staff::SetTimingContextAt(int beat)
{
    timingStart = firstItem;
    StaffItem* at = firstItem;
    while (at && at->beatNumber < beat)
        at = at->next;
    if (!at)
        return;
    if (StaffItem* bar = at->PreviousBar())
        timingStart = bar;
    for (StaffItem* item = firstItem; item != at; item = item->next) {
        if (item->kind == kStaffItemClef)
            item->GetClef(&clef);
        else if (item->kind == kStaffItemKeySignature)
            item->GetKey(&key);
    }
}

void Staff::RemoveSystemStartItems(int first, int last, bool breakingFollows)
{
    const auto reindex = [this, breakingFollows] { breakingFollows ? ReindexItemsBeforeBreaking() : ReindexItems(); };
    // Over the whole chain they are the ones the last reindexing listed,
    // while the chain is as it was then.
    if (last == Song::kWholeRange && firstItem && firstItem->beatNumber >= first && ReindexFindingsCurrent()) {
        std::vector<StaffItem*> automatic;
        for (StaffItem* item : reindexFindings.systemStarts)
            if ((item->flags & kAutomaticItem) && IsSignatureOrBar(item))
                automatic.push_back(item);
        DeleteSystemStartItemsKeepingStorage(automatic);
        reindex();
        return;
    }
    StaffItem* at = firstItem;
    while (at && at->beatNumber < first) {
        PrefetchChainAhead(*this, at);
        at = at->next;
    }
    StaffItem* bar = at ? at->PreviousBar() : nullptr;
    std::vector<StaffItem*> automatic;
    for (StaffItem* item = bar ? bar : firstItem; item && item->beatNumber < last; item = item->next) {
        PrefetchChainAhead(*this, item);
        if ((item->flags & kAutomaticItem) && IsSignatureOrBar(item))
            automatic.push_back(item);
    }
    // The removal path moves every pointer that names them.
    DeleteSystemStartItemsKeepingStorage(automatic);
    reindex();
}

void Staff::SetCurrentPageItem(int page)
{
    const size_t index = static_cast<size_t>(page < 1 ? 0 : page - 1);
    currentPageItem = index < pageBreaks.size() ? pageBreaks[index] : nullptr;
}

void Staff::BreakIntoSystems(int first, int last) { SystemBreaking(*this, first, last).Run(); }

} // namespace CantavoCore
