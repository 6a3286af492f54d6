/*
 * Checks how a page of a PDF file is measured, rendered to a bitmap and drawn, using small PDFs
 * written to a temporary folder. Draws land in a RecordingContext, whose DrawImage calls show
 * position and size, while GetRenderCount tells whether a bitmap was made anew or reused and
 * cachedImage gives access to its pixels. The page size comes from the crop box and must stay the
 * same whatever is drawn. The later tests cover unreadable files, opening the document from
 * another thread, and the plain ImageResource.
 */
#include "framework/resources/PDFResource.h"

#include "platform/dispatch/MainQueue.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace AppEngine;
using Platform::RecordingContext;
using TestSupport::PdfBox;

namespace {

// A glyph page of 20.7 by 30.2 points, ink in its bottom-left quarter.
class Glyph : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp before Load, and gtest then skips the test body, so no
    // test runs against a missing file.
    void SetUp() override
    {
        std::string folder = TestSupport::FreshTempFolder("glyph-resource");
        path = folder + "FON99.pdf";
        ASSERT_TRUE(TestSupport::WriteTestPdf(path, PdfBox{0, 0, 20.7, 30.2}, PdfBox{0, 0, 10, 15}));
        glyph.Load(path.c_str());
    }

    // A copy of the draws recorded so far; the list grows through a test until context.Clear().
    std::vector<Platform::RecordedCall> Draws() const { return context.CallsNamed("DrawImage"); }

    std::string path;
    PDFResource glyph;
    RecordingContext context;
    // Declared after context so that it is destroyed first, while the context it points to still
    // exists.
    Platform::ScopedCurrentContext current{&context};
};

// Takes a position in points and scales it to pixels, so the same coordinates work at whatever
// pixel ratio the bitmap has: at ratio 2, (5, 55) reads pixel (10, 110). The shift keeps the top
// byte, the alpha, from 0 for blank to 255 for solid ink.
uint32_t Alpha(const Platform::Image& image, double x, double y)
{
    double ratio = image.PixelRatio();
    return image.PixelAt(static_cast<int>(x * ratio), static_cast<int>(y * ratio)) >> 24;
}

} // namespace

TEST_F(Glyph, SizesFollowTheCropBoxWhateverIsDrawn)
{
    EXPECT_FALSE(glyph.IsDocumentOpen()) << "loading does not open the document";
    // The crop box of 20.7 by 30.2 is cut to whole points, not rounded, or the width would be 21.
    EXPECT_EQ(glyph.GetPageSize(), (Point2D{20, 30}));
    EXPECT_EQ(glyph.GetDrawSize(), (Point2D{20, 30}));
    EXPECT_EQ(glyph.GetPageCount(), 1);
    EXPECT_FALSE(glyph.IsDocumentOpen()) << "a size query closes the document again";

    // A scaled render leaves the size as the crop box gave it: readers that
    // place parts by it get the same answer on every draw.
    glyph.DrawAt(5, 6, 2.0f);
    EXPECT_EQ(glyph.GetPageSize(), (Point2D{20, 30}));
    EXPECT_EQ(glyph.GetDrawSize(), (Point2D{20, 30}));
    EXPECT_EQ(glyph.GetPageCGSize().width, 20);
    glyph.DrawInRect(MakeRectFromInts(0, 0, 50, 70), 0);
    glyph.DrawAt(5, 6, 3.0f);
    EXPECT_EQ(glyph.GetPageSize(), (Point2D{20, 30}));
    EXPECT_EQ(glyph.GetClefDrawCGSize().height, 30);
    EXPECT_FALSE(glyph.IsDocumentOpen());
    glyph.OpenDocument();
    EXPECT_EQ(glyph.GetPageSize(), (Point2D{20, 30})) << "opening again reads the crop box";
    glyph.CloseDocument();
}

