#pragma once
// A PDF document read from a file: page count, the box of a page and its
// rendering into an image. Not thread-safe: open and render on one thread.

#include "platform/graphics/Image.h"
#include "platform/graphics/Types.h"

#include <memory>
#include <string>

namespace Platform {

class PdfDocument {
public:
    PdfDocument();
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Opens the file, closing what was open; false (and nothing open) when it
    // is missing or no PDF.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;
    // The file that is open, as given to Open; empty when closed.
    const std::string& FilePath() const;
    int PageCount() const;
    // The visible box of the page (index 0 is page 1) in points, origin 0;
    // all zero when closed or out of range.
    CGRect CropBox(int pageIndex = 0) const;
    // The page rendered to fill an image of width by height points with
    // pixelRatio pixels per point (fewer for a very large image, see
    // BoundedPixelExtent), on a transparent ground. Negative sizes mirror the
    // page along that axis. Null when closed or a side is 0.
    Image RenderPage(int pageIndex, double width, double height, double pixelRatio = 1.0) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    friend struct PdfAccess;
};

} // namespace Platform
