/*
 * Keeps a bar line's state, reads and writes its record, draws it and handles the drags that
 * rescale the measure it closes. SetItemType turns the type code into glyphs and widths, which
 * Draw then uses or, at a system start in page view, replaces. Draw also sets the frame that
 * MouseDown tests, and MouseDown stores the base width and previous bar that MouseDragged and
 * SetMeasureSpacing work from. The segment methods flag this bar and then walk along the item
 * list, hiding or showing its neighbours up to the next boundary bar.
 */
#include "core/items/signs/StaffItemBar.h"

#include "core/items/ItemRecords.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"

#include <string>

namespace CantavoCore {

namespace {

struct BarRow {
    uint16_t type;
    // Glyph for the staff itself. Draw stretches it down to the next staff when it also serves as
    // the connector.
    const char* file;
    int32_t frameWidth;
    const char* connectorFile; // null: the bar line's own glyph
    // Width of the piece between two staves, used when the connector is a glyph of its own.
    int32_t connectorWidth;
};

// The three repeat types have a separate connector glyph. The other rows reuse their own glyph, so
// both of their widths are equal.
constexpr BarRow kBars[] = {
    {kBarSingle, "FON162.pdf", 3, nullptr, 3},
    {kBarStartDouble, "FON163.pdf", 10, nullptr, 10},
    {kBarEndDouble, "FON164.pdf", 10, nullptr, 10},
    {kBarStartRepeat, "FON165.pdf", 14, "FON202.pdf", 9},
    {kBarEndRepeat, "FON166.pdf", 14, "FON203.pdf", 14},
    {kBarThinDouble, "FON169.pdf", 6, nullptr, 6},
    {kBarDoubleRepeat, "FON170.pdf", 20, "FON206.pdf", 15},
};

// Widens the rectangle on all four sides: by 3, a 3 x 48 frame becomes 9 x 54 around the same
// centre.
Platform::CGRect Grown(const Platform::CGRect& r, double by)
{
    return Platform::MakeCGRect(r.origin.x - by, r.origin.y - by, r.size.width + 2 * by, r.size.height + 2 * by);
}

} // namespace

StaffItemBar::StaffItemBar(uint16_t barType)
{
    kind = kStaffItemBar;
    itemCode = static_cast<int16_t>(barType);
    frameHeight = 24;
    horizontalOffset = 0;
    width = 12;
    flags |= kBarConnectsBelow;
    // Loads the glyphs and widths, and gives the two types that end a repeat a repeatCount of 1.
    SetItemType(barType);
    measureNumber = 0;
    // Measure spacing in thousandths, so 1000 leaves the measure at its base width.
    perMille = 1000;
    numberingStart = 0;
    beatOffset = 0;
}

StaffItemBar::~StaffItemBar() = default;

// Looks the code up in kBars and takes over glyphs and widths. It runs on construction and again
// after a record is read, so it must stay repeatable.
void StaffItemBar::SetItemType(uint16_t code)
{
    itemCode = static_cast<int16_t>(code);
    const BarRow* row = nullptr;
    for (const BarRow& candidate : kBars)
        if (candidate.type == code)
            row = &candidate;
    if (!row) {
        // Unknown types draw as a single bar but keep their code (and so
        // lay out 28 wide).
        glyph = ItemServices::LoadGlyph("FON162.pdf");
        // Sharing the pointer matters: Draw compares the two glyphs to decide whether one
        // stretched drawing is enough.
        connectorGlyph = glyph;
        frameWidth = 3;
        connectorWidth = 3;
        return;
    }
    glyph = ItemServices::LoadGlyph(row->file);
    connectorGlyph = row->connectorFile ? ItemServices::LoadGlyph(row->connectorFile) : glyph;
    frameWidth = row->frameWidth;
    connectorWidth = row->connectorWidth;
    // Overwrites an existing count, so callers that carry a count must store it after this call,
    // as ReadRecord and Duplicate do. Other types leave repeatCount alone.
    if (code == kBarEndRepeat || code == kBarDoubleRepeat)
        repeatCount = 1;
}

int32_t StaffItemBar::CalculateWidth()
{
    // Layout width, separate from the drawn frameWidth: 18 for a single bar, 21 for a thin double,
    // 28 for the rest.
    width = itemCode == kBarSingle ? 18 : itemCode == kBarThinDouble ? 21 : 28;
    return width;
}

int32_t StaffItemBar::CalculateChordWidth() { return CalculateWidth(); }

StaffItem* StaffItemBar::Duplicate() const
{
    auto* copy = new StaffItemBar(static_cast<uint16_t>(itemCode));
    copy->CopyBaseFieldsFrom(*this);
    copy->numberingStart = numberingStart;
    // Has to follow the constructor, which sets the count to 1 for types that end a repeat.
    copy->repeatCount = repeatCount;
    copy->beatOffset = beatOffset;
    copy->connectorGlyph = connectorGlyph;
    copy->connectorWidth = connectorWidth;
    copy->rareFields = rareFields;
    copy->SetStaff(staff);
    copy->CopyLabelFrom(*this);
    return copy;
}

int32_t StaffItemBar::GetBeatOffset() { return beatOffset; }
void StaffItemBar::SetBeatOffset(int32_t offset) { beatOffset = offset; }
bool StaffItemBar::HasNumberingStart() { return numberingStart != 0; }
// A numbering start other than 0 overrides the running measure number; 0 means that none is set.
int32_t StaffItemBar::GetMeasureNumber() { return numberingStart != 0 ? numberingStart : measureNumber; }
int32_t StaffItemBar::GetNumberingStart() { return numberingStart; }

int32_t StaffItemBar::GetDrawWidth()
{
    // Matches Draw, which puts the 3 wide single bar in place of a start repeat at a system start
    // in page view.
    if (itemCode == kBarStartRepeat && (flags & kItemSystemStart))
        return 3;
    return frameWidth;
}

int StaffItemBar::GetEndingNumber()
{
    // Repairs the stored field as well as the result, so a negative count does not survive the
    // first query.
    if (repeatCount < 0)
        repeatCount = 0;
    return repeatCount;
}

int StaffItemBar::SetEndingNumber(int number)
{
    repeatCount = number < 0 ? 0 : number;
    return repeatCount;
}

// Restores the fields in the layout that WriteRecord produces: 16-bit values at 42, 44 and 46 and
// one byte at 48. The base class reads its part first, and its failure ends the read before these
// fields change.
bool StaffItemBar::ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length)
{
    if (!StaffItem::ReadRecord(record, context, length))
        return false;
    const BoundedReader in(record, length);
    measureNumber = in.S16At(42, static_cast<int16_t>(measureNumber));
    numberingStart = in.S16At(44, static_cast<int16_t>(numberingStart));
    SetRare(&BarRareFields::reservedValue, in.S16At(46, static_cast<int16_t>(Rare().reservedValue)));
    // Held in a local because SetItemType below would reset it to 1 for the types that end a
    // repeat.
    const int32_t count = in.U8At(48, static_cast<uint8_t>(repeatCount));
    flags |= kBarConnectsBelow;
    SetItemType(static_cast<uint16_t>(itemCode));
    repeatCount = count;
    return true;
}

