#pragma once
// A symbol: one glyph (bowing, ornament, arpeggio, coda, dynamic, or a
// hand-spelled sharp or flat) hung beside the notes. It takes no room in the
// layout: it keeps a horizontal offset from the nearest previous item that
// does and a vertical offset from the staff, and the user drags it anywhere.

#include "core/items/StaffItem.h"

namespace CantavoCore {

class StaffItemSymbol : public StaffItem {
public:
    // For the file reader: no code, no glyph.
    StaffItemSymbol();
    StaffItemSymbol(uint16_t type, Staff* owner);
    ~StaffItemSymbol() override;

    uint8_t dragging = 0;
    // Pressed on its glyph and not moved since.
    bool pressedInPlace = false;
    double dragOffsetX = 0;
    double dragOffsetY = 0;
    uint32_t reservedWord = 0;

    // Picks the glyph of the item code (a code without one keeps the glyph
    // as it was) and sizes the frame from it; returns the frame width.
    int32_t SetSymbolType();
    // Drawing scale of a symbol code.
    static float ScaleForCode(int code);
    // The glyph file of a symbol code; empty for a code without glyph.
    static const char* GlyphFileForCode(int code);
    // A symbol type the program knows: its code names a glyph file, whether
    // or not the file can be loaded.
    static bool IsKnownType(int code);

    void Draw(Platform::DrawingContext* context, float x, Staff* onStaff) override;
    StaffItem* Duplicate() const override;
    bool ReadRecord(const uint8_t* record, ItemReadContext* context, uint32_t length) override;
    ChunkedBuffer* WriteRecord(ChunkedBuffer* chunk) override;
    bool MouseDown(double x, double y) override;
    void MouseDraggedTo(Point2D point) override;
    void MouseDragged(double dx, double dy) override;
    void MouseUp() override;
    void SetItemType(uint16_t code) override;
    void PlaceAtPoint(double x, double y) override;
    int GetSymbolReservedWord() override;
    void ShowInfoPanel() override;

    static constexpr uint32_t kRecordLength = 42;
    static constexpr uint16_t kRecordVersion = 257;

protected:
    // Unless dragging: the frame's top from the staff and x from the
    // previous item that takes space (or the system's left margin).
    // `systemTop` is the staff's vertical position at the item.
    void PlaceFrameForDrawing(double systemTop);
    // Vertical offset of a point from the top of the staff's system (page
    // view: the system at y becomes the item's system).
    void OffsetFromPoint(double y);
    // Moves the symbol as a drag does.
    void MoveWithDrag(double dx, double dy);
    // True when the press was on the label (the label-drag field is set).
    bool PressLabel(double x, double y);
    // The drop: relocation, chain position, horizontal offset, relayout.
    void Drop();
    void CopySymbolFieldsFrom(const StaffItemSymbol& other);
};

} // namespace CantavoCore
