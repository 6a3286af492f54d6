/*
 * Pins down how points and rectangles round, compare, contain and intersect. Larger groups of
 * checks run from tables whose rows carry a label and an expected result; arithmetic rows also
 * hold a callable, run when the loop reaches them, so a row can change a local value before
 * returning it. The recurring rule is that +, - and * cut their results toward zero to whole
 * numbers, while in-place operators and stored coordinates keep fractions. A rectangle is two
 * points, origin and corner, and is not put in order, so the corner may lie left of or above the
 * origin.
 */
#include "framework/geometry/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

Point2D P(float x, float y)
{
    return Point2D{x, y};
}

// The last two arguments are a position, not a size. Nothing sorts them: R(10, 10, 0, 0) stays
// reversed, which the containment and intersection tables rely on.
Rect R(float l, float t, float r, float b)
{
    return Rect(P(l, t), P(r, b));
}

struct PointCase {
    std::string what;
    std::function<Point2D()> compute;
    Point2D expected;
};

TEST(Geometry, PointArithmetic)
{
    // Products are cut after multiplying: -2.75 * 3 is -8.25 and gives -8, where cutting first
    // would give -6. Saturation stops at the largest int, 2147483647, which a float rounds to
    // 2147483648.
    const std::vector<PointCase> cases = {
        {"sum truncates toward zero", [] { return P(1.9f, -1.9f) + P(0, 0); }, P(1, -1)},
        {"difference truncates", [] { return P(0.5f, 0.5f) - P(0, 0); }, P(0, 0)},
        {"difference of fractions", [] { return P(10.5f, -3.25f) - P(0.25f, 0.5f); }, P(10, -3)},
        {"times float truncates", [] { return P(3, 3) * 0.5f; }, P(1, 1)},
        {"times negative float", [] { return P(3, -3) * 0.5f; }, P(1, -1)},
        {"times int truncates", [] { return P(1.5f, -2.75f) * 3; }, P(4, -8)},
        {"in-place product keeps fractions", [] { Point2D p = P(3, 3); p *= 0.5f; return p; }, P(1.5f, 1.5f)},
        {"in-place sum keeps fractions", [] { Point2D p = P(0.25f, 1); p += P(0.5f, -0.75f); return p; }, P(0.75f, 0.25f)},
        {"huge values saturate", [] { return P(3e9f, -3e9f) + P(0, 0); },
         P(2147483648.0f, -2147483648.0f)},
        {"NaN becomes zero when truncated", [] { return P(std::nanf(""), 2) + P(0, 0); }, P(0, 2)},
    };
    for (const PointCase& c : cases) {
        Point2D got = c.compute();
        // Comparing each coordinate shows which axis failed and keeps these checks independent of
        // Point2D's own ==.
        EXPECT_EQ(got.x, c.expected.x) << c.what;
        EXPECT_EQ(got.y, c.expected.y) << c.what;
    }
}

TEST(Geometry, PointEquality)
{
    EXPECT_TRUE(P(1.5f, 2) == P(1.5f, 2));
    // Equality has no tolerance, so 0.0001 is enough to differ.
    EXPECT_FALSE(P(1.5f, 2) == P(1.5f, 2.0001f));
    float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(P(nan, 0) == P(nan, 0));
}

struct RectCase {
    std::string what;
    std::function<Rect()> compute;
    Rect expected;
};

TEST(Geometry, RectConstructionAndMoves)
{
    // SetSize cuts the new corner: 0.5 + 2 is 2.5 and becomes 2. MoveTo cuts the shift instead:
    // going from 0.5 to 3 is 2.5, cut to 2, so the corner moves from 10.5 to 12.5 and the width
    // drops from 10 to 9.5.
    const std::vector<RectCase> cases = {
        {"default is all zero", [] { return Rect(); }, R(0, 0, 0, 0)},
        {"MakeRect adds the size in whole numbers", [] { return MakeRect(P(0.5f, 1.25f), P(10, 10)); },
         R(0.5f, 1.25f, 10, 11)},
        {"MakeRectFromInts", [] { return MakeRectFromInts(-5, 7, 20, 3); }, R(-5, 7, 15, 10)},
        {"MakeRectFromInts with a negative size", [] { return MakeRectFromInts(10, 10, -4, -6); },
         R(10, 10, 6, 4)},
        {"MakeRectFromInts near the integer limit does not overflow",
         [] { return MakeRectFromInts(2147483647, 0, 2147483647, 0); },
         R(2147483648.0f, 0, 2147483648.0f, 0)},
        {"MakeRectFromIntCorners keeps the values", [] { return MakeRectFromIntCorners(3, 4, 1, 2); },
         R(3, 4, 1, 2)},
        {"SetSize truncates the corner", [] { Rect r = R(0.5f, 0.5f, 0, 0); r.SetSize(P(2, 2)); return r; },
         R(0.5f, 0.5f, 2, 2)},
        {"MoveTo moves the corner by the truncated difference",
         [] { Rect r = R(0.5f, 0, 10.5f, 10); r.MoveTo(P(3, 0)); return r; }, R(3, 0, 12.5f, 10)},
        {"MoveToInts", [] { Rect r = R(1, 1, 5, 6); r.MoveToInts(-2, 10); return r; }, R(-2, 10, 2, 15)},
    };
    for (const RectCase& c : cases) {
        Rect got = c.compute();
        EXPECT_EQ(got.origin.x, c.expected.origin.x) << c.what;
        EXPECT_EQ(got.origin.y, c.expected.origin.y) << c.what;
        EXPECT_EQ(got.corner.x, c.expected.corner.x) << c.what;
        EXPECT_EQ(got.corner.y, c.expected.corner.y) << c.what;
    }
}

