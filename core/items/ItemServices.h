#pragma once
// The services that score items use from the rest of the program: glyphs
// from the resource manager, fonts and text through the notation view, the
// drawing bridge's composite marks and the panels. Kept in one place so the
// items read as plain model code.

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace AppEngine {
class PDFResource;
}
namespace Platform {
class Font;
}

namespace CantavoCore {
class StaffItem;
using FontRef = std::shared_ptr<const Platform::Font>;

namespace ItemServices {

// The glyph "FON<n>.pdf" of the resource manager; null when it is missing.
AppEngine::PDFResource* LoadGlyph(const std::string& fileName);
// The same glyph by its number n, without building its name.
AppEngine::PDFResource* LoadNumberedGlyph(int number);
// The glyph's page size and draw size in whole points; (0, 0) without a glyph.
Platform::CGSize GlyphPageSize(AppEngine::PDFResource* glyph);
Platform::CGSize GlyphDrawSize(AppEngine::PDFResource* glyph);
// Draws the glyph into the context at a scale, or stretched into a rectangle.
void DrawGlyphAt(Platform::DrawingContext* context, AppEngine::PDFResource* glyph, double x,
                 double y, float scale);
void DrawGlyphInRect(Platform::DrawingContext* context, AppEngine::PDFResource* glyph,
                     const Platform::CGRect& rect);

FontRef SystemFont(double size);
FontRef BoldSystemFont(double size);
// Null when the platform has no font of that name.
FontRef NamedFont(const std::string& name, double size);
double FontPointSize(const FontRef& font);
double FontLeading(const FontRef& font);
std::string FontName(const FontRef& font);

// Text through the notation view: one-line size, text at a point (top left
// of the first line), text centred in a rectangle.
Platform::CGSize MeasureText(const std::wstring& text, const FontRef& font);
void DrawText(Platform::DrawingContext* context, const std::wstring& text, const FontRef& font,
              double x, double y);
void DrawColouredText(Platform::DrawingContext* context, const std::wstring& text,
                      const FontRef& font, const float rgba[4], double x, double y);
void DrawTextInRect(Platform::DrawingContext* context, const std::wstring& text,
                    const FontRef& font, const Platform::CGRect& rect);
// Text centred in a rectangle in a colour of its own (the view's drawing
// with attributes), into the context being drawn.
void DrawColouredTextInRect(Platform::DrawingContext* context, const std::wstring& text,
                            const FontRef& font, const float rgba[4], const Platform::CGRect& rect);

// Composite marks of the drawing bridge.
void HighlightRect(Platform::DrawingContext* context, const Platform::CGRect& rect);
void StrokeMarkerEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect);

// Notation view, main view and panels.
void RequestRedraw();
void ShowKeySignaturePanel(StaffItem* item);
void ShowClefPanel(StaffItem* item);
void ShowMeterPanel(StaffItem* item);
void ShowBarlinePanel(StaffItem* item);
void UnselectCurrentTool();
int32_t GetSelectedToolSet();
// The current activity's answer choice: its number and text; false without one.
bool CurrentAnswerChoice(uint32_t* number, std::wstring* text);
int32_t CurrentActivityType();
// Whether the running activity lets the mouse edit items of the kind; true without one.
bool AllowsItemEdit(int32_t kind);
// The notation scroll view's visible top and magnification (header drawing).
double VisibleTop();
double Magnification();

} // namespace ItemServices
} // namespace CantavoCore