// Walks back through the measure, looking at all members of each chord. The result may be the bar
// line that opens the measure, when the voice has nothing before this bar, so callers must check
// what they got. Null means the start of the staff was reached.
StaffItem* StaffItemBar::PreviousInMeasureOfVoice(int voice)
{
    for (StaffItem* item = GetPrevious(); item; item = item->GetPrevious()) {
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (member->IsNoteOrRest() && member->GetVoice() == voice)
                return member;
        if (item->kind == kStaffItemBar)
            return item;
    }
    return nullptr;
}

ChunkedBuffer* StaffItemBar::WriteRecord(ChunkedBuffer* chunk)
{
    // The record is 49 bytes long, so the repeat count at offset 48 is its last byte. The
    // narrowing casts keep the low bits: a count from 0 to 255 and a measure number up to 32767
    // come back unchanged.
    RecordWriter writer(kTagBar, kRecordLength, kRecordVersion);
    // Offset 18 carries no glyph offset for bar lines: their glyphs sit on
    // the staff as drawn, and readers ignore the value.
    WriteItemRecordHead(writer, *this, 0);
    writer.Put16(42, static_cast<uint16_t>(measureNumber));
    writer.Put16(44, static_cast<uint16_t>(numberingStart));
    writer.Put16(46, static_cast<uint16_t>(Rare().reservedValue));
    writer.Put8(48, static_cast<uint8_t>(repeatCount));
    return WriteLabelRecord(writer.AppendTo(chunk));
}

// Decides what the following drag moves. The bar's frame is tested before the label, so where they
// overlap the press goes to the measure width.
bool StaffItemBar::MouseDown(double x, double y)
{
    SetMark(&StaffItemMarks::labelDrag, 0);
    if (Platform::RectContainsPoint(Marks().frameRect, x, y)) {
        BarRareFields& drag = RareForWrite();
        drag.pressX = static_cast<float>(x);
        drag.dragDelta = 0;
        drag.previousBar = static_cast<StaffItemBar*>(PreviousBar());
        // Taken once and then kept, because perMille is relative to this width. With this bar at
        // 300 and the previous one at 100 the base is 200, and it stays 200 for later drags even
        // though the measure has changed. Without a previous bar the distance from 0 counts.
        if (drag.measureBaseWidth == 0)
            drag.measureBaseWidth = static_cast<float>(drag.previousBar ? layoutX - drag.previousBar->layoutX : layoutX);
        return true;
    }
    if (Marks().label && Marks().label->HitTest(Platform::CGPoint{x, y})) {
        SetMark(&StaffItemMarks::labelDrag, 1);
        return true;
    }
    return false;
}

