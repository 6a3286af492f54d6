/*
 * Shows a meter either as one of two glyphs, for common and cut time, or as two stacked figures,
 * and stores it in a record. SetMeter is where a meter enters, from a caller or from ReadRecord:
 * it picks the form, replaces invalid meters and updates texts and widths together. itemCode
 * remembers the form, and both Draw and WriteRecord depend on it. The frame width covers the sign
 * itself, while the full width adds space for what follows.
 */
#include "core/items/signs/StaffItemTimeSignature.h"

#include "core/items/ItemRecords.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bytes/BoundedReader.h"

#include <algorithm>

namespace CantavoCore {

StaffItemTimeSignature::StaffItemTimeSignature()
{
    kind = kStaffItemTimeSignature;
    itemCode = 0;
    beatNumber = 0;
    frameHeight = 48;
    // The font has to be in place before the figures are measured below. If the named font is not
    // available, a bold system font stands in.
    font = ItemServices::NamedFont("TimesNewRomanPS-BoldMT", 34);
    if (!font)
        font = ItemServices::BoldSystemFont(30);
    frameWidth = FigureFrameWidth();
    CalculateWidth();
}

StaffItemTimeSignature::~StaffItemTimeSignature() = default;

// The wider of the two figures decides, so in 12/8 it is the 12. The measured width is cut to a
// whole number and 2 is added.
int32_t StaffItemTimeSignature::FigureFrameWidth() const
{
    const double upper = ItemServices::MeasureText(numeratorText, font).width;
    const double lower = ItemServices::MeasureText(denominatorText, font).width;
    return static_cast<int32_t>(std::max(upper, lower)) + 2;
}

// Adds 20 after the sign, plus the widest accidental of a note or chord that follows directly, so
// the accidentals do not run into the sign. A frame of 18 before a chord with accidental widths 0
// and 10 gives 48. The result depends on the next item and has to be computed again when that
// changes.
int32_t StaffItemTimeSignature::CalculateWidth()
{
    int32_t accidentalWidth = 0;
    StaffItem* following = GetNext();
    if (following && following->kind == kStaffItemNote)
        for (StaffItem* member = following; member; member = member->GetNextInChord())
            accidentalWidth = std::max(accidentalWidth, static_cast<int32_t>(member->GetAccidentalWidth()));
    width = frameWidth + 20 + accidentalWidth;
    return width;
}

// Copies the finished fields directly, so the meter is not validated and the glyph not loaded a
// second time.
StaffItem* StaffItemTimeSignature::Duplicate() const
{
    auto* copy = new StaffItemTimeSignature;
    copy->CopyBaseFieldsFrom(*this);
    copy->meterGlyph = meterGlyph;
    copy->secondGlyph = secondGlyph;
    copy->numeratorValue = numeratorValue;
    copy->denominatorValue = denominatorValue;
    copy->numeratorText = numeratorText;
    copy->denominatorText = denominatorText;
    copy->font = font;
    copy->meter = meter;
    copy->CopyLabelFrom(*this);
    return copy;
}

// A quarter-note beat counts 16 sixty-fourths and a half-note beat 32.
int32_t StaffItemTimeSignature::GetBeatTicks() { return meter.beatValueIn64ths * kTicksPerSixtyFourth; }

void StaffItemTimeSignature::SetMeter(const MeterDefinition& newMeter)
{
    // The numerator can carry a glyph code instead of a number. The other fields passed in are
    // then ignored, and the sign's own meter is used: two half-note beats for cut time, four
    // quarter-note beats for common time.
    if (newMeter.numerator == kCutTimeGlyph) {
        itemCode = kCutTimeGlyph;
        meter = MeterDefinition{2, 2, 2, 32};
        meterGlyph = ItemServices::LoadGlyph("FON149.pdf");
        frameWidth = 18;
    } else if (newMeter.numerator == kCommonTimeGlyph) {
        itemCode = kCommonTimeGlyph;
        meter = MeterDefinition{4, 4, 4, 16};
        meterGlyph = ItemServices::LoadGlyph("FON148.pdf");
        frameWidth = 20;
    } else {
        // A meter of no beats or an unknown denominator would never fill a
        // beat or a measure: such a meter, from a file or a panel, is 4/4.
        itemCode = 5;
        meter = ValidMeterOr44(newMeter);
        meterGlyph = nullptr;
    }
    // Taken from the stored meter and not from newMeter, so a replaced meter also shows as 4/4.
    // The glyph forms get their figures too, which Draw falls back on.
    numeratorValue = meter.numerator;
    denominatorValue = meter.denominator;
    numeratorText = std::to_wstring(numeratorValue);
    denominatorText = std::to_wstring(denominatorValue);
    // The figures are measured after their texts are set; the glyph forms keep the fixed widths
    // above. CalculateWidth comes last because it builds on frameWidth.
    if (itemCode == 5)
        frameWidth = FigureFrameWidth();
    CalculateWidth();
}

void StaffItemTimeSignature::GetMeter(MeterDefinition* out)
{
    if (out)
        *out = meter;
}

bool StaffItemTimeSignature::ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length)
{
    if (!StaffItem::ReadRecord(record, context, length))
        return false;
    const BoundedReader in(record, length);
    MeterDefinition read;
    read.numerator = in.U8At(42, meter.numerator);
    read.denominator = in.U8At(43, meter.denominator);
    read.beatsPerMeasure = in.U8At(44, meter.beatsPerMeasure);
    read.beatValueIn64ths = in.U8At(45, meter.beatValueIn64ths);
    // Goes through SetMeter so that a glyph code in the numerator byte restores the sign, and an
    // invalid meter is replaced.
    SetMeter(read);
    return true;
}

