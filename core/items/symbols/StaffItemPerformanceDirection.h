#pragma once
// A performance direction: fermata, segno, coda, first and second ending
// brackets, crescendo and decrescendo hairpins, tempo changes and the
// interval labels of the counterpoint checks. It hangs on the staff as a
// symbol does; endings and hairpins are resized by a handle, tempo changes
// carry a tempo value that playback obeys.

#include "core/items/symbols/StaffItemSymbol.h"

#include <string>

namespace CantavoCore {

class StaffItemPerformanceDirection : public StaffItemSymbol {
public:
    enum : int {
        kFermata = 138,
        kFermataBelow = 139,
        kSegno = 154,
        kCoda = 155,
        kEndingOpen = 156,
        kEndingClosed = 157,
        kCrescendo = 158,
        kDecrescendo = 159,
        kTempoChange = 207,
        kIntervalLabel = 415,
    };
    static constexpr uint32_t kTempoObeyed = 0x100;
    static constexpr uint32_t kPrinted = 0x400000;
    static constexpr uint32_t kTempoAsPercent = 0x40000000;

    // For the readers: ending number 0, empty texts, no glyph.
    StaffItemPerformanceDirection();
    StaffItemPerformanceDirection(int code, Staff* owner);
    ~StaffItemPerformanceDirection() override;

    uint8_t resizing = 0;
    int16_t endingNumber = 0;
    int16_t tempoValue = 100;
    int16_t tempoUnit = 2;
    std::wstring tempoText;
    Platform::CGRect handle{};
    std::wstring directionText;
    int32_t textSize = 12;

    // The tempo table of the 'TemC' record, and the index a value is written with.
    static int TempoTableEntry(int index);
    static int TempoIndexForValue(int value);
    // Quarter notes per minute of a tempo change of `percent` in a song at
    // `tempo`: the mark and its panel show this one figure.
    static int QNotesPerMinute(int tempo, int percent);

    // The width its drawing takes from its frame's left: a ppp or fff, which
    // has no frame of its own, that of its two glyphs.
    double DrawnWidth() const;

    void Draw(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    StaffItem* Duplicate() const override;
    int GetTempoValue() override;
    int GetEndingNumber() override;
    int SetEndingNumber(int number) override;
    bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length) override;
    void ReadExtraRecord(const uint8_t* record, uint32_t length) override;
    bool IsMeasureFiller() override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    bool MouseDown(double x, double y) override;
    void MouseDraggedTo(Point2D point) override;
    void MouseDragged(double dx, double dy) override;
    void MouseUp() override;
    bool IsHandleGrabbed() override;
    void PlaceAtPoint(double x, double y) override;
    void ShowInfoPanel() override;
    void SetTempoValue(int percent) override;
    void GetDirectionText(std::wstring* out) override;
    void SetLabelText(const std::wstring& text) override;
    void SetDirectionText(const std::wstring& text) override;
    void SetLabelFontSize(int size) override;

    static constexpr uint32_t kPerfLength = 42;
    static constexpr uint32_t kEndingLength = 51;
    static constexpr uint32_t kTempoLength = 50;

    // Where an ending's bracket or a hairpin ends, in the staff's layout
    // (its own place for any other direction).
    int32_t CarriedEnd();
    // The part of an ending's bracket or a hairpin that lies in a system
    // after its own, from fromX to its end or the system's right edge; the
    // page x of a layout x is the layout x plus pageOffset. An ending's line
    // closes with its hook where it ends; a hairpin goes on opening or
    // closing from where it was cut.
    void DrawCarriedInto(Platform::DrawingContext* context, double systemTop, double pageOffset, double fromX,
                         double rightEdge);

private:
    void DrawWithoutGlyph(Platform::DrawingContext* context);
    bool carriedOn = false;  // the drawing stops at the system's end
    double wholeWidth = 0;   // the width before that cut
};

} // namespace CantavoCore
