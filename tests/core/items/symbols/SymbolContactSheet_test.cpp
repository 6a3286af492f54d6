// Every symbol type and performance direction drawn into one image through
// the Qt back end: build/contact/symbols.png, looked at by eye once. The test
// checks that each cell received ink.

#include "tests/support/TestPaths.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace CantavoCore;

// Draws the items in one pass and counts ink in a second one, after the picture has been saved, so
// a cell that fails can still be looked at in the PNG. The grid is sized from the two arrays, so a
// code added to either gets a cell without further changes.
TEST(SymbolContactSheet, EveryTypeLeavesInkInItsCell)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    TestSupport::ServeBuiltGlyphs(bridge);

    const int symbolCodes[] = {128, 129, 132, 133, 138, 139, 143, 154, 155, 240, 242,
                               243, 247, 248, 249, 250, 251, 252, 254, 255};
    const int directionCodes[] = {138, 139, 154, 155, 156, 157, 158, 159, 207};
    constexpr int kColumns = 6;
    constexpr double kCell = 120;
    const int count = static_cast<int>(std::size(symbolCodes) + std::size(directionCodes));
    // Rounds up, so a last row that is partly filled still gets its space: 20 symbols and 9
    // directions make 29, and (29 + 5) / 6 gives 5 rows, an image of 720 by 600.
    const int rows = (count + kColumns - 1) / kColumns;

    Platform::Image image = Platform::Image::Blank(kColumns * kCell, rows * kCell, 1.0);
    ASSERT_FALSE(image.IsNull());
    std::vector<Platform::CGRect> cells;
    {
        // The context has a block of its own, so it is destroyed before the image is written and
        // its pixels are read.
        Platform::ImageContext context(image);
        bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
        // White is what the ink count compares with, so the whole image is filled before the first
        // item is drawn.
        context.SetFillRGBA(1, 1, 1, 1);
        context.FillRect(Platform::MakeCGRect(0, 0, kColumns * kCell, rows * kCell));
        context.SetStrokeRGBA(0, 0, 0, 1);

        Song song;
        song.layout.systemHeights = {0}; // staff y is the cell's top, not below a system
        auto* staff = new Staff;
        song.AppendStaff(staff);
        int index = 0;
        // Item 7 goes to column 1 of row 1: its cell starts at (120, 120) and the item at (140,
        // 150), leaving 20 to the left and 30 above.
        auto place = [&](StaffItem* item) {
            const double x = (index % kColumns) * kCell + 20;
            const double y = (index / kColumns) * kCell + 30;
            cells.push_back(Platform::MakeCGRect(x - 20, y - 30, kCell, kCell));
            // Each item alone on the staff, at its cell: the left margin of
            // the first system stands for the cell's left edge.
            song.layout.firstSystemLeftMargin = static_cast<int32_t>(x * 1000 / song.layout.scoreScale);
            staff->yPosition = static_cast<int32_t>(y);
            staff->AppendItem(item);
            item->Draw(&context, 0, staff);
            // Emptied before the next item, because the margin and the staff's y hold for the
            // whole staff and are about to change.
            staff->ClearItems();
            ++index;
        };
        for (int code : symbolCodes)
            place(new StaffItemSymbol(static_cast<uint16_t>(code), staff));
        for (int code : directionCodes)
            place(new StaffItemPerformanceDirection(code, staff));
    }

    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.WritePng(folder + "/symbols.png"));

    for (size_t i = 0; i < cells.size(); ++i) {
        const Platform::CGRect& r = cells[i];
        // The mask drops the pixel's top byte, so just the other 24 bits are compared with white.
        int ink = 0;
        for (int y = static_cast<int>(r.origin.y); y < static_cast<int>(r.origin.y + r.size.height); ++y)
            for (int x = static_cast<int>(r.origin.x); x < static_cast<int>(r.origin.x + r.size.width); ++x)
                if ((image.PixelAt(x, y) & 0x00FFFFFF) != 0x00FFFFFF)
                    ++ink;
        EXPECT_GT(ink, 5) << "cell " << i;
    }
}
