/*
 * Turns drawing calls into a list of entries that can be compared afterwards. A setter first
 * changes the current state, then appends an entry holding a copy of it, so the order inside those
 * methods matters. Path calls also extend a running bounding box and track the current point, from
 * which arcs start; stroking or filling the path empties the box. Saved states form a stack whose
 * height is kept in the state as its depth.
 */
#include "platform/graphics/RecordingContext.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PdfDocument.h"

#include <filesystem>

namespace Platform {

namespace {

// Gives the rectangle calls one shared argument order; calls with more values append them from
// index 4.
std::vector<double> RectArgs(const CGRect& rect)
{
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

} // namespace

std::vector<RecordedCall> RecordingContext::CallsNamed(const std::string& name) const
{
    std::vector<RecordedCall> result;
    for (const RecordedCall& call : m_calls)
        if (call.name == name)
            result.push_back(call);
    return result;
}

std::vector<std::string> RecordingContext::CallNames() const
{
    std::vector<std::string> names;
    names.reserve(m_calls.size());
    for (const RecordedCall& call : m_calls)
        names.push_back(call.name);
    return names;
}

void RecordingContext::Record(const char* name, std::vector<double> args, std::string text, std::string font)
{
    // Copies the state as it stands now, so later setters leave earlier entries unchanged. A
    // caller that changes the state must do so before coming here.
    m_calls.push_back(RecordedCall{name, std::move(args), std::move(text), std::move(font), m_state});
}

void RecordingContext::SaveState()
{
    // Pushed before the depth changes, so the saved copy keeps the outer depth: the first save
    // stores depth 0 and records depth 1.
    m_saved.push_back(m_state);
    m_state.saveDepth = static_cast<int>(m_saved.size());
    Record("SaveState", {});
}

void RecordingContext::RestoreState()
{
    // An unmatched restore leaves the state alone but is still recorded, so the imbalance shows in
    // the calls.
    if (!m_saved.empty()) {
        m_state = m_saved.back();
        m_saved.pop_back();
        m_state.saveDepth = static_cast<int>(m_saved.size());
    }
    Record("RestoreState", {});
}

void RecordingContext::BeginPath()
{
    m_bounds.Clear();
    m_has_current = false;
    Record("BeginPath", {});
}

void RecordingContext::MoveTo(double x, double y)
{
    m_bounds.Include(x, y);
    m_current = m_subpath_start = {x, y};
    m_has_current = true;
    Record("MoveTo", {x, y});
}

void RecordingContext::LineTo(double x, double y)
{
    m_bounds.Include(x, y);
    m_current = {x, y};
    m_has_current = true;
    Record("LineTo", {x, y});
}

void RecordingContext::CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    // Control points count towards the box, so it can be larger than the curve itself: from (0,0)
    // with controls (0,100) and (100,100) to (100,0) the curve rises to 75 but the box to 100.
    m_bounds.Include(c1x, c1y);
    m_bounds.Include(c2x, c2y);
    m_bounds.Include(x, y);
    m_current = {x, y};
    m_has_current = true;
    Record("CurveTo", {c1x, c1y, c2x, c2y, x, y});
}

void RecordingContext::QuadCurveTo(double cx, double cy, double x, double y)
{
    m_bounds.Include(cx, cy);
    m_bounds.Include(x, y);
    m_current = {x, y};
    m_has_current = true;
    Record("QuadCurveTo", {cx, cy, x, y});
}

void RecordingContext::ClosePath()
{
    // Closing returns the current point to where the subpath began, so a following arc starts
    // there.
    m_current = m_subpath_start;
    Record("ClosePath", {});
}

void RecordingContext::AddEllipse(const CGRect& rect)
{
    m_bounds.IncludeRect(rect);
    Record("AddEllipse", RectArgs(rect));
}

void RecordingContext::AddArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    // Without a current point the arc starts at its own corner. From (0,0) with corner (10,0), a
    // point toward (10,10) and radius 4, the tangent points are (6,0) and (10,4).
    const CGPoint from = m_has_current ? m_current : CGPoint{x1, y1};
    const ArcToPointGeometry arc = ArcToPoint(from, {x1, y1}, {x2, y2}, radius);
    m_bounds.Include(arc.start.x, arc.start.y);
    if (!arc.straight) {
        m_bounds.Include(arc.control1.x, arc.control1.y);
        m_bounds.Include(arc.control2.x, arc.control2.y);
    }
    m_bounds.Include(arc.end.x, arc.end.y);
    // With no earlier point, the arc's end becomes the start that ClosePath returns to; this test
    // must come before the flag is set below.
    if (!m_has_current)
        m_subpath_start = arc.end;
    m_current = arc.end;
    m_has_current = true;
    Record("AddArcToPoint", {x1, y1, x2, y2, radius, arc.start.x, arc.start.y, arc.end.x, arc.end.y});
}

CGRect RecordingContext::PathBoundingBox() const
{
    return m_bounds.Box();
}