TEST_F(Glyph, RendersOncePerScale)
{
    glyph.DrawAt(5, 6, 2.0f);
    glyph.DrawAtPoint(Point2D{7, 8}, 2.0f);
    EXPECT_EQ(glyph.GetRenderCount(), 1);
    glyph.DrawAt(5, 6, 1.0f);
    EXPECT_EQ(glyph.GetRenderCount(), 2);
    glyph.DrawAt(5, 6, 1.0f);
    EXPECT_EQ(glyph.GetRenderCount(), 2);

    auto draws = Draws();
    // Four draws from two renders: reusing a bitmap saves the rendering, not the draw call. The
    // arguments are x, y, width and height.
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[0].args[0], 5);
    EXPECT_EQ(draws[0].args[1], 6);
    EXPECT_EQ(draws[1].args[0], 7);
    // The bitmap has the scaled whole-number size of the crop box (20 x 2 by 30 x 2).
    EXPECT_EQ(draws[0].args[2], 40);
    EXPECT_EQ(draws[0].args[3], 60);
    EXPECT_EQ(draws[2].args[2], 20);
}

TEST_F(Glyph, ScaledBitmapShowsThePageUpright)
{
    glyph.DrawAt(0, 0, 2.0f);
    ASSERT_NE(glyph.cachedImage, nullptr);
    const Platform::Image& image = glyph.cachedImage->image;
    // Ink in the page's bottom-left quarter lands bottom-left in the y-down bitmap.
    EXPECT_EQ(Alpha(image, 5, 55), 255u);
    EXPECT_EQ(Alpha(image, 5, 5), 0u);
    EXPECT_EQ(Alpha(image, 35, 55), 0u);
}

TEST_F(Glyph, RectangleDrawsRenderOncePerSizeAndNegativeSizesMirror)
{
    glyph.DrawInRect(MakeRectFromInts(10, 10, 30, 40), 0);
    // Only the position differs from the draw before, and position plays no part in the reuse.
    glyph.DrawInRect(MakeRectFromInts(50, 10, 30, 40), 0);
    EXPECT_EQ(glyph.GetRenderCount(), 1);
    EXPECT_EQ(glyph.GetPageSize(), (Point2D{20, 30})) << "drawing keeps the crop box size";
    glyph.DrawInRect(MakeRectFromInts(0, 0, 31, 40), 0);
    EXPECT_EQ(glyph.GetRenderCount(), 2);
    glyph.DrawInRect(MakeRectFromInts(0, 0, 31, 40), 1);
    EXPECT_EQ(Draws().size(), 3u) << "a non-zero flag draws nothing";

    // Mirrored left to right: the ink moves to the right half.
    glyph.DrawInRect(Rect(Point2D{0, 0}, Point2D{-20, 30}), 0);
    const Platform::Image& mirrored = glyph.cachedImage->image;
    EXPECT_EQ(glyph.cachedImage->width, -20);
    EXPECT_EQ(mirrored.Size().width, 20);
    EXPECT_EQ(Alpha(mirrored, 15, 25), 255u);
    EXPECT_EQ(Alpha(mirrored, 3, 25), 0u);
    // Mirrored top to bottom: the ink moves up.
    glyph.DrawInRect(Rect(Point2D{0, 0}, Point2D{20, -30}), 0);
    // Fetched again because the draw above put a different bitmap in cachedImage; the earlier
    // reference must not be used after it.
    const Platform::Image& flipped = glyph.cachedImage->image;
    EXPECT_EQ(Alpha(flipped, 3, 5), 255u);
    EXPECT_EQ(Alpha(flipped, 3, 25), 0u);
}

