// Every rest value, dotted rests, a multi-measure rest with its count, a cue
// rest, a graded, a selected and a dragged rest, and a voice line, drawn into
// one image through the Qt back end: build/contact/rests.png, looked at by eye
// once. The test checks that each cell received ink.

#include "tests/support/TestPaths.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// The notation view's text drawing, done into the sheet's context so that
// the count of a multi-measure rest shows.
class TextDrawingTarget : public TestSupport::RecordingHub {
public:
    Platform::DrawingContext* sheet = nullptr;
    void DrawWTextInRect(const std::wstring& text, const Platform::Font* font, const Platform::CGRect& rect) override
    {
        RecordingHub::DrawWTextInRect(text, font, rect);
        if (!sheet || !font)
            return;
        std::string ascii;
        for (wchar_t c : text)
            ascii.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
        sheet->DrawTextInRect(ascii, rect, *font);
    }
};

} // namespace

TEST(RestContactSheet, EveryRestLeavesInkInItsCell)
{
    TextDrawingTarget bridge;
    ScopedBridgeHub installed(&bridge);
    TestSupport::ServeBuiltGlyphs(bridge);

    struct Cell {
        int type;
        bool dotted;
        std::function<void(StaffItemRest*)> dress;
    };
    const std::vector<Cell> cells = {
        {kBreve, false, {}},
        {kWhole, false, {}},
        {kHalf, false, {}},
        {kQuarter, false, {}},
        {kEighth, false, {}},
        {kSixteenth, false, {}},
        {kThirtySecond, false, {}},
        {kSixtyFourth, false, {}},
        {kRestBeat, false, {}},
        {kHalf, true, {}},
        {kQuarter, true, {}},
        {kEighth, false, [](StaffItemRest* r) { r->doubleDotted = true; }},
        {kWhole, false, [](StaffItemRest* r) { r->SetMeasureCount(8); }},
        {kWhole, false, [](StaffItemRest* r) {
             r->SetMeasureCount(3);
             r->RareForWrite().countText = L"III";
         }},
        {kQuarter, false, [](StaffItemRest* r) { r->MakeCue(); }},
        {kQuarter, false, [](StaffItemRest* r) { r->EditMarks().markBits = 0x40; }},
        {kQuarter, false, [](StaffItemRest* r) { r->flags |= kItemSelected; }},
        {kQuarter, false, [](StaffItemRest* r) {
             r->RareForWrite().dragHighlight = true;
             r->RareForWrite().dragAxis = 2;
         }},
        {kEighth, false, [](StaffItemRest* r) { r->yOffset = -12; }},
    };
    constexpr int kColumns = 5;
    constexpr double kCell = 160;
    const int count = static_cast<int>(cells.size()) + 1; // and the voice line
    const int rows = (count + kColumns - 1) / kColumns;

    Platform::Image image = Platform::Image::Blank(kColumns * kCell, rows * kCell, 1.0);
    ASSERT_FALSE(image.IsNull());
    std::vector<Platform::CGRect> areas;
    {
        Platform::ImageContext context(image);
        bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
        bridge.sheet = &context;
        context.SetFillRGBA(1, 1, 1, 1);
        context.FillRect(Platform::MakeCGRect(0, 0, kColumns * kCell, rows * kCell));
        context.SetStrokeRGBA(0, 0, 0, 1);

        Song song;
        song.layout.showVoices = 1;
        auto* staff = new Staff;
        song.AppendStaff(staff);
        auto origin = [&](int index) {
            const double left = (index % kColumns) * kCell;
            const double top = (index / kColumns) * kCell;
            areas.push_back(Platform::MakeCGRect(left, top, kCell, kCell));
            // The staff's position is the base the rests hang above: the
            // top line of the staff is 91 points above it.
            staff->yPosition = static_cast<int32_t>(top + 120);
            // Five staff lines for the eye.
            context.SetLineWidth(1);
            for (int line = 0; line < 5; ++line) {
                const double y = top + 120 - 91 + 12 * line;
                context.BeginPath();
                context.MoveTo(left + 10, y);
                context.LineTo(left + kCell - 10, y);
                context.StrokePath();
            }
            return left;
        };
        int index = 0;
        for (const Cell& cell : cells) {
            const double left = origin(index++);
            auto* rest = new StaffItemRest(cell.type, cell.dotted, staff);
            staff->AppendItem(rest);
            if (cell.dress)
                cell.dress(rest);
            rest->Draw(&context, static_cast<float>(left + 40), staff);
            staff->ClearItems();
        }
        // Two rests of voice 2 joined by the voice line.
        const double left = origin(index++);
        auto* first = new StaffItemRest(kQuarter, false, staff);
        auto* second = new StaffItemRest(kEighth, false, staff);
        first->SetVoice(2);
        second->SetVoice(2);
        staff->AppendItem(first);
        staff->AppendItem(second);
        first->Draw(&context, static_cast<float>(left + 20), staff);
        second->Draw(&context, static_cast<float>(left + 100), staff);
        staff->ClearItems();
        bridge.sheet = nullptr;
    }

    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.WritePng(folder + "/rests.png"));

    for (size_t i = 0; i < areas.size(); ++i) {
        const Platform::CGRect& r = areas[i];
        int ink = 0;
        // The staff lines' rows are not counted: what is left is the rest's
        // own ink.
        for (int y = static_cast<int>(r.origin.y); y < static_cast<int>(r.origin.y + r.size.height); ++y) {
            const int fromLines = y - static_cast<int>(r.origin.y + 120 - 91);
            if (fromLines >= 0 && fromLines <= 48 && fromLines % 12 == 0)
                continue;
            for (int x = static_cast<int>(r.origin.x); x < static_cast<int>(r.origin.x + r.size.width); ++x)
                if ((image.PixelAt(x, y) & 0x00FFFFFF) != 0x00FFFFFF)
                    ++ink;
        }
        EXPECT_GT(ink, 20) << "cell " << i;
    }
}
