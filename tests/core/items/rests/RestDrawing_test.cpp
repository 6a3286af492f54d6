// Rest drawing through the recording context with the built glyph files:
// frames by value, dots, the count of a multi-measure rest, centring, hidden
// and filler rests, grading, selection and drag feedback, voice lines.

#include "core/items/signs/StaffItemBar.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/GlyphFolder.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CantavoCore;
using Platform::RecordedCall;
using Platform::RecordingContext;

namespace {

// Expected heights below are written as this base minus a distance, because y grows downwards: the
// top of a quarter rest, 85 above it, is at 200 - 85 = 115.
constexpr int kStaffY = 200;

// Shared by the tests below: the bridge hands out glyphs and the recording context, a test appends
// rests to the staff and draws them, then reads back the recorded calls and the frame that Draw
// left in Marks(). Member order matters: installed takes the address of bridge, so bridge must be
// built first and destroyed last.
class RestDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the first Add: FramesByValue expects a rest's glyph to be set
        // straight after construction, before any drawing.
        TestSupport::ServeBuiltGlyphs(bridge);
        bridge.Script("NotationViewGetContext", static_cast<Platform::DrawingContext*>(&context));
        song.AppendStaff(staff);
        staff->yPosition = kStaffY;
    }

    // The rest gets the staff in its constructor and is also appended, so it has neighbours and a
    // place in the order of items. Tests that loop over cases call ClearItems after each one, so
    // the pointer must not be used past that point.
    StaffItemRest* Add(int type, bool dotted = false)
    {
        auto* rest = new StaffItemRest(type, dotted, staff);
        staff->AppendItem(rest);
        return rest;
    }

    // Holds the glyph draws recorded since the last context.Clear(); the arguments are x, y, width
    // and height.
    std::vector<RecordedCall> Glyphs() const { return context.CallsNamed("DrawImage"); }

    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    RecordingContext context;
    Song song;
    Staff* staff = new Staff;
};

} // namespace

