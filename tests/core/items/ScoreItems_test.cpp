// Key signature, clef, time signature and bar line items: widths, forms,
// hit tests, drags and segments, as small tables.

#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/RandomPitch.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace CantavoCore;
using TestSupport::RecordingHub;

// ---- key signature -----------------------------------------------------------------

TEST(KeySignatureItem, ConstructionWidthsFromTheTable)
{
    // Signatures 0 to 7 count sharps and 8 + n counts n flats. A sharp takes 12 and a flat 8, so
    // 12 = 8 + 4 gives 4 x 8 = 32. With no signs, 0 or 8, the frame is 2 wide.
    struct Case {
        uint8_t signature;
        int32_t frameWidth;
    } cases[] = {{0, 2}, {1, 12}, {3, 36}, {7, 84}, {8, 2}, {9, 8}, {12, 32}, {15, 56}};
    for (const Case& c : cases) {
        // The mask 0x33 and tonic 50 are passed on purpose: they have meaning just for a custom
        // key, so the constructor must reset them to 0 for these signatures.
        StaffItemKeySignature key(KeyDefinition{1, c.signature, 0x33, 50}, nullptr);
        EXPECT_EQ(key.frameWidth, c.frameWidth) << int(c.signature);
        EXPECT_EQ(key.width, c.frameWidth + 14);
        EXPECT_EQ(key.key.customKeySignature, 0);
        EXPECT_EQ(key.key.customKeyTonic, 0);
        EXPECT_EQ(key.beatNumber, 0);
        EXPECT_EQ(key.frameHeight, 24);
        EXPECT_EQ(key.CalculateWidth(), key.width);
        EXPECT_EQ(key.CalculateChordWidth(), key.width);
    }
    // Signature 32 marks a custom key, which keeps its mask. Its constructed widths are a flat 12
    // and do not depend on the signs in the mask.
    StaffItemKeySignature custom(KeyDefinition{1, 32, 0x0FFF, 180}, nullptr);
    EXPECT_EQ(custom.frameWidth, 12);
    EXPECT_EQ(custom.width, 12);
    EXPECT_EQ(custom.key.customKeySignature, 0x0FFF);
}

TEST(KeySignatureItem, SetKeyAndWidthComputesWidths)
{
    // The widths differ from the constructor's: an empty signature gets 0 here, not 2. A custom
    // mask holds two bits per letter from A upwards, the lower for sharp and the higher for flat.
    // Its sharps take 11 and its flats 7, and the margin is 10 in place of 14, so 11 + 11 + 7 = 29
    // and 29 + 10 = 39.
    struct Case {
        KeyDefinition key;
        int32_t frameWidth, width;
    } cases[] = {
        {{1, 0, 0, 0}, 0, 14},
        {{1, 4, 0, 0}, 48, 62},
        {{1, 8 + 6, 0, 0}, 48, 62},
        // Custom: A sharp (bits 0), D flat (bits 7), G both (counts as a sharp).
        {{1, 32, 0x0001 | 0x0080 | 0x3000, 0}, 22 + 7, 39},
        {{1, 32, 0, 0}, 0, 10},
    };
    for (const Case& c : cases) {
        StaffItemKeySignature key(KeyDefinition{}, nullptr);
        key.SetKeyAndWidth(c.key);
        EXPECT_EQ(key.key, c.key);
        EXPECT_EQ(key.frameWidth, c.frameWidth);
        EXPECT_EQ(key.width, c.width);
    }
}

TEST(KeySignatureItem, SetKeyWithACustomKeyOpensThePanelInstead)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    StaffItemKeySignature key(KeyDefinition{1, 2, 0, 0}, nullptr);
    // A custom key is not applied directly. The item keeps two sharps while the bridge is asked to
    // show the panel and to drop the current tool.
    key.SetKey(KeyDefinition{1, 32, 0x5, 3});
    EXPECT_EQ(key.key, (KeyDefinition{1, 2, 0, 0}));
    EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{"ShowInfoForKeySignatureItem", "UnselectCurrentTool"}));
    // Emptying the record here lets the last check prove that an ordinary key makes no bridge
    // call.
    bridge.ClearCalls();
    // Signature 11 is 8 + 3, three flats of 8, hence the frame width of 24. The mask and tonic
    // that came along are dropped.
    key.SetKey(KeyDefinition{2, 11, 0x5, 3});
    EXPECT_EQ(key.key, (KeyDefinition{2, 11, 0, 0}));
    EXPECT_EQ(key.frameWidth, 24);
    EXPECT_TRUE(bridge.CallNames().empty());
}

