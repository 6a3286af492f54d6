// The tool buttons' images the build draws into the resource folder: one
// pair per row of the tool table at the button's size, each showing a
// symbol on a face, the on image lit; and a contact sheet of them all
// (build/contact/tool_images.png) to look at.

#include "notation/ToolTable.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tests/support/ImagePixels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace CantavoCore;

namespace {

// Pixels darker than the face: the symbol's ink.
int DarkPixels(const Platform::Image& image)
{
    int dark = 0;
    for (int y = 2; y < image.PixelHeight() - 2; ++y)
        for (int x = 2; x < image.PixelWidth() - 2; ++x) {
            const uint32_t p = image.PixelAt(x, y);
            if ((p >> 24) > 0x80 && ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60)
                ++dark;
        }
    return dark;
}

} // namespace

TEST(ToolImageFiles, EveryRowHasBothImagesAtItsButtonSize)
{
    for (const ToolRow& row : ToolTable()) {
        for (const std::string& name : {row.image, row.onImage}) {
            SCOPED_TRACE(name);
            const Platform::Image image = TestSupport::BuiltResourceImage(name);
            ASSERT_FALSE(image.IsNull());
            EXPECT_EQ(image.Size().width, row.width);
            EXPECT_EQ(image.Size().height, row.height);
        }
    }
    for (const char* name : {"whitexenabled.png", "whitexselected.png"}) {
        const Platform::Image image = TestSupport::BuiltResourceImage(name);
        ASSERT_FALSE(image.IsNull()) << name;
        EXPECT_EQ(image.Size().width, 20);
        EXPECT_EQ(image.Size().height, 20);
    }
}

TEST(ToolImageFiles, EachPictureShowsASymbolAndTheOnImageIsLit)
{
    // The chord buttons show their titles instead of a symbol.
    const std::set<std::string> titled = {"chordtool1.png", "chordaltertool.png"};
    for (const ToolRow& row : ToolTable()) {
        SCOPED_TRACE(row.image);
        const Platform::Image off = TestSupport::BuiltResourceImage(row.image);
        const Platform::Image on = TestSupport::BuiltResourceImage(row.onImage);
        ASSERT_FALSE(off.IsNull());
        ASSERT_FALSE(on.IsNull());
        if (!titled.count(row.image)) {
            EXPECT_GT(DarkPixels(off), 8);
        }
        // The face's centre column, top: light grey off, warm yellow on.
        const uint32_t offFace = off.PixelAt(off.PixelWidth() / 2, 3);
        const uint32_t onFace = on.PixelAt(on.PixelWidth() / 2, 3);
        EXPECT_GT((onFace >> 16) & 0xFF, onFace & 0xFF) << "red over blue on the lit face";
        EXPECT_LE((offFace >> 16) & 0xFF, offFace & 0xFF) << "no warmth on the plain face";
    }
}

TEST(ToolImageFiles, ContactSheetOfEveryToolImage)
{
    std::vector<std::string> names = ToolImageNames();
    names.push_back("whitexenabled.png");
    names.push_back("whitexselected.png");
    const int columns = 10;
    const double cellWidth = 170, cellHeight = 110;
    const int rows = static_cast<int>((names.size() + columns - 1) / columns);
    Platform::Image sheet = Platform::Image::Blank(columns * cellWidth, rows * cellHeight);
    {
        Platform::ImageContext context(sheet);
        context.SetFillRGBA(0.4, 0.45, 0.55, 1);
        context.FillRect({{0, 0}, {columns * cellWidth, rows * cellHeight}});
        const Platform::Font font = Platform::Font::SystemFont(8);
        for (size_t i = 0; i < names.size(); ++i) {
            const double x = static_cast<double>(i % columns) * cellWidth;
            const double y = static_cast<double>(i / columns) * cellHeight;
            const Platform::Image image = TestSupport::BuiltResourceImage(names[i]);
            ASSERT_FALSE(image.IsNull()) << names[i];
            context.DrawImage(image, {x + 4, y + 4});
            context.SetFillRGBA(1, 1, 1, 1);
            context.DrawText(names[i], {x + 4, y + cellHeight - 14}, font);
        }
    }
    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(sheet.WritePng(folder + "/tool_images.png"));
}
