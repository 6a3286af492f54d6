/*
 * Paints through an ImageContext onto small images and reads the pixels back, so blend modes,
 * dashes, saved state, text, PDF pages and images are judged by what lands on the picture. Most
 * tests start from an opaque white ground at one pixel per point, which lets a coordinate in
 * points serve as a pixel index. Shapes are placed so that the pixels read are fully covered or
 * fully bare; where glyph edges or rounding come in, a tolerance is given. The last test compares
 * the path box with that of RecordingContext, since code measured with one must agree with the
 * other.
 */
#include "platform/graphics/QPainterContext.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PdfDocument.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/TestPdf.h"
#include "tests/support/ImagePixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Platform;
using TestSupport::Pixels;

namespace {

// Pixels are packed as 0xAARRGGBB: 0xff00ffff splits into alpha 255, red 0, green 255 and blue
// 255.
uint32_t Red(uint32_t argb) { return (argb >> 16) & 0xff; }
uint32_t Green(uint32_t argb) { return (argb >> 8) & 0xff; }
uint32_t Blue(uint32_t argb) { return argb & 0xff; }
uint32_t Alpha(uint32_t argb) { return argb >> 24; }

// A blank image is transparent, so the white has to be painted. Difference blending and the ink
// searches below rely on an opaque ground.
Image WhiteImage(double width, double height)
{
    Image image = Image::Blank(width, height);
    ImageContext context(image);
    context.SetFillRGBA(1, 1, 1, 1);
    context.FillRect(MakeCGRect(0, 0, width, height));
    return image;
}

} // namespace

// Difference stores |ground - source| per channel. With full red, a red value of 51 becomes 204
// and then 51 again, while green and blue stay as they are. The undo is exact because source and
// ground are opaque.
TEST(QPainterContext, HighlightTwiceGivesThePictureBack)
{
    Image image = WhiteImage(60, 40);
    {
        // Something other than white under the highlight: antialiased shapes in colour.
        ImageContext context(image);
        context.SetFillRGBA(0.2, 0.6, 0.9, 1);
        context.FillEllipse(MakeCGRect(3.5, 2.25, 30, 20));
        context.SetStrokeRGBA(0, 0, 0, 1);
        context.SetLineWidth(1.5);
        context.BeginPath();
        context.MoveTo(0, 39);
        context.CurveTo(10, 0, 40, 60, 59, 1);
        context.StrokePath();
    }
    std::vector<uint32_t> before = Pixels(image);
    auto highlight = [&] {
        ImageContext context(image);
        context.SaveState();
        context.SetBlendMode(BlendMode::Difference);
        context.SetFillRGBA(1, 0, 0, 1);
        // Whole-number edges cover whole pixels, columns 5 to 44 and rows 5 to 29. A fractional
        // edge would be blended by coverage, and drawing it twice would not restore the picture.
        context.FillRect(MakeCGRect(5, 5, 40, 25));
        context.RestoreState();
    };
    highlight();
    std::vector<uint32_t> once = Pixels(image);
    EXPECT_NE(once, before);
    // White under the highlight shows the inverse of red; outside it nothing changed.
    EXPECT_EQ(image.PixelAt(44, 29), 0xff00ffffu);
    // The first pixel diagonally outside the highlight; the vector is row by row, 60 pixels to a
    // row.
    EXPECT_EQ(image.PixelAt(45, 30), before[30 * 60 + 45]);
    highlight();
    EXPECT_EQ(Pixels(image), before);
}

