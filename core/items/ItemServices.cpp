#include "core/items/ItemServices.h"

#include "core/song/RunningActivity.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/resources/ResourceManager.h"
#include "platform/graphics/Font.h"
#include "platform/strings/Utf8.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

namespace CantavoCore::ItemServices {

// ---- glyphs ------------------------------------------------------------------------

AppEngine::PDFResource* LoadGlyph(const std::string& fileName)
{
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    return manager ? manager->GetPDFResource(fileName) : nullptr;
}

AppEngine::PDFResource* LoadNumberedGlyph(int number)
{
    AppEngine::ResourceManager* manager = AppEngine::GetResourceManager();
    return manager ? manager->GetNumberedGlyph(number) : nullptr;
}

// The layout asks a glyph's sizes for every note it measures: once they are
// known they are read as they stand, without the calls that read them in.
Platform::CGSize GlyphPageSize(AppEngine::PDFResource* glyph)
{
    if (!glyph)
        return Platform::CGSize{};
    if (glyph->size.x != 0 || glyph->size.y != 0)
        return Platform::CGSize{glyph->size.x, glyph->size.y};
    return glyph->GetPageCGSize();
}

Platform::CGSize GlyphDrawSize(AppEngine::PDFResource* glyph)
{
    if (!glyph)
        return Platform::CGSize{};
    if (glyph->drawSize.x != 0 || glyph->drawSize.y != 0)
        return Platform::CGSize{glyph->drawSize.x, glyph->drawSize.y};
    return glyph->GetDrawCGSize();
}

void DrawGlyphAt(Platform::DrawingContext* context, AppEngine::PDFResource* glyph, double x, double y, float scale)
{
    if (!glyph || !context)
        return;
    Platform::ScopedCurrentContext current(context);
    glyph->DrawAt(x, y, scale);
}

void DrawGlyphInRect(Platform::DrawingContext* context, AppEngine::PDFResource* glyph, const Platform::CGRect& rect)
{
    if (!glyph || !context)
        return;
    Platform::ScopedCurrentContext current(context);
    glyph->DrawInContext(context, rect);
}

// ---- fonts ---------------------------------------------------------------------------

namespace {

// The fonts made so far by name and size. A font is never changed once
// made, so every text item of one font shares it: a file with a syllable
// under every note made one font each, looking for its file every time.
// The system font is kept apart from a named font of the name "System".
FontRef KeptFont(bool system, const std::string& name, double size, const std::function<FontRef()>& make)
{
    static std::mutex guard;
    static std::map<std::tuple<bool, std::string, double>, FontRef> kept;
    const std::lock_guard<std::mutex> lock(guard);
    const auto key = std::make_tuple(system, name, size);
    if (auto found = kept.find(key); found != kept.end())
        return found->second;
    FontRef made = make();
    // A name no font answers to is asked again: the font may come later.
    if (made)
        kept.emplace(key, made);
    return made;
}

} // namespace

FontRef SystemFont(double size)
{
    return KeptFont(true, std::string(), size,
                    [size] { return std::make_shared<const Platform::Font>(Platform::Font::SystemFont(size)); });
}

FontRef BoldSystemFont(double size)
{
    return std::make_shared<const Platform::Font>(Platform::Font::BoldSystemFont(size));
}

FontRef NamedFont(const std::string& name, double size)
{
    return KeptFont(false, name, size, [&name, size]() -> FontRef {
        Platform::Font font(name, size);
        if (font.IsNull())
            return nullptr;
        return std::make_shared<const Platform::Font>(std::move(font));
    });
}

double FontPointSize(const FontRef& font) { return font ? font->PointSize() : 0; }

// The platform's fonts report no leading of their own: lines are set solid.
double FontLeading(const FontRef&) { return 0; }

std::string FontName(const FontRef& font) { return font ? font->Name() : std::string(); }

// ---- text through the notation view ------------------------------------------------

Platform::CGSize MeasureText(const std::wstring& text, const FontRef& font)
{
    if (!font)
        return {};
    return ::GetWTextSize(text, font.get(), static_cast<int32_t>(font->PointSize()));
}

void DrawText(Platform::DrawingContext*, const std::wstring& text, const FontRef& font, double x, double y)
{
    if (font)
        ::DrawNotationText(text, font.get(), static_cast<int32_t>(font->PointSize()), x, y);
}

void DrawColouredText(Platform::DrawingContext* context, const std::wstring& text, const FontRef& font,
                      const float rgba[4], double x, double y)
{
    // Text takes the fill colour in force; the caller's state comes back after.
    if (!context || !font) {
        DrawText(context, text, font, x, y);
        return;
    }
    context->SaveState();
    context->SetFillRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    context->DrawText(Platform::Utf8FromWide(text), Platform::CGPoint{x, y}, *font);
    context->RestoreState();
}

void DrawColouredTextInRect(Platform::DrawingContext* context, const std::wstring& text, const FontRef& font,
                            const float rgba[4], const Platform::CGRect& rect)
{
    if (!context || !font)
        return;
    context->SaveState();
    context->SetFillRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
    context->DrawTextInRect(Platform::Utf8FromWide(text), rect, *font);
    context->RestoreState();
}

void DrawTextInRect(Platform::DrawingContext*, const std::wstring& text, const FontRef& font,
                    const Platform::CGRect& rect)
{
    if (font)
        ::DrawWTextInRect(text, font.get(), rect);
}

// ---- marks -----------------------------------------------------------------------------

void HighlightRect(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    ::ContextHighlightRect(context, rect);
}

void StrokeMarkerEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    ::ContextStrokeMarkerEllipse(context, rect);
}

// ---- views and panels ---------------------------------------------------------------------

void RequestRedraw() { ::NotationViewRequestRedraw(); }
void ShowKeySignaturePanel(StaffItem* item) { ::ShowInfoForKeySignatureItem(item); }
void ShowClefPanel(StaffItem* item) { ::ShowInfoForClefItem(item); }
void ShowMeterPanel(StaffItem* item) { ::ShowInfoForMeterItem(item); }
void ShowBarlinePanel(StaffItem* item) { ::ShowOptionsForBarline(item); }
void UnselectCurrentTool() { ::UnselectCurrentTool(); }
int32_t GetSelectedToolSet() { return ::GetSelectedToolSet(); }

bool CurrentAnswerChoice(uint32_t* number, std::wstring* text)
{
    return RunningActivity::ChosenAnswer(number, text);
}

int32_t CurrentActivityType() { return RunningActivity::Type(); }
bool AllowsItemEdit(int32_t kind) { return RunningActivity::AllowsItemEdit(kind); }

double VisibleTop() { return ::DocumentVisibleRect().origin.y; }

double Magnification()
{
    const float zoom = ::GetZoomFactor();
    return zoom > 0 ? zoom : 1.0;
}

} // namespace CantavoCore::ItemServices