TEST(Geometry, RectMeasures)
{
    // The differences are 10.7 and 5.3 before they are cut.
    Point2D size = R(0.2f, 0.2f, 10.9f, 5.5f).GetSize();
    EXPECT_EQ(size.x, 10);
    EXPECT_EQ(size.y, 5);

    // Not truncated: width and height are taken in float from the four values.
    Platform::CGRect cg = R(0.5f, 1.25f, 10.75f, 3.5f).ToCGRect();
    // These inputs are exact binary fractions, so comparing them with double literals needs no
    // tolerance.
    EXPECT_EQ(cg.origin.x, 0.5);
    EXPECT_EQ(cg.origin.y, 1.25);
    EXPECT_EQ(cg.size.width, 10.25);
    EXPECT_EQ(cg.size.height, 2.25);

    // Cut toward zero; rounding down would give -3.
    EXPECT_EQ(R(-2.7f, 0, 9.99f, 0).LeftAsInt(), -2);
    EXPECT_EQ(R(-2.7f, 0, 9.99f, 0).RightAsInt(), 9);
}

struct HitCase {
    std::string what;
    Rect rect;
    Point2D point;
    int margin; // -1: plain Contains
    bool expected;
};

TEST(Geometry, Containment)
{
    const Rect square = R(0, 0, 10, 10);
    // A margin moves all four edges outward. With 3 the square spans -3 up to but not including
    // 13; with -2 it shrinks to 2 up to 8, which leaves x = 1 outside.
    const std::vector<HitCase> cases = {
        {"top-left corner is inside", square, P(0, 0), -1, true},
        {"right edge is outside", square, P(10, 5), -1, false},
        {"bottom edge is outside", square, P(5, 10), -1, false},
        {"just inside the right edge", square, P(9.999f, 5), -1, true},
        {"left of the rectangle", square, P(-0.001f, 5), -1, false},
        {"reversed rectangle contains nothing", R(10, 10, 0, 0), P(5, 5), -1, false},
        {"margin widens to the left", square, P(-3, 5), 3, true},
        {"margin is half-open on the right", square, P(13, 5), 3, false},
        {"inside the margin below", square, P(5, 12.5f), 3, true},
        {"negative margin shrinks", square, P(1, 5), -2, false},
        {"zero margin equals Contains", square, P(10, 5), 0, false},
    };
    for (const HitCase& c : cases) {
        // Because -1 is the marker, a real margin of -1 cannot be tested from this table. A margin
        // of 0 does go through ContainsWithMargin.
        bool got = c.margin == -1 ? c.rect.Contains(c.point) : c.rect.ContainsWithMargin(c.margin, c.point);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

struct IntersectCase {
    std::string what;
    Rect a;
    Rect b;
    bool expected;
};

TEST(Geometry, Intersection)
{
    const Rect square = R(0, 0, 10, 10);
    // Shared edges and corners count as intersecting, unlike Contains, where the right and bottom
    // edges are outside. A reversed rectangle intersects its equal although Contains finds no
    // point in it.
    const std::vector<IntersectCase> cases = {
        {"touching at the right edge", square, R(10, 0, 20, 10), true},
        {"just beyond the right edge", square, R(10.5f, 0, 20, 10), false},
        {"beyond the bottom", square, R(0, 10.5f, 10, 20), false},
        {"beyond the left", square, R(-20, 0, -0.5f, 10), false},
        {"beyond the top", square, R(0, -20, 10, -0.5f), false},
        {"overlapping", square, R(5, 5, 15, 15), true},
        {"inside", square, R(2, 2, 3, 3), true},
        {"touching at a corner", square, R(10, 10, 20, 20), true},
        {"equal reversed rectangles", R(10, 10, 0, 0), R(10, 10, 0, 0), true},
        {"different reversed rectangle", R(10, 10, 0, 0), R(20, 20, 11, 11), false},
    };
    for (const IntersectCase& c : cases) {
        EXPECT_EQ(c.a.Intersects(c.b.origin, c.b.corner), c.expected) << c.what;
        // The test is symmetric for these shapes.
        EXPECT_EQ(c.b.Intersects(c.a.origin, c.a.corner), c.expected) << c.what << " (swapped)";
    }
}

} // namespace
