#pragma once
// Double-precision geometry of the drawing layer (the core's own float
// geometry converts to these at drawing time).

namespace Platform {

struct CGPoint {
    double x = 0;
    double y = 0;
};

struct CGSize {
    double width = 0;
    double height = 0;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
};

inline CGRect MakeCGRect(double x, double y, double w, double h)
{
    return CGRect{CGPoint{x, y}, CGSize{w, h}};
}

// Whether (x, y) lies in the rectangle grown by margin on every side; the
// edges count as inside, so a click on an item's outline hits it.
inline bool RectContainsPoint(const CGRect& r, double x, double y, double margin = 0)
{
    return x >= r.origin.x - margin && x <= r.origin.x + r.size.width + margin && y >= r.origin.y - margin &&
           y <= r.origin.y + r.size.height + margin;
}

} // namespace Platform
