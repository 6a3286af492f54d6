// Song and staff services that place items by the pointer: mapping view
// points to systems, beats and staves, system tops on the page, the chain
// surgery of a dropped item and the swipe gesture that a drag suspends.

#include "core/items/StaffItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace CantavoCore {

// ---- Song ---------------------------------------------------------------------------

Staff* Song::GetActiveStaff() const
{
    if (activeStaff)
        return activeStaff;
    return staves.empty() ? nullptr : staves.front();
}

void Song::EnableSwipeLeftGesture() { ::EnableSwipeLeftRecognizer(true); }

void Song::SetTextPlacementMode(bool on)
{
    layout.textPlacementMode = on ? 1 : 0;
    Refresh();
}

int32_t Song::GetBeatAtPosition(int32_t x) const
{
    return GetBeatAtPositionInSystem(x, 0);
}

int32_t Song::GetItemTypeForTool(int32_t tool)
{
    // Dotted notes the double-dot status turns into double-dotted ones
    // (bit 13, one dot, becomes bit 14).
    const int32_t doubleDot = ::GetDoubleDotStatus() ? 8192 : 0;
    if (tool >= 519 && tool <= 523)
        return 8225 + (tool - 519) + doubleDot;
    if (tool == 644)
        return 8232 + doubleDot;
    if (tool >= 527 && tool <= 532)
        return 8369 + (tool - 527);
    if (tool >= 734 && tool <= 739)
        return 247 + (tool - 734);
    if (tool >= 919 && tool <= 925)
        return 33 + (tool - 919);
    if (tool >= 927 && tool <= 933)
        return 177 + (tool - 927);
    struct ToolCode {
        int32_t tool;
        int32_t code;
    };
    static constexpr ToolCode kTools[] = {
        {524, 8230}, {534, 191}, {640, 242}, {641, 243}, {643, 40}, {645, 176}, {646, 8368},
        {658, 162}, {659, 169}, {660, 163}, {661, 164}, {662, 165}, {663, 166}, {664, 170},
        {719, 154}, {720, 155}, {721, 138}, {722, 139}, {723, 128}, {724, 129}, {725, 133},
        {726, 143}, {727, 132}, {728, 156}, {729, 157}, {730, 158}, {731, 159}, {732, 207},
        {741, 254}, {742, 240}, {743, 255},
    };
    for (const ToolCode& entry : kTools)
        if (entry.tool == tool)
            return entry.code;
    return 0;
}

int32_t Song::GetSystemStartPosition(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= layout.systemStarts.size())
        return kPastSystemList;
    return layout.systemStarts[static_cast<size_t>(systemIndex)];
}

int32_t Song::GetSystemYOnPage(int32_t systemIndex) const
{
    if (systemIndex < 0)
        return 0;
    const int32_t page = layout.currentPage < 1 ? 1 : layout.currentPage;
    const int32_t first = GetCurrentPageFirstSystem();
    if (page > 1 && first > 0 && systemIndex >= first)
        return static_cast<int32_t>(
            std::clamp<int64_t>(SystemTopBeforeRaise(systemIndex, page, first, true).top, INT32_MIN, INT32_MAX));
    const auto count = static_cast<int64_t>(layout.systemHeights.size());
    int64_t top = 0;
    for (int64_t i = 0; i <= systemIndex && i < count; ++i)
        top += layout.systemHeights[static_cast<size_t>(i)];
    // Systems past the list advance by the default of 250.
    if (systemIndex >= count)
        top += (systemIndex - count + 1) * int64_t{250};
    top -= static_cast<int64_t>(page - 1) * GetPageHeight();
    return static_cast<int32_t>(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX));
}

int32_t Song::GetTempoBPM() const
{
    if (playback.tempoPeriod <= 0)
        return 0;
    // Single precision, truncated: a period of 700 is 85 a minute.
    return static_cast<int32_t>(60000.0f / static_cast<float>(playback.tempoPeriod));
}