ChunkedBuffer* StaffItemTimeSignature::WriteRecord(ChunkedBuffer* chunk)
{
    RecordWriter writer(kTagMeter, kRecordLength, kRecordVersion);
    WriteItemRecordHead(writer, *this, static_cast<int16_t>(Marks().verticalOffset));
    // The glyph's code is written in place of the numerator. With the plain 4 of common time,
    // reading the record back would give the figures 4/4 and not the sign.
    const bool glyphForm = itemCode == kCommonTimeGlyph || itemCode == kCutTimeGlyph;
    writer.Put8(42, glyphForm ? static_cast<uint8_t>(itemCode) : meter.numerator);
    writer.Put8(43, meter.denominator);
    writer.Put8(44, meter.beatsPerMeasure);
    writer.Put8(45, meter.beatValueIn64ths);
    return WriteLabelRecord(writer.AppendTo(chunk));
}

void StaffItemTimeSignature::MouseDraggedTo(Point2D point) { MouseDragged(point.x, point.y); }

void StaffItemTimeSignature::MouseDragged(double dx, double dy)
{
    // A label being dragged takes the movement, and the item stays where it is.
    if (Marks().labelDrag && Marks().label) {
        Marks().label->MoveBy(dx, dy);
        ItemServices::RequestRedraw();
        return;
    }
    // The limit is the offset at which the item would touch the right edge of the one before. With
    // that one at 100 and 20 wide, and this item at 150 with offset 5, it is 120 + 5 - 150 = -25.
    // Without a previous item the offset cannot go below 0.
    double limit = 0;
    if (StaffItem* before = GetPrevious())
        limit = before->Marks().frame.origin.x + before->GetDrawWidth() + horizontalOffset - Marks().frameRect.origin.x;
    horizontalOffset = static_cast<float>(std::max(static_cast<double>(horizontalOffset) + dx, limit));
    if (Song* song = GetSong()) {
        song->RelayoutFromStart();
        song->Refresh();
    }
}

void StaffItemTimeSignature::ShowInfoPanel() { ItemServices::ShowMeterPanel(this); }

void StaffItemTimeSignature::Draw(Platform::DrawingContext* context, float x, Staff* onStaff)
{
    Staff* on = onStaff ? onStaff : staff;
    const double top = (on ? on->yPosition : 0) - 91 + systemHeight;
    const bool hidden = (flags & kItemHidden) != 0;
    // If the glyph is missing, the sign is drawn as figures by the branch below.
    if ((itemCode == kCutTimeGlyph || itemCode == kCommonTimeGlyph) && meterGlyph) {
        // The glyph fills the item's frame: its width by the staff's height.
        if (!hidden)
            ItemServices::DrawGlyphInRect(context, meterGlyph, Platform::MakeCGRect(x, top, frameWidth, 48));
    } else if (!numeratorText.empty() && !denominatorText.empty()) {
        if (!hidden) {
            // Two boxes 36 high, centred at 12 and 36 below top, put one figure in the middle of
            // each half of the 48-high frame.
            ItemServices::DrawTextInRect(context, numeratorText, font, Platform::MakeCGRect(x, top - 6, frameWidth, 36));
            ItemServices::DrawTextInRect(context, denominatorText, font,
                                         Platform::MakeCGRect(x, top + 18, frameWidth, 36));
        }
    }
    // The frame is set for a hidden item too, so it can still be marked as selected.
    SetFrame(x, top, frameWidth, 48);
    if (flags & kItemSelected)
        FillFrameByDifference(context);
    DrawLabel(context);
}

} // namespace CantavoCore
