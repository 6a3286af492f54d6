// Drawing of key signatures, clefs, meters and bar lines with the glyph
// files of the built resource folder, read back from the recording context.

#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CantavoCore;
using Platform::RecordedCall;
using Platform::RecordingContext;
using TestSupport::RecordingHub;

namespace {

class Drawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.RegisterExtension(".pdf", 3);
        manager.LoadResourceFolder();
        bridge.ServeResourceManager(&manager);
        ASSERT_NE(manager.GetPDFResource("FON242.pdf"), nullptr) << "the glyph files are built into MVRes/";
        staff.yPosition = 300;
    }

    std::vector<RecordedCall> Images() const { return context.CallsNamed("DrawImage"); }

    AppEngine::ResourceManager manager{TestSupport::BuiltResourceDir()};
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    RecordingContext context;
    Staff staff;
};

int Mod7(int v) { return ((v % 7) + 7) % 7; }

} // namespace

TEST_F(Drawing, KeySignaturesOverAllClefsAndSignatures)
{
    for (int clef = 1; clef <= 11; ++clef) {
        for (uint8_t signature = 0; signature < 16; ++signature) {
            SCOPED_TRACE(testing::Message() << "clef " << clef << " signature " << int(signature));
            const int count = signature & 7;
            const bool flats = signature >= 9;
            StaffItemKeySignature key(KeyDefinition{1, signature, 0, 0}, &staff);
            key.clefInForce = ClefDefinitionForNumber(clef);
            context.Clear();
            key.Draw(&context, 100, &staff);
            const auto images = Images();
            ASSERT_EQ(images.size(), size_t(count));
            const double advance = flats ? 7 : 12;
            double highest = 1e9;
            for (int i = 0; i < count; ++i) {
                EXPECT_DOUBLE_EQ(images[i].args[0], 100 + advance * i);
                highest = std::min(highest, images[i].args[1]);
                // Every accidental lies within the staff area, give or take
                // the glyph's own height.
                EXPECT_GT(images[i].args[1] + images[i].args[3], 300 - 91) << i;
                EXPECT_LT(images[i].args[1], 300 - 43) << i;
                if (i == 0)
                    continue;
                // The next sharp is a fifth up (four letters on), the next flat
                // a fourth up (three letters on), taken within a fourth or fifth
                // either way: the step in y (6 units a staff step, down
                // positive) names that letter change.
                const double dy = images[i].args[1] - images[i - 1].args[1];
                const int steps = static_cast<int>(std::lround(dy / 6));
                EXPECT_DOUBLE_EQ(dy, 6.0 * steps);
                EXPECT_EQ(Mod7(-steps), flats ? 3 : 4) << i;
                EXPECT_LE(std::abs(steps), 4);
            }
            EXPECT_EQ(key.frameWidth, count ? int(advance * count) : 14);
            // The frame starts at y0 - 84 and rises with any accidental above it.
            EXPECT_DOUBLE_EQ(key.Marks().frameRect.origin.y, std::min(300.0 - 84, highest));
        }
    }
}

TEST_F(Drawing, TrebleSharpsAndFlatsStartWhereTheTableSays)
{
    // Treble: the first sharp (F) four steps above y0 - 80, the first flat (B)
    // at y0 - 84, the sharp's page raised 5 and the flat's 6 to stand on
    // their lines.
    StaffItemKeySignature sharps(KeyDefinition{1, 1, 0, 0}, &staff);
    sharps.Draw(&context, 0, &staff);
    StaffItemKeySignature flats(KeyDefinition{1, 9, 0, 0}, &staff);
    flats.Draw(&context, 0, &staff);
    const auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_DOUBLE_EQ(images[0].args[1], 300 - 80 - 24 - 5);
    EXPECT_DOUBLE_EQ(images[1].args[1], 300 - 84 - 6);
    // The sharp at scale 1.75 and the flat at 2.0 of their glyph pages.
    auto* sharp = manager.GetPDFResource("FON242.pdf");
    sharp->OpenDocument();
    const Platform::CGSize page = sharp->GetDrawCGSize();
    sharp->CloseDocument();
    EXPECT_NEAR(images[0].args[2], page.width * 1.75, 1.0);
}

