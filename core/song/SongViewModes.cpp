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

// These are bits of the song's options word. Centring needs bits 0 and 18 together, while undoing
// it on the way to page view tests bit 18 alone.
constexpr uint32_t kEveryStaffLocked = 1u << 0;
constexpr uint32_t kExampleLayout = 1u << 7;
constexpr uint32_t kCentredExample = 1u << 18;

} // namespace

// Starts from 0, so a song without staves has width 0. The result is in layout units; callers
// multiply it by the zoom before comparing it with view widths.
int32_t Song::GreatestLayoutWidth() const
{
    int32_t widest = 0;
    for (Staff* staff : staves)
        widest = std::max(widest, staff->layoutWidth);
    return widest;
}

void Song::SizeViewForPageView()
{
    // Zero or negative scaling skips the resize, which would divide by it, but the controls below
    // still switch. With a page width of 600 and scaling 50, z is 0.5 and the view becomes
    // trunc(1200 / 0.5) x 1.2 = 2880 wide.
    const double z = layout.scaling / 100.0;
    if (z > 0)
        ::ChangeViewSize(std::trunc(2.0 * layout.pageWidth / z) * 1.2, GetPageViewHeight());
    ::SetPageControlHidden(false);
    ::SetScrollControlsHidden(true);
    ::SetLeftMarginControlHidden(false);
    ::SetRightMarginControlHidden(false);
    ::TopHeaderViewRequestRedraw();
}

void Song::SizeViewForPanorama(bool scaleLowestY)
{
    const Platform::CGRect bounds = ::GetBoundsRect();
    // The view is at least two bounds wide however short the music is: music of 1500 in bounds of
    // 1000 asks for 1700 and gets 2000.
    const double width = std::max(static_cast<double>(GreatestLayoutWidth()) + 200.0, 2.0 * bounds.size.width);
    double lowest = GetSystemLowestY(1);
    if (scaleLowestY && layout.zoom > 0)
        lowest = std::trunc(lowest / layout.zoom);
    ::ChangeViewSize(width, std::max(lowest, bounds.size.height));
    ::SetPageControlHidden(true);
    ::SetScrollControlsHidden((options & kExampleLayout) != 0);
    ::SetLeftMarginControlHidden(false);
    ::SetRightMarginControlHidden(true);
}

void Song::SetViewMode(int32_t mode)
{
    // Folding every other value into panorama comes before the comparison, so an unknown mode
    // given in panorama counts as no change.
    if (mode != kPageView)
        mode = kPanoramaView;
    if (mode == layout.viewMode)
        return;
    // 1. The automatic system starts go with page view; page layout waits
    // for the pass that ends the switch.
    if (layout.viewMode == kPageView)
        RemoveSystemStartItemsAll();
    else
        layout.pageLayoutPending = 1;
    // 2.
    ResetStaffDrawState();
    // The mode has to change before the centring below, because CenterMusicInPanorama returns at
    // once while the mode is still page view.
    layout.viewMode = mode;
    layout.relayoutAgain = 1;
    ::SetContentXOffset(0.0f);
    ::SetContentYOffset(0.0f);
    ::SetLeftHidden(0);
    ::ResetScroll();
    layout.currentPage = 1;
    layout.pageStartSystem = 0;
    // Centring overwrote both left margins, so page view takes them back from savedLeftMargin;
    // panorama works them out again.
    if (mode == kPageView) {
        // 3.
        if (options & kCentredExample)
            layout.firstSystemLeftMargin = layout.systemLeftMargin = layout.savedLeftMargin;
        ::SetPageNumber(1);
        SizeViewForPageView();
    } else {
        // 4.
        ::SetNotationZoom(layout.zoom);
        SizeViewForPanorama(false);
        if (options & kCentredExample)
            CenterMusicInPanorama();
    }
    // 5.
    changed = 1;
    ::HeaderViewConfigure(this);
    if (Staff* top = GetTopStaff())
        top->ApplyBarlineConnection();
    RelayoutAll();
    PublishPageTop();
    Refresh();
}

// Fits the view and its controls to the mode already in force, without a relayout. Panorama has no
// pages to turn, so it goes back to page 1 and system 0.
void Song::ConfigureViewForViewMode()
{
    if (layout.viewMode == kPageView) {
        SizeViewForPageView();
        return;
    }
    layout.currentPage = 1;
    layout.pageStartSystem = 0;
    SizeViewForPanorama(true);
    PublishPageTop();
}

void Song::CenterMusicInPanorama()
{
    // Comparing the masked bits with the whole mask demands both; a plain non-zero test would let
    // either one through.
    if (layout.viewMode == kPageView || (options & (kEveryStaffLocked | kCentredExample)) != (kEveryStaffLocked | kCentredExample))
        return;
    layout.zoom = ::GetZoomFactor();
    const double free = ::NotationScrollViewFrame().width - ::HeaderViewFrame().width - 40.0;
    const double music = GreatestLayoutWidth() * static_cast<double>(layout.zoom);
    // Music that fills the free width keeps the saved margin. The same branch catches a zoom or
    // score scale of 0, by which the margin below would be divided.
    if (free <= music || layout.zoom <= 0 || layout.scoreScale == 0) {
        layout.firstSystemLeftMargin = layout.systemLeftMargin = layout.savedLeftMargin;
        return;
    }
    // Margins are stored in thousandths of the score scale. With free 1000, music 600, zoom 2 and
    // score scale 500, half the spare width is 200, which is 100 in layout units and so a margin
    // of 200.
    const double margin = std::trunc((free - music) * 0.5 / layout.zoom / layout.scoreScale * 1000.0);
    // The cap comes before the cast, since converting a double beyond the int32_t range is
    // undefined.
    layout.firstSystemLeftMargin = layout.systemLeftMargin = static_cast<int32_t>(std::min(margin, 2147483647.0));
    ::SetLeftMarginControlHidden(true);
}

