/*
 * Rasterises a one-page PDF into bitmaps on demand and draws those, except into a context that
 * draws pages itself, which gets the PDF page. A draw first looks for a kept bitmap that fits; on
 * a miss it opens the document, renders through ImageResource and closes the document again. Scale
 * and rectangle drawing share cachedImage, and cacheIsScaled tells which of them made it, while
 * otherSizeImage holds a second rectangle bitmap. The sizes are read at every successful opening
 * and outlast the document.
 */
#include "framework/resources/PDFResource.h"

#include "framework/system/MainThread.h"
#include "platform/graphics/DrawingContext.h"

#include <algorithm>
#include <utility>

namespace AppEngine {

PDFResource::PDFResource() = default;
PDFResource::~PDFResource() = default;

void PDFResource::Load(const char* path)
{
    url = path ? path : "";
}

// The path and the sizes stay, so a draw after this opens the file again and renders anew.
void PDFResource::Unload()
{
    CloseDocument();
    cachedImage.reset();
    otherSizeImage.reset();
    cacheIsScaled = false;
}

void PDFResource::OpenDocument()
{
    RunOnMainThread([this] {
        // The old document goes first, so after a failed opening none is open. Callers learn of
        // the failure by testing document, as nothing is returned.
        document.reset();
        auto opened = std::make_unique<Platform::PdfDocument>();
        if (!opened->Open(url))
            return;
        document = std::move(opened);
        pageCount = document->PageCount();
        Platform::CGRect box = document->CropBox(0);
        size = Point2D{WholeCoordinate(static_cast<float>(box.size.width)),
                       WholeCoordinate(static_cast<float>(box.size.height))};
        drawSize = size;
    });
}

void PDFResource::CloseDocument()
{
    // The test spares a wait for the main thread when nothing is open.
    if (document)
        RunOnMainThread([this] { document.reset(); });
}

void PDFResource::DrawCached(Platform::DrawingContext* context, double x, double y) const
{
    if (!context || !cachedImage)
        return;
    if (const Platform::Image* image = cachedImage->GetImage())
        context->DrawImage(*image, Platform::CGPoint{x, y});
}

void PDFResource::DrawAtPoint(const Point2D& point, float scale)
{
    DrawAt(point.x, point.y, scale);
}

bool PDFResource::DrawPageDirectly(double x, double y, double width, double height)
{
    Platform::DrawingContext* context = Platform::CurrentDrawingContext();
    // Tested before the document is touched, so a false result leaves an open document open. True
    // only says that the context is one that draws pages itself: it is also returned when the file
    // did not open or the rectangle is empty.
    if (!context || !context->DrawsPagesDirectly())
        return false;
    OpenDocument();
    if (document && width > 0 && height > 0)
        context->DrawPdfPage(*document, Platform::MakeCGRect(x, y, width, height));
    CloseDocument();
    return true;
}

void PDFResource::DrawAt(double x, double y, float scale)
{
    // A print gets the page at the printer's resolution, in the rectangle
    // the bitmap would take.
    if (Platform::DrawingContext* context = Platform::CurrentDrawingContext();
        context && context->DrawsPagesDirectly()) {
        // Taken before DrawPageDirectly opens the document, because the first call for the size
        // may open and close the document itself.
        const Point2D page = GetPageSize();
        DrawPageDirectly(x, y, TruncateCoordinate(page.x * scale), TruncateCoordinate(page.y * scale));
        return;
    }
    // cachedScale outlives the bitmap it was set for, so the flag is needed as well. After DrawAt
    // at scale 2 and then DrawInRect, cachedScale is still 2 but the bitmap is the rectangle's.
    if (cachedImage && cacheIsScaled && cachedScale == scale) {
        cachedImage->DrawAtPoint(x, y);
        return;
    }
    // Dropped before the opening, so when the file fails no bitmap of another scale is left, and
    // the next draw tries the file again.
    cachedImage.reset();
    OpenDocument();
    if (!document)
        return; // a glyph whose file is missing or broken draws nothing
    cachedImage = std::make_unique<ImageResource>();
    cachedImage->RenderPDFScaled(scale, this);
    ++renderCount;
    cachedImage->DrawAtPoint(x, y);
    cachedScale = scale;
    cacheIsScaled = true;
    CloseDocument();
}

void PDFResource::DrawInRect(const Rect& rect, int32_t flag)
{
    if (flag != 0)
        return;
    Point2D wanted = rect.GetSize();
    // The bitmap is reused only when it was made at this very size: a bitmap
    // rendered for another rectangle or scale would draw the glyph wrongly sized.
    if (cachedImage && cachedImage->width == wanted.x && cachedImage->height == wanted.y) {
        cachedImage->DrawAtPoint2D(rect.origin);
        return;
    }
    cachedImage.reset();
    OpenDocument();
    if (!document)
        return;
    cachedImage = std::make_unique<ImageResource>();
    cachedImage->RenderPDFAtSize(wanted, this);
    ++renderCount;
    cacheIsScaled = false;
    cachedImage->DrawAtPoint2D(rect.origin);
    CloseDocument();
}

void PDFResource::DrawInContext(Platform::DrawingContext* context, const Platform::CGRect& rect)
{
    Platform::DrawingContext* target = Platform::CurrentDrawingContext();
    if (!target)
        target = context;
    float x = static_cast<float>(rect.origin.x);
    float y = static_cast<float>(rect.origin.y);
    // A side whose whole number is 0 is raised to 1, so a very thin glyph still gets a bitmap.
    Point2D wanted{std::max(WholeCoordinate(static_cast<float>(rect.size.width)), 1.0f),
                   std::max(WholeCoordinate(static_cast<float>(rect.size.height)), 1.0f)};
    if (target && target->DrawsPagesDirectly()) {
        // DrawPageDirectly draws into the current context, so the target, which may be only the
        // one passed in, is made current for the call.
        Platform::ScopedCurrentContext current(target);
        DrawPageDirectly(x, y, wanted.x, wanted.y);
        return;
    }
    if (cachedImage && cachedImage->width == wanted.x && cachedImage->height == wanted.y) {
        DrawCached(target, x, y);
        return;
    }
    // A brace draws its stem at two heights in one paint: the bitmap of the
    // other height waits in a second slot instead of being rendered again.
    if (otherSizeImage && otherSizeImage->width == wanted.x && otherSizeImage->height == wanted.y) {
        std::swap(cachedImage, otherSizeImage);
        // After the swap the second slot holds the bitmap that was current. One made for a scale
        // is dropped, since that slot is for rectangle bitmaps only.
        if (cacheIsScaled)
            otherSizeImage.reset();
        cacheIsScaled = false;
        DrawCached(target, x, y);
        return;
    }
    // The wanted size is at least 1 by now, so the rectangle's own size has to be tested to keep
    // an empty one from being rendered.
    if (!(rect.size.width > 0 && rect.size.height > 0))
        return;
    // A rectangle bitmap moves to the second slot and replaces the one there; a scaled bitmap is
    // not kept and goes with the reset below.
    if (cachedImage && !cacheIsScaled)
        otherSizeImage = std::move(cachedImage);
    cachedImage.reset();
    OpenDocument();
    if (!document)
        return;
    cachedImage = std::make_unique<ImageResource>();
    cachedImage->RenderPDFAtSize(wanted, this);
    ++renderCount;
    cacheIsScaled = false;
    DrawCached(target, x, y);
    CloseDocument();
}

void PDFResource::DrawPageInRect(const Rect& rect)
{
    // The caller must have opened the document: this method does not open it. It closes it even
    // when no context is current.
    if (!document)
        return;
    if (Platform::DrawingContext* context = Platform::CurrentDrawingContext())
        context->DrawPdfPage(*document, rect.ToCGRect());
    CloseDocument();
}

void PDFResource::ReadSizesFromDocument()
{
    // Opening and closing form one task, so another thread waits for the main thread once.
    RunOnMainThread([this] {
        OpenDocument();
        CloseDocument();
    });
}

Point2D PDFResource::GetPageSize()
{
    // A size of 0 by 0 means not yet known. If the file cannot be opened it stays so, and each
    // later call tries again.
    if (size.x == 0 && size.y == 0)
        ReadSizesFromDocument();
    return size;
}

Platform::CGSize PDFResource::GetPageCGSize()
{
    Point2D pageSize = GetPageSize();
    return Platform::CGSize{pageSize.x, pageSize.y};
}

Point2D PDFResource::GetDrawSize()
{
    if (drawSize.x == 0 && drawSize.y == 0)
        ReadSizesFromDocument();
    return drawSize;
}

Platform::CGSize PDFResource::GetDrawCGSize()
{
    Point2D draw = GetDrawSize();
    return Platform::CGSize{draw.x, draw.y};
}

Platform::CGSize PDFResource::GetClefDrawCGSize()
{
    return GetDrawCGSize();
}

} // namespace AppEngine