TEST(QPainterContext, DashLengthsAreInPoints)
{
    // Qt measures dash patterns in pen widths. At width 1 a missing conversion would go unnoticed;
    // at width 4 a dash of 3 would come out 12 points long. The wide line also shows that dash
    // ends do not stick out into the gaps.
    for (double width : {1.0, 4.0}) {
        Image image = WhiteImage(40, 10);
        {
            ImageContext context(image);
            context.SetLineWidth(width);
            context.SetDash(3);
            context.BeginPath();
            // Centred on 5.5, a line one point wide fills exactly row 5, and the wider one covers
            // that row fully as well.
            context.MoveTo(0, 5.5);
            context.LineTo(40, 5.5);
            context.StrokePath();
        }
        // Dash on 0-3, gap 3-6, dash 6-9 ...: pixel columns alternate in threes, starting with ink.
        for (int x = 0; x < 36; ++x) {
            // Columns 0 to 2 give 0 and are ink, 3 to 5 give 1 and are gap, 6 to 8 give 2 and are
            // ink again.
            bool ink = (x / 3) % 2 == 0;
            uint32_t pixel = image.PixelAt(x, 5);
            if (ink)
                EXPECT_LT(Red(pixel), 40u) << "width " << width << " column " << x;
            else
                EXPECT_EQ(pixel, 0xffffffffu) << "width " << width << " column " << x;
        }
    }
}

TEST(QPainterContext, RestoreBringsBackColourWidthAndBlend)
{
    Image image = WhiteImage(40, 40);
    {
        ImageContext context(image);
        context.SetStrokeRGBA(0, 0, 1, 1);
        context.SetLineWidth(1);
        // The marker ellipse: red, 3 wide, inside a saved state.
        context.SaveState();
        context.SetStrokeRGBA(1, 0, 0, 0.4);
        context.SetLineWidth(3);
        context.StrokeEllipse(MakeCGRect(4, 4, 20, 20));
        // Set after the ellipse is drawn, so it can affect nothing but the later line. If it
        // leaked past the restore, blue over white would come out yellow, 0xffffff00.
        context.SetBlendMode(BlendMode::Difference);
        context.RestoreState();
        context.BeginPath();
        context.MoveTo(0, 35.5);
        context.LineTo(40, 35.5);
        context.StrokePath();
    }
    // The line after the restore is blue, one point wide, drawn normally.
    EXPECT_EQ(image.PixelAt(30, 35), 0xff0000ffu);
    // Rows 34 and 36 would be painted if the width of 3 had outlived the restore.
    EXPECT_EQ(image.PixelAt(30, 34), 0xffffffffu);
    EXPECT_EQ(image.PixelAt(30, 36), 0xffffffffu);
    // The ellipse itself is light red (0.4 alpha over white) on its left edge.
    uint32_t edge = image.PixelAt(4, 14);
    // Red at 0.4 over white leaves 255 * 0.6 = 153 in green and blue and keeps red at 255. The
    // stroke spans x 2.5 to 5.5 here, so pixel 4 is fully covered.
    EXPECT_EQ(Red(edge), 255u);
    EXPECT_NEAR(Green(edge), 153, 2);
    EXPECT_NEAR(Blue(edge), 153, 2);
}