TEST(KeySignatureItem, DrawingSetsFrameAndWidths)
{
    Staff staff;
    staff.yPosition = 200;
    // Draw measures anew, with 12 for a sharp, 7 for a flat and a margin of 10; custom flats take
    // 9. The top is the running height after one step per sign: for three sharps 210 - 80 = 130,
    // then 106, 124 and 100, less 5 gives 95.
    struct Case {
        KeyDefinition key;
        int clef;
        int32_t frameWidth, width;
        double top;
    } cases[] = {
        // Treble sharps start at y0 - 80 and step -4, +3, -4 (in 6-unit steps),
        // each raised 5 to stand on its line.
        {{1, 3, 0, 0}, 1, 36, 46, 200 + 10 - 80 - 24 + 18 - 24 - 5},
        // Treble flats start at y0 - 84 and step 0, -3, +4, each raised 6.
        {{1, 8 + 2, 0, 0}, 1, 14, 24, 200 + 10 - 84 - 18 - 6},
        {{1, 0, 0, 0}, 1, 14, 14, 200 + 10 - 84},
        // Custom: A flat, then after five empty letters E sharp.
        {{1, 32, 0x0002 | 0x0100, 0}, 1, 9 + 12, 31, 200 + 10 - 84},
        {{1, 32, 0, 0}, 2, 10, 10, 200 + 10 - 84},
    };
    for (const Case& c : cases) {
        StaffItemKeySignature key(c.key, &staff);
        // This leaves 36 and 50 for the three sharps. Draw must then replace the 50 with 46, so
        // the expected widths show that drawing stores its own result.
        key.SetKeyAndWidth(c.key);
        // No layout runs here, so the clef and the system height that Draw works from are set by
        // hand. The height of 10 is added to the staff's 200, which gives the base of 210 used in
        // the table.
        key.clefInForce = ClefDefinitionForNumber(c.clef);
        key.systemHeight = 10;
        Platform::RecordingContext context;
        key.Draw(&context, 50, &staff);
        EXPECT_EQ(key.frameWidth, c.frameWidth);
        EXPECT_EQ(key.width, c.width);
        EXPECT_DOUBLE_EQ(key.Marks().frameRect.origin.y, c.top);
        EXPECT_DOUBLE_EQ(key.Marks().frameRect.size.height, 48);
        // This edge stays at 210 - 46 = 164 for every case, while the top of frameRect moves with
        // the signs.
        EXPECT_FLOAT_EQ(key.Marks().frame.corner.y, 200 + 10 - 46);
        EXPECT_FLOAT_EQ(key.Marks().frame.origin.x, 50);
        EXPECT_TRUE(context.Calls().empty()); // no selection, no marks, no label
    }
}

TEST(KeySignatureItem, SelectionAndMarkersDrawAroundTheFrame)
{
    Staff staff;
    staff.yPosition = 100;
    StaffItemKeySignature key(KeyDefinition{1, 1, 0, 0}, &staff);
    key.flags = kItemSelected;
    // The mark bit 0x800 is what asks for the ellipse; it is separate from the selection flag.
    key.SetMark(&StaffItemMarks::markBits, 0x800);
    Platform::RecordingContext context;
    key.Draw(&context, 0, &staff);
    const auto fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].state.blendMode, Platform::BlendMode::Difference);
    // The margin is 4 on each side. One sharp is 12 wide, so the rectangle starts at -4 and
    // measures 20 by 56.
    EXPECT_EQ(fills[0].args, (std::vector<double>{-4, key.Marks().frameRect.origin.y - 4, 12 + 8, 48 + 8}));
    const auto ellipses = context.CallsNamed("StrokeEllipse");
    ASSERT_EQ(ellipses.size(), 1u);
    EXPECT_EQ(ellipses[0].args, fills[0].args);

    // Hidden and not selected: nothing at all.
    key.flags = kItemHidden;
    // The mark bit is still set at this point, so the empty record shows that hiding an item
    // suppresses its marks too.
    context.Clear();
    key.Draw(&context, 0, &staff);
    EXPECT_TRUE(context.Calls().empty());
}

TEST(KeySignatureItem, DragMovesTheLabelOrTheItem)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    StaffItemKeySignature key(KeyDefinition{}, nullptr);
    // With no label being dragged, the horizontal movement goes to the item's own offset.
    key.MouseDragged(5.5, 3);
    EXPECT_FLOAT_EQ(key.horizontalOffset, 5.5f);
    key.SetLabelText(L"x");
    // The labelDrag mark redirects later drags to the label, so the item's offset has to stay at
    // 5.5.
    key.SetMark(&StaffItemMarks::labelDrag, 1);
    key.MouseDraggedTo(Point2D{2, 4});
    EXPECT_FLOAT_EQ(key.horizontalOffset, 5.5f);
    // The label's offset comes out at four times the movement: 2 and 4 become 8 and 16.
    EXPECT_DOUBLE_EQ(key.Marks().label->offset.x, 8);
    EXPECT_DOUBLE_EQ(key.Marks().label->offset.y, 16);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
}

TEST(KeySignatureItem, NextKeySignatureAndStaffForgetsTheItem)
{
    Staff staff;
    auto* first = new StaffItemKeySignature(KeyDefinition{}, &staff);
    auto* bar = new StaffItemBar(kBarSingle);
    auto* second = new StaffItemKeySignature(KeyDefinition{1, 3, 0, 0}, &staff);
    staff.AppendItem(first);
    staff.AppendItem(bar);
    staff.AppendItem(second);
    // The search passes over the bar line between the two keys and gives null after the last key.
    EXPECT_EQ(first->NextKeySignature(), second);
    EXPECT_EQ(second->NextKeySignature(), nullptr);
    staff.keyItem = second;
    // The item is unlinked before it is deleted, since the staff's list would otherwise still lead
    // to freed memory.
    bar->next = nullptr;
    delete second;
    // The destructor of the key item clears the staff's pointer when it refers to that item, so
    // the staff is not left with a dangling keyItem.
    EXPECT_EQ(staff.keyItem, nullptr);
}

// ---- clef ---------------------------------------------------------------------------

TEST(ClefItem, ClefTableGivesIndexCodeAndHeight)
{
    // The index is the number less one. Numbers outside the table, such as 0 and 13, fall back to
    // index 0. The height goes with the code: 42 for 144, 20 for 145 and 23 for 146.
    struct Case {
        int number;
        int index;
        int16_t code;
        int32_t height;
    } cases[] = {
        {1, 0, 144, 42}, {2, 1, 145, 20}, {3, 2, 146, 23}, {7, 6, 144, 42}, {8, 7, 144, 42},
        {10, 9, 145, 20}, {11, 10, 146, 23}, {0, 0, 144, 42}, {13, 0, 144, 42},
    };
    for (const Case& c : cases) {
        // The 5 in the first field has no influence on the lookup; it is there to show that the
        // definition comes back unchanged, even when the number is out of range.
        const ClefDefinition given{5, uint8_t(c.number)};
        StaffItemClef clef(given);
        EXPECT_EQ(clef.clefIndex, c.index) << c.number;
        EXPECT_EQ(clef.itemCode, c.code);
        EXPECT_EQ(clef.frameHeight, c.height);
        EXPECT_EQ(clef.clef, given); // the definition is kept as given
        EXPECT_EQ(clef.kind, kStaffItemClef);
        EXPECT_FALSE(clef.IsOrdinaryItem());
    }
    StaffItemClef reader;
    EXPECT_EQ(reader.itemCode, 144);
    EXPECT_EQ(reader.clef.Value(), 270);
    EXPECT_EQ(reader.width, 10);
}