TEST_F(RestDrawing, FramesByValue)
{
    // The top of the frame above the staff's position, the glyph's size and
    // its scale; the glyph is drawn into the frame.
    struct Case {
        const char* what;
        int type;
        double above;
        // Width and height are the glyph's own size before scaling: the quarter's 7 by 18 at 2.0
        // gives a frame of 14 by 36.
        double width, height, scale;
    } cases[] = {
        {"breve", kBreve, 79, 5, 6, 2.0},          {"whole", kWhole, 79, 13, 4, 2.0},
        {"half", kHalf, 73, 13, 4, 2.0},           {"quarter", kQuarter, 85, 7, 18, 2.0},
        {"eighth", kEighth, 77, 7, 9, 2.1},        {"sixteenth", kSixteenth, 77, 8, 15, 2.1},
        {"thirty-second", kThirtySecond, 89, 10, 21, 2.1}, {"sixty-fourth", kSixtyFourth, 89, 12, 27, 2.1},
        {"beat rest", kRestBeat, 78, 8, 11, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StaffItemRest* rest = Add(c.type);
        ASSERT_NE(rest->glyph, nullptr);
        context.Clear();
        rest->Draw(&context, 50, staff);
        EXPECT_EQ(rest->Marks().frameRect.origin.x, 50);
        EXPECT_EQ(rest->Marks().frameRect.origin.y, kStaffY - c.above);
        EXPECT_DOUBLE_EQ(rest->Marks().frameRect.size.width, c.width * c.scale);
        EXPECT_DOUBLE_EQ(rest->Marks().frameRect.size.height, c.height * c.scale);
        // frameWidth is a whole number and drops the fraction that the frame keeps: for the
        // eighth, 7 * 2.1 = 14.7 is stored as 14.
        EXPECT_EQ(rest->frameWidth, static_cast<int32_t>(c.width * c.scale));
        const auto glyphs = Glyphs();
        ASSERT_EQ(glyphs.size(), 1u);
        EXPECT_EQ(glyphs[0].args[0], 50);
        EXPECT_EQ(glyphs[0].args[1], kStaffY - c.above);
        EXPECT_TRUE(context.CallsNamed("FillEllipse").empty());
        // Saves and restores must balance within Draw, or the state set for one rest would carry
        // over to whatever is drawn next.
        EXPECT_EQ(context.State().saveDepth, 0);
        staff->ClearItems();
    }
}

TEST_F(RestDrawing, DottedHalfReadFromItsCodeDrawsTheBlockAtItsHeight)
{
    StaffItemRest* rest = Add(kQuarter);
    // The code replaces both the value and the dot given at construction, so the rest must also
    // take the glyph and the height of its new value.
    rest->SetDurationCode(0x20B2);
    EXPECT_EQ(rest->durationType, kHalf);
    EXPECT_TRUE(rest->dotted);
    // Never appended or drawn; it is built without a staff just to compare its glyph pointer.
    StaffItemRest whole(kWhole, false, nullptr);
    EXPECT_EQ(rest->glyph, whole.glyph); // the half uses the whole rest's block
    rest->Draw(&context, 40, staff);
    // The shared block does not mean a shared height: the half's top is at 200 - 73 = 127, the
    // whole's at 200 - 79 = 121.
    EXPECT_EQ(rest->Marks().frameRect.origin.y, kStaffY - 73);
}

TEST_F(RestDrawing, DotsBesideTheFrame)
{
    struct Case {
        bool dotted, doubleDotted;
        // The last case leaves dotted false: doubleDotted alone is enough for two dots, and it
        // does not add to a single one.
        size_t dots;
    } cases[] = {{false, false, 0}, {true, false, 1}, {false, true, 2}};
    for (const Case& c : cases) {
        StaffItemRest* rest = Add(kQuarter, c.dotted);
        rest->doubleDotted = c.doubleDotted;
        // A non-zero offset shows that the dots move with the rest instead of staying at a fixed
        // height on the staff.
        rest->yOffset = 12;
        context.Clear();
        rest->Draw(&context, 60, staff);
        const auto dots = context.CallsNamed("FillEllipse");
        ASSERT_EQ(dots.size(), c.dots);
        const double right = rest->Marks().frameRect.origin.x + rest->Marks().frameRect.size.width;
        for (size_t i = 0; i < dots.size(); ++i) {
            // The frame runs from 60 to 74, so the first dot is at 78 and the second, 5 further
            // on, at 83.
            EXPECT_EQ(dots[i].args[0], right + 4 + 5.0 * static_cast<double>(i));
            EXPECT_EQ(dots[i].args[1], kStaffY + 12 - 75);
            EXPECT_EQ(dots[i].args[2], 4);
            EXPECT_EQ(dots[i].args[3], 4);
            EXPECT_EQ(dots[i].state.fill, (std::array<double, 4>{0, 0, 0, 1}));
        }
        staff->ClearItems();
    }
}

// The rests are created dotted on purpose: once a measure count is set, the dot must no longer be
// drawn. A countText, where given, is shown in place of the number.
TEST_F(RestDrawing, MultiMeasureRestShowsItsCountAboveAndNoDots)
{
    struct Case {
        int count;
        const wchar_t* text;
        const char* shown;
    } cases[] = {{4, nullptr, "4"}, {12, nullptr, "12"}, {3, L"III", "III"}};
    for (const Case& c : cases) {
        StaffItemRest* rest = Add(kWhole, true);
        rest->SetMeasureCount(c.count);
        if (c.text)
            rest->RareForWrite().countText = c.text;
        // Two recordings need emptying, since the count goes out through the bridge while the dots
        // would go to the context.
        bridge.ClearCalls();
        context.Clear();
        rest->Draw(&context, 30, staff);
        EXPECT_EQ(rest->Marks().frameRect.origin.y, kStaffY - 79);
        EXPECT_DOUBLE_EQ(rest->Marks().frameRect.size.width, 120);
        EXPECT_DOUBLE_EQ(rest->Marks().frameRect.size.height, 22);
        EXPECT_TRUE(context.CallsNamed("FillEllipse").empty());
        const auto texts = bridge.CallsTo("DrawWTextInRect");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].args[0], c.shown);
        // The text's rectangle starts 30 above the frame and ends at the frame's bottom: from y 91
        // with height 52 down to 143, which is 121 + 22.
        EXPECT_EQ(texts[0].args[2], TestSupport::RecordingHub::Format(
                                        Platform::MakeCGRect(30, kStaffY - 79 - 30, 120, 22 + 30)));
        staff->ClearItems();
    }
}

