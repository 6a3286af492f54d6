// Song and staff services that place items by the pointer: mapping view
// points to systems, beats and staves, system tops on the page, the chain
// surgery of a dropped item and the swipe gesture that a drag suspends.

#include "core/items/StaffItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/NotationBridge.h"

#include <climits>
#include <cmath>

namespace CantavoCore {

namespace {
constexpr int kPageView = 2;
} // namespace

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
    textPlacementMode = on ? 1 : 0;
    Refresh();
}

int32_t Song::GetBeatAtPosition(int32_t x) const
{
    return GetBeatAtPositionInSystem(x, 0);
}

int32_t Song::GetItemTypeForTool(int32_t tool)
{
    struct ToolCode {
        int32_t tool;
        int32_t code;
    };
    static constexpr ToolCode kTools[] = {
        {640, 242}, {641, 243}, {719, 154}, {720, 155}, {721, 138}, {722, 139}, {723, 128},
        {724, 129}, {725, 133}, {726, 143}, {727, 132}, {728, 156}, {729, 157}, {730, 158},
        {731, 159}, {732, 207}, {734, 247}, {735, 248}, {736, 249}, {737, 250}, {738, 251},
        {739, 252}, {741, 254}, {742, 240}, {743, 255},
    };
    for (const ToolCode& entry : kTools)
        if (entry.tool == tool)
            return entry.code;
    return 0;
}

int32_t Song::GetSystemStartPosition(int32_t systemIndex) const
{
    if (systemIndex < 0 || static_cast<size_t>(systemIndex) >= systemStarts.size())
        return kPastSystemList;
    return systemStarts[static_cast<size_t>(systemIndex)];
}

int32_t Song::GetSystemYOnPage(int32_t systemIndex) const
{
    int64_t top = 0;
    for (int32_t i = 0; i < systemIndex; ++i)
        top += GetSystemHeight(i);
    const int32_t page = currentPage < 1 ? 1 : currentPage;
    top -= static_cast<int64_t>(page - 1) * pageHeight;
    return static_cast<int32_t>(top);
}

int32_t Song::GetTempoBPM() const
{
    if (tempoPeriod == 0)
        return 0;
    return static_cast<int32_t>(std::lround(60000.0 / tempoPeriod));
}

int32_t Song::SystemAtY(double y) const
{
    if (viewMode != kPageView)
        return 0;
    // The systems of the current page, from its first one: the last whose
    // top lies at or above y.
    const int32_t first = GetCurrentPageFirstSystem();
    const int32_t count = static_cast<int32_t>(systemStarts.size() > systemHeights.size()
                                                   ? systemStarts.size()
                                                   : systemHeights.size());
    int32_t found = first;
    for (int32_t i = first + 1; i < count; ++i) {
        if (GetSystemYOnPage(i) > y)
            break;
        found = i;
    }
    return found;
}

Staff* Song::LocatePoint(int32_t* beat, int32_t* system, int32_t* x, int32_t* xFromBeat,
                         int32_t* yFromStaff, double pointX, double pointY)
{
    int32_t s = 0;
    int32_t scoreX = 0;
    if (viewMode == kPageView) {
        s = SystemAtY(pointY);
        scoreX = static_cast<int32_t>(pointX) - GetSystemLeftMargin(s) + GetSystemStartOrZero(s);
    } else {
        scoreX = static_cast<int32_t>(pointX) - GetSystemLeftMargin(0);
        s = FindSystemForPosition(scoreX);
    }
    const int32_t b = GetBeatAtPosition(scoreX);
    Staff* staff = GetActiveStaff();
    if (beat)
        *beat = b;
    if (system)
        *system = s;
    if (x)
        *x = scoreX;
    if (xFromBeat)
        *xFromBeat = scoreX - GetBeatPosition(b);
    if (yFromStaff) {
        const int32_t staffTop = staff ? staff->yPosition : 0;
        *yFromStaff = static_cast<int32_t>(pointY) - (staffTop + (viewMode == kPageView ? GetSystemYOnPage(s) : 0));
    }
    return staff;
}

double Song::GetSystemLeftMarginInView(int32_t systemIndex) const
{
    return GetSystemLeftMargin(systemIndex) / ItemServices::Magnification();
}

// ---- Staff ----------------------------------------------------------------------------

int32_t Staff::GetYPositionAt(int32_t x) const
{
    if (song && song->viewMode == kPageView)
        return yPosition + song->GetSystemYOnPage(song->FindSystemForPosition(x));
    // In panorama view every system shares the first system's top.
    return yPosition;
}

int32_t Staff::GetBeatPosition(int beat) const { return song ? song->GetBeatPosition(beat) : 0; }

int32_t Staff::BeatAtPoint(double x, double y) const
{
    if (!song)
        return 1;
    int64_t position = 0;
    if (song->viewMode == kPageView) {
        position = static_cast<int64_t>(std::trunc(song->GetSystemStartOrZero(song->SystemAtY(y)) + x));
    } else {
        position = static_cast<int64_t>(std::trunc(static_cast<double>(song->FetchScrollOffset()) + std::trunc(x) -
                                                   song->GetSystemLeftMargin(0)));
    }
    if (position > INT32_MAX)
        position = INT32_MAX;
    return song->GetBeatAtPosition(static_cast<int32_t>(position < 0 ? 0 : position));
}

StaffItem* Staff::ItemAtPoint(double x, double y) const
{
    // In page view only the items of the system under the point count.
    const bool page = song && song->viewMode == kPageView;
    const int32_t system = page ? song->SystemAtY(y) : 0;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (page && item->systemIndex != system)
            continue;
        const double left = item->frameRect.origin.x;
        if (x + 20 < left)
            break;
        if (IsNoteOrRestKind(item->kind) && std::fabs(std::trunc(left + 4 - x)) <= 5)
            return item;
    }
    return nullptr;
}

void Staff::DisableSwipeLeftGesture() { ::EnableSwipeLeftRecognizer(false); }

void Staff::EnableSwipeLeftGesture() { ::EnableSwipeLeftRecognizer(true); }

} // namespace CantavoCore