// Each clef draws the glyph file its form names, whether made by number
// or, as a record or a new blank clef is, with the treble's.
TEST(ClefItem, EachClefTakesTheGlyphFileOfItsForm)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // The glyphs are served through the bridge, so this has to come after the hub is installed and
    // before the first clef is made.
    TestSupport::ServeBuiltGlyphs(bridge);
    AppEngine::ResourceManager* manager = TestSupport::BuiltGlyphManager();
    // The file does not simply follow the item code: clef 7 has code 144 in the table above but
    // takes FON147. Numbers 0 and 12 fall back to the file of clef 1.
    struct Case {
        int number;
        const char* file;
    } cases[] = {
        {1, "FON144.pdf"},  {2, "FON145.pdf"}, {3, "FON146.pdf"}, {4, "FON146.pdf"},
        {5, "FON146.pdf"},  {6, "FON146.pdf"}, {7, "FON147.pdf"}, {8, "FON144.pdf"},
        {9, "FON145.pdf"},  {10, "FON145.pdf"}, {11, "FON146.pdf"}, {0, "FON144.pdf"},
        {12, "FON144.pdf"},
    };
    for (const Case& c : cases) {
        AppEngine::PDFResource* named = manager->GetPDFResource(c.file);
        // Without this check a file that failed to load would give null, and a clef without a
        // glyph would then compare equal to it.
        ASSERT_NE(named, nullptr) << c.file;
        const StaffItemClef clef(ClefDefinition{0, uint8_t(c.number)});
        EXPECT_EQ(clef.glyph, named) << "clef " << c.number;
        // This clef starts with the default glyph, so SetClef must replace the glyph along with
        // the definition.
        StaffItemClef changed;
        changed.SetClef(ClefDefinition{0, uint8_t(c.number)});
        EXPECT_EQ(changed.glyph, named) << "clef " << c.number << " set";
    }
    const StaffItemClef blank;
    EXPECT_EQ(blank.glyph, manager->GetPDFResource("FON144.pdf"));
}

TEST(ClefItem, RecordOffsetOfTheOctaveTrebleUsesTheTrebleGlyphCode)
{
    StaffItemClef octave(ClefDefinitionForNumber(kClefOctaveTreble));
    StaffItemClef treble(ClefDefinitionForNumber(kClefTreble));
    EXPECT_EQ(octave.itemCode, 144);
    // The two clefs share code 144, and the vertical value written to a record has to agree as
    // well.
    EXPECT_EQ(octave.RecordVerticalValue(), treble.RecordVerticalValue());
}

TEST(ClefItem, SetClefClearsTheHeaderFlag)
{
    StaffItemClef clef;
    // Two flags are set so that the check can tell clearing one bit from resetting the whole
    // field: the selection must survive.
    clef.flags = kItemSystemHeader | kItemSelected;
    clef.SetClef(ClefDefinitionForNumber(kClefBass));
    EXPECT_EQ(clef.flags, uint32_t(kItemSelected));
    ClefDefinition out;
    clef.GetClef(&out);
    // The value packs two bytes: 514 is 2 x 256 + 2.
    EXPECT_EQ(out.Value(), 514);
}

TEST(ClefItem, DragChangesOnlyTheHorizontalOffsetAndNeedsASong)
{
    StaffItemClef loose;
    // This clef belongs to no staff and so to no song, and the drag is ignored.
    loose.MouseDragged(10, 0);
    EXPECT_FLOAT_EQ(loose.horizontalOffset, 0);

    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    auto* clef = new StaffItemClef(ClefDefinitionForNumber(kClefAlto));
    staff->AppendItem(clef);
    // A time other than zero makes it visible if a drag were to move the clef in the music as well
    // as on the page.
    clef->time = 300;
    clef->MouseDragged(12.5, 9);
    // The point is taken as a movement, not as a target: 12.5 - 2.5 = 10.
    clef->MouseDraggedTo(Point2D{-2.5, 1});
    EXPECT_FLOAT_EQ(clef->horizontalOffset, 10);
    EXPECT_EQ(clef->clef.Value(), ClefDefinitionForNumber(kClefAlto).Value());
    EXPECT_EQ(clef->time, 300);
}

TEST(ClefItem, HeaderClefDrawsTheMeasureNumberByMode)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    auto* staff = new Staff;
    staff->yPosition = 300;
    song.AppendStaff(staff);
    auto* bar = new StaffItemBar(kBarSingle);
    // The clef has no number of its own. It shows that of the bar line before it, which is why the
    // bar is appended first and its number is changed for each case.
    bar->measureNumber = 12;
    staff->AppendItem(bar);
    auto* clef = new StaffItemClef;
    clef->flags = kItemSystemHeader;
    staff->AppendItem(clef);

    // Mode 1 shows 12, mode 2 shows 10 but not 12, and mode 5 shows 12 but not 10. Mode 3 shows
    // nothing here. The number 0 is not drawn even though it would divide evenly by any interval.
    struct Case {
        int mode;
        int32_t number;
        bool drawn;
    } cases[] = {{1, 12, true}, {2, 12, false}, {2, 10, true}, {4, 12, true}, {5, 12, true}, {5, 10, false},
                 {3, 12, false}, {2, 0, false}};
    // The staff has its own switch for measure numbers, which must be on before the song's mode
    // has any effect.
    staff->showMeasureNumbers = 1;
    song.fonts.scoreTextFontSize = 12; // the heights below use a 12-point score text
    for (const Case& c : cases) {
        song.layout.measureNumbering = c.mode;
        bar->measureNumber = c.number;
        bridge.ClearCalls();
        Platform::RecordingContext context;
        clef->Draw(&context, 40, staff);
        const auto calls = bridge.CallsTo("DrawNotationText");
        ASSERT_EQ(calls.size(), c.drawn ? 1u : 0u) << c.mode << " " << c.number;
        if (c.drawn) {
            EXPECT_EQ(calls[0].args[0], std::to_string(c.number));
            // The text starts 10 to the left of the clef: 40 - 10 = 30.
            EXPECT_EQ(calls[0].args[3], "30");
            // Both branches come to the same height: 300 - 91 = 209, less the font size of 12 and
            // a gap of 8, is 189.
            EXPECT_EQ(calls[0].args[4], c.mode == 1 ? "189" : std::to_string(300 - 91 - (12 + 8)));
        }
    }
}