TEST_F(RestDrawing, MeasureRestsMoveByTheirCentringShift)
{
    struct Case {
        int type;
        bool multi;
        bool shifted;
    } cases[] = {{kBreve, false, true}, {kWhole, false, true}, {kHalf, false, true}, {kQuarter, false, true},
                 {kEighth, false, false}, {kWhole, true, true}, {kRestBeat, false, false}};
    for (const Case& c : cases) {
        StaffItemRest* rest = Add(c.type);
        if (c.multi)
            rest->SetMeasureCount(2);
        // Set for every case, also for values that must ignore it, so that an unshifted eighth or
        // beat rest proves the value was considered and not that the shift was missing.
        rest->centringShift = 40;
        rest->Draw(&context, 100, staff);
        EXPECT_EQ(rest->Marks().frameRect.origin.x, 100) << c.type; // not centred without kItemBeamStart
        rest->flags |= kItemBeamStart;
        rest->Draw(&context, 100, staff);
        // The shift is added to the x passed in, not to the previous frame: the second draw gives
        // 100 + 40 = 140. It takes both the flag and a value that can be centred.
        EXPECT_EQ(rest->Marks().frameRect.origin.x, c.shifted ? 140 : 100) << c.type;
        staff->ClearItems();
    }
}

TEST_F(RestDrawing, HiddenAndFillerRestsDrawOnlyTheirLabel)
{
    struct Case {
        uint32_t flags;
        bool drawn;
    } cases[] = {{0, true},
                 {kItemHidden, false},
                 {kItemHidden | kItemSelected, true},
                 {kItemMeasureFiller, false},
                 {kItemMeasureFiller | kItemSelected, false}};
    for (const Case& c : cases) {
        StaffItemRest* rest = Add(kQuarter);
        // Assigned, not or-ed in, so the case's flags are the complete set and nothing from
        // construction mixes in.
        rest->flags = c.flags;
        context.Clear();
        rest->Draw(&context, 10, staff);
        EXPECT_EQ(Glyphs().size(), c.drawn ? 1u : 0u) << c.flags;
        // The frame is placed either way, for hit tests and the label.
        EXPECT_EQ(rest->Marks().frameRect.origin.y, kStaffY - 85);
        staff->ClearItems();
    }
}

TEST_F(RestDrawing, CueRestDrawsInTheMiddleOfItsFrameAtHalfSize)
{
    StaffItemRest* rest = Add(kQuarter);
    rest->MakeCue();
    rest->Draw(&context, 20, staff);
    const auto glyphs = Glyphs();
    ASSERT_EQ(glyphs.size(), 1u);
    // The frame keeps its full 14 by 36 and the 7 by 18 glyph is centred in it. Half of the space
    // left over is a quarter of the frame's size: x is 20 + 3.5 and y is 115 + 9.
    EXPECT_EQ(glyphs[0].args[0], 20 + 14 / 4.0);
    EXPECT_EQ(glyphs[0].args[1], kStaffY - 85 + 36 / 4.0);
    EXPECT_EQ(glyphs[0].args[2], 7);
    EXPECT_EQ(glyphs[0].args[3], 18);
}

TEST_F(RestDrawing, VerticalOffsetMovesTheGlyph)
{
    StaffItemRest* rest = Add(kEighth);
    // Negative offsets move up the page: the top goes from 123 to 99.
    rest->yOffset = -24;
    rest->Draw(&context, 20, staff);
    EXPECT_EQ(rest->Marks().frameRect.origin.y, kStaffY - 77 - 24);
}

