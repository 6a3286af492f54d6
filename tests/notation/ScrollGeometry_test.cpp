// The scroll view's geometry without widgets: the getters' units, the mapping
// between viewport pixels and document units, the zoom limits, auto-scroll
// while notes are entered, the scroll goal, the content size and the cursor
// of each tool set.

#include "notation/ScrollGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CantavoCore;

namespace {

ScrollGeometry Geometry(double ox, double oy, float zoom, double viewportWidth = 1000, double viewportHeight = 600)
{
    ScrollGeometry g;
    g.origin = {ox, oy};
    g.zoom = zoom;
    g.viewport = {viewportWidth, viewportHeight};
    g.frame = {viewportWidth, viewportHeight};
    g.document = {20000, 3000};
    return g;
}

TEST(ScrollGeometry, ZoomIsHeldBetweenAQuarterAndFour)
{
    const struct {
        float asked;
        float held;
    } cases[] = {{0.1f, 0.25f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {4.0f, 4.0f}, {9.0f, 4.0f}, {-2.0f, 0.25f},
                 {std::nanf(""), 0.25f}};
    for (const auto& c : cases)
        EXPECT_EQ(ScrollGeometry::ClampZoom(c.asked), c.held) << c.asked;
}

TEST(ScrollGeometry, GettersGiveScaledAndUnscaledOffsetsTruncated)
{
    const ScrollGeometry g = Geometry(100.7, 40.6, 2.0f);
    EXPECT_EQ(g.ContentXOffset(), 201);
    EXPECT_EQ(g.UnscaledContentXOffset(), 100);
    EXPECT_EQ(g.ContentYOffset(), 81);
    const Platform::CGRect bounds = g.BoundsRect();
    EXPECT_DOUBLE_EQ(bounds.origin.x, 100.7);
    EXPECT_DOUBLE_EQ(bounds.size.width, 500);
    EXPECT_DOUBLE_EQ(bounds.size.height, 300);
}

TEST(ScrollGeometry, ViewportAndDocumentMapBothWays)
{
    // At zoom 2 with the view scrolled to (300, 50), a click at viewport
    // pixel (200, 100) is the document point (400, 100).
    const ScrollGeometry g = Geometry(300, 50, 2.0f);
    const Platform::CGPoint p = g.ViewportToDocument(Platform::CGPoint{200, 100});
    EXPECT_DOUBLE_EQ(p.x, 400);
    EXPECT_DOUBLE_EQ(p.y, 100);
    const Platform::CGRect dirty{{10, 20}, {30, 40}};
    const Platform::CGRect back = g.ViewportToDocument(g.DocumentToViewport(dirty));
    EXPECT_DOUBLE_EQ(back.origin.x, 10);
    EXPECT_DOUBLE_EQ(back.origin.y, 20);
    EXPECT_DOUBLE_EQ(back.size.width, 30);
    EXPECT_DOUBLE_EQ(back.size.height, 40);
    const Platform::CGRect shown = g.DocumentToViewport({{300, 50}, {10, 10}});
    EXPECT_DOUBLE_EQ(shown.origin.x, 0);
    EXPECT_DOUBLE_EQ(shown.size.width, 20);
}

TEST(ScrollGeometry, OriginStaysInsideTheDocument)
{
    ScrollGeometry g = Geometry(0, 0, 2.0f);
    g.document = {1000, 400};
    // 1000 pixels at zoom 2 show 500 units: at most 500 to the right; the
    // height of 300 units fits 100 more.
    const Platform::CGPoint most = g.MaximumOrigin();
    EXPECT_DOUBLE_EQ(most.x, 500);
    EXPECT_DOUBLE_EQ(most.y, 100);
    const Platform::CGPoint clamped = g.ClampOrigin({-5, 900});
    EXPECT_DOUBLE_EQ(clamped.x, 0);
    EXPECT_DOUBLE_EQ(clamped.y, 100);
    g.zoom = 0.25f;
    EXPECT_DOUBLE_EQ(g.MaximumOrigin().x, 0);
}

TEST(ScrollGeometry, AutoScrollBeyondThreeQuartersOfTheVisibleWidth)
{
    // At every zoom the test is made in document units: the entered note at
    // 0.76 of the visible width scrolls by half that width, at 0.74 it does
    // not; after the scroll the rule holds from the new left edge.
    for (float zoom : {1.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(zoom);
        const ScrollGeometry start = Geometry(0, 30, zoom);
        const double vw = start.BoundsRect().size.width;
        EXPECT_FALSE(AutoScrollGoal(start, 0.74 * vw, 0).has_value());
        const auto goal = AutoScrollGoal(start, 0.76 * vw, 0);
        ASSERT_TRUE(goal.has_value());
        EXPECT_DOUBLE_EQ(goal->x, 0.5 * vw);
        EXPECT_DOUBLE_EQ(goal->y, 30);

        const ScrollGeometry scrolled = Geometry(goal->x, 30, zoom);
        EXPECT_FALSE(AutoScrollGoal(scrolled, goal->x + 0.74 * vw, 0).has_value());
        const auto next = AutoScrollGoal(scrolled, goal->x + 0.76 * vw, 0);
        ASSERT_TRUE(next.has_value());
        EXPECT_DOUBLE_EQ(next->x, vw);
    }
}

TEST(ScrollGoal, SameXTwiceReportsOneChangeAndNegativeXBecomesZero)
{
    ScrollGoal goal;
    EXPECT_TRUE(goal.Set(120, 5, 0.8f).xChanged);
    EXPECT_FALSE(goal.Set(120, 9, 0.7f).xChanged);
    EXPECT_EQ(goal.Goal().y, 9);
    EXPECT_FLOAT_EQ(goal.Duration(), 0.7f);

    const ScrollGoal::Change negative = goal.Set(-40, 0, 0.8f);
    EXPECT_TRUE(negative.xChanged);
    EXPECT_TRUE(negative.clamped);
    EXPECT_EQ(goal.Goal().x, 0);
    // The stored 0 is compared next time, not the -40 asked for.
    EXPECT_TRUE(goal.Set(-40, 0, 0.8f).xChanged);
    EXPECT_FALSE(goal.Set(0, 0, 0.8f).xChanged);

    goal.SetX(77);
    EXPECT_EQ(goal.Goal().x, 77);
}

TEST(ScrollGeometry, CheckContentSizeCases)
{
    const struct {
        const char* name;
        Platform::CGSize document;
        Platform::CGSize frame;
        double width, height;
        std::optional<double> newWidth;
    } cases[] = {
        {"both below, view narrower: unchanged", {3000, 1000}, {800, 600}, 2000, 900, std::nullopt},
        {"only a larger height: width w + 500", {3000, 1000}, {800, 600}, 2000, 1200, 2500},
        {"wider than the document", {3000, 1000}, {800, 600}, 4000, 100, 4500},
        {"view as wide as the document: doubled", {800, 1000}, {800, 600}, 100, 100, 2100},
        {"view wider than the asked width: doubled", {3000, 1000}, {1000, 600}, 900, 1100, 2500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckedContentWidth(c.document, c.frame, c.width, c.height), c.newWidth);
    }
}

TEST(ScrollGeometry, ScrollToEndNeedsAScoreOf201)
{
    EXPECT_FALSE(ScrollToEndX(200, 800).has_value());
    EXPECT_EQ(ScrollToEndX(201, 800), 201.0 - 200 - 800);
    EXPECT_EQ(ScrollToEndX(5000, 800), 4000.0);
}

TEST(ScrollGeometry, CursorByToolSet)
{
    const struct {
        int32_t tool, set;
        ToolCursor cursor;
    } cases[] = {{0, 2001, ToolCursor::Arrow},  {5, 2001, ToolCursor::Note},  {5, 2006, ToolCursor::Note},
                 {5, 2014, ToolCursor::Note},   {5, 2007, ToolCursor::Arrow}, {5, 2010, ToolCursor::Chord},
                 {5, 2011, ToolCursor::IBeam},  {5, 2012, ToolCursor::Label}, {5, 2013, ToolCursor::Arrow},
                 {5, 0, ToolCursor::Arrow}};
    for (const auto& c : cases)
        EXPECT_EQ(CursorForTool(c.tool, c.set), c.cursor) << c.tool << " " << c.set;
}

} // namespace
