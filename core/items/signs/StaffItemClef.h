#pragma once
// The clef item. A staff normally begins with one; further clef items change
// the clef in the course of the staff. Draws its glyph scaled from a PDF
// glyph, and the measure number when it belongs to a system header.

#include "core/items/StaffItem.h"

namespace CantavoCore {

class StaffItemClef : public StaffItem {
public:
    StaffItemClef();
    explicit StaffItemClef(const ClefDefinition& clef);
    ~StaffItemClef() override;

    int32_t clefIndex = 0; // clef number - 1
    ClefDefinition clef;

    void Draw(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    int32_t CalculateWidth() override;
    bool IsOrdinaryItem() override;
    StaffItem* Duplicate() const override;
    void SetClef(const ClefDefinition& newClef) override;
    void GetClef(ClefDefinition* out) override;
    bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length) override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    void MouseDraggedTo(Point2D point) override;
    void MouseDragged(double dx, double dy) override;
    void ShowInfoPanel() override;

    void DrawInHeader(Platform::DrawingContext* context, double x, double y);

    // The value the record carries at offset 18: 3 x the clef's displacement
    // plus the glyph code's offset.
    int16_t RecordVerticalValue() const;

    static constexpr uint32_t kRecordLength = 44;
    static constexpr uint16_t kRecordVersion = 0x0100;

private:
    // Stores the clef, takes glyph, code and height from the table, loads the
    // glyph and recomputes the width.
    void ApplyClef(const ClefDefinition& newClef);
    float Scale() const;
    int32_t Placement() const;
};

} // namespace CantavoCore
