/*
 * Pins how an image relates its size in points to its pixels, and what it does at the limits.
 * Blank images are made at a pixel ratio, painted through an ImageContext, and read back with
 * PixelAt as 0xAARRGGBB. The same pixels are then followed through a PNG file, a byte buffer and a
 * copy. Failing input is expected to end in a null image of size zero, not in an exception.
 */
#include "platform/graphics/Image.h"

#include "platform/graphics/QPainterContext.h"
#include "tests/support/TestPdf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <iterator>

using namespace Platform;

// Pixels are points times ratio: 10.5 points at ratio 2 give 21 pixels. A negative side counts by
// its magnitude, so -20 at ratio 2 gives 20 points and 40 pixels, while a zero side makes the
// whole image null.
TEST(Image, BlankImagesHaveTheirSizeInPointsAndDensePixels)
{
    struct Case {
        double width, height, ratio;
        bool null;
        double pointsW, pointsH;
        int pixelsW, pixelsH;
    } cases[] = {
        {20, 30, 1, false, 20, 30, 20, 30},
        {20, 30, 4, false, 20, 30, 80, 120},
        {-20, 30, 2, false, 20, 30, 40, 60},
        {0, 30, 1, true, 0, 0, 0, 0},
        {10.5, 3, 2, false, 10.5, 3, 21, 6},
    };
    for (const Case& c : cases) {
        Image image = Image::Blank(c.width, c.height, c.ratio);
        EXPECT_EQ(image.IsNull(), c.null) << c.width;
        EXPECT_EQ(image.Size().width, c.pointsW) << c.width;
        EXPECT_EQ(image.Size().height, c.pointsH) << c.width;
        EXPECT_EQ(image.PixelWidth(), c.pixelsW) << c.width;
        EXPECT_EQ(image.PixelHeight(), c.pixelsH) << c.width;
        if (!c.null) {
            EXPECT_EQ(image.PixelAt(0, 0), 0u) << "a blank image is transparent";
        }
    }
}

TEST(Image, LargeImagesGetFewerPixelsPerPoint)
{
    // The two long cases hit the side limit, not the pixel count. 40000 by 2 shrinks by
    // 32768/40000, which takes the height to 1.64 and so to 2 pixels. 100000 by 0.5 at ratio 4
    // asks for 400000 by 2; the height would shrink to 0.16 but must stay at least 1 pixel.
    struct Case {
        double width, height, ratio;
        int pixelsW, pixelsH; // 0: bounded by the pixel count, not given exactly
    } cases[] = {
        {1000, 1000, 4, 4000, 4000},  // 16 million pixels: inside the bound
        {1100, 1500, 4, 0, 0},        // 26 million asked for
        {8192, 8192, 4, 0, 0},        // a billion asked for
        {40000, 2, 1, 32768, 2},      // one side too long
        {100000, 0.5, 4, 32768, 1},
    };
    for (const Case& c : cases) {
        Image image = Image::Blank(c.width, c.height, c.ratio);
        ASSERT_FALSE(image.IsNull()) << c.width;
        // Widened before multiplying, so that sides beyond the limit would fail the check below
        // instead of overflowing int.
        const int64_t pixels = int64_t(image.PixelWidth()) * image.PixelHeight();
        EXPECT_LE(pixels, PixelExtent::kMaxPixels) << c.width;
        EXPECT_LE(image.PixelWidth(), PixelExtent::kMaxSide) << c.width;
        if (c.pixelsW) {
            EXPECT_EQ(image.PixelWidth(), c.pixelsW) << c.width;
            EXPECT_EQ(image.PixelHeight(), c.pixelsH) << c.width;
        } else {
            EXPECT_GT(pixels, PixelExtent::kMaxPixels * 99 / 100) << "scaled down no further than needed";
        }
        // The size in points stays what was asked for.
        EXPECT_NEAR(image.Size().width, c.width, c.width / 1000) << c.width;
        EXPECT_LE(image.PixelRatio(), c.ratio) << c.width;
    }
    // Infinity and NaN cannot be scaled down to a limit, so they have to be turned away as null.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(Image::Blank(inf, 10, 1).IsNull());
    EXPECT_TRUE(Image::Blank(std::nan(""), 10, 1).IsNull());
}

TEST(Image, PngRoundTripKeepsPixels)
{
    std::string folder = TestSupport::FreshTempFolder("image-png");
    // With no ratio given, a point is one pixel: the red rectangle covers columns 0 to 2 of 6.
    Image image = Image::Blank(6, 4);
    {
        ImageContext context(image);
        context.SetFillRGBA(1, 0, 0, 1);
        context.FillRect(MakeCGRect(0, 0, 3, 4));
    }
    ASSERT_TRUE(image.WritePng(folder + "red.png"));

    std::ifstream in(folder + "red.png", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Image fromData = Image::FromData(bytes.data(), bytes.size());
    Image fromFile = Image::FromFile(folder + "red.png");
    for (const Image* read : {&fromData, &fromFile}) {
        ASSERT_FALSE(read->IsNull());
        EXPECT_EQ(read->Size().width, 6);
        EXPECT_EQ(read->Size().height, 4);
        EXPECT_EQ(read->PixelAt(1, 1), 0xffff0000u);
        // Column 4 was left unpainted; zero here shows that transparency survives the file too,
        // not just colour.
        EXPECT_EQ(read->PixelAt(4, 1), 0u);
    }
}

TEST(Image, BadBytesGiveANullImage)
{
    // Starts with the genuine eight-byte PNG signature, so a check of the signature alone would
    // accept it. The second case passes just those eight bytes.
    const char garbage[] = "\x89PNG\r\n\x1a\n not really";
    struct Case {
        const void* data;
        size_t length;
    } cases[] = {{garbage, sizeof garbage}, {garbage, 8}, {nullptr, 10}, {garbage, 0}};
    for (const Case& c : cases) {
        Image image = Image::FromData(c.data, c.length);
        EXPECT_TRUE(image.IsNull());
        EXPECT_EQ(image.Size().width, 0);
        EXPECT_EQ(image.PixelAt(0, 0), 0u);
    }
    EXPECT_TRUE(Image::FromFile("/nonexistent/picture.png").IsNull());
}

TEST(Image, CopiesAreIndependent)
{
    Image original = Image::Blank(4, 4);
    // The copy is painted after it is made. If both still shared their pixels at that point, the
    // blue would show up in the original as well.
    Image copy = original;
    {
        ImageContext context(copy);
        context.SetFillRGBA(0, 0, 1, 1);
        context.FillRect(MakeCGRect(0, 0, 4, 4));
    }
    EXPECT_EQ(copy.PixelAt(2, 2), 0xff0000ffu);
    EXPECT_EQ(original.PixelAt(2, 2), 0u);
}

TEST(Image, DrawingIntoANullImageDoesNothing)
{
    Image image;
    // A context over a null image must accept calls and drop them; it must not give the image a
    // size.
    ImageContext context(image);
    context.FillRect(MakeCGRect(0, 0, 4, 4));
    EXPECT_TRUE(image.IsNull());
}