// ---- time signature ---------------------------------------------------------------------

TEST(TimeSignatureItem, MeterForms)
{
    // The numerators 148 and 149 are sign codes rather than counts. They replace the other fields,
    // so {149, 7, 7, 7} is stored as {2, 2, 2, 32}. Any other numerator given here is kept as it
    // is, with item code 5.
    struct Case {
        MeterDefinition given;
        int16_t code;
        MeterDefinition stored;
        int32_t frameWidth; // -1: measured from the figures
    } cases[] = {
        {{149, 2, 2, 32}, 149, {2, 2, 2, 32}, 18},
        {{149, 7, 7, 7}, 149, {2, 2, 2, 32}, 18},
        {{148, 3, 3, 16}, 148, {4, 4, 4, 16}, 20},
        {{3, 4, 3, 16}, 5, {3, 4, 3, 16}, -1},
        {{12, 8, 4, 24}, 5, {12, 8, 4, 24}, -1},
    };
    for (const Case& c : cases) {
        StaffItemTimeSignature meter;
        EXPECT_EQ(meter.itemCode, 0);
        meter.SetMeter(c.given);
        EXPECT_EQ(meter.itemCode, c.code);
        EXPECT_EQ(meter.meter, c.stored);
        MeterDefinition out;
        meter.GetMeter(&out);
        EXPECT_EQ(out, c.stored);
        // A 64th note lasts 945 ticks, so a beat of 16 of them, a quarter, has 15120 ticks and a
        // beat of 24 has 22680.
        EXPECT_EQ(meter.GetBeatTicks(), c.stored.beatValueIn64ths * 945);
        EXPECT_EQ(meter.numeratorText, std::to_wstring(c.stored.numerator));
        if (c.frameWidth >= 0)
            EXPECT_EQ(meter.frameWidth, c.frameWidth);
        else
            EXPECT_EQ(meter.frameWidth, 2); // no notation view measures the figures
        EXPECT_EQ(meter.width, meter.frameWidth + 20);
    }
}

TEST(TimeSignatureItem, FiguresAreMeasuredAndDrawnByTheNotationView)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // The scripted size stands in for real text measurement. Its fraction shows the rounding: 19.6
    // becomes a frame width of 21, one more than the next whole number, and the margin of 20 makes
    // 41.
    bridge.Script("GetWTextSize", Platform::CGSize{19.6, 30});
    StaffItemTimeSignature meter;
    meter.SetMeter(MeterDefinition{3, 4, 3, 16});
    EXPECT_EQ(meter.frameWidth, 21);
    EXPECT_EQ(meter.width, 41);
    Staff staff;
    staff.yPosition = 200;
    meter.systemHeight = 5;
    // SetMeter has already used the bridge for measuring, so the record is emptied before drawing.
    bridge.ClearCalls();
    Platform::RecordingContext context;
    meter.Draw(&context, 70, &staff);
    const auto texts = bridge.CallsTo("DrawWTextInRect");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].args[0], "3");
    // The frame's top is 200 + 5 - 91 = 114. The numerator's box begins 6 above it at 108, and the
    // denominator's box 24 lower at 132; both are 36 high and therefore overlap.
    EXPECT_EQ(texts[0].args[2], "(70,108,21,36)");
    EXPECT_EQ(texts[1].args[0], "4");
    EXPECT_EQ(texts[1].args[2], "(70,132,21,36)");
    EXPECT_DOUBLE_EQ(meter.Marks().frameRect.origin.y, 114);
    EXPECT_FLOAT_EQ(meter.Marks().frame.corner.y, 114 + 48);

    meter.flags = kItemHidden;
    bridge.ClearCalls();
    meter.Draw(&context, 70, &staff);
    EXPECT_EQ(bridge.CountOf("DrawWTextInRect"), 0u);
}

TEST(TimeSignatureItem, CannotBeDraggedLeftPastTheItemBefore)
{
    Staff staff;
    auto* clef = new StaffItemClef;
    clef->SetFrame(100, 0, 30, 40);
    clef->frameWidth = 30;
    auto* meter = new StaffItemTimeSignature;
    staff.AppendItem(clef);
    staff.AppendItem(meter);
    // Laid out at 150 plus its offset: the lowest offset is 100 + 30 - 150 = -20.
    struct Step {
        double dx;
        float offset;
    } steps[] = {{-5, -5}, {-30, -20}, {7, -13}, {-1, -14}};
    for (const Step& s : steps) {
        // No layout runs between the steps, so the frame is moved by hand to agree with the offset
        // the last drag left.
        meter->SetFrame(150 + meter->horizontalOffset, 0, 20, 48);
        meter->MouseDragged(s.dx, 0);
        EXPECT_FLOAT_EQ(meter->horizontalOffset, s.offset);
    }
}

// ---- bar line --------------------------------------------------------------------------

