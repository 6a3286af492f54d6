// The QPainter context's image drawing checked against the painter itself:
// the pixels a QPainter draws are the reference.

#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/QtAccess.h"
#include "tests/support/ImagePixels.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Platform;
using TestSupport::Pixels;

// Glyph bitmaps are drawn into rectangles of another pixel size; a copy
// resampled once per size must give the very pixels the painter's own
// resampling gives, whatever the transform, pixel ratio and position, and
// must follow the bitmap when its pixels change.
TEST(QPainterContext, ResampledImagesMatchThePaintersOwnResampling)
{
    // A glyph-like bitmap at four pixels per point: antialiased ink and a translucent band.
    auto glyph = [](double width, double height, double band) {
        Image image = Image::Blank(width, height, 4);
        ImageContext context(image);
        context.SetFillRGBA(0, 0, 0, 1);
        context.FillEllipse(MakeCGRect(0.3, 0.2, width * 0.8, height * 0.9));
        context.SetFillRGBA(0.1, 0.2, 0.8, 0.7);
        context.FillRect(MakeCGRect(0, height * band, width, height * 0.2));
        return image;
    };
    struct Case {
        double ratio;     // pixels per point of the target
        double scale;     // the context's scale
        CGRect rect;      // where the bitmap is drawn, in the context's points
    };
    const Case cases[] = {
        {1, 1, MakeCGRect(7, 5, 13, 11)},       // whole pixels, shrunk four times
        {1, 1, MakeCGRect(3, 2, 3, 150)},       // a bar line: narrow and taller than the image is wide
        {1, 1, MakeCGRect(-4, -6, 13, 11)},     // partly outside
        {1, 1, MakeCGRect(-12, 5, 13, 11)},     // one pixel inside at the left
        {1, 1, MakeCGRect(59, 189, 13, 11)},    // the second one pixel inside at the right, at a corner
        {1, 1, MakeCGRect(-13, 5, 13, 11)},     // just outside, the second one inside
        {1, 1, MakeCGRect(7.5, 5.25, 13, 11)},  // between pixels
        {1, 1, MakeCGRect(7, 5, 12.5, 11)},     // a fraction of a pixel wide
        {1, 2, MakeCGRect(3, 4, 13, 11)},       // zoomed in
        {1, 1.5, MakeCGRect(2, 4, 10, 12)},     // zoomed onto whole pixels
        {1, 1.5, MakeCGRect(3, 4, 13, 11)},     // zoomed between pixels
        {2, 1, MakeCGRect(3, 4, 13, 11)},       // a dense screen
        {2, 1, MakeCGRect(3.25, 4, 13, 11)},
        {2, 1.5, MakeCGRect(2, 4, 10, 12)},
        {2, 2, MakeCGRect(3, 4, 13, 11)},       // as many pixels as the bitmap has: drawn as it is
        {1, 4, MakeCGRect(1, 2, 13, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio << " scale " << c.scale << " at "
                                          << c.rect.origin.x << "," << c.rect.origin.y << " size "
                                          << c.rect.size.width << "x" << c.rect.size.height);
        Image stamp = glyph(c.rect.size.width, c.rect.size.height, 0.3);
        Image drawn = Image::Blank(80, 200, c.ratio);
        Image expected = Image::Blank(80, 200, c.ratio);
        ToQImage(drawn).fill(Qt::white);
        ToQImage(expected).fill(Qt::white);
        {
            ImageContext context(drawn);
            context.ScaleBy(c.scale, c.scale);
            for (int k = 0; k < 2; ++k) // the second draw comes from the kept copy
                context.DrawImageInRect(stamp, c.rect);
            // The bitmap rewritten: the copy made from its old pixels is not used.
            stamp = glyph(c.rect.size.width, c.rect.size.height, 0.6);
            context.DrawImageInRect(stamp, MakeCGRect(c.rect.origin.x + 20, c.rect.origin.y, c.rect.size.width,
                                                      c.rect.size.height));
        }
        {
            QPainter painter(&ToQImage(expected));
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                   | QPainter::SmoothPixmapTransform);
            painter.scale(c.scale, c.scale);
            const QRectF at(c.rect.origin.x, c.rect.origin.y, c.rect.size.width, c.rect.size.height);
            const QImage first = ToQImage(glyph(c.rect.size.width, c.rect.size.height, 0.3));
            painter.drawImage(at, first);
            painter.drawImage(at, first);
            painter.drawImage(at.translated(20, 0), ToQImage(stamp));
        }
        EXPECT_TRUE(Pixels(drawn) == Pixels(expected));
    }
}

