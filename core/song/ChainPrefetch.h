#pragma once
// Walks of a long staff wait on the memory at every item: a long song's
// chain does not fit in the cache, and each item's address is known only
// once the item before it is read. A walk asks for the item some steps
// ahead while it reads the current one, from the addresses the staff's last
// reindexing kept. A stale address costs a wasted request, never a wrong
// result: nothing is read through it.

#include "core/items/StaffItem.h"
#include "core/song/Staff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace CantavoCore {

// Enough steps to cover the memory's latency at a few nanoseconds an item.
constexpr uint32_t kChainPrefetchDistance = 16;
// The cache lines asked for of each item: the fields the layout reads of
// every item and of every note lie in an item's first 320 bytes.
constexpr uintptr_t kChainPrefetchLines = 5;
constexpr uintptr_t kCacheLine = 64;

// Always inlined: GCC takes a function that only prefetches for one without
// effects and drops the calls to it.
// The item's first lines, counted as numbers: they may lie past a small
// item's end.
[[gnu::always_inline]] inline void PrefetchItemLines(const StaffItem* item, uintptr_t lines = kChainPrefetchLines)
{
    const auto address = reinterpret_cast<uintptr_t>(item);
    for (uintptr_t line = 0; line < lines; ++line)
        __builtin_prefetch(reinterpret_cast<const void*>(address + kCacheLine * line));
}

// A walk that reads fewer of each item's lines asks for only those.
[[gnu::always_inline]] inline void PrefetchChainAhead(const Staff& staff, const StaffItem* item,
                                                      uintptr_t lines = kChainPrefetchLines)
{
    // Addresses counted as numbers: a stale place may lie past the order's end.
    const size_t position = item->chainPosition;
    const auto begin = reinterpret_cast<uintptr_t>(staff.chainOrder.data());
    const auto end = reinterpret_cast<uintptr_t>(staff.chainOrder.data() + staff.chainOrder.size());
    const uintptr_t ahead = begin + (position + kChainPrefetchDistance) * sizeof(StaffItem*);
    if (ahead < end) {
        // The order itself a step further on: walks that take a few steps
        // at a time, one staff after another, find it in the cache. Asked
        // at every eighth place, which meets each of its lines once.
        if (position % 8 == 0)
            __builtin_prefetch(reinterpret_cast<const void*>(
                std::min(ahead + kChainPrefetchDistance * sizeof(StaffItem*), end - sizeof(StaffItem*))));
        PrefetchItemLines(*reinterpret_cast<StaffItem* const*>(ahead), lines);
    }
}

} // namespace CantavoCore
