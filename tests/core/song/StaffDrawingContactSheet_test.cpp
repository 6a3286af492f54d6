// A laid-out song of two staves drawn by the scrolling pass through the Qt
// back end: build/contact/staves.png, looked at by eye once. The test checks
// that both staves' lines and some of their music left ink.

#include "tests/support/TestPaths.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tests/support/ContactSheet.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace CantavoCore;

using TestSupport::InkInRow;

TEST(StaffDrawingContactSheet, TwoStavesLeaveInk)
{
    TestSupport::SheetTextHub bridge;
    ScopedBridgeHub installed(&bridge);
    TestSupport::ServeBuiltGlyphs(bridge);

    Song song;
    Staff* upper = song.AddStaff(kStaffEditable);
    Staff* lower = song.AddStaff(kStaffEditable);
    TestSupport::WriteScore(*upper, "clef key 4/4 q@228 q@236 e@244 e@236 q@228 | h@220 q@212 q@220 |");
    TestSupport::WriteScore(*lower, "clef key 4/4 w@196+212 | h@204 -h |");
    upper->label = L"Voice";
    lower->label = L"Piano";
    lower->labelStyle = Staff::kLabelColourBlue;
    // The first system's top, which panorama view shares with the label.
    song.layout.systemHeights = {150};
    for (Staff* staff : {upper, lower}) {
        staff->Autobeam();
        staff->Autostem();
    }
    song.RelayoutAll();

    const int width = 900, height = 500;
    Platform::Image image = Platform::Image::Blank(width, height, 1.0);
    ASSERT_FALSE(image.IsNull());
    {
        Platform::ImageContext context(image);
        context.SetFillRGBA(1, 1, 1, 1);
        context.FillRect(Platform::MakeCGRect(0, 0, width, height));
        bridge.setCurrentDrawingContext(&context);
        bridge.sheet = &context;
        const Platform::CGRect dirty = Platform::MakeCGRect(0, 0, width, height);
        upper->DrawInContext(dirty);
        lower->DrawInContext(dirty);
        bridge.sheet = nullptr;
        bridge.setCurrentDrawingContext(nullptr);
    }

    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.WritePng(folder + "/staves.png"));

    for (Staff* staff : {upper, lower}) {
        const int top = static_cast<int>(staff->drawingBaseline) + 72;
        ASSERT_LT(top + 48, height);
        // Each of the five lines runs across the music.
        for (int line = 0; line < 5; ++line)
            EXPECT_GT(InkInRow(image, top + 12 * line, 80, 300), 200) << staff->label << " line " << line;
        // Between the lines, the notes.
        int ink = 0;
        for (int y = top + 1; y < top + 48; ++y)
            if ((y - top) % 12 != 0)
                ink += InkInRow(image, y, 80, width);
        EXPECT_GT(ink, 100) << staff->label;
    }
}