TEST_F(RestDrawing, GradingEllipseSelectionAndDragFeedback)
{
    StaffItemRest* rest = Add(kQuarter);
    rest->SetMark(&StaffItemMarks::markBits, 0x40);
    rest->Draw(&context, 20, staff);
    const auto ellipses = context.CallsNamed("StrokeEllipse");
    ASSERT_EQ(ellipses.size(), 1u);
    // The ellipse's box is the frame, at 20, 115 and 14 by 36, grown by 4 on each side. The
    // selection highlight and the drag frame below use the same box.
    EXPECT_EQ(ellipses[0].args, (std::vector<double>{16, kStaffY - 85 - 4, 14 + 8, 36 + 8}));
    // The float literals matter: 0.4f widened to double is not equal to 0.4, and the comparison is
    // exact. The same goes for the colours further down.
    EXPECT_EQ(ellipses[0].state.stroke, (std::array<double, 4>{1, 0, 0, 0.4f}));
    EXPECT_EQ(ellipses[0].state.lineWidth, 2);

    // Selected: the highlight 4 points around the frame.
    rest->SetMark(&StaffItemMarks::markBits, 0);
    rest->flags |= kItemSelected;
    context.Clear();
    rest->Draw(&context, 20, staff);
    const auto fills = context.CallsNamed("FillRect");
    ASSERT_FALSE(fills.empty());
    // Just the last fill is compared, so other rectangles filled before the highlight would not
    // fail the test.
    EXPECT_EQ(fills.back().args, (std::vector<double>{16, kStaffY - 85 - 4, 14 + 8, 36 + 8}));
    EXPECT_TRUE(context.CallsNamed("StrokeRect").empty());

    // Dragged: a blue frame and a bar across (sideways) or along (up and down).
    rest->flags &= ~static_cast<uint32_t>(kItemSelected);
    rest->RareForWrite().dragHighlight = true;
    for (int axis : {1, 2}) {
        rest->RareForWrite().dragAxis = axis;
        context.Clear();
        rest->Draw(&context, 20, staff);
        const auto frames = context.CallsNamed("StrokeRect");
        // The order is fixed: the frame is stroked first, the bar second. The bar is 2 thick and
        // must reach past the frame's box, which is 22 wide and 44 high.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].args, (std::vector<double>{16, kStaffY - 85 - 4, 14 + 8, 36 + 8}));
        EXPECT_EQ(frames[0].state.stroke, (std::array<double, 4>{0.1f, 0.1f, 1.0f, 0.5f}));
        const auto& bar = frames[1].args;
        if (axis == 1) {
            EXPECT_EQ(bar[3], 2);
            EXPECT_GT(bar[2], 22);
        } else {
            EXPECT_EQ(bar[2], 2);
            EXPECT_GT(bar[3], 44);
        }
    }
}

TEST_F(RestDrawing, VoiceLinesJoinTheVoiceWithinTheMeasure)
{
    struct Case {
        int voice;
        std::array<double, 4> colour;
    } cases[] = {{1, {0.1f, 1.0f, 0.1f, 0.5f}}, {2, {0.1f, 0.1f, 1.0f, 0.5f}}, {3, {1.0f, 0.1f, 0.1f, 0.5f}},
                 {4, {0.2f, 0.2f, 0.2f, 0.5f}}, {5, {0.95f, 0.95f, 0.2f, 0.5f}}, {6, {0.6f, 0.6f, 0.6f, 0.5f}},
                 {7, {0.5f, 0.42f, 0.0f, 0.5f}}};
    song.layout.showVoices = 1;
    for (const Case& c : cases) {
        StaffItemRest* first = Add(kQuarter);
        StaffItemRest* second = Add(kQuarter);
        first->SetVoice(c.voice);
        second->SetVoice(c.voice);
        // The first rest must be drawn before the second: the line is drawn along with the later
        // rest and starts from the frame that this call places. Clearing afterwards leaves just
        // the second rest's calls to count.
        first->Draw(&context, 20, staff);
        context.Clear();
        second->Draw(&context, 80, staff);
        const auto starts = context.CallsNamed("MoveTo");
        const auto ends = context.CallsNamed("LineTo");
        ASSERT_EQ(starts.size(), 1u) << c.voice;
        ASSERT_EQ(ends.size(), 1u);
        // The line leaves a gap of 4 at both ends: from 20 + 14 + 4 = 38 to 80 - 4 = 76, at 6
        // below the top of the quarters' frames.
        EXPECT_EQ(starts[0].args, (std::vector<double>{20 + 14 + 4, kStaffY - 85 + 6}));
        EXPECT_EQ(ends[0].args, (std::vector<double>{80 - 4, kStaffY - 85 + 6}));
        const auto strokes = context.CallsNamed("StrokePath");
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].state.lineWidth, 4);
        EXPECT_EQ(strokes[0].state.stroke, c.colour) << c.voice;
        staff->ClearItems();
    }
}

