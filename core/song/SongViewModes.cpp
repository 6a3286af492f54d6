// Panorama and page view: switching between them and what the switch asks
// of the notation view and its controls, centring short examples, the
// drawing clip of long songs, page turning, the scroll to the play start
// and the page size and orientation.

#include "core/items/StaffItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"

#include <algorithm>
#include <cmath>

namespace CantavoCore {

namespace {

constexpr int32_t kPanorama = 1;
constexpr int32_t kPageView = 2;
constexpr uint32_t kEveryStaffLocked = 1u << 0;
constexpr uint32_t kExampleLayout = 1u << 7;
constexpr uint32_t kCentredExample = 1u << 18;

} // namespace

int32_t Song::GreatestLayoutWidth() const
{
    int32_t widest = 0;
    for (Staff* staff : staves)
        widest = std::max(widest, staff->layoutWidth);
    return widest;
}

void Song::SizeViewForPageView()
{
    const double z = scaling / 100.0;
    if (z > 0)
        ::ChangeViewSize(std::trunc(2.0 * pageWidth / z) * 1.2, std::trunc(2.0 * pageHeight / z) * 1.5);
    ::SetPageControlHidden(false);
    ::SetScrollControlsHidden(true);
    ::SetLeftMarginControlHidden(false);
    ::SetRightMarginControlHidden(false);
    ::TopHeaderViewRequestRedraw();
}

void Song::SizeViewForPanorama(bool scaleLowestY)
{
    const Platform::CGRect bounds = ::GetBoundsRect();
    const double width = std::max(static_cast<double>(GreatestLayoutWidth()) + 200.0, 2.0 * bounds.size.width);
    double lowest = GetSystemLowestY(1);
    if (scaleLowestY && zoom > 0)
        lowest = std::trunc(lowest / zoom);
    ::ChangeViewSize(width, std::max(lowest, bounds.size.height));
    ::SetPageControlHidden(true);
    ::SetScrollControlsHidden((options & kExampleLayout) != 0);
    ::SetLeftMarginControlHidden(false);
    ::SetRightMarginControlHidden(true);
}

void Song::SetViewMode(int32_t mode)
{
    if (mode != kPageView)
        mode = kPanorama;
    if (mode == viewMode)
        return;
    // 1. The automatic system starts go with page view; page layout waits
    // for the pass that ends the switch.
    if (viewMode == kPageView)
        RemoveSystemStartItemsAll();
    else
        pageLayoutPending = 1;
    // 2.
    ResetStaffDrawState();
    viewMode = mode;
    relayoutAgain = 1;
    ::SetContentXOffset(0.0f);
    ::SetContentYOffset(0.0f);
    ::SetLeftHidden(0);
    ::ResetScroll();
    currentPage = 1;
    pageStartSystem = 0;
    if (mode == kPageView) {
        // 3.
        if (options & kCentredExample)
            firstSystemLeftMargin = systemLeftMargin = savedLeftMargin;
        ::SetPageNumber(1);
        SizeViewForPageView();
    } else {
        // 4.
        ::SetNotationZoom(zoom);
        SizeViewForPanorama(false);
        if (options & kCentredExample)
            CenterMusicInPanorama();
    }
    // 5.
    changed = 1;
    ::HeaderViewConfigure(this);
    if (Staff* top = TopStaffByPosition())
        top->ApplyBarlineConnection();
    RelayoutAll();
    PublishPageTop();
    Refresh();
}

void Song::ConfigureViewForViewMode()
{
    if (viewMode == kPageView) {
        SizeViewForPageView();
        return;
    }
    currentPage = 1;
    pageStartSystem = 0;
    SizeViewForPanorama(true);
    PublishPageTop();
}

void Song::CenterMusicInPanorama()
{
    if (viewMode == kPageView || (options & (kEveryStaffLocked | kCentredExample)) != (kEveryStaffLocked | kCentredExample))
        return;
    zoom = ::GetZoomFactor();
    const double free = ::NotationScrollViewFrame().width - ::HeaderViewFrame().width - 40.0;
    const double music = GreatestLayoutWidth() * static_cast<double>(zoom);
    if (free <= music || zoom <= 0 || scoreScale == 0) {
        firstSystemLeftMargin = systemLeftMargin = savedLeftMargin;
        return;
    }
    const double margin = std::trunc((free - music) * 0.5 / zoom / scoreScale * 1000.0);
    firstSystemLeftMargin = systemLeftMargin = static_cast<int32_t>(std::min(margin, 2147483647.0));
    ::SetLeftMarginControlHidden(true);
}

bool Song::ShouldClipDrawingToView() const
{
    return viewMode != kPageView && totalItemCount >= 300 && !::IsNotationPlaying();
}

void Song::EnsureVisibleRangeLaidOut()
{
    if (lastRelayoutLastBeat >= lastVisibleBeat && lastRelayoutFirstBeat <= firstVisibleBeat)
        return;
    firstVisibleBeat = 1;
    RelayoutFromStart();
    lastRelayoutLastBeat = lastVisibleBeat;
}

void Song::GoToPage(int32_t page)
{
    if (page == currentPage || page < 1 || page > pageCount)
        return;
    // 1.
    currentPage = page;
    firstVisibleBeat = 1;
    if (!(lastRelayoutFirstBeat < 2 && lastRelayoutLastBeat >= songLengthBeats))
        lastVisibleBeat = songLengthBeats;
    // 2.
    if (!::IsNotationPlaying())
        EnsureVisibleRangeLaidOut();
    // 3.
    pageStartSystem = GetPageFirstSystem(page);
    if (::Printing()) {
        PublishPageTop();
        return;
    }
    // 5. The page's first system starts at least 50 below the page top.
    const int32_t top = GetSystemTop(pageStartSystem);
    if (top < 50)
        AdjustSystemHeight(pageStartSystem, static_cast<float>(50 - top));
    // 6.
    ::ResetScroll();
    PublishPageTop();
    Refresh();
    ::SetPageNumber(page);
    ::TopHeaderViewRequestRedraw();
    ::HeaderViewRequestRedraw();
}

void Song::ScrollToPlayStart()
{
    const bool laterSystem = viewMode == kPageView && GetBeatSystem(playFromBeat) > 0;
    const int32_t margin =
        static_cast<int32_t>(std::trunc(scoreScale * static_cast<double>(laterSystem ? systemLeftMargin : firstSystemLeftMargin) / 1000.0));
    const double free = ::NotationScrollViewFrame().width - ::HeaderViewFrame().width;
    const double music = GreatestLayoutWidth() * static_cast<double>(zoom);
    const int32_t x = playFromBeat < 2 || !beatTable ? 0 : GetBeatPosition(playFromBeat);
    if ((free - 40.0) * 0.9 < music + margin || playFromBeat > 1) {
        if (viewMode != kPageView) {
            const int64_t hidden = ::GetLeftHidden();
            const int64_t offset = ::GetContentXOffset();
            const int64_t t = int64_t{x} + margin;
            if (t <= hidden + offset || t >= hidden + offset + 100) {
                ::SetLeftHidden(0);
                const int64_t s = t > 60 ? t - 60 : 0;
                if (s == 0)
                    ::SetContentXOffset(0.0f);
                if (t > 60) {
                    ::SetNotationPlayStartPoint(static_cast<double>(s), 0);
                    ::ScrollContentViewToPoint(static_cast<double>(s), 0);
                }
            }
        } else {
            // The page whose next page starts at or after the play-from
            // beat; a beat past the music stays on the last page.
            int32_t page = 1;
            while (page < pageCount && GetPageFirstBeat(page + 1) < playFromBeat)
                ++page;
            GoToPage(page);
        }
    }
    Refresh();
}

void Song::SetPageSize(double width, double height)
{
    pageWidth = width;
    pageHeight = height;
    ::ChangeViewSize(width, height);
    RelayoutAll();
}

void Song::SetPageOrientation(bool landscapeOrientation)
{
    if ((landscape != 0) == landscapeOrientation)
        return;
    landscape = landscapeOrientation ? 1 : 0;
    if (landscapeOrientation ? pageWidth <= pageHeight : pageWidth > pageHeight)
        std::swap(pageWidth, pageHeight);
    if (viewMode == kPageView)
        ::ChangeViewSize(pageWidth, pageHeight);
    RelayoutAll();
}

} // namespace CantavoCore
