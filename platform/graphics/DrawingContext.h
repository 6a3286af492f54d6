#pragma once
// A 2-D drawing context in the flipped score coordinate space (origin top
// left, y down, one unit one point at zoom 1). Back ends: QPainter (screen,
// images, print) and a recording back end that tests read.

#include "platform/graphics/Types.h"

#include <string>

namespace Platform {

class Font;
class Image;
class PdfDocument;

enum class LineCap { Butt = 0, Round = 1, Square = 2 };
enum class BlendMode { Normal, Difference };
enum class TextAlignment { Left = 0, Centre = 1, Right = 2 };

// The geometry of an arc-to-point, shared by the back ends: the tangent
// points and the control points of the one cubic that draws the arc (the
// turn at a corner is under 180 degrees, close enough for one cubic).
struct ArcToPointGeometry {
    // A line to the corner: start and end are the corner itself.
    bool straight = false;
    CGPoint start, end;
    CGPoint control1, control2;
};
ArcToPointGeometry ArcToPoint(CGPoint current, CGPoint corner, CGPoint toward, double radius);

class DrawingContext {
public:
    virtual ~DrawingContext() = default;

    // Graphics state: colours, line width, cap, dash, blend mode and transform.
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;

    // The current path.
    virtual void BeginPath() = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
    virtual void QuadCurveTo(double cx, double cy, double x, double y) = 0;
    virtual void ClosePath() = 0;
    virtual void AddEllipse(const CGRect& rect) = 0;
    // Rounds the corner at (x1, y1) of the lines from the current point to it
    // and from it toward (x2, y2): a line to the first tangent point, then an
    // arc of the radius to the second, which becomes the current point. A
    // radius of 0 or points in one line give a line to the corner. Without a
    // current point the path starts at the corner.
    virtual void AddArcToPoint(double x1, double y1, double x2, double y2, double radius) = 0;
    // Bounding box of the current path, control points included.
    virtual CGRect PathBoundingBox() const = 0;
    // Stroking or filling consumes the current path.
    virtual void StrokePath() = 0;
    virtual void FillPath() = 0; // non-zero winding

    virtual void StrokeRect(const CGRect& rect) = 0;
    virtual void FillRect(const CGRect& rect) = 0;
    virtual void StrokeEllipse(const CGRect& rect) = 0;
    virtual void FillEllipse(const CGRect& rect) = 0;

    virtual void SetLineWidth(double width) = 0;
    virtual void SetLineCap(LineCap cap) = 0;
    // Dash and gap of `length` points each, phase 0; 0 turns dashing off.
    virtual void SetDash(double length) = 0;
    virtual void SetStrokeRGBA(double r, double g, double b, double a) = 0;
    virtual void SetFillRGBA(double r, double g, double b, double a) = 0;
    virtual void SetBlendMode(BlendMode mode) = 0;

    virtual void TranslateBy(double dx, double dy) = 0;
    virtual void ScaleBy(double sx, double sy) = 0;

    // Draws the whole image with its top-left corner at the point, at its size in points.
    virtual void DrawImage(const Image& image, const CGPoint& at) = 0;
    // Draws the whole image stretched into the rectangle.
    virtual void DrawImageInRect(const Image& image, const CGRect& rect) = 0;
    // The same at an opacity from 0 (invisible) to 1 (as DrawImageInRect).
    virtual void DrawImageInRectWithOpacity(const Image& image, const CGRect& rect, double opacity) = 0;

    // Draws the first page of the document so that its box fills the
    // rectangle; a negative width or height mirrors it along that axis.
    virtual void DrawPdfPage(const PdfDocument& document, const CGRect& rect) = 0;
    // True for a context whose output keeps a resolution of its own (a
    // printer, a PDF file): glyphs are given to it as pages to draw at that
    // resolution rather than as bitmaps made for the screen.
    virtual bool DrawsPagesDirectly() const { return false; }

    // Text in UTF-8, in the fill colour in force (black unless set). At a
    // point: the point is the top-left of the first line box. In a rectangle:
    // centred, wrapped within it.
    virtual void DrawText(const std::string& utf8, const CGPoint& at, const Font& font) = 0;
    virtual void DrawTextInRect(const std::string& utf8, const CGRect& rect, const Font& font) = 0;
    // One line at the top of the rectangle, aligned left, centred or right
    // within its width; not wrapped, not clipped.
    virtual void DrawTextAligned(const std::string& utf8, const CGRect& rect, const Font& font,
                                 TextAlignment alignment) = 0;
};

// The context that drawing without an explicit context goes to (the notation
// view's pass, an image being drawn into, a print page). Per thread; null
// when none is current.
DrawingContext* CurrentDrawingContext();

// Makes a context current for the guard's lifetime; guards nest.
class ScopedCurrentContext {
public:
    explicit ScopedCurrentContext(DrawingContext* context);
    ~ScopedCurrentContext();
    ScopedCurrentContext(const ScopedCurrentContext&) = delete;
    ScopedCurrentContext& operator=(const ScopedCurrentContext&) = delete;

private:
    DrawingContext* m_previous;
};

} // namespace Platform
