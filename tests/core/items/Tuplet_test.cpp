// Tuplet marks: construction, layout of the bracket and number, drawing
// through the recording context, handles and copies.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Shared fixture for the drawing tests. Just the first note carries the tuplet, so a test draws
// through notes[0] and passes notes[2] as the group's end. Frames and flags may be changed before
// the draw, and the layout follows them.
struct Group {
    Song song;
    Staff* staff = new Staff;
    StaffItemNote* notes[3] = {};
    // Three eighth notes 30 apart on one line, stems as given.
    explicit Group(int8_t stem, bool beamed)
    {
        song.AppendStaff(staff);
        for (int i = 0; i < 3; ++i) {
            notes[i] = new StaffItemNote(4, 196, 4, staff);
            notes[i]->SetStemDirection(stem);
            notes[i]->SetTupletRatio({3, 2});
            notes[i]->layoutX = 100 + 30 * i;
            notes[i]->SetFrame(100 + 30 * i, 60, 12, 12);
            if (beamed)
                notes[i]->flags |= kItemBeamStart;
            staff->AppendItem(notes[i]);
        }
        // The low byte is the tuplet's number and the high byte the count it replaces: 0x0203 is
        // three in the time of two, like the ratio {3, 2} on each note.
        notes[0]->AttachTuplet(0x0203);
    }
    Tuplet* tuplet() { return notes[0]->tuplet; }
};

} // namespace

// The note has no staff, so the fields come from the owner, the ratio word and the scripted
// default marking 2. Placement is 2, above, although the stem points down.
TEST(Tuplet, ConstructionFromTheOwner)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.Script("GetDefaultTupletMarking", int32_t{2});
    StaffItemNote down(4, 196, 4, nullptr);
    down.SetStemDirection(1);
    down.flags |= kItemBeamStart;
    Tuplet t(&down, 0x0405); // five in the time of four
    EXPECT_EQ(t.number, 5);
    EXPECT_EQ(t.denominator, 4);
    EXPECT_EQ(t.placement, 2);
    EXPECT_EQ(t.marking, 2);
    EXPECT_EQ(t.markingChoice, 2);
    EXPECT_EQ(t.numberText, L"5");
    EXPECT_EQ(t.numberLength, 1);
    EXPECT_EQ(t.firstItem, &down);
    EXPECT_EQ(t.numberHeight, 9);
}

// The second attach wins: 0x0305 gives number 5 where 0x0203 gave 3. The note starts out flagged
// as a group's last item, and attaching swaps that flag for the first-item one.
TEST(Tuplet, AttachReplacesAndMarksTheFirstItem)
{
    StaffItemNote note(4, 196, 4, nullptr);
    note.flags |= kItemTupletLast;
    note.AttachTuplet(0x0203);
    Tuplet* first = note.tuplet;
    ASSERT_NE(first, nullptr);
    note.AttachTuplet(0x0305);
    EXPECT_NE(note.tuplet, nullptr);
    EXPECT_EQ(note.tuplet->number, 5);
    EXPECT_TRUE(note.flags & kItemTupletFirst);
    EXPECT_FALSE(note.flags & kItemTupletLast);
}

TEST(Tuplet, BracketAboveAnUnbeamedGroupWithStemsUp)
{
    Group g(-1, false);
    Platform::RecordingContext context;
    g.notes[0]->DrawTuplet(&context, g.notes[2]);
    Tuplet* t = g.tuplet();
    EXPECT_EQ(t->placement, 2);
    EXPECT_EQ(t->marking, 1);
    // Stem ends 40 above the heads; the bracket runs from 6 left of the first
    // item to 18 right of the last.
    EXPECT_FLOAT_EQ(t->leftEndY, -40);
    // Tuplet coordinates count from the first item at (100, 60). The last item is at 160, so the
    // right end is 160 + 18 - 100 = 78; the 6 on the left makes the span 84.
    EXPECT_FLOAT_EQ(t->rightEndX, 18 + 60);
    EXPECT_FLOAT_EQ(t->span, 84);
    const auto lines = context.CallsNamed("LineTo");
    ASSERT_EQ(lines.size(), 3u);
    // Left end (94, 20), right end (178, 20), hooks 6 down toward the notes.
    EXPECT_EQ(lines[0].args, (std::vector<double>{178, 20}));
    EXPECT_EQ(lines[1].args, (std::vector<double>{178, 26}));
    EXPECT_EQ(lines[2].args, (std::vector<double>{94, 26}));
    EXPECT_EQ(context.CallsNamed("StrokePath").size(), 1u);
}

// The bracket stays level and yields to the highest stem: the middle one ends at 40 - 40 = 0,
// which is 60 above the first item, so both ends move from -40 to -60.
TEST(Tuplet, BracketClearsAHigherMiddleNote)
{
    Group g(-1, false);
    g.notes[1]->SetFrame(130, 40, 12, 12); // 20 higher than its neighbours
    Platform::RecordingContext context;
    g.notes[0]->DrawTuplet(&context, g.notes[2]);
    EXPECT_FLOAT_EQ(g.tuplet()->leftEndY, -60);
    EXPECT_FLOAT_EQ(g.tuplet()->rightEndY, -60);
}

