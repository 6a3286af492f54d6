#pragma once
// A drawing context that draws nothing and records every call with its
// arguments and the graphics state in force, for tests to read.

#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/PathBounds.h"

#include <array>
#include <string>
#include <vector>

namespace Platform {

struct RecordedState {
    std::array<double, 4> stroke{0, 0, 0, 1};
    std::array<double, 4> fill{0, 0, 0, 1};
    double lineWidth = 1.0;
    LineCap lineCap = LineCap::Butt;
    double dash = 0;
    BlendMode blendMode = BlendMode::Normal;
    // The affine transform (a, b, c, d, tx, ty): x' = a x + c y + tx, y' = b x + d y + ty.
    std::array<double, 6> transform{1, 0, 0, 1, 0, 0};
    int saveDepth = 0;

    bool operator==(const RecordedState&) const = default;
};

struct RecordedCall {
    // The member's name: "FillRect", "DrawText", "SetDash" ...
    std::string name;
    // Numeric arguments in order; a rectangle is x, y, width, height; a colour
    // r, g, b, a. DrawText and DrawTextInRect add the font size (DrawTextAligned
    // the font size and the alignment, 0 left, 1 centred, 2 right), DrawImage and
    // DrawImageInRect the image's width and height in points (WithOpacity then the opacity).
    std::vector<double> args;
    // The text drawn, the file name of a PDF page drawn, or empty.
    std::string text;
    // The font's name for text, empty otherwise.
    std::string font;
    // The state after the call (for a setter: including what it set).
    RecordedState state;
};

class RecordingContext final : public DrawingContext {
public:
    const std::vector<RecordedCall>& Calls() const { return m_calls; }
    std::vector<RecordedCall> CallsNamed(const std::string& name) const;
    std::vector<std::string> CallNames() const;
    void Clear() { m_calls.clear(); }
    const RecordedState& State() const { return m_state; }

    void SaveState() override;
    void RestoreState() override;
    void BeginPath() override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override;
    void QuadCurveTo(double cx, double cy, double x, double y) override;
    void ClosePath() override;
    void AddEllipse(const CGRect& rect) override;
    // Recorded as the corner, the point toward, the radius, then the two
    // tangent points (both the corner for a straight line).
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
    bool DrawsPagesDirectly() const override { return m_draws_pages; }
    // Records as a print would be drawn: glyphs as their pages.
    void SetDrawsPagesDirectly(bool pages) { m_draws_pages = pages; }
    void DrawText(const std::string& utf8, const CGPoint& at, const Font& font) override;
    void DrawTextInRect(const std::string& utf8, const CGRect& rect, const Font& font) override;
    void DrawTextAligned(const std::string& utf8, const CGRect& rect, const Font& font,
                         TextAlignment alignment) override;

private:
    void Record(const char* name, std::vector<double> args, std::string text = {}, std::string font = {});

    std::vector<RecordedCall> m_calls;
    RecordedState m_state;
    std::vector<RecordedState> m_saved;
    PathBounds m_bounds;
    // The path's current point, for the arcs that start from it.
    CGPoint m_current{};
    CGPoint m_subpath_start{};
    bool m_has_current = false;
    bool m_draws_pages = false;
};

} // namespace Platform