TEST_F(RestDrawing, NoVoiceLineAcrossABarOtherVoicesOrWhenVoicesAreNotShown)
{
    // Draws two quarters and returns how many lines the second one produced. The first keeps the
    // voice it was created with, which the baseline call shows to match voice 1.
    auto lines = [&](bool show, int secondVoice, bool bar, bool multi) {
        song.layout.showVoices = show;
        StaffItemRest* first = Add(kQuarter);
        // The bar has to be appended between the two rests, as the order of items on the staff is
        // what separates them into measures.
        if (bar)
            staff->AppendItem(new StaffItemBar(kBarSingle));
        StaffItemRest* second = Add(kQuarter);
        second->SetVoice(secondVoice);
        if (multi)
            second->SetMeasureCount(3);
        first->Draw(&context, 20, staff);
        context.Clear();
        second->Draw(&context, 80, staff);
        const size_t count = context.CallsNamed("LineTo").size();
        staff->ClearItems();
        return count;
    };
    // The baseline that does draw a line; each call after it changes a single condition, so a zero
    // can be put down to that condition.
    EXPECT_EQ(lines(true, 1, false, false), 1u);
    EXPECT_EQ(lines(false, 1, false, false), 0u);
    EXPECT_EQ(lines(true, 2, false, false), 0u);
    EXPECT_EQ(lines(true, 1, true, false), 0u);
    EXPECT_EQ(lines(true, 1, false, true), 0u);
}

// A rest of voice 2 under a voice-1 note that sounds with it steps down
// below the note's drawn head by whole staff spaces, no further than it
// must; on a one-line staff the head it clears is the one drawn on the line,
// whatever the note's pitch.
TEST_F(RestDrawing, ASecondVoicesRestStepsBelowTheHeadDrawnAboveIt)
{
    // Five lines must come first: MakeOneLineStaff changes the fixture's staff, and nothing turns
    // it back before the next pass.
    for (const bool oneLine : {false, true}) {
        SCOPED_TRACE(oneLine ? "one line" : "five lines");
        if (oneLine)
            staff->MakeOneLineStaff();
        // C6, two octaves over middle C (180): high over a five-line
        // staff, where a rest need not move for it.
        auto* note = new StaffItemNote(kQuarter, 180 + 2 * 54, kQuarter, staff);
        note->stemDirection = -1;
        staff->AppendItem(note);
        StaffItemRest* rest = Add(kQuarter);
        rest->SetVoice(2);
        // The note goes first, since the rest is placed against the head as drawn, and that
        // position exists only after the note's Draw.
        note->Draw(&context, 20, staff);
        rest->Draw(&context, 20, staff);
        const double headBottom = note->Marks().frameRect.origin.y + note->Marks().frameRect.size.height;
        // Measured from the quarter's usual top at 115, so 0 means the rest stayed where it was
        // and a positive value means it went down.
        const double moved = rest->Marks().frameRect.origin.y - (kStaffY - 85);
        EXPECT_GE(moved, 0);
        EXPECT_EQ(std::fmod(moved, 12.0), 0) << moved;
        if (oneLine) {
            EXPECT_GE(rest->Marks().frameRect.origin.y, headBottom);
            // A space higher it would meet the head, or come within a hair of it.
            EXPECT_LT(rest->Marks().frameRect.origin.y - 12, headBottom + 3);
        } else {
            EXPECT_EQ(moved, 0);
        }
        staff->ClearItems();
    }
}