bool Song::ShouldClipDrawingToView() const
{
    return layout.viewMode != kPageView && layout.totalItemCount >= 300 && !::IsNotationPlaying();
}

void Song::EnsureVisibleRangeLaidOut()
{
    // Nothing to do while the last relayout covers the visible beats: 1 to 40 covers 10 to 30, but
    // 10 to 50 is laid out again from beat 1.
    if (layout.lastRelayoutLastBeat >= layout.lastVisibleBeat && layout.lastRelayoutFirstBeat <= layout.firstVisibleBeat)
        return;
    layout.firstVisibleBeat = 1;
    RelayoutFromStart();
    layout.lastRelayoutLastBeat = layout.lastVisibleBeat;
}

void Song::GoToPage(int32_t page)
{
    // The current page counts as nothing to do, so callers may ask for it freely; it also means
    // this call does not redraw that page.
    if (page == layout.currentPage || page < 1 || page > layout.pageCount)
        return;
    // 1.
    layout.currentPage = page;
    layout.firstVisibleBeat = 1;
    // The visible range grows to the whole song unless the last relayout already reached from the
    // start to the song's end. In a song of 200 beats last laid out to 80, it becomes 200 and the
    // call below lays out the rest.
    if (!(layout.lastRelayoutFirstBeat < 2 && layout.lastRelayoutLastBeat >= timing.songLengthBeats))
        layout.lastVisibleBeat = timing.songLengthBeats;
    // 2.
    if (!::IsNotationPlaying())
        EnsureVisibleRangeLaidOut();
    // 3.
    layout.pageStartSystem = GetPageFirstSystem(page);
    ListSystemAdvancesBefore(GetCurrentPageEndSystem());
    if (::Printing()) {
        PublishPageTop();
        return;
    }
    // 5. The page's first system starts at least 50 below the page top.
    // Every page's first system stands where page 1's does, at system 0's
    // advance: that is the advance to raise.
    const int32_t top = GetSystemTop(layout.pageStartSystem);
    if (top < 50)
        AdjustSystemHeight(0, static_cast<float>(50 - top));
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
    const bool laterSystem = layout.viewMode == kPageView && GetBeatSystem(playback.playFromBeat) > 0;
    // Turns the stored thousandths back into layout units, the reverse of the step in
    // CenterMusicInPanorama.
    const int32_t margin =
        static_cast<int32_t>(std::trunc(layout.scoreScale * static_cast<double>(laterSystem ? layout.systemLeftMargin : layout.firstSystemLeftMargin) / 1000.0));
    const double free = ::NotationScrollViewFrame().width - ::HeaderViewFrame().width;
    const double music = GreatestLayoutWidth() * static_cast<double>(layout.zoom);
    const int32_t x = playback.playFromBeat < 2 || !beatTable ? 0 : GetBeatPosition(playback.playFromBeat);
    // A start at beat 1 scrolls only when music and margin pass nine tenths of the free width less
    // 40. With 1040 free the limit is 900.
    if ((free - 40.0) * 0.9 < music + margin || playback.playFromBeat > 1) {
        if (layout.viewMode != kPageView) {
            const int64_t hidden = ::GetLeftHidden();
            const int64_t offset = ::GetContentXOffset();
            const int64_t t = int64_t{x} + margin;
            // A start less than 100 to the right of the visible left edge stays put. With nothing
            // hidden and an offset of 400, 450 does not scroll, while 500 scrolls to 440, leaving
            // 60 in front of it.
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
            while (page < layout.pageCount && GetPageFirstBeat(page + 1) < playback.playFromBeat)
                ++page;
            GoToPage(page);
        }
    }
    Refresh();
}

void Song::SetPageSize(double width, double height)
{
    layout.pageWidth = width;
    layout.pageHeight = height;
    ::ChangeViewSize(width, height);
    RelayoutAll();
}

void Song::SetPageOrientation(bool landscapeOrientation)
{
    if ((layout.landscape != 0) == landscapeOrientation)
        return;
    layout.landscape = landscapeOrientation ? 1 : 0;
    // Swaps only when the sides contradict the orientation: 600 by 800 becomes 800 by 600 for
    // landscape, but a page already wider than high keeps its sides.
    if (landscapeOrientation ? layout.pageWidth <= layout.pageHeight : layout.pageWidth > layout.pageHeight)
        std::swap(layout.pageWidth, layout.pageHeight);
    if (layout.viewMode == kPageView)
        ::ChangeViewSize(layout.pageWidth, layout.pageHeight);
    RelayoutAll();
}

} // namespace CantavoCore