// Straight lines are stroked once into strips that later strokes blit; the
// pixels must be the painter's own stroke of the same path, wherever the
// lines lie, reach outside the image or meet.
TEST(QPainterContext, StrokedLinesMatchThePaintersOwnStroke)
{
    struct Line {
        double x0, y0, x1, y1;
    };
    struct Case {
        const char* what;
        std::vector<Line> lines; // one path
        double width;
        LineCap cap;
        double rgba[4];
        double shift;            // the context's translation, both ways
    };
    const std::vector<Line> staff = {{10, 72, 300, 72}, {10, 84, 300, 84}, {10, 96, 300, 96},
                                     {10, 108, 300, 108}, {10, 120, 300, 120}};
    const Case cases[] = {
        {"staff lines", staff, 1, LineCap::Butt, {0, 0, 0, 1}, 0},
        {"staff lines moved", staff, 1, LineCap::Butt, {0, 0, 0, 1}, 7},
        {"staff lines between pixels", staff, 1, LineCap::Butt, {0, 0, 0, 1}, 0.5},
        {"blue half lines", {{3.25, 10.5, 90.75, 10.5}, {3, 30.25, 3, 90.5}}, 0.5, LineCap::Butt, {0, 0, 1, 0.5}, 0},
        {"stems", {{20, 40, 20, 75}, {40.5, 75, 40.5, 40}}, 2, LineCap::Butt, {0, 0, 0, 1}, 0},
        {"round ends", {{20, 40, 120, 40}, {50, 60, 50, 120}}, 2.5, LineCap::Round, {0.3, 0.1, 0, 0.8}, 0},
        {"square ends backwards", {{120, 40.5, 20, 40.5}}, 1, LineCap::Square, {0, 0.5, 0.5, 0.5}, 0},
        {"past every edge", {{-50, 5, 500, 5}, {100, -40, 100, 400}, {-3000, 150, 9000, 150}}, 1, LineCap::Butt,
         {0, 0, 0, 1}, 0},
        {"ending just outside", {{5, 20, 200.5, 20}, {5, 30, 201, 30}, {5, 40, 202.5, 40}, {5, 50, 199, 50}}, 1,
         LineCap::Butt, {0, 0, 0, 1}, 0},
        {"wholly outside", {{10, -20, 100, -20}, {10, 260, 100, 260}, {-30, 10, -30, 90}}, 1, LineCap::Butt,
         {0, 0, 0, 1}, 0},
        {"lines that meet", {{10, 50, 100, 50}, {50, 20, 50, 100}, {10, 51, 100, 51}}, 1, LineCap::Butt,
         {0, 0, 0, 0.6}, 0},
        {"wide lines that meet", {{10, 50, 100, 50}, {50, 20, 50, 100}}, 2, LineCap::Butt, {0, 0, 0, 0.6}, 0},
        {"slanted", {{10, 10, 100, 60}}, 1, LineCap::Butt, {0, 0, 0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image drawn = Image::Blank(200, 240);
        Image expected = Image::Blank(200, 240);
        ToQImage(drawn).fill(Qt::white);
        ToQImage(expected).fill(Qt::white);
        for (int pass = 0; pass < 2; ++pass) { // the second pass blits the strips kept by the first
            ImageContext context(drawn);
            context.TranslateBy(c.shift + 30 * pass, c.shift);
            context.SetStrokeRGBA(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
            context.SetLineWidth(c.width);
            context.SetLineCap(c.cap);
            context.BeginPath();
            for (const Line& line : c.lines) {
                context.MoveTo(line.x0, line.y0);
                context.LineTo(line.x1, line.y1);
            }
            context.StrokePath();
        }
        for (int pass = 0; pass < 2; ++pass) {
            QPainter painter(&ToQImage(expected));
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                   | QPainter::SmoothPixmapTransform);
            painter.translate(c.shift + 30 * pass, c.shift);
            QPen pen(QColor::fromRgbF(c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]));
            pen.setWidthF(c.width);
            pen.setCapStyle(c.cap == LineCap::Round ? Qt::RoundCap : c.cap == LineCap::Square ? Qt::SquareCap
                                                                                                : Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            pen.setMiterLimit(5.0);
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            for (const Line& line : c.lines) {
                path.moveTo(line.x0, line.y0);
                path.lineTo(line.x1, line.y1);
            }
            painter.strokePath(path, pen);
        }
        EXPECT_TRUE(Pixels(drawn) == Pixels(expected));
    }
}