int32_t Song::SystemAtY(double y)
{
    if (layout.viewMode != kPageView)
        return 0;
    // From the current page's first system to its last: the last whose top
    // is not below y. Below the page's last system lie the next page's
    // systems, not this page's: a click on a lower staff of a tall system
    // stays in that system.
    const auto count = static_cast<int32_t>(layout.systemHeights.size());
    int32_t system = layout.pageStartSystem < 0 ? 0 : layout.pageStartSystem;
    if (system >= count)
        return system;
    const int32_t last = std::min(count - 1, GetPageLastSystem(layout.currentPage < 1 ? 1 : layout.currentPage));
    int64_t top = GetSystemTop(system);
    if (top > y)
        return system;
    while (system < last) {
        const int64_t next = top + layout.systemHeights[static_cast<size_t>(system + 1)];
        if (next > y)
            break;
        top = next;
        ++system;
    }
    return system;
}

Staff* Song::LocatePoint(int32_t* beat, int32_t* system, int32_t* x, int32_t* xFromBeat,
                         int32_t* yFromStaff, double pointX, double pointY)
{
    const double margin = std::trunc(layout.scoreScale * static_cast<double>(layout.firstSystemLeftMargin) / 1000.0);
    int32_t s = 0;
    int64_t line = 0;
    int32_t b = 1;
    int64_t systemTop = 0;
    if (layout.viewMode == kPageView) {
        s = SystemAtY(pointY);
        // Past the starts (the heights may list more systems than there are
        // starts) the point counts in the last system that has one.
        int32_t startSystem = s;
        if (startSystem >= static_cast<int32_t>(layout.systemStarts.size()))
            startSystem = static_cast<int32_t>(layout.systemStarts.size()) - 1;
        const int64_t start = startSystem >= 0 ? layout.systemStarts[static_cast<size_t>(startSystem)] : 0;
        const int64_t offset = startSystem >= 0 && static_cast<size_t>(startSystem) < layout.systemOffsets.size()
                                   ? layout.systemOffsets[static_cast<size_t>(startSystem)]
                                   : 0;
        const int64_t d = static_cast<int64_t>(std::trunc(pointX - margin)) - offset;
        line = d < 0 ? start : start + d;
        b = FindNearestBeatAtPosition(static_cast<int32_t>(std::clamp<int64_t>(start + d, INT32_MIN, INT32_MAX)));
        systemTop = GetSystemTop(s);
    } else {
        line = static_cast<int64_t>(std::trunc(::GetLeftHidden() + pointX - margin));
        b = GetBeatAtPosition(static_cast<int32_t>(std::clamp<int64_t>(line, INT32_MIN, INT32_MAX)));
        systemTop = GetSystemHeight(0);
    }
    line = std::clamp<int64_t>(line, INT32_MIN, INT32_MAX);
    Staff* staff = GetActiveStaff();
    if (beat)
        *beat = b;
    if (system)
        *system = s;
    if (x)
        *x = static_cast<int32_t>(line);
    if (xFromBeat)
        *xFromBeat = static_cast<int32_t>(std::clamp<int64_t>(line - GetBeatPosition(b), INT32_MIN, INT32_MAX));
    if (yFromStaff) {
        const double staffTop = static_cast<double>(systemTop) + (staff ? staff->yPosition : 0);
        *yFromStaff = static_cast<int32_t>(std::clamp(std::trunc(pointY - staffTop), -2147483648.0, 2147483647.0));
    }
    return staff;
}

double Song::GetSystemLeftMarginInView(int32_t systemIndex) const
{
    return GetSystemLeftMargin(systemIndex) / GetLayoutZoom();
}

// ---- Staff ----------------------------------------------------------------------------

int32_t Staff::GetYPositionAt(int32_t x) const
{
    if (song && song->layout.viewMode == kPageView)
        return yPosition + song->GetSystemYOnPage(song->FindSystemForPosition(x));
    // In panorama view the staff lies below the first system's top, where
    // its lines and notes are drawn.
    return song ? yPosition + song->GetSystemHeight(0) : yPosition;
}

int32_t Staff::GetBeatPosition(int beat) const
{
    // The song's table read in place: the placement asks once or twice an item.
    return song && song->beatTable ? song->beatTable->GetBeatPosition(beat) : 0;
}

void Staff::DisableSwipeLeftGesture() { ::EnableSwipeLeftRecognizer(false); }

void Staff::EnableSwipeLeftGesture() { ::EnableSwipeLeftRecognizer(true); }

} // namespace CantavoCore
