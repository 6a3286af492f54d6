#include "core/items/ItemServices.h"

namespace CantavoCore::ItemServices {

AppEngine::PDFResource* LoadGlyph(const std::string&) { return nullptr; }
Platform::CGSize GlyphPageSize(AppEngine::PDFResource*) { return {}; }
Platform::CGSize GlyphDrawSize(AppEngine::PDFResource*) { return {}; }
void DrawGlyphAt(Platform::DrawingContext*, AppEngine::PDFResource*, double, double, float) {}
void DrawGlyphInRect(Platform::DrawingContext*, AppEngine::PDFResource*, const Platform::CGRect&) {}
FontRef SystemFont(double) { return nullptr; }
FontRef BoldSystemFont(double) { return nullptr; }
FontRef NamedFont(const std::string&, double) { return nullptr; }
double FontPointSize(const FontRef&) { return 0; }
double FontLeading(const FontRef&) { return 0; }
std::string FontName(const FontRef&) { return {}; }
Platform::CGSize MeasureText(const std::wstring&, const FontRef&) { return {}; }
void DrawText(Platform::DrawingContext*, const std::wstring&, const FontRef&, double, double) {}
void DrawColouredText(Platform::DrawingContext*, const std::wstring&, const FontRef&, const float[4], double, double) {}
void DrawTextInRect(Platform::DrawingContext*, const std::wstring&, const FontRef&, const Platform::CGRect&) {}
void HighlightRect(Platform::DrawingContext*, const Platform::CGRect&) {}
void StrokeMarkerEllipse(Platform::DrawingContext*, const Platform::CGRect&) {}
void RequestRedraw() {}
void ShowKeySignaturePanel(StaffItem*) {}
void ShowClefPanel(StaffItem*) {}
void ShowMeterPanel(StaffItem*) {}
void ShowBarlinePanel(StaffItem*) {}
void UnselectCurrentTool() {}
int32_t GetSelectedToolSet() { return 0; }
bool CurrentAnswerChoice(uint32_t*, std::wstring*) { return false; }
int32_t CurrentActivityType() { return 0; }
double VisibleTop() { return 0; }
double Magnification() { return 1; }

} // namespace CantavoCore::ItemServices
