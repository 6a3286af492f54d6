#pragma once
// The time signature item: the common-time or cut-time glyph, or the two
// figures of its meter as text.

#include "core/items/StaffItem.h"

#include <string>

namespace CantavoCore {

class StaffItemTimeSignature : public StaffItem {
public:
    StaffItemTimeSignature();
    ~StaffItemTimeSignature() override;

    AppEngine::PDFResource* meterGlyph = nullptr;  // common or cut time, null for figures
    AppEngine::PDFResource* secondGlyph = nullptr; // not used
    int32_t numeratorValue = 4;
    int32_t denominatorValue = 4;
    std::wstring numeratorText = L"4";
    std::wstring denominatorText = L"4";
    FontRef font;
    MeterDefinition meter;

    void Draw(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    int32_t CalculateWidth() override;
    StaffItem* Duplicate() const override;
    int32_t GetBeatTicks() override;
    void SetMeter(const MeterDefinition& newMeter) override;
    void GetMeter(MeterDefinition* out) override;
    bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length) override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    void MouseDraggedTo(Point2D point) override;
    void MouseDragged(double dx, double dy) override;
    void ShowInfoPanel() override;

    static constexpr uint32_t kRecordLength = 46;
    static constexpr uint16_t kRecordVersion = 0x0100;

private:
    int32_t FigureFrameWidth() const;
};

} // namespace CantavoCore
