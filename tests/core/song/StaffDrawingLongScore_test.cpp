// The scrolling pass over a long generated score: a pass clipped to the
// visible area draws and leaves what a pass over every item does (the one
// made while playing), and every item stands in system 0 of the panorama
// after each change of the layout, with or without a paint since.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr double kWidth = 1200;
constexpr double kHeight = 900;
constexpr int kMeasures = 200;

struct LongScoreDrawing : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;

    LongScoreDrawing()
    {
        TestSupport::ServeBuiltGlyphs(bridge);
        song.layout.onScreen = 0;
        TestSupport::FillGeneratedScore(song, 4, kMeasures);
        // A clef and a key that change after measure 60 of the second
        // staff: what a pass further right draws depends on them.
        Staff* staff = song.staves[1];
        StaffItem* bar = BarAfterMeasure(staff, 60);
        ClefDefinition treble;
        auto* clef = new StaffItemClef(treble);
        staff->InsertItemAfter(bar, clef);
        KeyDefinition key;
        key.keySignature = 3;
        staff->InsertItemAfter(clef, new StaffItemKeySignature(key, staff));
        staff->StampModificationTime();
        song.RelayoutAll();
    }

    static StaffItem* BarAfterMeasure(Staff* staff, int measure)
    {
        int bars = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemBar && ++bars == measure)
                return item;
        return nullptr;
    }

    // Every staff's pass over the view scrolled to x0, drawn into an image
    // of the visible area, as the view paints.
    Platform::Image Paint(int32_t x0, bool playing)
    {
        bridge.Script("IsNotationPlaying", playing);
        bridge.Script("GetUnscaledContentXOffset", x0);
        const Platform::CGRect visible = Platform::MakeCGRect(x0, 0, kWidth, kHeight);
        bridge.Script("GetBoundsRect", visible);
        // Both passes start from the same state: a pass goes on from the
        // clef, key and meter the last one left.
        for (Staff* staff : song.staves) {
            staff->clef = ClefDefinition{};
            staff->key = KeyDefinition{};
            staff->meter = MeterDefinition{};
            staff->clefItem = nullptr;
            staff->keyItem = nullptr;
        }
        Platform::Image image = Platform::Image::Blank(kWidth, kHeight);
        {
            Platform::ImageContext context(image);
            context.SetFillRGBA(1, 1, 1, 1);
            context.FillRect(Platform::MakeCGRect(0, 0, kWidth, kHeight));
            context.TranslateBy(-x0, 0);
            bridge.setCurrentDrawingContext(&context);
            for (Staff* staff : song.staves)
                staff->DrawInContext(visible);
            bridge.setCurrentDrawingContext(nullptr);
        }
        return image;
    }

    // What a pass leaves in a staff that a later step reads, but for the
    // last visible item: a pass over every item draws to the end.
    static std::string PassState(const Staff& staff)
    {
        std::ostringstream out;
        out << "clef " << staff.clef.Value() << " key " << int{staff.key.keySignature} << "/"
            << int{staff.key.customKeySignature} << " meter " << int{staff.meter.beatsPerMeasure} << "/"
            << staff.meter.beatValueIn64ths << " clef left " << staff.clefItem << " key left " << staff.keyItem
            << " first " << staff.firstDrawnItem << " beat " << staff.firstDrawnBeat << " starts";
        for (int32_t x : staff.lineStarts)
            out << " " << x;
        out << " ends";
        for (int32_t x : staff.lineEnds)
            out << " " << x;
        return out.str();
    }

    std::vector<std::string> PassStates() const
    {
        std::vector<std::string> states;
        for (const Staff* staff : song.staves)
            states.push_back(PassState(*staff));
        return states;
    }

    // The items that do not stand in system 0 at the first system's height.
    std::vector<std::string> ItemsOffSystemZero() const
    {
        const int32_t height = song.GetSystemHeight(0);
        std::vector<std::string> off;
        for (size_t s = 0; s < song.staves.size(); ++s) {
            int position = 0;
            for (StaffItem* item = song.staves[s]->firstItem; item; item = item->GetNext(), ++position) {
                bool wrong = item->systemIndex != 0;
                for (StaffItem* member = item; member; member = member->GetNextInChord())
                    wrong = wrong || member->systemHeight != height;
                if (wrong)
                    off.push_back("staff " + std::to_string(s) + " item " + std::to_string(position) + " system " +
                                  std::to_string(item->systemIndex) + " height " +
                                  std::to_string(item->systemHeight));
            }
        }
        return off;
    }

    int32_t MeasureX(int measure) { return BarAfterMeasure(song.staves[0], measure)->layoutX; }
};