TEST(BarItem, TypeTable)
{
    // The connector width is the part drawn between staves. It is 5 less than the frame for types
    // 165 and 170 and equal to it for the others. Types 166 and 170 start with a repeat count of
    // 1.
    struct Case {
        uint16_t type;
        int32_t frameWidth, connectorWidth, width, repeat;
    } cases[] = {
        {162, 3, 3, 18, 0}, {163, 10, 10, 28, 0}, {164, 10, 10, 28, 0}, {165, 14, 9, 28, 0},
        {166, 14, 14, 28, 1}, {169, 6, 6, 21, 0}, {170, 20, 15, 28, 1}, {167, 3, 3, 28, 0},
        {168, 3, 3, 28, 0}, {171, 3, 3, 28, 0},
    };
    for (const Case& c : cases) {
        StaffItemBar bar(c.type);
        EXPECT_EQ(bar.itemCode, c.type);
        EXPECT_EQ(bar.frameWidth, c.frameWidth) << c.type;
        EXPECT_EQ(bar.connectorWidth, c.connectorWidth);
        EXPECT_EQ(bar.width, 12); // as constructed, before layout asks
        EXPECT_EQ(bar.CalculateWidth(), c.width);
        EXPECT_EQ(bar.CalculateChordWidth(), c.width);
        EXPECT_EQ(bar.repeatCount, c.repeat);
        // A new bar line connects to the staff below until the flag is cleared.
        EXPECT_TRUE(bar.flags & kBarConnectsBelow);
        EXPECT_EQ(bar.measureNumber, 0);
        EXPECT_EQ(bar.frameHeight, 24);
    }
}

TEST(BarItem, NumbersRepeatsAndDrawWidth)
{
    StaffItemBar bar(kBarStartRepeat);
    bar.measureNumber = 7;
    EXPECT_EQ(bar.GetMeasureNumber(), 7);
    EXPECT_FALSE(bar.HasNumberingStart());
    // A numbering start other than zero takes precedence over the measure number, so 20 hides the
    // 7 without changing it.
    bar.numberingStart = 20;
    EXPECT_EQ(bar.GetMeasureNumber(), 20);
    EXPECT_TRUE(bar.HasNumberingStart());
    EXPECT_EQ(bar.GetNumberingStart(), 20);
    EXPECT_EQ(bar.GetDrawWidth(), 14);
    bar.flags |= kItemSystemStart;
    // At the start of a system the start repeat reports the width of a single bar line, 3 in place
    // of 14.
    EXPECT_EQ(bar.GetDrawWidth(), 3);
    // A negative ending number is limited to 0, and the stored value is also the return value.
    EXPECT_EQ(bar.SetEndingNumber(-2), 0);
    EXPECT_EQ(bar.repeatCount, 0);
    // Writing the field directly bypasses the limit in the setter. The getter then corrects the
    // stored count as well as its result, so reading can change the item.
    bar.repeatCount = -5;
    EXPECT_EQ(bar.GetEndingNumber(), 0);
    EXPECT_EQ(bar.repeatCount, 0);
    bar.repeatCount = 3;
    // Changing the type sets the repeat count afresh: the 3 gives way to the 1 of an end repeat.
    bar.SetItemType(kBarEndRepeat);
    EXPECT_EQ(bar.repeatCount, 1);
}