TEST_F(Glyph, AHugeRectangleGetsABoundedBitmap)
{
    // At four pixels per point this rectangle would take 26 million pixels.
    glyph.DrawInRect(MakeRectFromInts(0, 0, 1100, 1500), 0);
    ASSERT_NE(glyph.cachedImage, nullptr);
    const Platform::Image& image = glyph.cachedImage->image;
    ASSERT_FALSE(image.IsNull());
    // Widened before multiplying, so that a bitmap far over the limit fails the check instead of
    // overflowing int.
    EXPECT_LE(int64_t(image.PixelWidth()) * image.PixelHeight(), Platform::PixelExtent::kMaxPixels);
    // Only the pixel density may drop to meet the limit; the size in points must still match the
    // rectangle to within one point.
    EXPECT_NEAR(image.Size().width, 1100, 1);
    EXPECT_NEAR(image.Size().height, 1500, 1);
    EXPECT_EQ(glyph.GetPageSize(), (Point2D{20, 30})) << "drawing never changes the page size";
    // Still the whole page, stretched to the rectangle: ink bottom left only.
    EXPECT_EQ(Alpha(image, 100, 1400), 255u);
    EXPECT_EQ(Alpha(image, 1000, 100), 0u);
    ASSERT_EQ(Draws().size(), 1u);
}

TEST_F(Glyph, AScaledDrawAfterARectangleRendersAgain)
{
    glyph.DrawAt(0, 0, 2.0f);
    glyph.DrawInRect(MakeRectFromInts(0, 0, 8, 48), 0);
    glyph.DrawAt(0, 0, 2.0f);
    // The rectangle draw displaced the bitmap made for scale 2, so going back to that scale costs
    // a third render.
    EXPECT_EQ(glyph.GetRenderCount(), 3);
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[2].args[2], 40) << "drawn at the scale, not at the rectangle's size";
    EXPECT_EQ(draws[2].args[3], 60);
}

TEST_F(Glyph, DrawInContextNeedsAPositiveSizeAndKeepsTheSize)
{
    struct Case {
        double w, h;
        bool draws;
    } cases[] = {{0, 10, false}, {10, 0, false}, {-5, 10, false}, {10, -1, false}, {8, 48, true}, {0.5, 3, true}};
    for (const Case& c : cases) {
        // Cleared for each case so that the count below belongs to that case alone.
        context.Clear();
        glyph.DrawInContext(nullptr, Platform::MakeCGRect(3, 4, c.w, c.h));
        EXPECT_EQ(Draws().size(), c.draws ? 1u : 0u) << c.w << " x " << c.h;
    }
    EXPECT_EQ(glyph.GetPageSize(), (Point2D{20, 30})) << "the size is left as the document gave it";
    int renders = glyph.GetRenderCount();
    // The last case of the table left a 0.5 by 3 bitmap behind, so this draw can reuse it at
    // another position.
    glyph.DrawInContext(nullptr, Platform::MakeCGRect(9, 9, 0.5, 3));
    EXPECT_EQ(glyph.GetRenderCount(), renders) << "the same size again reuses the bitmap";
}

TEST_F(Glyph, TwoRectangleSizesTakeTurnsWithoutRenderingAgain)
{
    for (int k = 0; k < 3; ++k) {
        glyph.DrawInContext(nullptr, Platform::MakeCGRect(0, 0, 4, 22));
        glyph.DrawInContext(nullptr, Platform::MakeCGRect(0, 40, 4, 10));
    }
    EXPECT_EQ(glyph.GetRenderCount(), 2);
    // Two sizes are kept. 4 by 30 is the third render and pushes out 4 by 22, so drawing 4 by 22
    // again is the fourth; had it been kept, the count would stay at 3.
    glyph.DrawInContext(nullptr, Platform::MakeCGRect(0, 0, 4, 30));
    glyph.DrawInContext(nullptr, Platform::MakeCGRect(0, 0, 4, 22));
    EXPECT_EQ(glyph.GetRenderCount(), 4) << "a third size pushes the oldest out";
    auto draws = Draws();
    ASSERT_EQ(draws.size(), 8u);
    EXPECT_EQ(draws[7].args, (std::vector<double>{0, 0, 4, 22}));
}

TEST_F(Glyph, DrawInContextUsesTheGivenContextWhenNoneIsCurrent)
{
    RecordingContext given;
    // Hides the fixture's current context, so the draw has to go to the one passed in.
    Platform::ScopedCurrentContext none(nullptr);
    glyph.DrawInContext(&given, Platform::MakeCGRect(1, 2, 8, 48));
    EXPECT_EQ(given.CallsNamed("DrawImage").size(), 1u);
}