void StaffItemBar::MouseDraggedTo(Point2D point) { MouseDragged(point.x, point.y); }

// Treats dx as a step since the last call: it is added to the width that the current perMille
// stands for, and the result is stored back in perMille.
void StaffItemBar::MouseDragged(double dx, double dy)
{
    if (DragLabel(dx, dy))
        return;
    Select();
    // Dragging the bar drops its system and page start marks before the spacing is applied.
    flags &= ~static_cast<uint32_t>(kItemSystemStart | kItemPageStart);
    SetRare(&BarRareFields::dragDelta, static_cast<float>(dx));
    // A measure without width has nothing to scale.
    const float measureBaseWidth = Rare().measureBaseWidth;
    if (measureBaseWidth <= 0)
        return;
    // With a base of 200, perMille 1000 and dx 50, the new width is 250 and perMille becomes 1250.
    const double newWidth = perMille / 1000.0 * measureBaseWidth + dx;
    // Keeps the measure wider than 5. Written as a negation so that a NaN is refused too.
    if (!(newWidth > 5.0))
        return;
    perMille = static_cast<int32_t>(newWidth / measureBaseWidth * 1000);
    if (Song* song = GetSong())
        song->ApplyMeasureSpacing(Rare().previousBar, this, perMille);
}

void StaffItemBar::ShowInfoPanel() { ItemServices::ShowBarlinePanel(this); }

// Sets the spacing directly, without the drag's lower limit. The previous bar passed on is the one
// noted by the last MouseDown.
void StaffItemBar::SetMeasureSpacing(uint32_t perMilleValue)
{
    perMille = static_cast<int32_t>(perMilleValue);
    if (Song* song = GetSong())
        song->ApplyMeasureSpacing(Rare().previousBar, this, perMille);
}

// Makes this bar open a segment. What lies between it and the preceding segment end is outside, so
// those items are hidden and taken out of the segment.
void StaffItemBar::SetStartSegment()
{
    flags |= kItemSegmentStart;
    flags &= ~kBarSegmentEnd;
    StaffItem* item = GetPrevious();
    for (; item; item = item->GetPrevious()) {
        if (item->kind == kStaffItemBar && (item->flags & kBarSegmentEnd))
            break;
        item->flags |= kItemHidden;
        item->inSegment = 0;
    }
    // No segment end was found, so the staff itself begins outside a segment.
    if (!item && staff)
        staff->startsInSegment = 0;
}

// Undoes a start mark and shows the items before this bar again, back to the preceding segment
// start. Bars that are not a start are left untouched.
void StaffItemBar::ClearStartSegment()
{
    if (!(flags & kItemSegmentStart))
        return;
    flags &= ~static_cast<uint32_t>(kItemSegmentStart | kBarSegmentEnd);
    StaffItem* item = GetPrevious();
    for (; item; item = item->GetPrevious()) {
        if (item->kind == kStaffItemBar && (item->flags & kItemSegmentStart))
            break;
        item->flags &= ~static_cast<uint32_t>(kItemHidden);
    }
    if (!item && staff)
        staff->startsInSegment = 1;
}

// Makes this bar close a segment, so the items back to its start become visible. With no start bar
// before it, the segment is taken to run from the beginning of the staff.
void StaffItemBar::SetEndSegment()
{
    flags |= kBarSegmentEnd;
    flags &= ~static_cast<uint32_t>(kItemSegmentStart);
    StaffItem* item = GetPrevious();
    for (; item; item = item->GetPrevious()) {
        if (item->kind == kStaffItemBar && (item->flags & kItemSegmentStart))
            break;
        item->flags &= ~static_cast<uint32_t>(kItemHidden);
    }
    if (!item && staff) {
        staff->startsInSegment = 1;
        staff->inSegment = 1;
    }
}

// Removes an end mark. Unlike its siblings it walks forward, since the items hidden by an end lie
// after it, up to the next segment start.
void StaffItemBar::SetNoSegment()
{
    if (!(flags & kBarSegmentEnd))
        return;
    flags &= ~static_cast<uint32_t>(kItemSegmentStart | kBarSegmentEnd);
    for (StaffItem* item = GetNext(); item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar && (item->flags & kItemSegmentStart))
            break;
        item->flags &= ~static_cast<uint32_t>(kItemHidden);
    }
}

// Mode 2 shows multiples of 5, mode 4 of 3 and mode 5 of 4; number 12 shows in modes 1, 4 and 5.
// StaffItemClef::Draw repeats these intervals, so change both together.
bool StaffItemBar::ShowsNumberInMode(int32_t number, int32_t mode)
{
    switch (mode) {
    case 1: return true;
    case 2: return number % 5 == 0;
    case 4: return number % 3 == 0;
    case 5: return number % 4 == 0;
    default: return false;
    }
}

