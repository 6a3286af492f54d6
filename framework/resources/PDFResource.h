#pragma once
// A one-page PDF glyph ("FON40.pdf" ...): every score symbol is drawn from
// one. The page is rasterised into a cached bitmap once per scale or size;
// the document is open only while it renders or reports its size.

#include "framework/geometry/Geometry.h"
#include "framework/resources/ImageResource.h"
#include "framework/resources/Resource.h"
#include "platform/graphics/PdfDocument.h"
#include "platform/graphics/Types.h"

#include <memory>
#include <string>

namespace Platform {
class DrawingContext;
}

namespace AppEngine {

class PDFResource : public Resource {
public:
    PDFResource();
    ~PDFResource() override;

    // Keeps the path; the document is not opened.
    void Load(const char* path) override;
    // Closes the document and drops the cached bitmap.
    void Unload() override;

    // Opens the document on the main thread (waiting for it from another
    // thread); on success sets the page count, size and draw size from page
    // 1's crop box, cut to whole numbers. On failure the sizes stay as they were.
    void OpenDocument();
    void CloseDocument();

    // The glyph at the scale, the top-left of its bitmap at the point.
    void DrawAtPoint(const Point2D& point, float scale);
    void DrawAt(double x, double y, float scale);
    // Drawing never changes the page size: readers of the size get the crop
    // box on the first draw and on every later one.
    // The glyph stretched to the rectangle's whole-number size at its origin;
    // nothing when the flag is non-zero.
    void DrawInRect(const Rect& rect, int32_t flag);
    // The glyph rendered at the rectangle's size at its origin, into the
    // current drawing context (or the one given when none is current);
    // nothing unless width and height are above 0.
    void DrawInContext(Platform::DrawingContext* context, const Platform::CGRect& rect);
    // Draws page 1 of the open document so that its crop box fills the
    // rectangle and closes the document.
    void DrawPageInRect(const Rect& rect);
    // For a context that draws pages itself (a print): the page drawn into
    // the rectangle; false, drawing nothing, for any other context.
    bool DrawPageDirectly(double x, double y, double width, double height);

    // Size and draw size, opening the document for them while they are unknown.
    Point2D GetPageSize();
    Platform::CGSize GetPageCGSize();
    Point2D GetDrawSize();
    Platform::CGSize GetDrawCGSize();
    Platform::CGSize GetClefDrawCGSize();

    int32_t GetPageCount() const { return pageCount; }
    const std::string& GetURL() const { return url; }
    bool IsDocumentOpen() const { return document != nullptr; }
    // How many times the page was rasterised into the cached bitmap.
    int32_t GetRenderCount() const { return renderCount; }

    std::unique_ptr<Platform::PdfDocument> document;
    int32_t pageCount = 0;
    Point2D size;
    Point2D drawSize;
    float cachedScale = 0;
    std::unique_ptr<ImageResource> cachedImage;
    std::string url;

private:
    void DrawCached(Platform::DrawingContext* context, double x, double y) const;
    // Opens and closes the document on the main thread, which sets both sizes.
    void ReadSizesFromDocument();

    // The cached bitmap was made at cachedScale (not for a rectangle).
    bool cacheIsScaled = false;
    // A rectangle bitmap of the size drawn before the current one.
    std::unique_ptr<ImageResource> otherSizeImage;
    int32_t renderCount = 0;
};

} // namespace AppEngine
