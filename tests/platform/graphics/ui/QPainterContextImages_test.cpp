// The QPainter context's image drawing checked against the painter itself:
// the pixels a QPainter draws are the reference.

#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/QtAccess.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Platform;

namespace {

std::vector<uint32_t> Pixels(const Image& image)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < image.PixelHeight(); ++y)
        for (int x = 0; x < image.PixelWidth(); ++x)
            pixels.push_back(image.PixelAt(x, y));
    return pixels;
}

} // namespace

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
        context.FillRect(MakeCGRect(0, height * band, width * 0.6, height * 0.2));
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
        {1, 1, MakeCGRect(7.5, 5.25, 13, 11)},  // between pixels
        {1, 1, MakeCGRect(7, 5, 12.5, 11)},     // a fraction of a pixel wide
        {1, 2, MakeCGRect(3, 4, 13, 11)},       // zoomed in
        {1, 1.5, MakeCGRect(2, 4, 10, 12)},     // zoomed onto whole pixels
        {1, 1.5, MakeCGRect(3, 4, 13, 11)},     // zoomed between pixels
        {2, 1, MakeCGRect(3, 4, 13, 11)},       // a dense screen
        {2, 1, MakeCGRect(3.25, 4, 13, 11)},
        {2, 1.5, MakeCGRect(2, 4, 10, 12)},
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
