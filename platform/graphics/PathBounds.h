#pragma once
// The bounding box of a path as it is built, control points included, as
// both drawing back ends report it (a quadratic curve's control point counts
// as given, not as the cubic one a back end may turn it into).

#include "platform/graphics/Types.h"

#include <algorithm>

namespace Platform {

class PathBounds {
public:
    void Include(double x, double y)
    {
        if (m_empty) {
            m_minX = m_maxX = x;
            m_minY = m_maxY = y;
            m_empty = false;
            return;
        }
        m_minX = std::min(m_minX, x);
        m_maxX = std::max(m_maxX, x);
        m_minY = std::min(m_minY, y);
        m_maxY = std::max(m_maxY, y);
    }

    void IncludeRect(const CGRect& rect)
    {
        Include(rect.origin.x, rect.origin.y);
        Include(rect.origin.x + rect.size.width, rect.origin.y + rect.size.height);
    }

    void Clear() { *this = PathBounds(); }

    // All zero for an empty path.
    CGRect Box() const
    {
        if (m_empty)
            return {};
        return MakeCGRect(m_minX, m_minY, m_maxX - m_minX, m_maxY - m_minY);
    }

private:
    bool m_empty = true;
    double m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
};

} // namespace Platform
