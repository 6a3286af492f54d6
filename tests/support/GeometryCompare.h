// Equality and printing of the platform's points, sizes and rectangles, so
// that tests compare them whole and a failure shows the numbers.

#pragma once

#include "platform/graphics/Types.h"

#include <ostream>

namespace Platform {

inline bool operator==(const CGPoint& a, const CGPoint& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const CGSize& a, const CGSize& b) { return a.width == b.width && a.height == b.height; }
inline bool operator==(const CGRect& a, const CGRect& b) { return a.origin == b.origin && a.size == b.size; }

inline void PrintTo(const CGPoint& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const CGSize& s, std::ostream* out) { *out << "(" << s.width << " x " << s.height << ")"; }
inline void PrintTo(const CGRect& r, std::ostream* out)
{
    *out << "(" << r.origin.x << ", " << r.origin.y << ", " << r.size.width << ", " << r.size.height << ")";
}

} // namespace Platform
