/*
 * Holds a clef, turns its number into a glyph, size and position, and draws, moves and stores it.
 * ApplyClef is the common path for the constructor that takes a clef, SetClef and ReadRecord: it
 * picks a row of kClefs and keeps clefIndex on it, and the scale, placement and width are then
 * read through that index. Draw sets the frame from these values and, for a clef in a system
 * header, also prints a measure number.
 */
#include "core/items/signs/StaffItemClef.h"

#include "core/items/ItemRecords.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"

#include <string>

namespace CantavoCore {

namespace {

struct ClefRow {
    int16_t glyphNumber; // the glyph "FON<number>.pdf"
    // Becomes the itemCode and may differ from the glyph: the octave treble draws glyph 147 but
    // has code 144.
    int16_t code;
    int32_t frameHeight;
    // Multiplied in CalculateWidth by a whole unit derived from the glyph's aspect ratio.
    int32_t widthFactor;
    // Distance from the y given to DrawInHeader down to the glyph's top.
    int32_t headerOffset;
    float scale;
    // Half of scale in each row; used for clefs flagged as grace and in DrawInHeader.
    float smallScale;
    // Top of the glyph relative to the staff's y; negative values lie above it.
    int32_t placement;
    int32_t smallPlacement;
    // Goes into the record's vertical value and has no effect on drawing.
    int32_t displacement;
};

// By clef number 1-11.
constexpr ClefRow kClefs[11] = {
    {144, 144, 42, 6, 13, 1.714f, 0.857f, -101, -78, 0},   // treble
    {145, 145, 20, 3, 19, 1.9f, 0.95f, -90, -84, 0},       // bass
    {146, 146, 23, 4, 12, 2.05f, 1.025f, -91, -79, -5},    // alto
    {146, 146, 23, 4, 0, 2.05f, 1.025f, -103, -91, -7},    // tenor
    {146, 146, 23, 4, 36, 2.05f, 1.025f, -67, -55, -1},    // soprano
    {146, 146, 23, 4, 24, 2.05f, 1.025f, -79, -67, -3},    // mezzo-soprano
    {147, 144, 42, 6, 13, 1.75f, 0.875f, -101, -78, 0},    // octave treble
    {144, 144, 42, 6, 25, 1.714f, 0.857f, -89, -66, 2},    // French violin
    {145, 145, 20, 3, 19, 1.9f, 0.95f, -78, -72, 2},       // baritone F
    {145, 145, 20, 3, -5, 1.9f, 0.95f, -102, -96, -2},     // sub-bass
    {146, 146, 23, 4, -12, 2.05f, 1.025f, -115, -103, -9}, // baritone C
};

// The part of the record's vertical value that depends on the glyph code rather than on the clef's
// position.
int GlyphOffsetForCode(int code)
{
    switch (code) {
    case 144: return -8;
    case 145: return -20;
    case 146: return -1;
    default: return 0;
    }
}

} // namespace

StaffItemClef::StaffItemClef()
{
    kind = kStaffItemClef;
    clefIndex = 0;
    itemCode = 144;
    clef = ClefDefinition::FromValue(kDefaultClefValue);
    width = 10;
    frameHeight = kClefs[0].frameHeight;
    glyph = ItemServices::LoadNumberedGlyph(kClefs[0].glyphNumber);
}

StaffItemClef::StaffItemClef(const ClefDefinition& newClef)
{
    kind = kStaffItemClef;
    ApplyClef(newClef);
}

StaffItemClef::~StaffItemClef()
{
    // Tells the staff that this item is going away; a clef without a staff has nobody to tell.
    if (staff)
        staff->ForgetClefItem(this);
}

// The order matters: CalculateWidth at the end needs both the new clefIndex and the new glyph.
void StaffItemClef::ApplyClef(const ClefDefinition& newClef)
{
    clef = newClef;
    // Numbers outside 1-11 borrow the first row, which keeps clefIndex a valid index. The clef
    // itself keeps its number, so 14 is drawn as a treble clef but written back as 14.
    const bool known = clef.number >= 1 && clef.number <= 11;
    clefIndex = known ? clef.number - 1 : 0;
    const ClefRow& row = kClefs[clefIndex];
    frameHeight = row.frameHeight;
    // By number: the layout makes a courtesy clef for every staff and system.
    glyph = ItemServices::LoadNumberedGlyph(row.glyphNumber);
    itemCode = row.code;
    CalculateWidth();
}

float StaffItemClef::Scale() const
{
    const ClefRow& row = kClefs[clefIndex];
    return (flags & kItemGrace) ? row.smallScale : row.scale;
}

int32_t StaffItemClef::Placement() const
{
    const ClefRow& row = kClefs[clefIndex];
    return (flags & kItemGrace) ? row.smallPlacement : row.placement;
}

int32_t StaffItemClef::CalculateWidth()
{
    const Platform::CGSize page = ItemServices::GlyphPageSize(glyph);
    // Without a glyph page there is no aspect ratio to scale by.
    const int32_t unit = page.height > 0 ? static_cast<int32_t>(12.0 * page.width / page.height) : 0;
    frameWidth = unit * kClefs[clefIndex].widthFactor;
    width = frameWidth + 20;
    return width;
}

bool StaffItemClef::IsOrdinaryItem() { return false; }

StaffItem* StaffItemClef::Duplicate() const
{
    auto* copy = new StaffItemClef;
    copy->CopyBaseFieldsFrom(*this);
    copy->clefIndex = clefIndex;
    copy->clef = clef;
    // The copy starts unlinked, so it does not point into the original's list.
    copy->next = nullptr;
    copy->previous = nullptr;
    copy->CopyLabelFrom(*this);
    return copy;
}

void StaffItemClef::SetClef(const ClefDefinition& newClef)
{
    ApplyClef(newClef);
    // A clef set this way no longer counts as part of a system header, so Draw prints no measure
    // number for it. ReadRecord and the constructor go through ApplyClef and do not clear the
    // flag.
    flags &= ~static_cast<uint32_t>(kItemSystemHeader);
}

void StaffItemClef::GetClef(ClefDefinition* out)
{
    if (out)
        *out = clef;
}

bool StaffItemClef::ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length)
{
    if (!StaffItem::ReadRecord(record, context, length))
        return false;
    const BoundedReader in(record, length);
    ClefDefinition read;
    // The offset is a signed byte: 0xFF reads as -1.
    read.offset = static_cast<int8_t>(in.U8At(42, static_cast<uint8_t>(clef.offset)));
    read.number = in.U8At(43, clef.number);
    // Number 12 has no row in the table, and the default clef replaces it together with its
    // offset.
    if (read.number == 12)
        read = ClefDefinition::FromValue(kDefaultClefValue);
    // Derives itemCode, height and glyph from the clef number, whatever the base class read for
    // them.
    ApplyClef(read);
    return true;
}

