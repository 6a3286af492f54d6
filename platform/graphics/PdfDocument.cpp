/*
 * Loads a PDF file through Qt and renders its pages into images. Open sets the document and its
 * path together and Close clears both, so the path is non-empty only while a document is open.
 * Until then queries give zero or empty values and rendering gives a null image.
 */
#include "platform/graphics/PdfDocument.h"

#include "platform/graphics/QtAccess.h"

#include <QImage>
#include <QPdfDocument>

#include <cmath>
#include <filesystem>

namespace Platform {

struct PdfDocument::Impl {
    std::unique_ptr<QPdfDocument> document;
    std::string path;
};

struct PdfAccess {
    static QPdfDocument* Of(const PdfDocument& document) { return document.m_impl->document.get(); }
};

PdfDocument::PdfDocument() : m_impl(std::make_unique<Impl>()) {}
PdfDocument::~PdfDocument() = default;

bool PdfDocument::Open(const std::string& path)
{
    Close();
    std::error_code error;
    // With the error code, a path that cannot be examined counts as no file instead of throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, error))
        return false;
    // Loaded into a local first, so a failed load or a document without pages leaves this object
    // closed.
    auto document = std::make_unique<QPdfDocument>();
    if (document->load(QString::fromStdString(path)) != QPdfDocument::Error::None
        || document->pageCount() < 1)
        return false;
    m_impl->document = std::move(document);
    m_impl->path = path;
    return true;
}

void PdfDocument::Close()
{
    m_impl->document.reset();
    m_impl->path.clear();
}

const std::string& PdfDocument::FilePath() const
{
    return m_impl->path;
}

bool PdfDocument::IsOpen() const
{
    return m_impl->document != nullptr;
}

int PdfDocument::PageCount() const
{
    return m_impl->document ? m_impl->document->pageCount() : 0;
}

CGRect PdfDocument::CropBox(int pageIndex) const
{
    if (!m_impl->document || pageIndex < 0 || pageIndex >= m_impl->document->pageCount())
        return {};
    QSizeF size = m_impl->document->pagePointSize(pageIndex);
    return MakeCGRect(0, 0, size.width(), size.height());
}

Image PdfDocument::RenderPage(int pageIndex, double width, double height, double pixelRatio) const
{
    if (!m_impl->document || pageIndex < 0 || pageIndex >= m_impl->document->pageCount())
        return {};
    const PixelExtent extent = BoundedPixelExtent(width, height, pixelRatio);
    if (extent.width <= 0 || extent.height <= 0)
        return {};
    QImage page = m_impl->document->render(pageIndex, QSize(extent.width, extent.height));
    if (page.isNull())
        return {};
    // DrawImageAtDevicePixels takes only this format.
    page = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The extent is computed from magnitudes, so the signs are applied here: width -100 flips left
    // to right.
    if (width < 0 || height < 0)
        page = page.mirrored(width < 0, height < 0);
    // The bounded ratio, not the requested one: 200 pixels at ratio 2 measure 100 points.
    page.setDevicePixelRatio(extent.ratio);
    return FromQImage(page);
}

QPdfDocument* ToQPdfDocument(const PdfDocument& document)
{
    return PdfAccess::Of(document);
}

} // namespace Platform