int InkedPixels(const Platform::Image& image)
{
    int inked = 0;
    for (int y = 0; y < image.PixelHeight(); ++y)
        for (int x = 0; x < image.PixelWidth(); ++x)
            inked += (image.PixelAt(x, y) & 0xffffffu) != 0xffffffu;
    return inked;
}

bool SamePixels(const Platform::Image& a, const Platform::Image& b)
{
    if (a.PixelWidth() != b.PixelWidth() || a.PixelHeight() != b.PixelHeight())
        return false;
    for (int y = 0; y < a.PixelHeight(); ++y)
        for (int x = 0; x < a.PixelWidth(); ++x)
            if (a.PixelAt(x, y) != b.PixelAt(x, y))
                return false;
    return true;
}

} // namespace

TEST_F(LongScoreDrawing, AClippedPassDrawsAndLeavesWhatAPassOverEveryItemDoes)
{
    ASSERT_TRUE(song.ShouldClipDrawingToView());
    const auto compareAt = [&](const std::string& when) {
        // The start, just before and after the clef change, the middle and the end.
        for (int32_t x0 : {0, MeasureX(58), MeasureX(62), MeasureX(120), MeasureX(kMeasures - 6)}) {
            SCOPED_TRACE(when + ", scrolled to " + std::to_string(x0));
            bridge.ClearCalls();
            const Platform::Image everything = Paint(x0, true);
            const std::vector<std::string> walked = PassStates();
            const std::vector<TestSupport::BridgeCall> bars = bridge.CallsTo("DrawInternalStartBar");
            bridge.ClearCalls();
            const Platform::Image clipped = Paint(x0, false);
            EXPECT_EQ(PassStates(), walked);
            EXPECT_EQ(bridge.CallsTo("DrawInternalStartBar").size(), bars.size());
            EXPECT_GT(InkedPixels(everything), 10000);
            EXPECT_TRUE(SamePixels(clipped, everything));
            EXPECT_EQ(ItemsOffSystemZero(), std::vector<std::string>{});
        }
    };
    compareAt("laid out");
    // The second staff's clef in force at the right is the treble clef
    // of the change, not the bass clef it starts with.
    EXPECT_EQ(song.staves[1]->clef.number, 1);
    EXPECT_EQ(song.staves[1]->key.keySignature, 3);

    song.SetViewMode(2);
    song.SetViewMode(1);
    compareAt("after page view and back");
}

TEST_F(LongScoreDrawing, EveryItemStandsInSystemZeroAfterEachLayoutChange)
{
    // Playback, the markers and the hit tests read the items' system
    // before any paint: no paint comes between these steps and the checks.
    EXPECT_EQ(ItemsOffSystemZero(), std::vector<std::string>{}) << "after the relayout";

    song.SetSystemHeight(0, static_cast<float>(song.GetSystemHeight(0) + 40));
    EXPECT_EQ(ItemsOffSystemZero(), std::vector<std::string>{}) << "after a height change";
    song.AdjustSystemHeight(0, -25);
    EXPECT_EQ(ItemsOffSystemZero(), std::vector<std::string>{}) << "after a height drag";

    song.SetViewMode(2);
    Paint(0, false);
    song.SetViewMode(1);
    EXPECT_EQ(ItemsOffSystemZero(), std::vector<std::string>{}) << "after page view and back";

    // An edit far right of the visible area, and the relayout that ends it.
    Staff* staff = song.staves[2];
    StaffItem* note = BarAfterMeasure(staff, kMeasures - 3)->GetNext();
    note->SetPitch(note->GetPitch() + 2);
    staff->StampModificationTime();
    song.RelayoutAll();
    EXPECT_EQ(ItemsOffSystemZero(), std::vector<std::string>{}) << "after an edit";
    Paint(0, false);
    EXPECT_EQ(ItemsOffSystemZero(), std::vector<std::string>{}) << "after a paint";
}