TEST_F(Drawing, CustomKeyVisitsLettersInItsOrder)
{
    // A flat on A, then (D, G, C, F, B empty) a sharp on E, four units lower.
    const KeyDefinition custom{1, 32, 0x0002 | 0x0100, 3};
    StaffItemKeySignature key(custom, &staff);
    key.Draw(&context, 50, &staff);
    const auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_DOUBLE_EQ(images[0].args[0], 50);
    EXPECT_DOUBLE_EQ(images[1].args[0], 59);
    // Treble custom: first step 1, then row P: -3, 4, -3, 4, -3, 4 to reach E;
    // the flat raised 6, the sharp 5.
    EXPECT_DOUBLE_EQ(images[0].args[1], 300 - 84 + 6 - 6);
    EXPECT_DOUBLE_EQ(images[1].args[1], 300 - 84 + 6 + 6 * (-3 + 4 - 3 + 4 - 3 + 4) + 4 - 5);
    EXPECT_EQ(key.frameWidth, 21);
    EXPECT_EQ(key.width, 31);
}

TEST_F(Drawing, ClefsAtTheirPlacesAndScales)
{
    struct Case {
        int number;
        int placement, smallPlacement;
        double scale;
    } cases[] = {
        {1, -101, -78, 1.714}, {2, -90, -84, 1.9},  {3, -91, -79, 2.05},   {4, -103, -91, 2.05},
        {5, -67, -55, 2.05},   {6, -79, -67, 2.05}, {7, -101, -78, 1.75},  {8, -89, -66, 1.714},
        {9, -78, -72, 1.9},    {10, -102, -96, 1.9}, {11, -115, -103, 2.05},
    };
    for (const Case& c : cases) {
        for (bool small : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.number << (small ? " small" : ""));
            StaffItemClef clef(ClefDefinitionForNumber(c.number));
            if (small)
                clef.flags |= kItemGrace;
            clef.systemHeight = 20;
            const Platform::CGSize draw = clef.glyph->GetDrawCGSize();
            ASSERT_GT(draw.width, 0);
            context.Clear();
            clef.Draw(&context, 40, &staff);
            const auto images = Images();
            ASSERT_EQ(images.size(), 1u);
            const double scale = small ? c.scale / 2 : c.scale;
            EXPECT_DOUBLE_EQ(images[0].args[0], 40);
            EXPECT_DOUBLE_EQ(images[0].args[1], 300 + 20 + (small ? c.smallPlacement : c.placement));
            EXPECT_NEAR(images[0].args[2], draw.width * scale, 1.0);
            EXPECT_NEAR(images[0].args[3], draw.height * scale, 1.0);
            EXPECT_EQ(clef.frameWidth, static_cast<int>(draw.width * static_cast<float>(scale)));
        }
    }
    StaffItemClef hidden(ClefDefinitionForNumber(1));
    hidden.flags = kItemHidden;
    context.Clear();
    hidden.Draw(&context, 0, &staff);
    EXPECT_TRUE(context.Calls().empty());
}

TEST_F(Drawing, ClefWidthFromTheGlyphsAspect)
{
    for (int number = 1; number <= 11; ++number) {
        StaffItemClef clef(ClefDefinitionForNumber(number));
        const Platform::CGSize page = clef.glyph->GetPageCGSize();
        const int factor = (number == 2 || number == 9 || number == 10) ? 3 : (number == 1 || number == 7 || number == 8) ? 6 : 4;
        const int unit = static_cast<int>(12.0 * page.width / page.height);
        EXPECT_EQ(clef.frameWidth, unit * factor) << number;
        EXPECT_EQ(clef.width, unit * factor + 20);
        EXPECT_GT(clef.width, 20);
    }
}

TEST_F(Drawing, CommonAndCutTimeDrawTheirGlyphs)
{
    for (uint8_t form : {kCommonTimeGlyph, kCutTimeGlyph}) {
        StaffItemTimeSignature meter;
        meter.SetMeter(MeterDefinition{form, 4, 4, 16});
        ASSERT_NE(meter.meterGlyph, nullptr);
        context.Clear();
        meter.Draw(&context, 80, &staff);
        const auto images = Images();
        ASSERT_EQ(images.size(), 1u);
        const double width = form == kCommonTimeGlyph ? 20 : 18;
        EXPECT_EQ(images[0].args, (std::vector<double>{80, 300 - 91, width, 48}));
        EXPECT_EQ(bridge.CountOf("DrawWTextInRect"), 0u);
        EXPECT_DOUBLE_EQ(meter.Marks().frameRect.size.height, 48);
        EXPECT_DOUBLE_EQ(meter.Marks().frameRect.size.width, width);
    }
}

TEST_F(Drawing, EveryBarLineKind)
{
    struct Case {
        uint16_t type;
        double width;
    } cases[] = {{162, 3}, {163, 10}, {164, 10}, {165, 14}, {166, 14}, {167, 3}, {169, 6}, {170, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        StaffItemBar bar(c.type);
        context.Clear();
        bar.Draw(&context, 500, &staff);
        const auto images = Images();
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].args, (std::vector<double>{500, 300 - 91, c.width, 48}));
    }
}

