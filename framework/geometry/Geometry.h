#pragma once
// The core's own float geometry for layout and hit testing. Operators that
// return a new point cut both coordinates to whole numbers so layout positions
// stay on whole points; the in-place operators keep fractions. Conversion to
// the drawing layer's double rectangles happens only at drawing time.

#include <cstdint>

#include "platform/graphics/Types.h"

// A float cut toward zero to a signed 32-bit integer. Values beyond the
// integer range saturate and NaN gives 0, so no input is undefined.
int32_t TruncateCoordinate(float value);
// The same, back as a float: "a whole number".
float WholeCoordinate(float value);

struct Point2D {
    float x = 0;
    float y = 0;

    Point2D operator+(const Point2D& p) const;
    Point2D operator-(const Point2D& p) const;
    Point2D operator*(int n) const;
    Point2D operator*(float f) const;
    Point2D& operator+=(const Point2D& p);
    Point2D& operator*=(float f);
    bool operator==(const Point2D& p) const;
};

// Left, top, right, bottom; y grows downward. Nothing keeps the corner below
// and right of the origin.
struct Rect {
    Point2D origin;
    Point2D corner;

    Rect() = default;
    Rect(Point2D originPoint, Point2D cornerPoint) : origin(originPoint), corner(cornerPoint) {}

    Platform::CGRect ToCGRect() const;
    Point2D GetSize() const;
    void SetSize(const Point2D& size);
    void MoveTo(const Point2D& newOrigin);
    void MoveToInts(int32_t x, int32_t y);
    // Half-open: left and top edges inside, right and bottom edges outside.
    bool Contains(const Point2D& p) const;
    bool ContainsWithMargin(int32_t margin, const Point2D& p) const;
    // Rectangles that only touch at an edge intersect.
    bool Intersects(const Point2D& otherOrigin, const Point2D& otherCorner) const;
    int32_t LeftAsInt() const;
    int32_t RightAsInt() const;
};

Rect MakeRect(const Point2D& origin, const Point2D& size);
Rect MakeRectFromInts(int32_t x, int32_t y, int32_t width, int32_t height);
Rect MakeRectFromIntCorners(int32_t left, int32_t top, int32_t right, int32_t bottom);
