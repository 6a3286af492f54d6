/*
 * Does the float arithmetic on points and rectangles for layout and hit tests. TruncateCoordinate
 * is where a float becomes an integer; WholeCoordinate wraps it, and the binary point operators
 * pass their results through that. A Rect stores two corners, so its size comes from subtraction,
 * and moving or resizing it goes through the same cutting operators.
 */
#include "framework/geometry/Geometry.h"

#include <cmath>
#include <limits>

int32_t TruncateCoordinate(float value)
{
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // 2^31 is exactly representable; every float below it fits after truncation.
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    // Strictly below, because -2^31 itself fits the integer.
    if (value < -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

float WholeCoordinate(float value)
{
    return static_cast<float>(TruncateCoordinate(value));
}

Point2D Point2D::operator+(const Point2D& p) const
{
    // The sum is cut, not the operands: 1.5 + 2.25 = 3.75 gives 3, and -2.75 gives -2.
    return Point2D{WholeCoordinate(x + p.x), WholeCoordinate(y + p.y)};
}

Point2D Point2D::operator-(const Point2D& p) const
{
    return Point2D{WholeCoordinate(x - p.x), WholeCoordinate(y - p.y)};
}

Point2D Point2D::operator*(int n) const
{
    float f = static_cast<float>(n);
    return Point2D{WholeCoordinate(x * f), WholeCoordinate(y * f)};
}

Point2D Point2D::operator*(float f) const
{
    return Point2D{WholeCoordinate(x * f), WholeCoordinate(y * f)};
}

Point2D& Point2D::operator+=(const Point2D& p)
{
    x += p.x;
    y += p.y;
    return *this;
}

Point2D& Point2D::operator*=(float f)
{
    x *= f;
    y *= f;
    return *this;
}

bool Point2D::operator==(const Point2D& p) const
{
    return x == p.x && y == p.y;
}

Platform::CGRect Rect::ToCGRect() const
{
    // Subtracts directly instead of calling GetSize, so a width of 10.5 reaches the drawing layer
    // uncut.
    float width = corner.x - origin.x;
    float height = corner.y - origin.y;
    return Platform::MakeCGRect(origin.x, origin.y, width, height);
}

Point2D Rect::GetSize() const
{
    return corner - origin;
}

void Rect::SetSize(const Point2D& size)
{
    corner = origin + size;
}

void Rect::MoveTo(const Point2D& newOrigin)
{
    // The corner moves first, while origin still holds the old position. The shift is cut to whole
    // points: from x 0.5 to 3 it is 2, not 2.5.
    corner += newOrigin - origin;
    origin = newOrigin;
}

void Rect::MoveToInts(int32_t x, int32_t y)
{
    MoveTo(Point2D{static_cast<float>(x), static_cast<float>(y)});
}

bool Rect::Contains(const Point2D& p) const
{
    return origin.x <= p.x && p.x < corner.x && origin.y <= p.y && p.y < corner.y;
}

bool Rect::ContainsWithMargin(int32_t margin, const Point2D& p) const
{
    float m = static_cast<float>(margin);
    // With edges at 10 and 20, a margin of 5 accepts x from 5 up to but not including 25; a
    // negative margin shrinks the area.
    return origin.x - m <= p.x && p.x < corner.x + m && origin.y - m <= p.y && p.y < corner.y + m;
}

bool Rect::Intersects(const Point2D& otherOrigin, const Point2D& otherCorner) const
{
    // Matters for a rectangle whose corner lies before its origin: the edge tests below would
    // reject it even against itself.
    if (origin == otherOrigin && corner == otherCorner)
        return true;
    if (origin.x > otherCorner.x || origin.y > otherCorner.y)
        return false;
    if (otherOrigin.x > corner.x || otherOrigin.y > corner.y)
        return false;
    return true;
}

int32_t Rect::LeftAsInt() const
{
    return TruncateCoordinate(origin.x);
}

int32_t Rect::RightAsInt() const
{
    return TruncateCoordinate(corner.x);
}

Rect MakeRect(const Point2D& origin, const Point2D& size)
{
    return Rect(origin, origin + size);
}

Rect MakeRectFromInts(int32_t x, int32_t y, int32_t width, int32_t height)
{
    Point2D origin{static_cast<float>(x), static_cast<float>(y)};
    // The corner is the cut sum, and a negative width or height puts it left of or above the
    // origin.
    return Rect(origin, origin + Point2D{static_cast<float>(width), static_cast<float>(height)});
}

Rect MakeRectFromIntCorners(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return Rect(Point2D{static_cast<float>(left), static_cast<float>(top)},
                Point2D{static_cast<float>(right), static_cast<float>(bottom)});
}
