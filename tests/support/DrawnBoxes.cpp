/*
 * Replays a list of recorded drawing calls and turns them into boxes on base coordinates, using
 * each call's own transform. Path calls gather points until a stroke or fill makes a box of them,
 * while glyph pages, ellipses and texts make a box each. A glyph's ink comes from rendering its
 * page once and keeping the covered share, and a text's ink from measuring it in the recorded
 * font. The remaining functions pick boxes out of the result, split texts into words and compare
 * or print rectangles.
 */
#include "tests/support/DrawnBoxes.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PdfDocument.h"
#include "tests/support/TestPaths.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace TestSupport {

namespace {

using Transform = std::array<double, 6>;

// The six values are two columns and an offset: {2, 0, 0, 2, 5, 7} takes (3, 4) to (11, 15).
Platform::CGPoint Apply(const Transform& t, double x, double y)
{
    return {t[0] * x + t[2] * y + t[4], t[1] * x + t[3] * y + t[5]};
}

Platform::CGRect Bounds(const std::vector<Platform::CGPoint>& points)
{
    // Without this check points[0] would be read from an empty list, as when a path is stroked
    // with no points.
    if (points.empty())
        return {};
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Platform::CGPoint& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return Platform::MakeCGRect(x0, y0, x1 - x0, y1 - y0);
}

// All four corners are mapped, since a flip or a turn changes which one is top left. With {1, 0,
// 0, -1, 0, 100}, the rectangle (10, 20, 30, 40) becomes (10, 40, 30, 40), its size still
// positive.
Platform::CGRect Mapped(const Transform& t, const Platform::CGRect& r)
{
    return Bounds({Apply(t, r.origin.x, r.origin.y), Apply(t, r.origin.x + r.size.width, r.origin.y),
                   Apply(t, r.origin.x, r.origin.y + r.size.height),
                   Apply(t, r.origin.x + r.size.width, r.origin.y + r.size.height)});
}

Platform::Font FontNamed(const std::string& name, double size)
{
    if (name == "System-Bold")
        return Platform::Font::BoldSystemFont(size);
    if (name.empty() || name == "System")
        return Platform::Font::SystemFont(size);
    return Platform::Font(name, size);
}

Platform::CGRect Grown(const Platform::CGRect& r, double by)
{
    return Platform::MakeCGRect(r.origin.x - by, r.origin.y - by, r.size.width + 2 * by, r.size.height + 2 * by);
}

} // namespace

Platform::CGRect GlyphInkShare(const std::string& file)
{
    // The lock is held through the rendering as well, so two threads asking for the same file
    // render it once.
    static std::mutex mutex;
    static std::map<std::string, Platform::CGRect> known;
    std::lock_guard<std::mutex> guard(mutex);
    if (auto found = known.find(file); found != known.end())
        return found->second;
    Platform::CGRect share{};
    Platform::PdfDocument document;
    if (document.Open(BuiltResourceDir() + file)) {
        const Platform::CGSize page = document.CropBox().size;
        // 40 pixels a point: a glyph a few points wide is found to a fortieth.
        const Platform::Image image = document.RenderPage(0, page.width, page.height, 40);
        // The limits start inside out, so a page without ink leaves x1 below x0 and the share
        // stays zero.
        int x0 = image.PixelWidth(), x1 = -1, y0 = image.PixelHeight(), y1 = -1;
        for (int y = 0; y < image.PixelHeight(); ++y)
            for (int x = 0; x < image.PixelWidth(); ++x)
                if ((image.PixelAt(x, y) >> 24) > 64) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        // The last inked pixel counts as covered, hence the + 1: ink in columns 100 to 199 of 400
        // gives a start of 0.25 and a width of 0.25.
        if (x1 >= x0 && image.PixelWidth() > 0 && image.PixelHeight() > 0) {
            const double w = image.PixelWidth(), h = image.PixelHeight();
            share = Platform::MakeCGRect(x0 / w, y0 / h, (x1 + 1 - x0) / w, (y1 + 1 - y0) / h);
        }
    }
    // A file that did not open is remembered too, as a zero share, and is not tried again.
    known[file] = share;
    return share;
}