int16_t StaffItemClef::RecordVerticalValue() const
{
    const bool known = clef.number >= 1 && clef.number <= 11;
    const int displacement = known ? kClefs[clef.number - 1].displacement : 0;
    // For the alto clef this is 3 * -5 - 1 = -16, for the French violin clef 3 * 2 - 8 = -2. An
    // unknown number counts as displacement 0.
    return static_cast<int16_t>(3 * displacement + GlyphOffsetForCode(itemCode));
}

ChunkedBuffer* StaffItemClef::WriteRecord(ChunkedBuffer* chunk)
{
    RecordWriter writer(kTagClef, kRecordLength, kRecordVersion);
    WriteItemRecordHead(writer, *this, RecordVerticalValue());
    writer.Put8(42, static_cast<uint8_t>(clef.offset));
    writer.Put8(43, clef.number);
    return WriteLabelRecord(writer.AppendTo(chunk));
}

// A label drag takes the movement first; otherwise the clef itself moves.
void StaffItemClef::MouseDraggedTo(Point2D point)
{
    if (DragLabel(point.x, point.y))
        return;
    MouseDragged(point.x, point.y);
}

// Adds the step to the horizontal offset and lays out the whole song again. Vertical movement is
// ignored, since the clef's height on the staff follows from its type.
void StaffItemClef::MouseDragged(double dx, double)
{
    Song* song = GetSong();
    if (!song)
        return;
    horizontalOffset += static_cast<float>(dx);
    song->RelayoutFromStart();
    staff->NotifyChanged();
}

void StaffItemClef::ShowInfoPanel() { ItemServices::ShowClefPanel(this); }

void StaffItemClef::Draw(Platform::DrawingContext* context, float x, Staff* onStaff)
{
    // Returns before SetFrame, so a hidden clef keeps the frame of its last drawing.
    if (flags & kItemHidden)
        return;
    Staff* on = onStaff ? onStaff : staff;
    const double staffY = (on ? on->yPosition : 0) + systemHeight;
    Song* song = on ? on->song : nullptr;

    if ((flags & kItemSystemHeader) && on && on->showMeasureNumbers && song) {
        StaffItem* bar = PreviousBar();
        // The number comes from the bar before this clef, and is 0 when there is none.
        const int32_t number = bar ? bar->GetMeasureNumber() : 0;
        const FontRef font = song->GetScoreTextFont();
        const double fontSize = ItemServices::FontPointSize(font);
        const std::wstring digits = std::to_wstring(number);
        switch (song->layout.measureNumbering) {
        case 1:
            ItemServices::DrawText(context, digits, font, x - 10, staffY - 111);
            break;
        case 2:
        case 4:
        case 5: {
            const int every = song->layout.measureNumbering == 2 ? 5 : song->layout.measureNumbering == 4 ? 3 : 4;
            // The check for a positive number is needed because 0 is a multiple of every interval.
            // With a 12 point font the text lands at staffY - 111, the same height as in mode 1.
            if (number > 0 && number % every == 0)
                ItemServices::DrawText(context, digits, font, x - 10, staffY - 91 - (fontSize + 8));
            break;
        }
        default:
            break;
        }
    }

    const Platform::CGSize drawSize = ItemServices::GlyphDrawSize(glyph);
    const double w = drawSize.width * Scale();
    const double h = drawSize.height * Scale();
    // With staffY 200 a treble clef starts at 99, or at 122 in its small form.
    const double top = staffY + Placement();
    SetFrame(x, top, w, h);
    // Replaces the estimate from CalculateWidth with the width really drawn; the layout width
    // stays as it was.
    frameWidth = static_cast<int32_t>(w);
    ItemServices::DrawGlyphInRect(context, glyph, Marks().frameRect);

    if (flags & kItemSelected)
        FillFrameByDifference(context);
    DrawLabel(context);
}

// Draws the small form whether or not the grace flag is set, and leaves the item's frame alone, so
// it can be used without moving the area that belongs to the clef on the staff.
void StaffItemClef::DrawInHeader(Platform::DrawingContext* context, double x, double y)
{
    const Platform::CGSize drawSize = ItemServices::GlyphDrawSize(glyph);
    const double w = drawSize.width * kClefs[clefIndex].smallScale;
    const double h = drawSize.height * kClefs[clefIndex].smallScale;
    if (w <= 0 || h <= 0)
        return;
    ItemServices::DrawGlyphInRect(context, glyph,
                                  Platform::MakeCGRect(x, y + kClefs[clefIndex].headerOffset, w, h));
}

} // namespace CantavoCore