TEST_F(Drawing, BarLinesConnectToTheStaffBelow)
{
    Song song;
    auto* upper = new Staff;
    upper->yPosition = 300;
    auto* lower = new Staff;
    lower->yPosition = 450;
    song.AppendStaff(upper);
    song.AppendStaff(lower);
    auto* below = new StaffItemBar(kBarSingle);
    below->layoutX = 200;
    lower->AppendItem(below);

    // Same glyph: the bar line itself stretches down.
    auto* single = new StaffItemBar(kBarSingle);
    single->layoutX = 200;
    upper->AppendItem(single);
    single->Draw(&context, 210, upper);
    auto images = Images();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].args, (std::vector<double>{210, 300 - 91, 3, 150}));

    // A repeat bar draws its connector glyph from this staff's bottom line to
    // the top line of the staff below.
    auto* repeat = new StaffItemBar(kBarEndRepeat);
    repeat->layoutX = 200;
    upper->AppendItem(repeat);
    context.Clear();
    repeat->Draw(&context, 210, upper);
    images = Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].args, (std::vector<double>{210, 300 - 91, 14, 48}));
    EXPECT_EQ(images[1].args, (std::vector<double>{210, 300 - 43, 14, (450 - 91) - (300 - 43)}));
}

TEST_F(Drawing, PageViewSystemStartRepeatBars)
{
    Song song;
    song.layout.viewMode = 2;
    auto* onStaff = new Staff;
    onStaff->yPosition = 300;
    song.AppendStaff(onStaff);
    auto* start = new StaffItemBar(kBarStartRepeat);
    start->flags |= kItemSystemStart;
    onStaff->AppendItem(start);
    start->Draw(&context, 100, onStaff);
    auto* twice = new StaffItemBar(kBarDoubleRepeat);
    twice->flags |= kItemSystemStart;
    onStaff->AppendItem(twice);
    twice->Draw(&context, 100, onStaff);
    const auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].args, (std::vector<double>{100, 300 - 91, 3, 48}));
    EXPECT_EQ(images[1].args, (std::vector<double>{104, 300 - 91, 15, 48}));
    // A bar line that starts a system and a segment is not drawn in page view.
    auto* segment = new StaffItemBar(kBarSingle);
    segment->flags |= kItemSystemStart | kItemSegmentStart;
    onStaff->AppendItem(segment);
    context.Clear();
    segment->Draw(&context, 100, onStaff);
    EXPECT_TRUE(Images().empty());
}

TEST_F(Drawing, HeaderDrawingOfClefsAndKeys)
{
    StaffItemClef treble(ClefDefinitionForNumber(kClefTreble));
    const Platform::CGSize draw = treble.glyph->GetDrawCGSize();
    treble.DrawInHeader(&context, 5, 40);
    StaffItemClef tenor(ClefDefinitionForNumber(kClefTenor));
    tenor.DrawInHeader(&context, 5, 40);
    auto images = Images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_DOUBLE_EQ(images[0].args[0], 5);
    EXPECT_DOUBLE_EQ(images[0].args[1], 40 + 13);
    EXPECT_NEAR(images[0].args[3], draw.height * 0.857, 1.0);
    EXPECT_DOUBLE_EQ(images[1].args[1], 40 + 0);

    Song song;
    auto* onStaff = new Staff;
    onStaff->yPosition = 300;
    song.AppendStaff(onStaff);
    bridge.Script("GetZoomFactor", 2.0f);
    bridge.Script("DocumentVisibleRect", Platform::MakeCGRect(0, 100, 500, 400));
    for (uint8_t signature : {uint8_t(3), uint8_t(8 + 4)}) {
        StaffItemKeySignature key(KeyDefinition{1, signature, 0, 0}, onStaff);
        context.Clear();
        key.DrawInHeader(&context, onStaff);
        images = Images();
        const double advance = signature & 8 ? 4 : 6;
        ASSERT_EQ(images.size(), size_t(signature & 7));
        for (size_t i = 0; i < images.size(); ++i)
            EXPECT_DOUBLE_EQ(images[i].args[0], 20 + advance * i);
        // (staff y + page top - 84 - visible top) x zoom + 40 = 772 at the
        // flats' start, half steps after it, raised 3 (half the score's 6);
        // the page top of a song without system heights is system 0's default
        // advance, 250, as its staves draw.
        if (signature & 8) {
            EXPECT_DOUBLE_EQ(images[0].args[1], 772 - 3);
            EXPECT_DOUBLE_EQ(images[1].args[1], 772 - 9 - 3);
        }
        key.flags = kItemHidden;
        context.Clear();
        key.DrawInHeader(&context, onStaff);
        EXPECT_TRUE(Images().empty());
    }
}