std::vector<DrawnBox> DrawnBoxesOf(const Platform::RecordingContext& context)
{
    std::vector<DrawnBox> boxes;
    // Points outlive a stroke or fill and are dropped only at BeginPath, so a path filled and then
    // stroked gives two boxes with the same points.
    std::vector<Platform::CGPoint> path;
    for (const Platform::RecordedCall& call : context.Calls()) {
        const Transform& t = call.state.transform;
        const std::vector<double>& a = call.args;
        if (call.name == "BeginPath") {
            path.clear();
        } else if (call.name == "MoveTo" || call.name == "LineTo" || call.name == "QuadCurveTo"
                   || call.name == "CurveTo") {
            // The end point (the last two arguments) on base coordinates.
            if (a.size() >= 2)
                path.push_back(Apply(t, a[a.size() - 2], a[a.size() - 1]));
        } else if (call.name == "StrokePath" || call.name == "FillPath") {
            DrawnBox box;
            box.kind = call.name == "StrokePath" ? DrawnBox::Kind::Stroke : DrawnBox::Kind::Fill;
            box.points = path;
            box.box = Bounds(path);
            // The line width is scaled by t[0]: width 2 at scale 3 adds 3 on each side.
            box.ink = box.kind == DrawnBox::Kind::Stroke ? Grown(box.box, call.state.lineWidth * t[0] / 2) : box.box;
            boxes.push_back(box);
        } else if ((call.name == "FillEllipse" || call.name == "StrokeEllipse") && a.size() >= 4) {
            DrawnBox box;
            box.kind = call.name == "FillEllipse" ? DrawnBox::Kind::Fill : DrawnBox::Kind::Stroke;
            box.what = "ellipse";
            box.box = Mapped(t, Platform::MakeCGRect(a[0], a[1], a[2], a[3]));
            box.ink = box.box;
            boxes.push_back(box);
        } else if (call.name == "DrawPdfPage" && a.size() >= 4) {
            // The kind stays at its default, Glyph, which GlyphsNamed looks for.
            DrawnBox box;
            box.what = call.text;
            box.box = Mapped(t, Platform::MakeCGRect(a[0], a[1], a[2], a[3]));
            const Platform::CGRect share = GlyphInkShare(call.text);
            // The share is laid over the mapped box: a box (100, 50, 20, 40) with share (0.25,
            // 0.5, 0.5, 0.25) has its ink at (105, 70, 10, 10).
            box.ink = Platform::MakeCGRect(box.box.origin.x + share.origin.x * box.box.size.width,
                                           box.box.origin.y + share.origin.y * box.box.size.height,
                                           share.size.width * box.box.size.width,
                                           share.size.height * box.box.size.height);
            boxes.push_back(box);
        } else if ((call.name == "DrawText" && a.size() >= 3) || (call.name == "DrawTextInRect" && a.size() >= 5)
                   || (call.name == "DrawTextAligned" && a.size() >= 6)) {
            DrawnBox box;
            box.kind = DrawnBox::Kind::Text;
            box.what = call.text;
            // The font size follows the position in DrawText, but follows the whole rectangle in
            // the other two calls.
            const double size = call.name == "DrawText" ? a[2] : a[4];
            box.fontSize = size;
            box.font = call.font;
            const Platform::CGSize letters = FontNamed(call.font, size).TextSize(call.text);
            double x = a[0];
            if (call.name == "DrawText") {
                box.box = Platform::MakeCGRect(a[0], a[1], letters.width, letters.height);
            } else {
                box.box = Platform::MakeCGRect(a[0], a[1], a[2], a[3]);
                // DrawTextInRect is taken as centred. For letters 40 wide in a rectangle at x 10
                // with width 100, alignment 1 starts them at 40, 2 at 70 and other values at 10.
                const int alignment = call.name == "DrawTextInRect" ? 1 : static_cast<int>(a[5]);
                if (alignment == 1)
                    x = a[0] + (a[2] - letters.width) / 2;
                else if (alignment == 2)
                    x = a[0] + a[2] - letters.width;
            }
            box.box = Mapped(t, box.box);
            box.ink = Mapped(t, Platform::MakeCGRect(x, a[1], letters.width, letters.height));
            boxes.push_back(box);
        }
    }
    return boxes;
}

std::vector<DrawnBox> WordsOf(const DrawnBox& text)
{
    std::vector<DrawnBox> words;
    const Platform::Font font = FontNamed(text.font, text.fontSize);
    const std::string& s = text.what;
    size_t start = 0;
    while (start < s.size()) {
        // Skipping the spaces first keeps runs of them from making empty words; trailing spaces
        // end the loop.
        start = s.find_first_not_of(' ', start);
        if (start == std::string::npos)
            break;
        size_t end = s.find(' ', start);
        if (end == std::string::npos)
            end = s.size();
        DrawnBox word = text;
        word.what = s.substr(start, end - start);
        // Measuring everything before the word counts the spaces too: in "ab  cd" the second word
        // starts after the width of "ab  ".
        const double before = font.TextSize(s.substr(0, start)).width;
        const Platform::CGSize size = font.TextSize(word.what);
        word.ink = Platform::MakeCGRect(text.ink.origin.x + before, text.ink.origin.y, size.width, size.height);
        word.box = word.ink;
        words.push_back(word);
        start = end;
    }
    return words;
}

std::vector<DrawnBox> GlyphsNamed(const std::vector<DrawnBox>& boxes, const std::string& file)
{
    std::vector<DrawnBox> found;
    // The kind is compared as well, so a text that happens to spell the file name is not taken for
    // a glyph.
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Glyph && box.what == file)
            found.push_back(box);
    return found;
}

std::vector<DrawnBox> TextsEqual(const std::vector<DrawnBox>& boxes, const std::string& text)
{
    std::vector<DrawnBox> found;
    for (const DrawnBox& box : boxes)
        if (box.kind == DrawnBox::Kind::Text && box.what == text)
            found.push_back(box);
    return found;
}

bool Overlap(const Platform::CGRect& a, const Platform::CGRect& b, double slack)
{
    // Negative when the rectangles lie apart and 0 when they touch. Spans 0 to 10 and 9 to 20
    // share 1.
    const double x = std::min(Right(a), Right(b)) - std::max(a.origin.x, b.origin.x);
    const double y = std::min(Bottom(a), Bottom(b)) - std::max(a.origin.y, b.origin.y);
    return x > slack && y > slack;
}

double Right(const Platform::CGRect& r) { return r.origin.x + r.size.width; }
double Bottom(const Platform::CGRect& r) { return r.origin.y + r.size.height; }

std::string Describe(const Platform::CGRect& r)
{
    char text[96];
    // snprintf cuts the text to the buffer and still ends it with a 0, so huge values only shorten
    // the message.
    std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f, %.2f)", r.origin.x, r.origin.y, r.size.width, r.size.height);
    return text;
}

} // namespace TestSupport
