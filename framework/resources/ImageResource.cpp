/*
 * Fills an image by decoding a file's bytes or by drawing a PDF page into a new bitmap, and paints
 * it into the current drawing context. Loading and both render calls replace the image together
 * with its width and height. While a page is rendered, a context on the new bitmap is the current
 * one.
 */
#include "framework/resources/ImageResource.h"

#include "framework/resources/FileBytes.h"
#include "framework/resources/PDFResource.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/QPainterContext.h"

#include <cstdlib>
#include <vector>

namespace AppEngine {

namespace {

// Glyph bitmaps carry four pixels per point so that they stay sharp in a
// zoomed view and in print.
constexpr double kGlyphPixelRatio = 4.0;

} // namespace

void ImageResource::Load(const char* path)
{
    // Cleared before reading, so a failed load does not leave the previous picture or its size
    // behind.
    image = Platform::Image();
    width = height = 0;
    std::vector<uint8_t> bytes;
    if (!path || !ReadFileBytes(path, bytes))
        return;
    image = Platform::Image::FromData(bytes.data(), bytes.size());
    Platform::CGSize size = image.Size();
    width = static_cast<float>(size.width);
    height = static_cast<float>(size.height);
}

const Platform::Image* ImageResource::GetImage() const
{
    return image.IsNull() ? nullptr : &image;
}

void ImageResource::DrawAtPoint(double x, double y) const
{
    Platform::DrawingContext* context = Platform::CurrentDrawingContext();
    if (context && !image.IsNull())
        context->DrawImage(image, Platform::CGPoint{x, y});
}

void ImageResource::DrawAtPoint2D(const Point2D& point) const
{
    DrawAtPoint(point.x, point.y);
}

void ImageResource::RenderPDFAtSize(const Point2D& size, PDFResource* glyph)
{
    int32_t w = TruncateCoordinate(size.x);
    int32_t h = TruncateCoordinate(size.y);
    image = Platform::Image::Blank(size.x, size.y, kGlyphPixelRatio);
    // A side shorter than one point cuts to 0, as 0.8 does; the page is then not drawn, but the
    // previous image has already been replaced.
    if (w != 0 && h != 0 && glyph && !image.IsNull()) {
        Platform::ImageContext context(image);
        Platform::ScopedCurrentContext current(&context);
        // A negative side starts the rectangle at the far edge, mirroring the page.
        glyph->DrawPageInRect(MakeRectFromInts(w < 0 ? -w : 0, h < 0 ? -h : 0, w, h));
    }
    // Keeps the requested size with its fraction and sign, though the page was drawn at the cut
    // size.
    width = size.x;
    height = size.y;
}

void ImageResource::RenderPDFScaled(float scale, PDFResource* glyph)
{
    if (!glyph) {
        image = Platform::Image();
        width = height = 0;
        return;
    }
    Point2D pageSize = glyph->GetPageSize();
    float w = pageSize.x * scale;
    float h = pageSize.y * scale;
    image = Platform::Image::Blank(w, h, kGlyphPixelRatio);
    // A page 33 wide at scale 0.5 asks for a bitmap of 16.5, is drawn 16 wide and reports a width
    // of 16.
    int32_t wholeW = TruncateCoordinate(w);
    int32_t wholeH = TruncateCoordinate(h);
    if (wholeW != 0 && wholeH != 0 && !image.IsNull()) {
        Platform::ImageContext context(image);
        Platform::ScopedCurrentContext current(&context);
        // A width of -20 gives a left edge of 20 and a right edge of 0, so the mirrored page still
        // covers 0 to 20.
        glyph->DrawPageInRect(MakeRectFromInts(wholeW < 0 ? -wholeW : 0, wholeH < 0 ? -wholeH : 0, wholeW, wholeH));
    }
    width = static_cast<float>(wholeW);
    height = static_cast<float>(wholeH);
}

} // namespace AppEngine