TEST_F(Glyph, UnloadDropsTheBitmap)
{
    glyph.DrawAt(0, 0, 2.0f);
    glyph.Unload();
    EXPECT_EQ(glyph.cachedImage, nullptr);
    // Unload keeps the path, so drawing works without another Load. The render count is not reset
    // either and goes from 1 to 2.
    glyph.DrawAt(0, 0, 2.0f);
    EXPECT_EQ(glyph.GetRenderCount(), 2);
}

TEST(GlyphFile, MissingOrBrokenFileDrawsNothing)
{
    std::string folder = TestSupport::FreshTempFolder("glyph-missing");
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads the file. absent.pdf is deliberately not created.
    std::ofstream(folder + "broken.pdf") << "%PDF-1.4 nothing";
    for (std::string path : {folder + "absent.pdf", folder + "broken.pdf"}) {
        RecordingContext context;
        Platform::ScopedCurrentContext current(&context);
        PDFResource glyph;
        glyph.Load(path.c_str());
        EXPECT_EQ(glyph.GetPageSize(), (Point2D{0, 0}));
        EXPECT_EQ(glyph.GetDrawSize(), (Point2D{0, 0}));
        glyph.DrawAt(1, 1, 2.0f);
        glyph.DrawInRect(MakeRectFromInts(0, 0, 10, 10), 0);
        glyph.DrawInContext(nullptr, Platform::MakeCGRect(0, 0, 10, 10));
        // Checks calls of every kind, not just DrawImage.
        EXPECT_TRUE(context.Calls().empty()) << path;
        EXPECT_EQ(glyph.GetPageSize(), (Point2D{0, 0}));
        EXPECT_EQ(glyph.GetPageCount(), 0);
    }
}

TEST(GlyphFile, DocumentOpensOnTheMainThread)
{
    std::string folder = TestSupport::FreshTempFolder("glyph-thread");
    ASSERT_TRUE(TestSupport::WriteTestPdf(folder + "g.pdf", PdfBox{0, 0, 12, 24}, PdfBox{0, 0, 5, 5}));
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue installed(&queue);
    PDFResource glyph;
    glyph.Load((folder + "g.pdf").c_str());

    std::atomic<bool> done{false};
    Point2D size;
    // The worker's size query needs the document opened on the main thread, so this thread has to
    // pump the queue meanwhile; joining first could leave both waiting. size needs no lock, since
    // it is read only after the join.
    std::thread worker([&] {
        size = glyph.GetDrawSize();
        done = true;
    });
    EXPECT_TRUE(queue.PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(size, (Point2D{12, 24}));
    // On the main thread itself the open runs at once.
    glyph.OpenDocument();
    EXPECT_TRUE(glyph.IsDocumentOpen());
    glyph.CloseDocument();
}

TEST(ImageResource, LoadsAnImageFileAndDrawsItAtAPoint)
{
    std::string folder = TestSupport::FreshTempFolder("image-resource");
    Platform::Image picture = Platform::Image::Blank(6, 4);
    ASSERT_TRUE(picture.WritePng(folder + "p.png"));
    ImageResource image;
    image.Load((folder + "p.png").c_str());
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    ASSERT_NE(image.GetImage(), nullptr);

    RecordingContext context;
    Platform::ScopedCurrentContext current(&context);
    image.DrawAtPoint2D(Point2D{3, 5});
    auto draws = context.CallsNamed("DrawImage");
    ASSERT_EQ(draws.size(), 1u);
    // Drawn at its own size of 6 by 4, with the point as the top-left position.
    EXPECT_EQ(draws[0].args, (std::vector<double>{3, 5, 6, 4}));

    // A failed load also drops the picture loaded before it, so the draw below adds nothing and
    // the count stays at 1.
    image.Load((folder + "none.png").c_str());
    EXPECT_EQ(image.GetImage(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0);
    image.DrawAtPoint(0, 0);
    EXPECT_EQ(context.CallsNamed("DrawImage").size(), 1u);
}
