#pragma once
// An image of the resource folder, or a bitmap a PDF glyph was rendered into.

#include "framework/geometry/Geometry.h"
#include "framework/resources/Resource.h"
#include "platform/graphics/Image.h"

namespace AppEngine {

class PDFResource;

class ImageResource : public Resource {
public:
    // Reads the file's bytes and decodes them; size 0 by 0 when that fails.
    void Load(const char* path) override;

    // The image, or null when there is none.
    const Platform::Image* GetImage() const;
    float GetWidth() const { return width; }
    float GetHeight() const { return height; }

    // Draws the whole image into the current drawing context, its top-left at the point.
    void DrawAtPoint(double x, double y) const;
    void DrawAtPoint2D(const Point2D& point) const;

    // Replaces the image by the glyph's page drawn to fill the size; a
    // negative side mirrors the page within the image. Size becomes the given one.
    virtual void RenderPDFAtSize(const Point2D& size, PDFResource* glyph);
    // Replaces the image by the glyph's page at the scale of its page size;
    // the size becomes the scaled size cut to whole numbers.
    virtual void RenderPDFScaled(float scale, PDFResource* glyph);

    Platform::Image image;
    float width = 0;
    float height = 0;
};

} // namespace AppEngine
