/*
 * Places, draws, drags and stores the number and bracket of a tuplet group. Draw takes the group's
 * end items, lets Layout work out positions relative to them, and adds the user's offsets to get
 * points on the page. While the first item is selected, Draw also sets the handles that HitTest
 * tests; HitTest keeps the one it hits in grabbedHandle, and Drag then moves that one's offset.
 * Layout never changes the offsets, so a drag lasts through later layouts, and the record carries
 * them along with the computed positions.
 */
#include "core/items/Tuplet.h"

#include "core/items/ItemRecords.h"
#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bytes/BoundedReader.h"

#include <algorithm>
#include <cmath>

namespace CantavoCore {

namespace {

constexpr uint32_t kTupletRecordLength = 48;
constexpr uint16_t kTupletRecordVersion = 256;
constexpr uint32_t kTieRecordLength = 14;
constexpr uint16_t kTieRecordVersion = 256;

// A handle not drawn yet has no size and takes no clicks.
bool Contains(const Platform::CGRect& rect, double x, double y)
{
    return rect.size.width > 0 && rect.size.height > 0 && Platform::RectContainsPoint(rect, x, y);
}

} // namespace

// Unpacks the ratio, so 0x0203 gives number 3 and denominator 2, and measures the number once, at
// creation. A null owner is allowed and leaves the placement at 1. The marking set here is
// provisional, as Layout takes it anew from markingChoice.
Tuplet::Tuplet(StaffItem* owner, uint16_t ratio)
{
    number = static_cast<int8_t>(ratio & 0xFF);
    denominator = static_cast<uint8_t>(ratio >> 8);
    numberHeight = 9;
    placement = 1;
    marking = 1;
    markingChoice = static_cast<uint8_t>(::GetDefaultTupletMarking());
    if (owner && owner->kind == kStaffItemNote) {
        if (owner->itemCode & 0x10)
            placement = 2;
        marking = (owner->flags & kItemBeamStart) ? 2 : 1;
    }
    firstItem = owner;
    font = ItemServices::SystemFont(12);
    SetNumberText();
    // Without a view to measure in, the number keeps its nominal height.
    const Platform::CGSize size = ItemServices::MeasureText(numberText, font);
    if (size.width > 0)
        numberWidth = static_cast<float>(size.width);
    if (size.height > 0)
        numberHeight = static_cast<int16_t>(size.height);
}

void Tuplet::SetNumberText()
{
    numberText = std::to_wstring(static_cast<int>(number));
    numberLength = static_cast<int32_t>(numberText.size());
}

Tuplet* Tuplet::Copy(const Tuplet& s, StaffItem* newOwner)
{
    // The copy constructor is deleted, so fields are copied one by one; a field added to the class
    // must be added here too, or the copy keeps its default.
    auto* copy = new Tuplet;
    copy->numberLength = s.numberLength;
    copy->leftEndX = s.leftEndX;
    copy->rightEndX = s.rightEndX;
    copy->leftEndY = s.leftEndY;
    copy->rightEndY = s.rightEndY;
    copy->numberX = s.numberX;
    copy->numberY = s.numberY;
    copy->leftOffset = s.leftOffset;
    copy->rightOffset = s.rightOffset;
    copy->numberOffset = s.numberOffset;
    copy->numberHeight = s.numberHeight;
    copy->placement = s.placement;
    copy->marking = s.marking;
    copy->markingChoice = s.markingChoice;
    copy->number = s.number;
    copy->denominator = s.denominator;
    copy->numberText = s.numberText;
    copy->numberWidth = s.numberWidth;
    copy->flags = s.flags;
    copy->firstItem = newOwner;
    copy->lastItem = nullptr;
    copy->firstFrame = s.firstFrame;
    copy->lastFrame = s.lastFrame;
    copy->leftHandle = s.leftHandle;
    copy->rightHandle = s.rightHandle;
    copy->numberHandle = s.numberHandle;
    copy->grabbedHandle = s.grabbedHandle;
    copy->span = s.span;
    copy->font = s.font;
    return copy;
}

// `first` must not be null. It becomes the start of a group even if it ended one before, so the
// two flags never stand together here.
void Tuplet::AttachNew(Tuplet*& slot, StaffItem* first, int ratio)
{
    delete slot;
    slot = new Tuplet(first, static_cast<uint16_t>(ratio));
    first->flags &= ~static_cast<uint32_t>(kItemTupletLast);
    first->flags |= kItemTupletFirst;
}

void Tuplet::Replace(Tuplet*& slot, Tuplet* replacement)
{
    // Deleting a mark that is its own replacement would leave the slot pointing at freed memory; a
    // null replacement just empties the slot.
    if (slot != replacement)
        delete slot;
    slot = replacement;
}

Song* Tuplet::GetSong() const
{
    if (firstItem)
        return firstItem->GetSong();
    return ::GetCurrentSong();
}

// The two ways of placing differ in origin: with a bracket, numberX and numberY count from its
// left end; without one the ends stay 0, so they count from the first item's frame. In both, y
// grows downwards, so an upward stem subtracts its length. If an end item is missing, only the
// ends and span are changed, to 0.
void Tuplet::Layout()
{
    span = 0;
    leftEndX = rightEndX = leftEndY = rightEndY = 0;
    if (!firstItem || !lastItem)
        return;
    firstFrame = firstItem->Marks().frameRect;
    lastFrame = lastItem->Marks().frameRect;
    const bool stemDown = firstItem->IsStemDown();
    placement = stemDown ? 1 : 2;
    marking = MarkingFor(firstItem);

    if (marking == 1) {
        const float s1 = static_cast<float>(firstItem->GetStemLength());
        const float s2 = static_cast<float>(lastItem->GetStemLength());
        leftEndY = stemDown ? s1 + 12 : -s1;
        rightEndY = stemDown ? s2 + 12 : -s2;
        leftEndX = -6;
        rightEndX = kBracketRightEnd;
        span = static_cast<float>((lastItem->layoutX + kBracketRightEnd + rightOffset.x) - (firstItem->layoutX - 6 + leftOffset.x));
        // The slope is taken while each end still counts from its own item, since the frame
        // origins are added here; once the right end is moved to the first item's frame below,
        // they would count twice.
        const double rise = (rightOffset.y + rightEndY + lastFrame.origin.y) - (leftOffset.y + leftEndY + firstFrame.origin.y);
        const double slope = span != 0 ? rise / span : 0;
        // Keep every note of the group on the far side of the bracket line.
        // The line stands the first item's stem length off its head; a
        // member whose stem is longer (every note when a rest begins the
        // group) counts by its own, so that its stem stays clear too.
        const int voice = firstItem->GetVoice();
        StaffItem* lastHead = lastItem->GetChordHead();
        const int direction = stemDown ? 1 : -1;
        double adjustment = 0;
        // The line shifts as a whole and keeps its slope. With a level line above, equal stems and
        // the first head at y 100, a member at 92 gives actual -8 against expected 0, so the line
        // rises by 8; a later one at 95 gives -5 against -8 and changes nothing. The walk ends
        // after the last item, at a chord without the voice, or when no next item comes.
        for (StaffItem* item = firstItem->GetChordHead(); item;) {
            StaffItem* member = item->FindChordMemberByVoice(voice);
            if (!member)
                break;
            const double expected =
                (member->Marks().frameRect.origin.x - (firstFrame.origin.x - 6 + leftOffset.x)) * slope + adjustment;
            const double longer = std::max(0.0, static_cast<double>(member->GetStemLength()) - s1);
            const double actual = member->Marks().frameRect.origin.y - firstFrame.origin.y + direction * longer;
            if ((placement == 2 && actual < expected) || (placement == 1 && actual > expected))
                adjustment += actual - expected;
            if (item == lastHead)
                break;
            item = item->NextNoteOrRestInMeasure();
        }
        leftEndY = static_cast<float>(leftEndY + adjustment);
        // Draw adds the first item's origin to both ends, so the right end is turned from a
        // distance to the last item into one from the first.
        rightEndX = static_cast<float>(rightEndX + (lastFrame.origin.x - firstFrame.origin.x));
        rightEndY = static_cast<float>(rightEndY + adjustment + (lastFrame.origin.y - firstFrame.origin.y));
        numberX = span / 2 - numberWidth / 2;
        numberY = static_cast<float>(slope * numberX) +
                  (placement == 1 ? static_cast<float>(numberHeight) : -static_cast<float>(numberHeight) / 2);
        return;
    }

    // Upward stems leave the right edge of the head and rise from its top; downward ones leave the
    // left edge and fall from its bottom.
    auto stemEnd = [](StaffItem* item) {
        const Platform::CGRect& f = item->Marks().frameRect;
        const double length = item->GetStemLength();
        if (!item->IsStemDown())
            return Platform::CGPoint{f.origin.x + f.size.width, f.origin.y - length};
        return Platform::CGPoint{f.origin.x, f.origin.y + f.size.height + length};
    };
    Platform::CGPoint a = stemEnd(firstItem);
    Platform::CGPoint b = stemEnd(lastItem);
    // The number follows the beam, whose rise is limited.
    float aY = static_cast<float>(a.y), bY = static_cast<float>(b.y);
    StaffItemNote::LimitBeamSlope(firstItem, lastItem, stemDown ? 1 : -1, &aY, &bY);
    // How far the limited beam lengthens the first stem, positive away from the head in both
    // directions: an upward stem's end moved from 40 to 36 gives 4. Added to the stem below, it
    // makes the number follow the moved beam.
    const float grown = stemDown ? aY - static_cast<float>(a.y) : static_cast<float>(a.y) - aY;
    a.y = aY;
    b.y = bY;
    span = std::trunc(static_cast<float>(b.x - a.x));
    const double slope = span != 0 ? (b.y - a.y) / span : 0;
    const float h = span / 2 - numberWidth / 2;
    const float stem = static_cast<float>(firstItem->GetStemLength()) + grown;
    if (!stemDown) {
        numberX = h + 12;
        numberY = static_cast<float>(slope * (h + 12)) - stem - 3;
    } else {
        numberX = h;
        numberY = static_cast<float>(numberHeight) + stem + static_cast<float>(slope * h) + 3;
    }
}

// A choice of 3 comes back as it is, so the mark stays unseen; with no choice made, a null first
// item counts as unbeamed and gets a bracket.
uint8_t Tuplet::MarkingFor(StaffItem* first) const
{
    if (markingChoice != 0)
        return markingChoice;
    return first && first->IsBeamed() ? 2 : 1;
}

bool Tuplet::DrawsBracket(StaffItem* first) const
{
    return !(flags & kTupletHidden) && MarkingFor(first) == 1;
}

void Tuplet::Draw(Platform::DrawingContext* context, StaffItem* first, StaffItem* last)
{
    firstItem = first;
    lastItem = last;
    Layout();
    if (marking == 3 || (flags & kTupletHidden) || !firstItem || !lastItem) {
        // Nothing shown: nothing to grab either.
        leftHandle = rightHandle = numberHandle = Platform::CGRect{};
        return;
    }
    Platform::CGPoint l{firstFrame.origin.x + leftOffset.x + leftEndX, firstFrame.origin.y + leftOffset.y + leftEndY};
    Platform::CGPoint r{firstFrame.origin.x + rightOffset.x + rightEndX, firstFrame.origin.y + rightEndY + rightOffset.y};
    // If the ends have crossed, the right end's sideways drag is dropped for good, while the 40
    // lasts only until the next layout sets rightEndX again.
    if (l.x > r.x) {
        rightOffset.x = 0;
        rightEndX = 40;
        r.x = firstFrame.origin.x + 40;
    }
    // The number hangs from the left end with its drag included, so pulling that end moves the
    // number along.
    const Platform::CGPoint n{l.x + numberOffset.x + numberX, l.y + numberOffset.y + numberY};
    ItemServices::DrawText(context, numberText, font, n.x, n.y - 9);
    if (marking == 1) {
        // Hooks point back to the notes: up from a bracket below them, down from one above.
        const float hook = placement == 1 ? -6.0f : 6.0f;
        ContextSetLineWidth(context, 2.0f);
        ContextBeginPath(context);
        ContextMoveTo(context, static_cast<float>(l.x), static_cast<float>(l.y));
        ContextLineTo(context, static_cast<float>(r.x), static_cast<float>(r.y));
        ContextLineTo(context, static_cast<float>(r.x), static_cast<float>(r.y) + hook);
        ContextMoveTo(context, static_cast<float>(l.x), static_cast<float>(l.y));
        ContextLineTo(context, static_cast<float>(l.x), static_cast<float>(l.y) + hook);
        ContextStrokePath(context);
    }
    if (firstItem->flags & kItemSelected) {
        ContextSetStrokeRGBA(context, 0.3f, 0.3f, 1.0f, 1.0f);
        if (marking == 1) {
            const double lift = placement == 2 ? -10 : 0;
            leftHandle = Platform::MakeCGRect(l.x, l.y + lift, 10, 10);
            rightHandle = Platform::MakeCGRect(r.x - 10, r.y + lift, 10, 10);
            ContextStrokeRect(context, leftHandle);
            ContextStrokeRect(context, rightHandle);
        } else {
            leftHandle = rightHandle = Platform::CGRect{};
        }
        numberHandle = Platform::MakeCGRect(n.x - 3, n.y - numberHeight, 2.0 * numberWidth, 2.0 * numberHeight);
        ContextStrokeRect(context, numberHandle);
    }
}

// Besides answering, it sets grabbedHandle for a following Drag; a miss clears it. Where handles
// overlap, the left end wins over the right, and both over the number.
bool Tuplet::HitTest(double x, double y)
{
    grabbedHandle = 0;
    if (flags & kTupletHidden)
        return false;
    if (Contains(leftHandle, x, y))
        grabbedHandle = 1;
    else if (Contains(rightHandle, x, y))
        grabbedHandle = 2;
    else if (Contains(numberHandle, x, y))
        grabbedHandle = 3;
    return grabbedHandle != 0;
}

void Tuplet::Drag(double dx, double dy)
{
    Point2D* offset = grabbedHandle == 1 ? &leftOffset : grabbedHandle == 2 ? &rightOffset
                      : grabbedHandle == 3                                  ? &numberOffset
                                                                            : nullptr;
    if (!offset)
        return;
    offset->x = static_cast<float>(offset->x + dx);
    offset->y = static_cast<float>(offset->y + dy);
}

bool Tuplet::ReadRecord(const uint8_t* record, uint32_t length)
{
    if (!record || length < kTupletRecordLength)
        return false;
    const BoundedReader in(record, length);
    float* values[12] = {&leftEndX,      &rightEndX,     &leftEndY,       &rightEndY,
                         &numberX,       &numberY,       &leftOffset.x,   &leftOffset.y,
                         &rightOffset.x, &rightOffset.y, &numberOffset.x, &numberOffset.y};
    for (size_t i = 0; i < 12; ++i)
        *values[i] = in.S16At(10 + 2 * i);
    // Height and width are not taken from the record but set to nominal values: 12, and 6 for a
    // single character or 10 for more.
    numberHeight = 12;
    placement = in.U8At(36);
    marking = in.U8At(37);
    number = static_cast<int8_t>(in.U8At(38));
    denominator = in.U8At(39);
    SetNumberText();
    numberWidth = numberText.size() == 1 ? 6.0f : 10.0f;
    flags = static_cast<uint32_t>(static_cast<int32_t>(in.S16At(46)));
    // Layout takes the marking from markingChoice each time, so the choice is set to 3 as well;
    // marking alone would be overwritten at the next layout.
    if (flags & kTupletHidden) {
        marking = 3;
        markingChoice = 3;
    }
    return true;
}

ChunkedBuffer* Tuplet::WriteRecord(ChunkedBuffer* chunk) const
{
    RecordWriter w(kTagTuplet, kTupletRecordLength, kTupletRecordVersion);
    const float values[12] = {leftEndX,      rightEndX,     leftEndY,       rightEndY,
                              numberX,       numberY,       leftOffset.x,   leftOffset.y,
                              rightOffset.x, rightOffset.y, numberOffset.x, numberOffset.y};
    // Fractions are cut toward zero, so 12.7 is stored as 12 and -6.9 as -6; the values must fit
    // in sixteen signed bits.
    for (size_t i = 0; i < 12; ++i)
        w.Put16(10 + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(values[i])));
    w.Put16(34, 12);
    w.Put8(36, placement);
    w.Put8(37, marking);
    w.Put8(38, static_cast<uint8_t>(number));
    w.Put8(39, denominator);
    w.Put16(44, static_cast<uint16_t>(static_cast<int16_t>(numberWidth)));
    w.Put16(46, static_cast<uint16_t>(flags));
    return w.AppendTo(chunk);
}

// ---- tie record -----------------------------------------------------------------

Tie::Tie(StaffItem* tieOwner) : owner(tieOwner) {}

// Only the two values go into the record; block and owner stay in memory.
ChunkedBuffer* Tie::WriteRecord(ChunkedBuffer* chunk) const
{
    RecordWriter w(kTagTie, kTieRecordLength, kTieRecordVersion);
    w.Put16(10, static_cast<uint16_t>(firstValue));
    w.Put16(12, static_cast<uint16_t>(secondValue));
    return w.AppendTo(chunk);
}

} // namespace CantavoCore
