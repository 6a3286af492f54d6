/*
 * Works out the line and cubic curve that round a corner, and keeps the drawing context in force
 * on each thread. The guard puts its context in the thread's slot and restores the previous one
 * when destroyed, so guards must end in reverse order.
 */
#include "platform/graphics/DrawingContext.h"

#include <algorithm>
#include <cmath>

namespace Platform {

ArcToPointGeometry ArcToPoint(CGPoint current, CGPoint corner, CGPoint toward, double radius)
{
    ArcToPointGeometry arc;
    arc.start = arc.end = arc.control1 = arc.control2 = corner;
    const double ax = current.x - corner.x, ay = current.y - corner.y;
    const double bx = toward.x - corner.x, by = toward.y - corner.y;
    const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    // The angle at the corner between the two lines, 0 to pi.
    const double angle = la > 0 && lb > 0 ? std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) : 0.0;
    constexpr double kFlat = 1e-9;
    // A NaN radius fails the comparison too. Coincident points left the angle at 0, so no division
    // by a zero length or tangent follows.
    if (!(radius > 0) || !std::isfinite(radius) || angle < kFlat || angle > M_PI - kFlat) {
        arc.straight = true;
        return arc;
    }
    const double ux = ax / la, uy = ay / la, vx = bx / lb, vy = by / lb;
    // From (0, 0) round (100, 0) toward (100, 100) with radius 10, reach is 10 and handle about
    // 5.52: start (90, 0), control1 (95.52, 0), end (100, 10).
    const double reach = radius / std::tan(angle / 2);
    arc.start = {corner.x + ux * reach, corner.y + uy * reach};
    arc.end = {corner.x + vx * reach, corner.y + vy * reach};
    // The arc turns by pi - angle; the cubic's handles lie along the lines.
    const double handle = 4.0 / 3.0 * std::tan((M_PI - angle) / 4) * radius;
    arc.control1 = {arc.start.x - ux * handle, arc.start.y - uy * handle};
    arc.control2 = {arc.end.x - vx * handle, arc.end.y - vy * handle};
    return arc;
}

namespace {
thread_local DrawingContext* t_current = nullptr;
}

DrawingContext* CurrentDrawingContext()
{
    return t_current;
}

ScopedCurrentContext::ScopedCurrentContext(DrawingContext* context) : m_previous(t_current)
{
    t_current = context;
}

ScopedCurrentContext::~ScopedCurrentContext()
{
    t_current = m_previous;
}

} // namespace Platform
