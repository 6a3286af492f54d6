// Arc-to-point in both drawing back ends: the tangent points the recording
// keeps, the lines it falls back to, and the rounded corner the painter fills.

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/RecordingContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Platform;

namespace {

struct ArcCase {
    std::string what;
    CGPoint from, corner, toward;
    double radius;
    CGPoint start, end;
    bool straight;
};

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "argument " << i;
}

} // namespace

TEST(ArcToPoint, TangentPointsAndStraightFallbacks)
{
    constexpr double w = 190, h = 25;
    // The tab's second corner starts where its first arc ended.
    const double reachTab = 5 / std::tan(std::atan2(w, h - 2) / 2);
    const std::vector<ArcCase> cases{
        {"right angle, radius 5", {0, 0}, {0, 10}, {10, 10}, 5, {0, 5}, {5, 10}, false},
        {"right angle the other way round", {10, 10}, {0, 10}, {0, 0}, 5, {5, 10}, {0, 5}, false},
        {"tab's second corner", {w - 30, h - 2}, {w, h - 2}, {w, 0}, 5, {w - 5, h - 2}, {w, h - 7}, false},
        {"collinear, corner ahead: a line to the corner", {0, 0}, {0, 10}, {0, 20}, 5, {0, 10}, {0, 10}, true},
        {"collinear, turning back: a line to the corner", {0, 0}, {0, 10}, {0, 5}, 5, {0, 10}, {0, 10}, true},
        {"radius 0: a line to the corner", {0, 0}, {0, 10}, {10, 10}, 0, {0, 10}, {0, 10}, true},
        {"corner on the current point", {0, 10}, {0, 10}, {10, 10}, 5, {0, 10}, {0, 10}, true},
    };
    for (const ArcCase& c : cases) {
        const ArcToPointGeometry arc = ArcToPoint(c.from, c.corner, c.toward, c.radius);
        EXPECT_EQ(arc.straight, c.straight) << c.what;
        EXPECT_NEAR(arc.start.x, c.start.x, 1e-9) << c.what;
        EXPECT_NEAR(arc.start.y, c.start.y, 1e-9) << c.what;
        EXPECT_NEAR(arc.end.x, c.end.x, 1e-9) << c.what;
        EXPECT_NEAR(arc.end.y, c.end.y, 1e-9) << c.what;
    }
    // The tab's first corner: from its top left down to the bottom left
    // toward the top right; both tangent points lie 5 / tan(angle / 2) from the corner.
    const ArcToPointGeometry first = ArcToPoint({0, 0}, {0, h - 2}, {w, 0}, 5);
    EXPECT_FALSE(first.straight);
    EXPECT_NEAR(first.start.x, 0, 1e-9);
    EXPECT_NEAR(first.start.y, h - 2 - reachTab, 1e-9);
    EXPECT_NEAR(std::hypot(first.end.x, first.end.y - (h - 2)), reachTab, 1e-9);
    // The end lies on the line from the corner toward (w, 0).
    EXPECT_NEAR(first.end.x * -(h - 2) - (first.end.y - (h - 2)) * w, 0, 1e-6);
}

TEST(ArcToPoint, RecordingKeepsTheTangentPointsAndMovesTheCurrentPoint)
{
    RecordingContext context;
    context.BeginPath();
    context.MoveTo(0, 0);
    context.AddArcToPoint(0, 10, 10, 10, 5);
    // The second arc starts from the first one's end, (5, 10).
    context.AddArcToPoint(20, 10, 20, 0, 5);
    context.AddArcToPoint(20, 10, 20, 20, 0);
    const std::vector<RecordedCall> arcs = context.CallsNamed("AddArcToPoint");
    ASSERT_EQ(arcs.size(), 3u);
    ExpectNear(arcs[0].args, std::vector<double>{0, 10, 10, 10, 5, 0, 5, 5, 10});
    ExpectNear(arcs[1].args, std::vector<double>{20, 10, 20, 0, 5, 15, 10, 20, 5});
    ExpectNear(arcs[2].args, std::vector<double>{20, 10, 20, 20, 0, 20, 10, 20, 10});
    const CGRect box = context.PathBoundingBox();
    EXPECT_DOUBLE_EQ(box.origin.x, 0);
    EXPECT_DOUBLE_EQ(box.origin.y, 0);
    EXPECT_DOUBLE_EQ(box.size.width, 20);
    EXPECT_DOUBLE_EQ(box.size.height, 10);
}

TEST(ArcToPoint, WithoutACurrentPointThePathStartsAtTheCorner)
{
    RecordingContext context;
    context.BeginPath();
    context.AddArcToPoint(4, 6, 10, 10, 5);
    context.LineTo(8, 6);
    const std::vector<RecordedCall> arcs = context.CallsNamed("AddArcToPoint");
    ASSERT_EQ(arcs.size(), 1u);
    ExpectNear(arcs[0].args, std::vector<double>{4, 6, 10, 10, 5, 4, 6, 4, 6});
    const CGRect box = context.PathBoundingBox();
    EXPECT_DOUBLE_EQ(box.origin.x, 4);
    EXPECT_DOUBLE_EQ(box.size.width, 4);
}

TEST(ArcToPoint, PainterRoundsTheCornerItFills)
{
    // A 40-point square whose bottom-left corner is rounded with radius 20,
    // and the same square with a radius of 0, whose corner stays square.
    auto fill = [](double radius) {
        Image image = Image::Blank(40, 40);
        ImageContext context(image);
        context.SetFillRGBA(1, 1, 1, 1);
        context.FillRect(MakeCGRect(0, 0, 40, 40));
        context.SetFillRGBA(0, 0, 0, 1);
        context.BeginPath();
        context.MoveTo(0, 0);
        context.AddArcToPoint(0, 40, 40, 40, radius);
        context.LineTo(40, 40);
        context.LineTo(40, 0);
        context.ClosePath();
        context.FillPath();
        return image;
    };
    const Image rounded = fill(20);
    const Image square = fill(0);
    auto black = [](uint32_t argb) { return (argb & 0xffffff) == 0; };
    auto white = [](uint32_t argb) { return (argb & 0xffffff) == 0xffffff; };
    // Near the corner: outside the arc, inside the square.
    EXPECT_TRUE(white(rounded.PixelAt(2, 37)));
    EXPECT_TRUE(black(square.PixelAt(2, 37)));
    // Inside the arc's circle (centre (20, 20)) and beside the straight edges.
    EXPECT_TRUE(black(rounded.PixelAt(10, 30)));
    EXPECT_TRUE(black(rounded.PixelAt(1, 10)));
    EXPECT_TRUE(black(rounded.PixelAt(30, 38)));
}