void RecordingContext::StrokePath()
{
    Record("StrokePath", {});
    // The painted path is used up: PathBoundingBox then covers just what is added afterwards.
    m_bounds.Clear();
}

void RecordingContext::FillPath()
{
    Record("FillPath", {});
    m_bounds.Clear();
}

void RecordingContext::StrokeRect(const CGRect& rect)
{
    Record("StrokeRect", RectArgs(rect));
}

void RecordingContext::FillRect(const CGRect& rect)
{
    Record("FillRect", RectArgs(rect));
}

void RecordingContext::StrokeEllipse(const CGRect& rect)
{
    Record("StrokeEllipse", RectArgs(rect));
}

void RecordingContext::FillEllipse(const CGRect& rect)
{
    Record("FillEllipse", RectArgs(rect));
}

void RecordingContext::SetLineWidth(double width)
{
    m_state.lineWidth = width;
    Record("SetLineWidth", {width});
}

void RecordingContext::SetLineCap(LineCap cap)
{
    m_state.lineCap = cap;
    Record("SetLineCap", {static_cast<double>(cap)});
}

void RecordingContext::SetDash(double length)
{
    m_state.dash = length;
    Record("SetDash", {length});
}

void RecordingContext::SetStrokeRGBA(double r, double g, double b, double a)
{
    m_state.stroke = {r, g, b, a};
    Record("SetStrokeRGBA", {r, g, b, a});
}

void RecordingContext::SetFillRGBA(double r, double g, double b, double a)
{
    m_state.fill = {r, g, b, a};
    Record("SetFillRGBA", {r, g, b, a});
}

void RecordingContext::SetBlendMode(BlendMode mode)
{
    m_state.blendMode = mode;
    // 1 stands for Difference and 0 for any other mode; the mode itself is in the entry's state.
    Record("SetBlendMode", {mode == BlendMode::Difference ? 1.0 : 0.0});
}

void RecordingContext::TranslateBy(double dx, double dy)
{
    auto& t = m_state.transform;
    // The offset is given in current coordinates, so it goes through the present scale: after
    // ScaleBy(2, 3), TranslateBy(5, 1) adds 10 to tx and 3 to ty.
    t[4] += t[0] * dx + t[2] * dy;
    t[5] += t[1] * dx + t[3] * dy;
    Record("TranslateBy", {dx, dy});
}

void RecordingContext::ScaleBy(double sx, double sy)
{
    auto& t = m_state.transform;
    // Scales the axes and leaves t[4] and t[5], so the current origin stays put: TranslateBy(5, 1)
    // then ScaleBy(2, 3) keeps the offset (5, 1).
    t[0] *= sx;
    t[1] *= sx;
    t[2] *= sy;
    t[3] *= sy;
    Record("ScaleBy", {sx, sy});
}

void RecordingContext::DrawImage(const Image& image, const CGPoint& at)
{
    CGSize size = image.Size();
    Record("DrawImage", {at.x, at.y, size.width, size.height});
}

void RecordingContext::DrawImageInRect(const Image& image, const CGRect& rect)
{
    CGSize size = image.Size();
    std::vector<double> args = RectArgs(rect);
    args.push_back(size.width);
    args.push_back(size.height);
    Record("DrawImageInRect", std::move(args));
}

void RecordingContext::DrawImageInRectWithOpacity(const Image& image, const CGRect& rect, double opacity)
{
    CGSize size = image.Size();
    std::vector<double> args = RectArgs(rect);
    args.push_back(size.width);
    args.push_back(size.height);
    args.push_back(opacity);
    Record("DrawImageInRectWithOpacity", std::move(args));
}

void RecordingContext::DrawPdfPage(const PdfDocument& document, const CGRect& rect)
{
    // A document that is not open leaves no entry at all. The directory is dropped from the path,
    // so entries do not depend on where the file lies.
    if (document.IsOpen())
        Record("DrawPdfPage", RectArgs(rect), std::filesystem::path(document.FilePath()).filename().string());
}

void RecordingContext::DrawText(const std::string& utf8, const CGPoint& at, const Font& font)
{
    Record("DrawText", {at.x, at.y, font.PointSize()}, utf8, font.Name());
}

void RecordingContext::DrawTextInRect(const std::string& utf8, const CGRect& rect, const Font& font)
{
    std::vector<double> args = RectArgs(rect);
    args.push_back(font.PointSize());
    Record("DrawTextInRect", std::move(args), utf8, font.Name());
}

void RecordingContext::DrawTextAligned(const std::string& utf8, const CGRect& rect, const Font& font,
                                       TextAlignment alignment)
{
    std::vector<double> args = RectArgs(rect);
    args.push_back(font.PointSize());
    // Alignment comes last, at index 5, after the rectangle and the font size.
    args.push_back(static_cast<double>(alignment));
    Record("DrawTextAligned", std::move(args), utf8, font.Name());
}

} // namespace Platform