TEST(BarItem, NumberingModes)
{
    // The pairs of a shown and a refused number mark out each interval: 9 but not 10 in mode 4, 8
    // but not 6 in mode 5. Modes 0 and 3 refuse even 10, which mode 2 shows.
    struct Case {
        int32_t number, mode;
        bool shows;
    } cases[] = {{10, 2, true}, {11, 2, false}, {11, 1, true}, {9, 4, true}, {10, 4, false},
                 {8, 5, true},  {6, 5, false}, {10, 3, false}, {10, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(StaffItemBar::ShowsNumberInMode(c.number, c.mode), c.shows) << c.number << " " << c.mode;
}

TEST(BarItem, DrawsItsMeasureNumberOnlyWhereAllowed)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    song.layout.measureNumbering = 2;
    auto* staff = new Staff;
    staff->yPosition = 200;
    song.AppendStaff(staff);
    auto* bar = new StaffItemBar(kBarSingle);
    staff->AppendItem(bar);
    // The clef is here so that the bar line is not the last item of its staff, since a last bar
    // line gets no number.
    staff->AppendItem(new StaffItemClef);
    // The first row is drawn, and the next three each change one condition to suppress the number.
    // The last two have the same system start flag and differ in the view mode: mode 2 suppresses
    // the number and mode 1 shows it.
    struct Case {
        int32_t number;
        uint32_t flags;
        uint8_t inSegment;
        int viewType;
        bool drawn;
    } cases[] = {
        {10, 0, 1, 1, true},
        {11, 0, 1, 1, false},
        {10, kBarNoMeasureNumber, 1, 1, false},
        {10, 0, 0, 1, false},
        {10, kItemSystemStart, 1, 2, false},
        {10, kItemSystemStart, 1, 1, true},
    };
    staff->showMeasureNumbers = 1;
    song.fonts.scoreTextFontSize = 12; // the heights below use a 12-point score text
    for (const Case& c : cases) {
        bar->measureNumber = c.number;
        // The flags are assigned rather than added, so nothing carries over from the case before.
        bar->flags = kBarConnectsBelow | c.flags;
        bar->inSegment = c.inSegment;
        song.layout.viewMode = c.viewType;
        bridge.ClearCalls();
        Platform::RecordingContext context;
        bar->Draw(&context, 300, staff);
        const auto texts = bridge.CallsTo("DrawNotationText");
        ASSERT_EQ(texts.size(), c.drawn ? 1u : 0u) << c.number;
        if (c.drawn) {
            EXPECT_EQ(texts[0].args[0], std::to_string(c.number));
            // The text begins at the right edge of the single bar line: 300 + 3. Its height is 200
            // - 91 - 15 = 94, with a gap of 3 above the staff where the clef uses 8.
            EXPECT_EQ(texts[0].args[3], "303");
            EXPECT_EQ(texts[0].args[4], std::to_string(200 - 91 - (12 + 3)));
        }
    }
    // The last item of the staff draws no number.
    StaffItem* clef = bar->next;
    // Cutting the link makes the bar line the last item for the moment. Its other settings are
    // those of the first row, which did draw a number.
    bar->next = nullptr;
    bar->flags = kBarConnectsBelow;
    bar->measureNumber = 10;
    song.layout.viewMode = 1;
    bridge.ClearCalls();
    Platform::RecordingContext context;
    bar->Draw(&context, 300, staff);
    EXPECT_EQ(bridge.CountOf("DrawNotationText"), 0u);
    // The clef is linked in again so that the staff's list is complete when the song is destroyed.
    bar->next = clef;
}

TEST(BarItem, FrameStretchesToTheStaffBelowWhenConnected)
{
    Song song;
    auto* upper = new Staff;
    upper->yPosition = 200;
    auto* lower = new Staff;
    lower->yPosition = 350;
    song.AppendStaff(upper);
    song.AppendStaff(lower);
    auto* bar = new StaffItemBar(kBarSingle);
    // The two bar lines share layout x 400 and so stand one above the other. Draw is given 410
    // instead, which shows that the frame takes its x from the argument.
    bar->layoutX = 400;
    upper->AppendItem(bar);
    auto* below = new StaffItemBar(kBarSingle);
    below->layoutX = 400;
    lower->AppendItem(below);

    // A connected bar line reaches from its own staff's top, 200 - 91 = 109, to that of the lower
    // staff, 259, which makes 150. It falls back to the plain height of 48 if the connection is
    // off, if it belongs to a system header, or if the bar line below is hidden.
    struct Case {
        uint32_t flags;
        uint32_t belowFlags;
        double height;
    } cases[] = {
        {kBarConnectsBelow, 0, (350 - 91) - (200 - 91)},
        {0, 0, 48},
        {kBarConnectsBelow | kItemSystemHeader, 0, 48},
        {kBarConnectsBelow, kItemHidden, 48},
    };
    for (const Case& c : cases) {
        bar->flags = c.flags;
        below->flags = c.belowFlags;
        Platform::RecordingContext context;
        bar->Draw(&context, 410, upper);
        EXPECT_DOUBLE_EQ(bar->Marks().frameRect.size.height, c.height);
        EXPECT_DOUBLE_EQ(bar->Marks().frameRect.origin.y, 200 - 91);
        EXPECT_DOUBLE_EQ(bar->Marks().frameRect.origin.x, 410);
        EXPECT_DOUBLE_EQ(bar->Marks().frameRect.size.width, 3);
    }
}

TEST(BarItem, MarksAndSelectionAroundTheFrame)
{
    Staff staff;
    staff.yPosition = 100;
    StaffItemBar bar(kBarEndDouble);
    bar.flags = kItemSelected;
    bar.SetMark(&StaffItemMarks::markBits, 0x40);
    Platform::RecordingContext context;
    bar.Draw(&context, 20, &staff);
    const auto ellipses = context.CallsNamed("StrokeEllipse");
    ASSERT_EQ(ellipses.size(), 1u);
    // Bar lines use a margin of 3, where key signatures use 4. The end double is 10 wide, so the
    // ellipse measures 16 by 54 and starts at 17, 6.
    EXPECT_EQ(ellipses[0].args, (std::vector<double>{17, 100 - 91 - 3, 10 + 6, 48 + 6}));
    EXPECT_EQ(ellipses[0].state.stroke, (std::array<double, 4>{1, 0, 0, 0.4}));
    EXPECT_EQ(ellipses[0].state.lineWidth, 2);
    const auto fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    // The selection covers the same rectangle as the mark, with the margin included.
    EXPECT_EQ(fills[0].args, ellipses[0].args);
    EXPECT_EQ(context.State().saveDepth, 0);
}

TEST(BarItem, PressRemembersTheMeasureAndDragSetsItsSpacing)
{
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    auto* first = new StaffItemBar(kBarSingle);
    // The layout positions 100 and 300 give the second measure its width of 200, against which the
    // drags are scaled.
    first->layoutX = 100;
    first->beatNumber = 4;
    auto* second = new StaffItemBar(kBarSingle);
    second->layoutX = 300;
    second->beatNumber = 8;
    // Each bar line closes a measure of four quarters: the relayout that a
    // drag runs keeps both bar lines and their beats 4 and 8.
    for (StaffItemBar* bar : {first, second}) {
        for (int k = 0; k < 4; ++k)
            TestSupport::AppendNote(staff, kQuarter, 180);
        staff->AppendItem(bar);
    }
    second->SetFrame(310, 109, 3, 48);

    // The frame runs from x 310 to 313, so 305 misses it and 311 hits. A press that hits also
    // stores the previous bar line and the measure's width for the drags to come.
    EXPECT_FALSE(second->MouseDown(305, 120));
    ASSERT_TRUE(second->MouseDown(311, 120));
    EXPECT_EQ(second->Rare().previousBar, first);
    EXPECT_FLOAT_EQ(second->Rare().measureBaseWidth, 200);

    // Each movement is scaled by the base width of 200 and added to the current spacing. 50 adds
    // 250 to 1000. -246 would leave 1250 - 1230 = 20, which is refused, so 1250 stays. -100 takes
    // off 500 and gives 750.
    struct Step {
        double dx;
        int32_t perMille;
    } steps[] = {{50, 1250}, {-246, 1250}, {-100, 750}};
    for (const Step& s : steps) {
        second->MouseDragged(s.dx, 0);
        EXPECT_EQ(second->perMille, s.perMille) << s.dx;
        // The movement is recorded even for the step whose spacing was refused.
        EXPECT_FLOAT_EQ(second->Rare().dragDelta, float(s.dx));
    }
    EXPECT_TRUE(second->flags & kItemSelected);
    // The second bar line closes beats 5 to 8, so those take its factor. Beats 4 and 9 belong to
    // the neighbouring measures and must keep the default of 1000.
    for (int beat = 5; beat <= 8; ++beat)
        EXPECT_EQ(song.beatTable->GetBeatWidthFactor(beat), 750);
    EXPECT_EQ(song.beatTable->GetBeatWidthFactor(4), 1000);
    EXPECT_EQ(song.beatTable->GetBeatWidthFactor(9), 1000);

    // Setting the spacing directly also has to reach the beat table, not just the bar line's own
    // field.
    second->SetMeasureSpacing(1500);
    EXPECT_EQ(second->perMille, 1500);
    EXPECT_EQ(song.beatTable->GetBeatWidthFactor(6), 1500);
}

TEST(BarItem, DragOfAMeasureWithoutWidthChangesNothing)
{
    StaffItemBar bar(kBarSingle);
    bar.SetFrame(0, 0, 3, 48);
    ASSERT_TRUE(bar.MouseDown(1, 1));
    // A bar line with no staff has no bar line before it, so the base width is 0. The drag must
    // stop there, because scaling by the width would divide by zero.
    EXPECT_FLOAT_EQ(bar.Rare().measureBaseWidth, 0);
    bar.MouseDragged(40, 0);
    EXPECT_EQ(bar.perMille, 1000);
}

TEST(BarItem, SegmentsHideAndShowTheMusicBefore)
{
    Staff staff;
    // The order of the six items decides what the walks below reach: clef, bar, meter, bar, clef,
    // bar.
    StaffItem* items[6];
    items[0] = new StaffItemClef;
    items[1] = new StaffItemBar(kBarSingle);
    items[2] = new StaffItemTimeSignature;
    auto* startBar = new StaffItemBar(kBarSingle);
    items[3] = startBar;
    items[4] = new StaffItemClef;
    auto* endBar = new StaffItemBar(kBarSingle);
    items[5] = endBar;
    for (StaffItem* item : items)
        staff.AppendItem(item);

    // Starting a segment walks backwards from the bar line, hiding the items and taking them out
    // of the segment. The walk reaches the beginning of the staff, so startsInSegment is cleared
    // as well.
    startBar->SetStartSegment();
    EXPECT_TRUE(startBar->flags & kItemSegmentStart);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(items[i]->flags & kItemHidden) << i;
        EXPECT_EQ(items[i]->inSegment, 0);
    }
    EXPECT_EQ(staff.startsInSegment, 0);

    // Clearing the start undoes both effects: the items show again and the staff starts inside a
    // segment.
    startBar->ClearStartSegment();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(items[i]->flags & kItemHidden);
    EXPECT_EQ(staff.startsInSegment, 1);

    // An end segment bar stops a later start segment's walk.
    static_cast<StaffItemBar*>(items[1])->SetEndSegment();
    // The walk goes back from item 5 and hides 4 and 2, then stops at the end mark on item 1. Item
    // 0 stays visible, and since the beginning is not reached, startsInSegment keeps its 1.
    endBar->SetStartSegment();
    EXPECT_TRUE(items[2]->flags & kItemHidden);
    EXPECT_TRUE(items[4]->flags & kItemHidden);
    EXPECT_FALSE(items[0]->flags & kItemHidden);
    EXPECT_EQ(staff.startsInSegment, 1);

    // No segment: clears hiding forward to the next segment start.
    static_cast<StaffItemBar*>(items[1])->SetNoSegment();
    EXPECT_FALSE(items[1]->flags & kBarSegmentEnd);
    EXPECT_FALSE(items[2]->flags & kItemHidden);
    EXPECT_FALSE(items[4]->flags & kItemHidden);
    // Without an end segment mark it does nothing.
    items[2]->flags |= kItemHidden;
    // The end mark was removed by the call before, so this one returns without walking and the
    // flag set by hand remains.
    static_cast<StaffItemBar*>(items[1])->SetNoSegment();
    EXPECT_TRUE(items[2]->flags & kItemHidden);
}

