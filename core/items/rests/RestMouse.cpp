// Editing a rest with the mouse: a press on its tuplet, its frame or its
// label; a drag that moves the drawn rest up or down by whole staff spaces,
// or sideways within its neighbours; the release that ends the gesture.
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/NotationBridge.h"

#include <algorithm>
#include <cmath>

namespace CantavoCore {

namespace {

// Turns a press, a run of drag deltas and a release into a new yOffset or horizontal offset.
// MouseDown settles what was grabbed, and MouseDragged sends each delta to the tuplet, the label
// or the rest itself, along an axis fixed by the first clear movement. That state sits in the rare
// fields between calls until MouseUp resets it. Vertical movement gathers in dragY until it fills
// a staff space, while sideways movement takes effect at once and lays the song out again.
constexpr float kStaffSpace = 12;

} // namespace

bool StaffItemRest::MouseDownAt(Point2D point)
{
    return MouseDown(point.x, point.y);
}

bool StaffItemRest::MouseDown(double x, double y)
{
    SetRare(&RestRareFields::tupletHit, false);
    SetMark(&StaffItemMarks::labelDrag, 0);
    // The tuplet is tried first, so it wins where it overlaps the rest's frame.
    if (tuplet && tuplet->HitTest(x, y)) {
        RareForWrite().tupletHit = true;
        return true;
    }
    if (Platform::RectContainsPoint(Marks().frameRect, x, y, 4))
        return true;
    if (Marks().label && Marks().label->HitTest(Platform::CGPoint{x, y})) {
        SetMark(&StaffItemMarks::labelDrag, 1);
        return true;
    }
    return false;
}

void StaffItemRest::MouseDraggedTo(Point2D delta)
{
    MouseDragged(static_cast<double>(delta.x), static_cast<double>(delta.y));
}

void StaffItemRest::MouseDragged(double dx, double dy)
{
    RestRareFields& rare = RareForWrite();
    if (rare.dragAxis == 0 && !rare.dragLocked) {
        // Equal distances choose no axis, so 3 across and 3 down leaves the choice to the next
        // movement.
        if (std::fabs(dx) > std::fabs(dy))
            rare.dragAxis = 1;
        else if (std::fabs(dy) > std::fabs(dx) && !(staff && staff->voiceLock))
            rare.dragAxis = 2;
    }
    if (rare.tupletHit) {
        rare.dragHighlight = false;
        if (tuplet)
            tuplet->Drag(dx, dy);
        ::NotationViewRequestRedraw();
        return;
    }
    if (DragLabel(dx, dy))
        return;
    // Two separate tests, not an else, let a free drag move the rest both ways in one call.
    if (rare.dragAxis == 2 || rare.dragLocked)
        DragVertically(dy);
    if (rare.dragAxis == 1 || rare.dragLocked)
        DragHorizontally(dx);
}

void StaffItemRest::DragVertically(double dy)
{
    RestRareFields& rare = RareForWrite();
    rare.dragHighlight = true;
    rare.dragY = static_cast<float>(rare.dragY + dy);
    // One call moves the rest by at most one space and keeps the remainder: a dragY of 15 shifts
    // it by 12 and leaves 3.
    if (std::fabs(rare.dragY) >= kStaffSpace) {
        const int step = rare.dragY > 0 ? 1 : -1;
        yOffset = static_cast<int16_t>(DrawnOffset() + step * kStaffSpace);
        rare.dragY -= step * kStaffSpace;
    }
    ::NotationViewRequestRedraw();
}

void StaffItemRest::DragHorizontally(double dx)
{
    RestRareFields& rare = RareForWrite();
    rare.dragX = static_cast<float>(rare.dragX + dx);
    rare.dragHighlight = true;
    rare.moved = true;
    const double x0 = Head()->horizontalOffset;
    double lower = 0;
    if (StaffItem* before = PreviousSpacedItem())
        lower = before->Marks().frameRect.origin.x + before->GetDrawWidth() - Marks().frameRect.origin.x;
    double upper = 100;
    StaffItem* after = NextSpacedItem();
    if (after && beatOffset != 0)
        upper = after->Marks().frameRect.origin.x - Marks().frameRect.origin.x;
    double x1 = x0 + dx;
    // Only the limit in the direction of movement is applied.
    if (dx < 0)
        x1 = std::max(lower, x1);
    else if (dx > 0)
        x1 = std::min(upper, x1);
    SetX(static_cast<int>(x1));
    if (Song* song = GetSong()) {
        song->SetKeyedValue(time, static_cast<int32_t>(x1));
        song->RelayoutFromStart();
    }
}

// A rest stepped aside for another voice moves on from where it is drawn.
int16_t StaffItemRest::DrawnOffset() const { return yOffset != 0 ? yOffset : voiceShift; }

// The moved flag is left set, and labelDrag is cleared by the next MouseDown.
void StaffItemRest::MouseUp()
{
    SetRare(&RestRareFields::dragAxis, 0);
    SetRare(&RestRareFields::dragY, 0);
    SetRare(&RestRareFields::dragX, 0);
    SetRare(&RestRareFields::tupletHit, false);
    SetRare(&RestRareFields::dragHighlight, false);
    SetRare(&RestRareFields::dragLocked, false);
}

// A positive n raises the rest: 2 steps from offset 0 give -24.
void StaffItemRest::MoveBySteps(int n)
{
    yOffset = static_cast<int16_t>(DrawnOffset() - kStaffSpace * n);
}

// MouseUp clears this again, so it has to be set for each gesture.
void StaffItemRest::SetFreeDrag(uint8_t on) { SetRare(&RestRareFields::dragLocked, on != 0); }
bool StaffItemRest::IsHandleGrabbed() { return Rare().tupletHit; }

} // namespace CantavoCore