void StaffItemBar::Draw(Platform::DrawingContext* context, float x, Staff* onStaff)
{
    Staff* on = onStaff ? onStaff : staff;
    // Accidentals hold for one measure, so the staff's state starts afresh at each bar line drawn.
    if (on)
        on->ResetAccidentalState();
    Song* song = on ? on->song : nullptr;
    const bool pageView = song && song->layout.viewMode == 2;
    const bool systemStart = (flags & kItemSystemStart) != 0;
    const double y = on ? on->yPosition : 0;
    // The bar is 48 high: with y 200 and systemHeight 0 it runs from 109 to 157.
    double top = y - 91 + systemHeight;
    double bottom = y - 43 + systemHeight;

    AppEngine::PDFResource* mainGlyph = glyph;
    AppEngine::PDFResource* connector = connectorGlyph;
    double drawX = x;
    int32_t drawWidth = frameWidth;
    int32_t drawConnectorWidth = connectorWidth;
    double connectorOffset = 0;
    if (pageView && systemStart && itemCode == kBarStartRepeat) {
        mainGlyph = ItemServices::LoadGlyph("FON162.pdf");
        connector = mainGlyph;
        drawWidth = 3;
        drawConnectorWidth = 3;
    } else if (pageView && systemStart && itemCode == kBarDoubleRepeat) {
        // At a system start the double repeat is reduced to the end repeat glyph, with a connector
        // of its own placed 5.5 further right.
        mainGlyph = ItemServices::LoadGlyph("FON166.pdf");
        drawX = x + 4;
        drawWidth = 15;
        connector = ItemServices::LoadGlyph("FON164.pdf");
        connectorOffset = 5.5;
        drawConnectorWidth = 11;
    }

    Staff* below = on ? on->GetStaffBelow() : nullptr;
    bool connected = (flags & kBarConnectsBelow) && !(flags & kItemSystemHeader) && below &&
                     below->HasVisibleBarAtX(layoutX);
    // At a system start in page view, a matching bar below that opens a segment breaks the
    // connection.
    if (connected && pageView && systemStart) {
        StaffItemBar* corresponding = below->FindCorrespondingBar(this);
        if (corresponding && corresponding->itemCode == itemCode && (corresponding->flags & kItemSegmentStart))
            connected = false;
    }
    const double belowTop = below ? below->yPosition - 91 + systemHeight : 0;
    // With one glyph for both parts, a single drawing reaches from this staff's top to the next
    // one's. Otherwise the staff part and the gap are drawn separately.
    const bool stretched = connected && mainGlyph == connector;

    if (context)
        context->SaveState();
    const bool drawn = !(systemStart && (flags & kItemSegmentStart) && pageView);
    const double frameBottom = stretched ? belowTop : bottom;
    // Set even if the bar is not drawn, because the marks, the number and MouseDown rely on the
    // frame.
    SetFrame(drawX, top, drawWidth, frameBottom - top);
    // A hidden bar still appears while it is selected.
    if (drawn && (!(flags & kItemHidden) || (flags & kItemSelected))) {
        ItemServices::DrawGlyphInRect(context, mainGlyph, Marks().frameRect);
        if (connected && !stretched)
            ItemServices::DrawGlyphInRect(
                context, connector,
                Platform::MakeCGRect(drawX + connectorOffset, bottom, drawConnectorWidth, belowTop - bottom));
    }

    if ((Marks().markBits & 0x40) || (Marks().markBits & 0x800)) {
        if (context) {
            context->SaveState();
            context->SetStrokeRGBA(1, 0, 0, 0.4);
            context->SetLineWidth(2);
            context->StrokeEllipse(Grown(Marks().frameRect, 3));
            context->RestoreState();
        }
    }

    // The last item on the staff gets no number, as no measure follows it. At a system start in
    // page view it is left out here; the header clef prints the preceding bar's number.
    if (!(flags & kBarNoMeasureNumber) && next && song && on) {
        const int32_t number = GetMeasureNumber();
        if (ShowsNumberInMode(number, song->layout.measureNumbering) && inSegment && on->showMeasureNumbers &&
            !(systemStart && pageView)) {
            const FontRef font = song->GetScoreTextFont();
            ItemServices::DrawText(context, std::to_wstring(number), font, Marks().frameRect.origin.x + 3,
                                   Marks().frameRect.origin.y - (ItemServices::FontPointSize(font) + 3));
        }
    }

    if (flags & kItemSelected)
        ItemServices::HighlightRect(context, Grown(Marks().frameRect, 3));
    if (context)
        context->RestoreState();
    DrawLabel(context);
}

} // namespace CantavoCore