TEST(BarItem, ThePanelIsTheNotationViewsBarlineOptions)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    StaffItemBar bar(kBarSingle);
    bar.ShowInfoPanel();
    const auto calls = bridge.CallsTo("ShowOptionsForBarline");
    ASSERT_EQ(calls.size(), 1u);
    // The bridge receives the address of this very item. Formatting it with the hub's own function
    // gives the same text as the recorded argument.
    EXPECT_EQ(calls[0].args[0], RecordingHub::Format(static_cast<const void*>(&bar)));
}

// ---- key signature transposition and random keys ------------------------------------------

TEST(KeySignatureItem, TransposeMajorKeysByPitchCodes)
{
    // C is slot 18; a perfect fifth up is 31 codes (to G, slot 49), a
    // diatonic half step 7 codes (to D flat, slot 25).
    struct Case {
        KeyDefinition from;
        int delta;
        uint8_t signature;
    } cases[] = {
        {{1, 0, 0, 0}, 31, 1},          // C -> G
        {{1, 0, 0, 0}, 7, 8 + 5},       // C -> D flat
        {{1, 0, 0, 0}, -31, 8 + 1},     // C -> F (a fifth down, through the octave)
        {{1, 1, 0, 0}, 8, 3},           // G -> A (a whole step, past the octave)
        {{1, 0, 0, 0}, 24, 6},          // C -> F sharp (slot 42)
        {{1, 0, 0, 0}, 4, 0},           // slot 22 is unused: the key stays
        {{1, 0, 0, 0}, 54 + 31, 1},     // an octave more is the same key
    };
    for (const Case& c : cases) {
        StaffItemKeySignature key(c.from, nullptr);
        key.TransposeBy(c.delta);
        EXPECT_EQ(key.key.keySignature, c.signature) << c.delta;
        EXPECT_EQ(key.key.scale, 1);
    }
    // A custom key has no entry among the signatures, so transposing leaves its mask and tonic as
    // they were.
    StaffItemKeySignature custom(KeyDefinition{1, 32, 0x0003, 18}, nullptr);
    custom.TransposeBy(31);
    EXPECT_EQ(custom.key, (KeyDefinition{1, 32, 0x0003, 18}));
}

