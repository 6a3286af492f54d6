#pragma once
// What the notation scroll view shows, kept apart from the widgets so that a
// play tick on a timer thread can read it: the main thread publishes one
// snapshot on every scroll, zoom and resize, and the getters of other threads
// read that snapshot, never the widgets. A tick therefore never waits for the
// main thread.
//
// Document units are the notation view's own (view units, before the zoom);
// viewport pixels are what the scroll view's viewport shows. One mapping
// between the two serves painting, mouse points and update rectangles.

#include "platform/graphics/Types.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace CantavoCore {

struct ScrollGeometry {
    Platform::CGPoint origin{};   // the visible area's top left, document units
    Platform::CGSize viewport{};  // the visible area in viewport pixels
    Platform::CGSize frame{};     // the scroll view's own frame
    Platform::CGSize document{};  // the document view's size, document units
    float zoom = 1.0f;

    static constexpr float kMinimumZoom = 0.25f;
    static constexpr float kMaximumZoom = 4.0f;
    static float ClampZoom(float zoom);

    // The getters' values: offsets truncated after the float conversion.
    int32_t ContentXOffset() const;
    int32_t UnscaledContentXOffset() const;
    int32_t ContentYOffset() const;
    // The visible area in document units.
    Platform::CGRect BoundsRect() const;

    Platform::CGPoint ViewportToDocument(Platform::CGPoint point) const;
    Platform::CGRect ViewportToDocument(const Platform::CGRect& rect) const;
    Platform::CGRect DocumentToViewport(const Platform::CGRect& rect) const;

    // The furthest origin that still shows document (never below 0).
    Platform::CGPoint MaximumOrigin() const;
    Platform::CGPoint ClampOrigin(Platform::CGPoint origin) const;
};

// The snapshot other threads read: published whole, read whole.
class ScrollGeometrySnapshot {
public:
    void Publish(const ScrollGeometry& geometry);
    ScrollGeometry Read() const;

private:
    mutable std::mutex m_mutex;
    ScrollGeometry m_geometry;
};

// The goal scrollToGoal animates to, with its duration, as one value: a play
// tick sets it while the main thread animates to it.
class ScrollGoal {
public:
    struct Change {
        bool xChanged = false;   // x differed from the stored goal's x
        bool clamped = false;    // x was negative and the goal's x became 0
    };
    // Compares with the stored goal and stores, in one step.
    Change Set(double x, double y, float duration);
    // Only the goal's x, as the left-hidden goal does.
    void SetX(double x);
    Platform::CGPoint Goal() const;
    float Duration() const;

private:
    mutable std::mutex m_mutex;
    Platform::CGPoint m_goal{};
    float m_duration = 0;
};

// Auto-scroll while notes are entered: the goal when the insertion x (document
// units) lies beyond three quarters of the visible width, compared in document
// units at every zoom; none otherwise.
std::optional<Platform::CGPoint> AutoScrollGoal(const ScrollGeometry& geometry, double x, double leftHidden);

// The document view's new width when a layout asks for (width, height), or
// none when the document stays as it is.
std::optional<double> CheckedContentWidth(Platform::CGSize document, Platform::CGSize frame, double width,
                                          double height);

// The origin x that shows the end of a score of this width; none below 201.
std::optional<double> ScrollToEndX(int32_t scoreWidth, double boundsWidth);

// The cursor of the selected tool and its tool set.
enum class ToolCursor { Arrow, Note, Chord, IBeam, Label };
ToolCursor CursorForTool(int32_t tool, int32_t toolSet);

} // namespace CantavoCore
