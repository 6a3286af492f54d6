/*
 * Turns flat drawing calls into operations on a platform drawing context, which reaches the code
 * in one of three ways. The Context functions are handed it, the notation and tempo mark functions
 * ask the notation view's receiver for it, and the two colour setters take the current platform
 * context. With no context, a call draws nothing and changes no state. The marks made of several
 * steps save the graphics state first and restore it last, while the single-step wrappers leave
 * their changes in force for whatever is drawn next.
 */
#include "framework/bridge/DrawingBridge.h"

#include "framework/bridge/BridgeHub.h"
#include "framework/resources/PDFResource.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Font.h"
#include "platform/strings/Utf8.h"

namespace {

// Null has two causes, no registered notation view or a view without a context, and callers treat
// both alike. The lookup is repeated for each drawing call, so no context is held here after its
// view has gone.
Platform::DrawingContext* NotationViewContext()
{
    NotationViewReceiver* view = BridgeReceiver<NotationViewReceiver>();
    return view ? view->NotationViewGetContext() : nullptr;
}

// Difference blending gives |source - backdrop| per channel, so opaque red flips the red channel
// and leaves green and blue: white (1, 1, 1) becomes (0, 1, 1), and a second pass gives white
// again. Blend mode and fill colour stay changed, so callers put this between SaveState and
// RestoreState.
void InvertWithRed(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    context->SetBlendMode(Platform::BlendMode::Difference);
    context->SetFillRGBA(1, 0, 0, 1);
    context->FillRect(rect);
}

} // namespace

// Needs a matching ContextRestoreState on the same context. A null context is skipped in both, so
// the pair stays balanced.
void ContextSaveState(Platform::DrawingContext* context)
{
    if (context)
        context->SaveState();
}

void ContextRestoreState(Platform::DrawingContext* context)
{
    if (context)
        context->RestoreState();
}

// A path is built up in the context over several calls, from here through the move, line and curve
// wrappers, and shows only once it is stroked or filled.
void ContextBeginPath(Platform::DrawingContext* context)
{
    if (context)
        context->BeginPath();
}

void ContextMoveTo(Platform::DrawingContext* context, float x, float y)
{
    if (context)
        context->MoveTo(x, y);
}

void ContextLineTo(Platform::DrawingContext* context, float x, float y)
{
    if (context)
        context->LineTo(x, y);
}

void ContextCurveTo(Platform::DrawingContext* context, float c1x, float c1y, float c2x, float c2y,
                    float x, float y)
{
    if (context)
        context->CurveTo(c1x, c1y, c2x, c2y, x, y);
}

void ContextQuadCurveTo(Platform::DrawingContext* context, float cx, float cy, float x, float y)
{
    if (context)
        context->QuadCurveTo(cx, cy, x, y);
}

void ContextClosePath(Platform::DrawingContext* context)
{
    if (context)
        context->ClosePath();
}

void ContextAddEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    if (context)
        context->AddEllipse(rect);
}

// A null context gives a zero rectangle, which looks the same as an empty box at the origin.
Platform::CGRect ContextGetPathBoundingBox(Platform::DrawingContext* context)
{
    return context ? context->PathBoundingBox() : Platform::CGRect{};
}

void ContextStrokePath(Platform::DrawingContext* context)
{
    if (context)
        context->StrokePath();
}

void ContextFillPath(Platform::DrawingContext* context)
{
    if (context)
        context->FillPath();
}

void ContextStrokeRect(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    if (context)
        context->StrokeRect(rect);
}

void ContextStrokeEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    if (context)
        context->StrokeEllipse(rect);
}

void ContextFillEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    if (context)
        context->FillEllipse(rect);
}

void ContextSetLineWidth(Platform::DrawingContext* context, float width)
{
    if (context)
        context->SetLineWidth(width);
}

void ContextSetLineCap(Platform::DrawingContext* context, int32_t cap)
{
    // The range check comes before the cast, so a 3 or a -1 never becomes an enumerator that
    // LineCap lacks.
    if (!context || cap < 0 || cap > 2)
        return;
    context->SetLineCap(static_cast<Platform::LineCap>(cap));
}

void ContextSetDash(Platform::DrawingContext* context, float length)
{
    if (context)
        context->SetDash(length);
}

void ContextSetStrokeRGBA(Platform::DrawingContext* context, float r, float g, float b, float a)
{
    if (context)
        context->SetStrokeRGBA(r, g, b, a);
}