TEST(QPainterContext, TextStandsBelowAndRightOfItsPoint)
{
    Image image = WhiteImage(80, 40);
    Font font("Helvetica", 20);
    {
        ImageContext context(image);
        context.DrawText("HH", CGPoint{10, 10}, font); // black by default
    }
    // The bounds start beyond the image on the wrong side, so the first ink pixel replaces them,
    // and a picture without ink fails the checks below.
    int top = 100, left = 100, right = -1, bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (Red(image.PixelAt(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
                // Equal red and blue mean grey edges: the text must be smoothed without the colour
                // fringes of subpixel rendering.
                EXPECT_EQ(Red(image.PixelAt(x, y)), Blue(image.PixelAt(x, y)));
            }
    // Cap height 0.729 em stands on the base line, which lies one ascent below the point.
    double capTop = 10 + font.Ascent() - 0.729 * 20;
    EXPECT_NEAR(top, capTop, 1.5); // Qt may snap the base line to a whole pixel
    // The capitals stand on the base line, so their lowest ink row is the one just above it.
    EXPECT_NEAR(bottom, 10 + font.Ascent() - 1, 1.5);
    // The first H's ink starts 83/1000 em in, the second H's ends 644/1000 em into it.
    EXPECT_NEAR(left, 10 + 0.083 * 20, 1.0);
    // A pixel's right edge is its index plus one. The expected edge is 10 + 1.366 * 20 = 37.32,
    // with 722 being the advance of the first H.
    EXPECT_NEAR(right + 1, 10 + (722 + 644) / 1000.0 * 20, 1.0);
}

TEST(QPainterContext, TextInRectIsCentredAndWraps)
{
    Image image = WhiteImage(100, 80);
    Font font("Helvetica", 12);
    {
        ImageContext context(image);
        // At 12 points an H is 8.66 wide, so the eight letters alone take 69.3 and exceed the 60
        // available, while one word of 34.7 fits.
        context.DrawTextInRect("HHHH HHHH", MakeCGRect(20, 10, 60, 60), font);
    }
    int top = 100, left = 100, right = -1, bottom = -1;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            if (Red(image.PixelAt(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    // Two lines (the text is wider than 60), each centred on x = 50.
    ASSERT_GT(font.TextSize("HHHH HHHH").width, 60);
    EXPECT_NEAR((left + right + 1) / 2.0, 50, 1.5);
    // Ink of a single line of capitals is lower than the line height, so a larger spread proves
    // that a second line was drawn.
    EXPECT_GT(bottom - top, font.TextSize("H").height);
    EXPECT_GE(top, 10);
}

TEST(QPainterContext, TextTakesTheFillColourAndAligns)
{
    Font font("Helvetica", 20);
    struct Case {
        TextAlignment alignment;
        double inkCentre; // where the ink of "HH" centres in a 40..160 rectangle
    };
    // This is the advance of both letters, 2 * 722 * 20 / 1000 = 28.88. Left-aligned text
    // therefore centres at 54.44 and right-aligned text at 145.56.
    const double inkWidth = font.TextSize("HH").width;
    const Case cases[] = {{TextAlignment::Left, 40 + inkWidth / 2},
                          {TextAlignment::Centre, 100},
                          {TextAlignment::Right, 160 - inkWidth / 2}};
    for (const Case& c : cases) {
        Image image = WhiteImage(200, 40);
        {
            ImageContext context(image);
            context.SetFillRGBA(1, 0, 0, 1);
            context.DrawTextAligned("HH", MakeCGRect(40, 5, 120, 30), font, c.alignment);
        }
        int left = 1000, right = -1, redPixels = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x) {
                uint32_t p = image.PixelAt(x, y);
                // Green tells ink from ground: it is 255 in white and 0 in the red text, whereas
                // the red channel is full in both.
                if (Green(p) < 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    if (Red(p) > 200 && Blue(p) < 60)
                        ++redPixels;
                }
            }
        // Guards the centre check below, which means nothing without ink, and requires solid red
        // instead of the default black.
        ASSERT_GT(redPixels, 20) << static_cast<int>(c.alignment);
        // The side bearings of H are nearly equal, so the ink centres with its advance.
        EXPECT_NEAR((left + right + 1) / 2.0, c.inkCentre, 2.0) << static_cast<int>(c.alignment);
    }
}

TEST(QPainterContext, PdfPageFillsTheRectangleAndMirrors)
{
    std::string folder = TestSupport::FreshTempFolder("pdf-page");
    // A 20 by 10 page whose left half is black.
    ASSERT_TRUE(TestSupport::WriteTestPdf(folder + "half.pdf", {0, 0, 20, 10}, {0, 0, 10, 10}));
    PdfDocument document;
    ASSERT_TRUE(document.Open(folder + "half.pdf"));

    // The page is drawn at twice its size, 40 by 20. For the negative width the origin is the
    // right edge, and the page runs from there to the left.
    struct Case {
        double width;
        bool inkOnLeft;
    } cases[] = {{40, true}, {-40, false}};
    for (const Case& c : cases) {
        Image image = WhiteImage(60, 30);
        {
            ImageContext context(image);
            double x = c.width < 0 ? 50 : 10; // the page spans 10 to 50 either way
            context.DrawPdfPage(document, MakeCGRect(x, 5, c.width, 20));
        }
        // Left of, right of and above the target rectangle the ground must stay untouched.
        EXPECT_EQ(image.PixelAt(5, 15), 0xffffffffu);
        EXPECT_EQ(image.PixelAt(55, 15), 0xffffffffu);
        EXPECT_EQ(image.PixelAt(15, 2), 0xffffffffu);
        // The halves meet at x = 30, so 15 and 45 lie well inside one half each.
        uint32_t left = image.PixelAt(15, 15), right = image.PixelAt(45, 15);
        EXPECT_EQ(Red(c.inkOnLeft ? left : right), 0u) << c.width;
        EXPECT_EQ(c.inkOnLeft ? right : left, 0xffffffffu) << c.width;
    }
}

TEST(QPainterContext, DrawsImagesAtTheirSizeInPoints)
{
    Image stamp = Image::Blank(10, 10, 4); // 40 by 40 pixels
    {
        ImageContext context(stamp);
        context.SetFillRGBA(0, 1, 0, 1);
        context.FillRect(MakeCGRect(0, 0, 10, 10));
    }
    EXPECT_EQ(stamp.PixelWidth(), 40);
    Image image = WhiteImage(30, 30);
    {
        ImageContext context(image);
        // Drawn by its pixel count, the stamp would reach column 44 and cover (15, 15); at its
        // size in points it ends at column 14.
        context.DrawImage(stamp, CGPoint{5, 5});
    }
    EXPECT_EQ(image.PixelAt(5, 5), 0xff00ff00u);
    EXPECT_EQ(image.PixelAt(14, 14), 0xff00ff00u);
    EXPECT_EQ(image.PixelAt(15, 15), 0xffffffffu);
    EXPECT_EQ(image.PixelAt(4, 4), 0xffffffffu);
    EXPECT_EQ(Alpha(image.PixelAt(20, 20)), 255u);
}

TEST(QPainterContext, PathBoundingBoxMatchesTheRecordingContext)
{
    Image image = Image::Blank(10, 10);
    ImageContext painted(image);
    RecordingContext recorded;
    // The casts give both list entries one pointer type, which the loop needs to deduce its
    // element type.
    for (DrawingContext* context : {static_cast<DrawingContext*>(&painted), static_cast<DrawingContext*>(&recorded)}) {
        context->BeginPath();
        context->MoveTo(2, 3);
        context->CurveTo(-4, 10, 12, 20, 6, 5);
        // Qt's painter path stores a quadratic curve as a cubic, whose control points lie nearer
        // the curve. A box taken from those would reach x = 22.33 instead of the given control
        // point's 30.
        context->QuadCurveTo(30, -2, 7, 7);
        context->AddEllipse(MakeCGRect(1, 1, 2, 40));
    }
    CGRect a = painted.PathBoundingBox(), b = recorded.PathBoundingBox();
    EXPECT_DOUBLE_EQ(a.origin.x, -4);
    EXPECT_DOUBLE_EQ(a.origin.y, -2);
    // From -4 to 30 across, and from -2 to 41 down, where the ellipse ends.
    EXPECT_DOUBLE_EQ(a.size.width, 34);
    EXPECT_DOUBLE_EQ(a.size.height, 43);
    EXPECT_DOUBLE_EQ(a.origin.x, b.origin.x);
    EXPECT_DOUBLE_EQ(a.origin.y, b.origin.y);
    EXPECT_DOUBLE_EQ(a.size.width, b.size.width);
    EXPECT_DOUBLE_EQ(a.size.height, b.size.height);
    // Filling uses the path up, so the next box starts from nothing.
    painted.FillPath();
    EXPECT_EQ(painted.PathBoundingBox().size.width, 0);
}
