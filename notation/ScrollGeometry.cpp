/*
 * Converts between viewport and document coordinates under a zoom, and holds the decisions about
 * where to scroll, how wide the content must be and which cursor to show. BoundsRect gives the
 * visible part of the document, on which the origin limits and the auto-scroll goal are built. The
 * geometry snapshot and the scroll goal guard their values with a mutex, so they can be set and
 * read from different threads.
 */
#include "notation/ScrollGeometry.h"

#include <algorithm>

namespace CantavoCore {

float ScrollGeometry::ClampZoom(float zoom)
{
    // Not a number asks for nothing sensible: the smallest zoom.
    if (!(zoom >= kMinimumZoom))
        return kMinimumZoom;
    // Not-a-number must be gone by here, since std::min would return it as its first argument.
    return std::min(zoom, kMaximumZoom);
}

// The product is rounded to float before it is truncated, so 99.99999999 gives 100, not 99.
int32_t ScrollGeometry::ContentXOffset() const { return static_cast<int32_t>(static_cast<float>(origin.x * zoom)); }

int32_t ScrollGeometry::UnscaledContentXOffset() const
{
    return static_cast<int32_t>(static_cast<float>(origin.x));
}

int32_t ScrollGeometry::ContentYOffset() const { return static_cast<int32_t>(static_cast<float>(origin.y * zoom)); }

Platform::CGRect ScrollGeometry::BoundsRect() const
{
    // The viewport's size shrinks as the zoom grows: 800 by 600 at zoom 2 shows 400 by 300 of the
    // document.
    return {origin, {viewport.width / zoom, viewport.height / zoom}};
}

Platform::CGPoint ScrollGeometry::ViewportToDocument(Platform::CGPoint point) const
{
    return {point.x / zoom + origin.x, point.y / zoom + origin.y};
}

Platform::CGRect ScrollGeometry::ViewportToDocument(const Platform::CGRect& rect) const
{
    return {ViewportToDocument(rect.origin), {rect.size.width / zoom, rect.size.height / zoom}};
}

Platform::CGRect ScrollGeometry::DocumentToViewport(const Platform::CGRect& rect) const
{
    // Inverse of ViewportToDocument: with origin 50 and zoom 2, document x 100 maps to viewport x
    // 100 and back.
    return {{(rect.origin.x - origin.x) * zoom, (rect.origin.y - origin.y) * zoom},
            {rect.size.width * zoom, rect.size.height * zoom}};
}

Platform::CGPoint ScrollGeometry::MaximumOrigin() const
{
    const Platform::CGRect bounds = BoundsRect();
    // A document smaller than the visible part gives 0, never a negative limit, which keeps the
    // range in ClampOrigin valid for std::clamp.
    return {std::max(0.0, document.width - bounds.size.width), std::max(0.0, document.height - bounds.size.height)};
}

Platform::CGPoint ScrollGeometry::ClampOrigin(Platform::CGPoint point) const
{
    const Platform::CGPoint most = MaximumOrigin();
    return {std::clamp(point.x, 0.0, most.x), std::clamp(point.y, 0.0, most.y)};
}

void ScrollGeometrySnapshot::Publish(const ScrollGeometry& geometry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_geometry = geometry;
}

ScrollGeometry ScrollGeometrySnapshot::Read() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_geometry;
}

ScrollGoal::Change ScrollGoal::Set(double x, double y, float duration)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Change change;
    m_duration = duration;
    // Compared with the old goal before it is overwritten, and with the x as asked: -5 over a
    // stored 0 counts as changed, though 0 is stored again.
    change.xChanged = x != m_goal.x;
    m_goal = {x, y};
    if (x < 0) {
        m_goal.x = 0;
        change.clamped = true;
    }
    return change;
}

void ScrollGoal::SetX(double x)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stored as given: no clamp at 0, and the duration stays.
    m_goal.x = x;
}

Platform::CGPoint ScrollGoal::Goal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_goal;
}

float ScrollGoal::Duration() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_duration;
}

std::optional<Platform::CGPoint> AutoScrollGoal(const ScrollGeometry& geometry, double x, double leftHidden)
{
    const Platform::CGRect visible = geometry.BoundsRect();
    const double vx = visible.origin.x;
    const double vw = visible.size.width;
    // With 400 visible from 100 and nothing hidden, x 410 is past three quarters, so the goal is
    // 300, half a view on.
    if (x - vx - leftHidden > 0.75 * vw)
        return Platform::CGPoint{vx + 0.5 * vw + leftHidden, visible.origin.y};
    return std::nullopt;
}

std::optional<double> CheckedContentWidth(Platform::CGSize document, Platform::CGSize frame, double width,
                                          double height)
{
    // A frame that covers the document asks for twice its own width: frame 1000 over document 800
    // gives 2000, and 2500 with the reserve below.
    if (frame.width >= document.width)
        width = 2 * frame.width;
    if (height > document.height || width > document.width) {
        // Reached with a small width when only the height outgrew the document.
        if (frame.width >= width)
            width = 2 * frame.width;
        return width + 500;
    }
    return std::nullopt;
}

std::optional<double> ScrollToEndX(int32_t scoreWidth, double boundsWidth)
{
    if (scoreWidth < 201)
        return std::nullopt;
    // Negative when the bounds are wider than what remains: 500 - 200 - 600 gives -300.
    return scoreWidth - 200 - boundsWidth;
}

ToolCursor CursorForTool(int32_t tool, int32_t toolSet)
{
    // Tool 0 wins over whatever tool set is chosen.
    if (tool == 0)
        return ToolCursor::Arrow;
    if ((toolSet >= 2001 && toolSet <= 2006) || toolSet == 2014)
        return ToolCursor::Note;
    switch (toolSet) {
    case 2010:
        return ToolCursor::Chord;
    case 2011:
        return ToolCursor::IBeam;
    case 2012:
        return ToolCursor::Label;
    default:
        return ToolCursor::Arrow;
    }
}

} // namespace CantavoCore
