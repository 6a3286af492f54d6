// Gesture scripts on rests: what a press catches, how a drag chooses its
// axis, moves the drawn rest by whole staff spaces or sideways within its
// neighbours, drags the tuplet mark or the label, and what the release
// clears; the information panel a rest asks for.

#include "core/items/signs/StaffItemLabel.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct Line {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = new Staff;
    Line()
    {
        song.AppendStaff(staff);
        staff->yPosition = 200;
        // Beats as wide as the rests below stand apart, so that the relayout
        // after a drag keeps the offsets the drag stores.
        song.layout.baseNoteSpacing = 60;
    }
    // A quarter rest placed as drawing would place it: frame 14 x 36.
    StaffItemRest* Add(int x)
    {
        auto* rest = new StaffItemRest(kQuarter, false, staff);
        rest->layoutX = x;
        rest->SetFrame(x, 115, 14, 36);
        rest->frameWidth = 14;
        staff->AppendItem(rest);
        return rest;
    }
};

struct Step {
    double dx, dy;
    int axis;        // the axis after the step
    int16_t yOffset; // the rest's displacement after the step
    float dragY;     // the distance not yet turned into a move
};

} // namespace

TEST(RestMouse, PressCatchesTheFrameGrownByFour)
{
    Line line;
    StaffItemRest* rest = line.Add(100);
    struct Case {
        double x, y;
        bool hit;
    } cases[] = {{107, 130, true}, {96, 111, true}, {118, 155, true}, {95.5, 130, false}, {107, 156, false}};
    for (const Case& c : cases)
        EXPECT_EQ(rest->MouseDown(c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_TRUE(rest->MouseDownAt(Point2D{107, 130}));
    EXPECT_FALSE(rest->Rare().tupletHit);
}

TEST(RestMouse, VerticalDragMovesByWholeStaffSpaces)
{
    // Eleven points leave the rest in place, twelve move it by twelve, a
    // further eleven do not move it again; the axis stays once chosen.
    const std::vector<std::vector<Step>> scripts = {
        {{0, 11, 2, 0, 11}},
        {{0, 12, 2, 12, 0}, {0, 11, 2, 12, 11}},
        {{0, 5, 2, 0, 5}, {0, 7, 2, 12, 0}, {0, 11, 2, 12, 11}, {0, 1, 2, 24, 0}},
        {{0, -13, 2, -12, -1}, {0, -11, 2, -24, 0}, {0, 6, 2, -24, 6}},
        {{2, 2, 0, 0, 0}, {1, 8, 2, 0, 8}, {9, 4, 2, 12, 0}},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        Line line;
        StaffItemRest* rest = line.Add(100);
        ASSERT_TRUE(rest->MouseDown(107, 130));
        for (size_t i = 0; i < scripts[s].size(); ++i) {
            const Step& step = scripts[s][i];
            rest->MouseDragged(step.dx, step.dy);
            EXPECT_EQ(rest->Rare().dragAxis, step.axis) << "script " << s << " step " << i;
            EXPECT_EQ(rest->yOffset, step.yOffset) << "script " << s << " step " << i;
            EXPECT_FLOAT_EQ(rest->Rare().dragY, step.dragY) << "script " << s << " step " << i;
        }
        EXPECT_EQ(rest->horizontalOffset, 0) << "script " << s;
        if (rest->Rare().dragAxis == 2) {
            EXPECT_TRUE(rest->Rare().dragHighlight);
        }
        EXPECT_GE(line.bridge.CountOf("NotationViewRequestRedraw"), 1u);
        rest->MouseUp();
        EXPECT_EQ(rest->Rare().dragAxis, 0);
        EXPECT_FLOAT_EQ(rest->Rare().dragY, 0);
        EXPECT_FALSE(rest->Rare().dragHighlight);
    }
}

// A rest drawn a few spaces aside, clear of another voice, moves on from
// where it is drawn: a drag down by a space or a step up by one takes it a
// space from there, not from the middle of the staff.
TEST(RestMouse, ARestSteppedAsideForAnotherVoiceMovesOnFromWhereItIsDrawn)
{
    Line line;
    StaffItemRest* rest = line.Add(100);
    rest->voiceShift = 24;
    ASSERT_TRUE(rest->MouseDown(107, 130));
    rest->MouseDragged(0, 12);
    EXPECT_EQ(rest->yOffset, 36);
    rest->MouseUp();

    StaffItemRest* other = line.Add(200);
    other->voiceShift = -24;
    other->MoveBySteps(1);
    EXPECT_EQ(other->yOffset, -36);
}

TEST(RestMouse, GuideLockedStaffKeepsTheRestAtItsHeight)
{
    // The axis is chosen as for a note: on a guide-locked staff an upward
    // or downward drag chooses no axis and moves nothing, while a sideways
    // drag still moves the rest.
    Line line;
    line.staff->voiceLock = 1;
    StaffItemRest* rest = line.Add(100);
    ASSERT_TRUE(rest->MouseDown(107, 130));
    rest->MouseDragged(0, 24);
    EXPECT_EQ(rest->Rare().dragAxis, 0);
    EXPECT_EQ(rest->yOffset, 0);
    rest->MouseDragged(0, -30);
    EXPECT_EQ(rest->yOffset, 0);
    rest->MouseDragged(20, 5);
    EXPECT_EQ(rest->Rare().dragAxis, 1);
    EXPECT_EQ(rest->horizontalOffset, 20);
    EXPECT_EQ(rest->yOffset, 0);
    rest->MouseUp();
    EXPECT_EQ(rest->Rare().dragAxis, 0);
}

TEST(RestMouse, SidewaysDragStaysBetweenItsNeighbours)
{
    struct Case {
        const char* what;
        double dx;
        int32_t beatOffset;
        int expected;
    } cases[] = {
        {"right, within the free 100", 30, 0, 30},
        {"right, beyond the free 100", 150, 0, 100},
        {"right, off the beat: up to the next item", 150, 3780, 60},
        {"left, up to the previous item's right edge", -80, 0, -46},
        {"left, a little", -10, 0, -10},
    };
    for (const Case& c : cases) {
        Line line;
        StaffItemRest* before = line.Add(40);
        StaffItemRest* rest = line.Add(100);
        line.Add(160);
        rest->time = 30240;
        rest->beatOffset = c.beatOffset;
        ASSERT_TRUE(rest->MouseDown(107, 130));
        rest->MouseDragged(c.dx, 0);
        EXPECT_EQ(rest->Rare().dragAxis, 1) << c.what;
        EXPECT_TRUE(rest->Rare().moved);
        EXPECT_TRUE(rest->Rare().dragHighlight);
        EXPECT_EQ(rest->horizontalOffset, c.expected) << c.what;
        EXPECT_EQ(line.song.GetKeyedValue(30240), c.expected) << c.what;
        EXPECT_EQ(rest->yOffset, 0);
        EXPECT_EQ(before->horizontalOffset, 0);
        rest->MouseUp();
        EXPECT_FLOAT_EQ(rest->Rare().dragX, 0);
    }
}

TEST(RestMouse, FreeDragMovesBothWays)
{
    Line line;
    StaffItemRest* rest = line.Add(100);
    rest->SetFreeDrag(1);
    ASSERT_TRUE(rest->MouseDown(107, 130));
    rest->MouseDragged(10, 12);
    EXPECT_EQ(rest->Rare().dragAxis, 0);
    EXPECT_EQ(rest->yOffset, 12);
    EXPECT_EQ(rest->horizontalOffset, 10);
    rest->MouseUp();
    EXPECT_FALSE(rest->Rare().dragLocked);
}

TEST(RestMouse, PressOnTheTupletDragsItAndShowsItsPanel)
{
    Line line;
    StaffItemRest* rest = line.Add(100);
    rest->AttachTuplet(0x0203);
    Tuplet* tuplet = rest->GetTupletObject();
    tuplet->numberHandle = Platform::MakeCGRect(100, 170, 10, 10);
    ASSERT_TRUE(rest->MouseDown(105, 175));
    EXPECT_TRUE(rest->Rare().tupletHit);
    EXPECT_TRUE(rest->IsHandleGrabbed());
    rest->MouseDragged(4, -3);
    EXPECT_FALSE(rest->Rare().dragHighlight);
    EXPECT_FLOAT_EQ(tuplet->numberOffset.x, 4);
    EXPECT_FLOAT_EQ(tuplet->numberOffset.y, -3);
    EXPECT_EQ(rest->yOffset, 0);
    EXPECT_EQ(rest->horizontalOffset, 0);
    rest->ShowInfoPanel();
    EXPECT_EQ(line.bridge.CountOf("ShowInfoForTuplet"), 1u);
    EXPECT_EQ(line.bridge.CountOf("ShowInfoForRestItem"), 0u);
    rest->MouseUp();
    EXPECT_FALSE(rest->IsHandleGrabbed());
    rest->ShowInfoPanel();
    EXPECT_EQ(line.bridge.CountOf("ShowInfoForRestItem"), 1u);
}

TEST(RestMouse, PressOnTheLabelMovesOnlyTheLabel)
{
    Line line;
    StaffItemRest* rest = line.Add(100);
    auto* label = new StaffItemLabel(rest);
    label->flags |= StaffItemLabel::kLabelFixedSize;
    label->box.size = Platform::CGSize{30, 20};
    label->offset.x = 0;
    label->offset.y = 60;
    rest->SetLabel(label);
    ASSERT_TRUE(rest->MouseDown(110, 185));
    EXPECT_EQ(rest->Marks().labelDrag, 1);
    rest->MouseDragged(0, 20);
    EXPECT_EQ(label->offset.y, 80);
    EXPECT_EQ(rest->yOffset, 0);
}

TEST(RestMouse, MoveByStepsGoesUpByStaffSpaces)
{
    StaffItemRest rest(kQuarter, false, nullptr);
    rest.MoveBySteps(2);
    EXPECT_EQ(rest.yOffset, -24);
    rest.MoveBySteps(-1);
    EXPECT_EQ(rest.yOffset, -12);
}
