// The PNG images the build draws into the resource folder: present, at
// their size, with ink on a transparent ground.

#include "platform/graphics/Image.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

TEST(ImageFiles, PlayFromMarkerIsAGreenFlagOnTransparency)
{
    const Platform::Image image = Platform::Image::FromFile(TestSupport::BuiltResourceDir() + "playfrom.png");
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(image.Size().width, 14);
    EXPECT_EQ(image.Size().height, 40);
    // The pole at the left edge runs the whole height; the triangle is at the top.
    for (int y : {1, 20, 38}) {
        const uint32_t pixel = image.PixelAt(1, y);
        EXPECT_EQ(pixel >> 24, 0xFFu) << y;
        EXPECT_GT((pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF) << "green over red at " << y;
    }
    EXPECT_EQ(image.PixelAt(6, 6) >> 24, 0xFFu);
    EXPECT_EQ(image.PixelAt(10, 30) >> 24, 0u);
}

TEST(ImageFiles, ToolCursorsAre24SquareWithInkAtTheHotSpotAndClearCorners)
{
    for (const char* name : {"notecursor.png", "chordcursor.png", "labelcursor.png"}) {
        SCOPED_TRACE(name);
        const Platform::Image image = Platform::Image::FromFile(TestSupport::BuiltResourceDir() + name);
        ASSERT_FALSE(image.IsNull());
        EXPECT_EQ(image.Size().width, 24);
        EXPECT_EQ(image.Size().height, 24);
        // The hot spot is the centre, where the cross meets.
        EXPECT_EQ(image.PixelAt(12, 12) >> 24, 0xFFu);
        EXPECT_EQ(image.PixelAt(0, 23) >> 24, 0u);
        EXPECT_EQ(image.PixelAt(23, 23) >> 24, 0u);
    }
}

TEST(ImageFiles, MarkerImagesHaveTheirSizesAndInkWhereTheyPoint)
{
    // The arrow: its tip at the bottom centre, clear at the top corners.
    const Platform::Image arrow = Platform::Image::FromFile(TestSupport::BuiltResourceDir() + "downarrow.png");
    ASSERT_FALSE(arrow.IsNull());
    EXPECT_EQ(arrow.Size().width, 16);
    EXPECT_EQ(arrow.Size().height, 20);
    EXPECT_EQ(arrow.PixelAt(8, 15) >> 24, 0xFFu);
    EXPECT_EQ(arrow.PixelAt(8, 5) >> 24, 0xFFu);
    EXPECT_EQ(arrow.PixelAt(0, 0) >> 24, 0u);
    EXPECT_EQ(arrow.PixelAt(15, 19) >> 24, 0u);

    // The system handle: opaque all over its tab.
    const Platform::Image handle =
        Platform::Image::FromFile(TestSupport::BuiltResourceDir() + "staffsystemdivisionbutton.png");
    ASSERT_FALSE(handle.IsNull());
    EXPECT_EQ(handle.Size().width, 28);
    EXPECT_EQ(handle.Size().height, 18);
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{14, 9}, std::pair{26, 16}})
        EXPECT_EQ(handle.PixelAt(x, y) >> 24, 0xFFu) << x << "," << y;
}
