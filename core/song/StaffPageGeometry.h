#pragma once
// Page-view geometry that the staff's hit testing and mouse handling read
// from the song: system tops on the current page, the page height in view
// units and the page of a position. Kept here, inline, until the song
// answers these itself.

#include "core/song/Song.h"

#include <climits>
#include <cstdint>

namespace CantavoCore::StaffPageGeometry {

// Page height in view units; 0 when the zoom is not positive.
inline double PageHeightInView(const Song& song)
{
    const double zoom = song.layout.scaling / 100.0;
    return zoom > 0 ? 2.0 * song.layout.pageHeight / zoom : 0.0;
}

inline int32_t SystemCount(const Song& song) { return static_cast<int32_t>(song.layout.systemHeights.size()); }

// First system of a page (below 1 counts as 1); past the list 0 for page 1
// and INT_MAX for later pages.
inline int32_t PageFirstSystem(const Song& song, int32_t page)
{
    const int32_t p = page < 1 ? 1 : page;
    const auto index = static_cast<size_t>(p - 1);
    if (index < song.layout.pageFirstSystems.size())
        return song.layout.pageFirstSystems[index];
    return p < 2 ? 0 : INT_MAX;
}

// Top of a system relative to the current page: the advances of systems 0
// to the system summed (all of them past the list), less the pages above
// once the sum reaches the current page's first system.
inline int64_t SystemTop(const Song& song, int32_t system)
{
    if (system < 0)
        return 0;
    const int32_t pageStart = song.GetCurrentPageFirstSystem();
    const int32_t count = SystemCount(song);
    const int32_t last = system < count ? system : count - 1;
    int64_t top = 0;
    for (int32_t i = 0; i <= last; ++i)
        top += song.layout.systemHeights[static_cast<size_t>(i)];
    if (pageStart > 0 && system >= pageStart) {
        const int32_t page = song.layout.currentPage < 1 ? 1 : song.layout.currentPage;
        top -= static_cast<int64_t>((page - 1) * PageHeightInView(song));
    }
    return top;
}

// The page that shows the position: 1 for a negative one, 0 before the
// first page's first system.
inline int32_t PageOfPosition(const Song& song, int32_t x)
{
    if (x < 0)
        return 1;
    const int32_t s = song.FindSystemForPosition(x);
    if (s < PageFirstSystem(song, 1))
        return 0;
    for (int32_t p = 1;; ++p) {
        if (s + 1 >= SystemCount(song))
            return p - 1;
        if (s < PageFirstSystem(song, p + 1))
            return p;
    }
}

} // namespace CantavoCore::StaffPageGeometry
