#pragma once
// The drawing context on a QPainter: a widget's paint event, an image, a
// printer or a PDF writer. Declares Qt classes only: this header includes none.

#include "platform/graphics/DrawingContext.h"

#include <memory>

class QPainter;

namespace Platform {

class QPainterContext : public DrawingContext {
public:
    // Draws with the painter, which must stay active while the context is used.
    explicit QPainterContext(QPainter* painter);
    ~QPainterContext() override;
    QPainterContext(const QPainterContext&) = delete;
    QPainterContext& operator=(const QPainterContext&) = delete;

    QPainter* Painter() const;

    void SaveState() override;
    void RestoreState() override;
    void BeginPath() override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;
    void QuadCurveTo(double cx, double cy, double x, double y) override;
    void ClosePath() override;
    void AddEllipse(const CGRect& rect) override;
    void AddArcToPoint(double x1, double y1, double x2, double y2, double radius) override;
    CGRect PathBoundingBox() const override;
    void StrokePath() override;
    void FillPath() override;
    void StrokeRect(const CGRect& rect) override;
    void FillRect(const CGRect& rect) override;
    void StrokeEllipse(const CGRect& rect) override;
    void FillEllipse(const CGRect& rect) override;
    void SetLineWidth(double width) override;
    void SetLineCap(LineCap cap) override;
    void SetDash(double length) override;
    void SetStrokeRGBA(double r, double g, double b, double a) override;
    void SetFillRGBA(double r, double g, double b, double a) override;
    void SetBlendMode(BlendMode mode) override;
    void TranslateBy(double dx, double dy) override;
    void ScaleBy(double sx, double sy) override;
    void DrawImage(const Image& image, const CGPoint& at) override;
    void DrawImageInRect(const Image& image, const CGRect& rect) override;
    void DrawImageInRectWithOpacity(const Image& image, const CGRect& rect, double opacity) override;
    void DrawPdfPage(const PdfDocument& document, const CGRect& rect) override;
    // True on a printer or a PDF writer.
    bool DrawsPagesDirectly() const override;
    void DrawText(const std::string& utf8, const CGPoint& at, const Font& font) override;
    void DrawTextInRect(const std::string& utf8, const CGRect& rect, const Font& font) override;
    void DrawTextAligned(const std::string& utf8, const CGRect& rect, const Font& font,
                         TextAlignment alignment) override;

protected:
    // For contexts that make their painter after construction.
    QPainterContext();
    void SetPainter(QPainter* painter);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Draws into an image (its pixels, at its pixel ratio) until destroyed.
class ImageContext final : public QPainterContext {
public:
    explicit ImageContext(Image& image);
    ~ImageContext() override;

private:
    std::unique_ptr<QPainter> m_painter;
};

} // namespace Platform
