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

} // namespace Platform