void ContextSetFillRGBA(Platform::DrawingContext* context, float r, float g, float b, float a)
{
    if (context)
        context->SetFillRGBA(r, g, b, a);
}

void ContextStrokeMarkerEllipse(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    if (!context)
        return;
    context->SaveState();
    context->SetStrokeRGBA(1, 0, 0, 0.4);
    context->SetLineWidth(3);
    context->StrokeEllipse(rect);
    context->RestoreState();
}

void ContextHighlightRect(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    if (!context)
        return;
    context->SaveState();
    InvertWithRed(context, rect);
    context->RestoreState();
}

void FillNotationRect(const Platform::CGRect& rect, float r, float g, float b, float a)
{
    Platform::DrawingContext* context = NotationViewContext();
    if (!context)
        return;
    // No state is saved here, so this fill colour stays on the notation view's context after the
    // return.
    context->SetFillRGBA(r, g, b, a);
    context->FillRect(rect);
}


void DrawPerformanceDirectionWithLine(const std::wstring& text, bool highlighted, const Platform::CGRect& rect)
{
    Platform::DrawingContext* context = NotationViewContext();
    if (!context)
        return;
    const double x = rect.origin.x, y = rect.origin.y;
    const double w = rect.size.width, h = rect.size.height;
    context->SaveState();
    context->BeginPath();
    // For a rectangle at (10, 20) of 100 by 30, the line runs (10, 50), (10, 20), (110, 20), (110,
    // 50), and the highlight square below starts at (94, 34).
    context->MoveTo(x, y + h);
    context->LineTo(x, y);
    context->LineTo(x + w, y);
    context->LineTo(x + w, y + h);
    context->StrokePath();
    context->DrawText(Platform::Utf8FromWide(text), Platform::CGPoint{x + 4, y}, Platform::Font::SystemFont(12));
    if (highlighted) {
        context->SetStrokeRGBA(0, 0, 0.5, 0.5);
        // The square is stroked before the inversion because InvertWithRed leaves Difference
        // blending on, which would alter the square's colour too.
        context->StrokeRect(Platform::MakeCGRect(x + w - 16, y + h - 16, 16, 16));
        InvertWithRed(context, rect);
    }
    context->RestoreState();
}

void DrawPerformanceDirectionText(AppEngine::PDFResource* glyph, const std::wstring& text, bool highlighted,
                                  const Platform::CGRect& rect)
{
    Platform::DrawingContext* context = NotationViewContext();
    if (!context)
        return;
    const double x = rect.origin.x, y = rect.origin.y;
    context->SaveState();
    if (glyph) {
        // Glyphs draw into the current context.
        Platform::ScopedCurrentContext current(context);
        // DrawAt takes no context, so the scoped object above makes the notation view's context
        // current for this call and ends before the text is drawn.
        glyph->DrawAt(x, y, 2.0f);
    }
    context->DrawText(Platform::Utf8FromWide(text), Platform::CGPoint{x + 10, y + 5},
                      Platform::Font::SystemFont(12));
    // Comes after the glyph and the text so that both are inverted along with the box.
    if (highlighted)
        InvertWithRed(context, Platform::MakeCGRect(x, y, 48, 25));
    context->RestoreState();
}

void SetRedDrawingColor()
{
    if (Platform::DrawingContext* context = Platform::CurrentDrawingContext()) {
        context->SetFillRGBA(1, 0, 0, 1);
        context->SetStrokeRGBA(1, 0, 0, 1);
    }
}

// Sets opaque black rather than bringing back the colours that were in force before
// SetRedDrawingColor.
void SetBlackDrawingColor()
{
    if (Platform::DrawingContext* context = Platform::CurrentDrawingContext()) {
        context->SetFillRGBA(0, 0, 0, 1);
        context->SetStrokeRGBA(0, 0, 0, 1);
    }
}

Platform::CGSize MeasureTextWithFont(const std::string& text, const Platform::Font* font)
{
    return font ? font->TextSize(text) : Platform::CGSize{};
}

// Goes through the UTF-8 overload, so both forms of a text measure alike and the null font check
// is needed only there.
Platform::CGSize MeasureTextWithFont(const std::wstring& text, const Platform::Font* font)
{
    return MeasureTextWithFont(Platform::Utf8FromWide(text), font);
}