TEST(KeySignatureItem, TransposeMinorKeysToTheSignatureOfTheNewTonic)
{
    // A minor (tonic slot 3) up a fifth is E minor, one sharp.
    StaffItemKeySignature key(KeyDefinition{3, 0, 0, 0}, nullptr);
    ASSERT_EQ(GetKeyTonic(&key.key), 3);
    // 3 + 31 = 34 is the slot of E. The tonic is compared modulo 54, so the octave it is reported
    // in does not matter.
    key.TransposeBy(31);
    EXPECT_EQ(key.key.keySignature, 1);
    EXPECT_EQ(GetKeyTonic(&key.key) % 54, 34);
    StaffItemKeySignature other(KeyDefinition{2, 0, 0, 0}, nullptr);
    // The movement is 46 codes: from A in slot 3 to 3 + 46 = 49.
    other.TransposeBy(-8 + 54); // to G, slot 49: G minor, two flats
    EXPECT_EQ(other.key.keySignature, 8 + 2);
    // E minor up a chromatic half step is E sharp minor, which has no
    // signature: the key takes F minor (four flats), not the old E minor.
    StaffItemKeySignature sharp(KeyDefinition{2, 1, 0, 0}, nullptr);
    // E is slot 34, so the new tonic would be 35. The key moves on to slot 41 instead, and the
    // tonic is checked along with the signature.
    sharp.TransposeBy(1);
    EXPECT_EQ(sharp.key.keySignature, 8 + 4);
    EXPECT_EQ(GetKeyTonic(&sharp.key) % 54, 41);
}

TEST(KeySignatureItem, RandomizeChangesTheCountAndKeepsTheKind)
{
    // The result is random, so the loop repeats the draw and checks rules that hold for any
    // outcome. The starting signatures include no signs and the full seven of both kinds.
    for (int round = 0; round < 60; ++round) {
        for (uint8_t signature : {uint8_t(0), uint8_t(3), uint8_t(8 + 2), uint8_t(7), uint8_t(8 + 7)}) {
            StaffItemKeySignature key(KeyDefinition{1, signature, 0, 0}, nullptr);
            key.Randomize();
            const int count = key.key.keySignature & 7;
            // The low three bits are the number of signs. A draw that gave the old number would
            // look as if nothing had happened.
            EXPECT_NE(count, signature & 7);
            EXPECT_LE(key.key.keySignature, 15);
            // A key without signs is neither sharp nor flat, so from there both kinds are allowed.
            // Otherwise bit 8, which marks flats, has to stay.
            if ((signature & 7) != 0) {
                EXPECT_EQ(key.key.keySignature & 8, signature & 8);
            }
            // The frame width must follow the new key by the constructor's rule: 8 for a flat, 12
            // for a sharp, and 2 when no signs are left.
            EXPECT_EQ(key.frameWidth, (key.key.keySignature & 8) ? count * 8 + (count ? 0 : 2) : count * 12 + (count ? 0 : 2));
        }
    }
    StaffItemKeySignature custom(KeyDefinition{1, 32, 5, 3}, nullptr);
    custom.Randomize();
    EXPECT_EQ(custom.key, (KeyDefinition{1, 32, 5, 3}));

    // The item draws exactly as a key choice does, from the same numbers.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        for (int signature = 0; signature < 16; ++signature) {
            // The choice is a pair of bytes, the scale first and then the signature, matching the
            // key definition built below.
            uint8_t choice[2] = {2, static_cast<uint8_t>(signature)};
            srandom(seed);
            RandomizeKeyChoice(choice);
            StaffItemKeySignature key(KeyDefinition{2, static_cast<uint8_t>(signature), 0, 0}, nullptr);
            // The same seed is set again directly before the second draw. Both functions then take
            // the same random numbers and must use them in the same order to agree.
            srandom(seed);
            key.Randomize();
            EXPECT_EQ(key.key.keySignature, choice[1]) << seed << " " << signature;
            EXPECT_EQ(key.key.scale, 2);
        }
    }
}

TEST(TimeSignatureItem, SelectedClefAndMeterFillTheirFrameByDifference)
{
    Staff staff;
    staff.yPosition = 200;
    StaffItemTimeSignature meter;
    meter.flags = kItemSelected;
    StaffItemClef clef;
    clef.flags = kItemSelected;
    // The casts give both pointers the common base type, which the braced list needs to have a
    // single element type.
    for (StaffItem* item : {static_cast<StaffItem*>(&meter), static_cast<StaffItem*>(&clef)}) {
        Platform::RecordingContext context;
        item->Draw(&context, 30, &staff);
        const auto fills = context.CallsNamed("FillRect");
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_EQ(fills[0].state.blendMode, Platform::BlendMode::Difference);
        EXPECT_EQ(fills[0].state.fill, (std::array<double, 4>{0, 0, 0, 1}));
        // Here the fill starts exactly at the frame, without the margin that key signatures and
        // bar lines add around theirs.
        EXPECT_EQ(fills[0].args[0], item->Marks().frameRect.origin.x);
        EXPECT_EQ(fills[0].args[1], item->Marks().frameRect.origin.y);
        // The blend mode has to be back to normal after Draw, or whatever is drawn next would be
        // inverted too.
        EXPECT_EQ(context.State().blendMode, Platform::BlendMode::Normal);
        EXPECT_EQ(context.State().saveDepth, 0);
    }
}
