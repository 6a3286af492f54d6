#pragma once
// The key signature item: a standard signature of up to seven sharps or
// flats, or a custom one with one accidental per letter. Draws its
// accidentals from the two accidental glyphs, placed per clef.

#include "core/items/StaffItem.h"

namespace CantavoCore {

class StaffItemKeySignature : public StaffItem {
public:
    StaffItemKeySignature(const KeyDefinition& key, Staff* onStaff);
    ~StaffItemKeySignature() override;

    KeyDefinition key;

    void Draw(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    int32_t CalculateWidth() override;
    int32_t CalculateChordWidth() override;
    StaffItem* Duplicate() const override;
    void SetKey(const KeyDefinition& newKey) override;
    void SetKeyAndWidth(const KeyDefinition& newKey) override;
    void GetKey(KeyDefinition* out) override;
    bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length) override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    void MouseDraggedTo(Point2D point) override;
    void MouseDragged(double dx, double dy) override;
    void ShowInfoPanel() override;

    StaffItemKeySignature* NextKeySignature();
    void TransposeBy(int delta);
    void Randomize();
    void DrawInHeader(Platform::DrawingContext* context, Staff* onStaff);

    static constexpr uint32_t kRecordLength = 48;
    static constexpr uint16_t kRecordVersion = 0x0101;

private:
    // Widths of a standard key from the table by signature.
    void SetTableWidths();
    // Draws the accidentals from (x, y0); returns the total advance and the
    // highest y reached. Scales and advances differ between score and header.
    struct Pass {
        double sharpScale, flatScale;
        double sharpAdvance, flatAdvance, customFlatAdvance;
        double stepUnit;
    };
    double DrawAccidentals(Platform::DrawingContext* context, double x, double y0, const Pass& pass,
                           double* top);
};

} // namespace CantavoCore