TEST(Tuplet, NumberOnlyOverABeamedGroup)
{
    Group g(-1, true);
    Platform::RecordingContext context;
    g.notes[0]->DrawTuplet(&context, g.notes[2]);
    EXPECT_EQ(g.tuplet()->marking, 2);
    EXPECT_TRUE(context.CallsNamed("LineTo").empty());
    EXPECT_TRUE(context.CallsNamed("StrokePath").empty());
}

TEST(Tuplet, HiddenOrNothingDrawsNothingAndCannotBeGrabbed)
{
    Group g(1, false);
    g.notes[0]->flags |= kItemSelected;
    // The group is selected, which would otherwise bring up handles; the hidden flag suppresses
    // them together with the mark.
    g.tuplet()->flags = kTupletHidden;
    Platform::RecordingContext context;
    g.notes[0]->DrawTuplet(&context, g.notes[2]);
    EXPECT_TRUE(context.Calls().empty());
    EXPECT_FALSE(g.tuplet()->HitTest(95, 100));

    Group none(1, false);
    none.tuplet()->markingChoice = 3;
    Platform::RecordingContext nothing;
    none.notes[0]->DrawTuplet(&nothing, none.notes[2]);
    EXPECT_TRUE(nothing.Calls().empty());
}

// Drawing comes first, as the handles take their places from that layout. HitTest stores what it
// hit, 1 for the left end, 2 for the right, 0 for a miss, and Drag moves the offset of the stored
// handle.
TEST(Tuplet, HandlesOfASelectedGroupAndDragging)
{
    Group g(1, false); // stems down: bracket below
    g.notes[0]->flags |= kItemSelected;
    Platform::RecordingContext context;
    g.notes[0]->DrawTuplet(&context, g.notes[2]);
    Tuplet* t = g.tuplet();
    EXPECT_EQ(t->placement, 1);
    // Left end: (94, 60 + 40 + 12).
    EXPECT_EQ(t->leftHandle.origin.x, 94);
    EXPECT_EQ(t->leftHandle.origin.y, 112);
    EXPECT_EQ(context.CallsNamed("StrokeRect").size(), 3u);
    EXPECT_TRUE(t->HitTest(96, 114));
    EXPECT_EQ(t->grabbedHandle, 1);
    t->Drag(4, -2);
    EXPECT_FLOAT_EQ(t->leftOffset.x, 4);
    EXPECT_FLOAT_EQ(t->leftOffset.y, -2);
    EXPECT_TRUE(t->HitTest(t->rightHandle.origin.x + 1, t->rightHandle.origin.y + 1));
    EXPECT_EQ(t->grabbedHandle, 2);
    EXPECT_FALSE(t->HitTest(0, 0));
    EXPECT_EQ(t->grabbedHandle, 0);
    t->Drag(5, 5); // nothing grabbed: nothing moves
    EXPECT_FLOAT_EQ(t->rightOffset.x, 0);
}

// The right end normally lies at 78; an offset of -200 would put it at -122, beyond the left end
// at -6. Drawing then clears the stored offset and places the end at 40, not back at 78.
TEST(Tuplet, RightEndDraggedPastTheLeftSnapsBack)
{
    Group g(-1, false);
    g.tuplet()->rightOffset = {-200, 0};
    Platform::RecordingContext context;
    g.notes[0]->DrawTuplet(&context, g.notes[2]);
    EXPECT_FLOAT_EQ(g.tuplet()->rightOffset.x, 0);
    EXPECT_FLOAT_EQ(g.tuplet()->rightEndX, 40);
    const auto lines = context.CallsNamed("LineTo");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].args[0], 140); // 40 right of the first item
}

// The copy points at its own first item and has no last item yet. Drawing before copying fills in
// the span that is compared.
TEST(Tuplet, CopyBelongsToTheNewOwner)
{
    Group g(-1, false);
    Platform::RecordingContext context;
    g.notes[0]->DrawTuplet(&context, g.notes[2]);
    std::unique_ptr<StaffItem> copy(g.notes[0]->Copy());
    Tuplet* copied = copy->GetTupletObject();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->firstItem, copy.get());
    EXPECT_EQ(copied->lastItem, nullptr);
    EXPECT_EQ(copied->number, 3);
    EXPECT_FLOAT_EQ(copied->span, g.tuplet()->span);
    EXPECT_EQ(copied->font, g.tuplet()->font);
}

// The song is found through the first item. No hub is installed here, so a tuplet without a first
// item gets null.
TEST(Tuplet, SongOfTheFirstItemOrTheHub)
{
    Group g(-1, false);
    EXPECT_EQ(g.tuplet()->GetSong(), &g.song);
    Tuplet loose(nullptr, 0x0203);
    loose.firstItem = nullptr;
    EXPECT_EQ(loose.GetSong(), nullptr);
}
