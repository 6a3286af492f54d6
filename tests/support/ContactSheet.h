// Contact sheets: drawings made into an image through the Qt back end and
// written as PNG files that a person looks at once; the tests check ink.

#pragma once

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "tests/support/RecordingHub.h"

#include <string>

namespace TestSupport {

// The notation view's text drawing, done into the sheet (ASCII only).
class SheetTextHub : public RecordingHub {
public:
    Platform::DrawingContext* sheet = nullptr;
    void DrawNotationText(const std::wstring& text, const Platform::Font* font, int32_t size, double x,
                          double y) override
    {
        RecordingHub::DrawNotationText(text, font, size, x, y);
        if (!sheet || !font)
            return;
        std::string ascii;
        for (wchar_t c : text)
            ascii.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
        sheet->DrawText(ascii, Platform::CGPoint{x, y}, *font);
    }
};

// The pixels of row y from fromX up to toX that are not white.
inline int InkInRow(const Platform::Image& image, int y, int fromX, int toX)
{
    int ink = 0;
    for (int x = fromX; x < toX; ++x)
        if ((image.PixelAt(x, y) & 0x00FFFFFF) != 0x00FFFFFF)
            ++ink;
    return ink;
}

} // namespace TestSupport
