#pragma once
// The bar line item. Besides dividing measures it carries the measure
// number and the user's numbering start, the repeat count, the spacing of
// the measure it closes, system and page breaks, segment marks and the da
// capo, dal segno and fine flags.

#include "core/items/OutOfLineFields.h"
#include "core/items/StaffItem.h"

namespace CantavoCore {

enum BarType : uint16_t {
    kBarSingle = 162,
    kBarStartDouble = 163,
    kBarEndDouble = 164,
    kBarStartRepeat = 165,
    kBarEndRepeat = 166,
    kBarThinDouble = 169,
    kBarDoubleRepeat = 170,
};

class StaffItemBar;

// What a bar line keeps that only a drag of its measure's width and the
// record read (see StaffItemBar::Rare).
struct BarRareFields {
    int32_t reservedValue = 0;
    float dragDelta = 0;
    float measureBaseWidth = 0;
    float pressX = 0;
    StaffItemBar* previousBar = nullptr;
};

class StaffItemBar : public StaffItem {
public:
    explicit StaffItemBar(uint16_t barType);
    ~StaffItemBar() override;

    int32_t numberingStart = 0;
    int32_t repeatCount = 0;
    int32_t beatOffset = 0;
    int32_t connectorWidth = 0;
    AppEngine::PDFResource* connectorGlyph = nullptr;

    // The drag's state and the record's unused field, which no pass of the
    // layout reads: in a record of their own, made on the first write of a
    // value other than the default, read as the defaults while there is none.
    const BarRareFields& Rare() const { return rareFields.Get(); }
    BarRareFields& RareForWrite() { return rareFields.ForWrite(); }
    // Sets one of them, making no record to hold a default.
    template <typename T, typename V>
    void SetRare(T BarRareFields::*field, V value)
    {
        rareFields.Set(field, value);
    }

    void Draw(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    int32_t CalculateWidth() override;
    int32_t CalculateChordWidth() override;
    StaffItem* Duplicate() const override;
    int32_t GetBeatOffset() override;
    void SetBeatOffset(int32_t offset) override;
    bool HasNumberingStart() override;
    int32_t GetMeasureNumber() override;
    int32_t GetDrawWidth() override;
    int GetEndingNumber() override;
    int SetEndingNumber(int number) override;
    bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length) override;
    StaffItem* PreviousInMeasureOfVoice(int voice) override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    bool MouseDown(double x, double y) override;
    void MouseDraggedTo(Point2D point) override;
    void MouseDragged(double dx, double dy) override;
    void SetItemType(uint16_t code) override;
    void ShowInfoPanel() override;
    int32_t GetNumberingStart() override;

    void SetMeasureSpacing(uint32_t perMilleValue);
    void SetStartSegment();
    void ClearStartSegment();
    void SetEndSegment();
    void SetNoSegment();

    // Whether the measure number shows at this bar line under a numbering mode.
    static bool ShowsNumberInMode(int32_t number, int32_t mode);

    static constexpr uint32_t kRecordLength = 49;
    static constexpr uint16_t kRecordVersion = 0x0100;

private:
    OutOfLineFields<BarRareFields> rareFields;
};

} // namespace CantavoCore
