/*
 * Holds a QImage behind Image, made by decoding, by allocating a transparent canvas or from an
 * existing QImage, and hands it to Qt code through ImageAccess. Failures to load or allocate show
 * as a null image, not as an error. DeviceSizedCopy keeps one resampled copy beside the pixels and
 * checks it against their cache key, so writers need not clear it.
 */
#include "platform/graphics/Image.h"

#include "platform/graphics/QtAccess.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Platform {

struct Image::Impl {
    QImage image;
    // The last copy resampled to a device size (DeviceSizedCopy), and the
    // pixels and smoothing it was made from. Guarded: const images may be
    // drawn from more than one thread.
    std::mutex copyMutex;
    QImage deviceCopy;
    qint64 copySourceKey = 0;
    bool copySmooth = false;

    Impl() = default;
    // A mutex cannot be copied, so the new object gets its own and starts without a resampled
    // copy; the pixels stay shared until one side writes.
    Impl(const Impl& other) : image(other.image) {}
};

struct ImageAccess {
    static QImage& Of(Image& image) { return image.m_impl->image; }
    static const QImage& Of(const Image& image) { return image.m_impl->image; }
    // The pointer does not pass on constness, which lets DeviceSizedCopy renew the kept copy of a
    // const image.
    static Image::Impl& ImplOf(const Image& image) { return *image.m_impl; }
};

Image::Image() : m_impl(std::make_unique<Impl>()) {}
Image::~Image() = default;
Image::Image(const Image& other) : m_impl(std::make_unique<Impl>(*other.m_impl)) {}

Image& Image::operator=(const Image& other)
{
    if (this != &other)
        m_impl->image = other.m_impl->image;
    return *this;
}

// The source keeps an Impl of its own holding a null image, so its methods may still be called
// after the move.
Image::Image(Image&& other) noexcept : m_impl(std::make_unique<Impl>())
{
    m_impl->image.swap(other.m_impl->image);
}

Image& Image::operator=(Image&& other) noexcept
{
    m_impl->image.swap(other.m_impl->image);
    other.m_impl->image = QImage();
    return *this;
}

Image Image::FromData(const void* data, size_t length)
{
    Image result;
    if (data && length > 0)
        result.m_impl->image.loadFromData(static_cast<const uchar*>(data), static_cast<int>(length));
    return result;
}

Image Image::FromFile(const std::string& path)
{
    Image result;
    result.m_impl->image.load(QString::fromStdString(path));
    return result;
}

PixelExtent BoundedPixelExtent(double width, double height, double pixelRatio)
{
    const double w = std::fabs(width);
    const double h = std::fabs(height);
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return {};
    double ratio = pixelRatio > 0 && std::isfinite(pixelRatio) ? pixelRatio : 1.0;
    const double maxPixels = static_cast<double>(PixelExtent::kMaxPixels);
    const double area = w * h * ratio * ratio;
    // Area grows with the square of the ratio: at four times the pixel limit the ratio is halved.
    if (area > maxPixels)
        ratio *= std::sqrt(maxPixels / area);
    ratio = std::min({ratio, PixelExtent::kMaxSide / w, PixelExtent::kMaxSide / h});
    PixelExtent extent;
    // Rounding each side up may still go a little over the bound.
    for (;;) {
        extent.width = std::clamp(static_cast<int>(std::ceil(w * ratio)), 1, PixelExtent::kMaxSide);
        extent.height = std::clamp(static_cast<int>(std::ceil(h * ratio)), 1, PixelExtent::kMaxSide);
        // A side of 1 cannot shrink further, so the loop ends there; the other side is already
        // within kMaxSide.
        if (int64_t(extent.width) * extent.height <= PixelExtent::kMaxPixels || extent.width == 1
            || extent.height == 1)
            break;
        ratio *= 0.999;
    }
    extent.ratio = ratio;
    return extent;
}

Image Image::Blank(double width, double height, double pixelRatio)
{
    Image result;
    const PixelExtent extent = BoundedPixelExtent(width, height, pixelRatio);
    if (extent.width <= 0 || extent.height <= 0)
        return result;
    QImage image(extent.width, extent.height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return result;
    // A new QImage holds uninitialised pixels.
    image.fill(Qt::transparent);
    // Size divides by this ratio, so rounding up shows: a width of 10.2 at ratio 2 takes 21 pixels
    // and reads back as 10.5.
    image.setDevicePixelRatio(extent.ratio);
    result.m_impl->image = image;
    return result;
}

bool Image::IsNull() const
{
    return m_impl->image.isNull();
}

CGSize Image::Size() const
{
    if (IsNull())
        return {};
    QSizeF size = m_impl->image.deviceIndependentSize();
    return CGSize{size.width(), size.height()};
}

double Image::PixelRatio() const
{
    return m_impl->image.devicePixelRatio();
}

int Image::PixelWidth() const
{
    return m_impl->image.width();
}

int Image::PixelHeight() const
{
    return m_impl->image.height();
}

uint32_t Image::PixelAt(int x, int y) const
{
    if (!m_impl->image.valid(x, y))
        return 0;
    // The colour comes back with premultiplication undone, as 0xAARRGGBB: opaque red is
    // 0xFFFF0000. The 0 for a point outside equals a fully transparent pixel.
    return m_impl->image.pixelColor(x, y).rgba();
}

bool Image::WritePng(const std::string& path) const
{
    return !IsNull() && m_impl->image.save(QString::fromStdString(path), "PNG");
}

QImage& ToQImage(Image& image)
{
    return ImageAccess::Of(image);
}

const QImage& ToQImage(const Image& image)
{
    return ImageAccess::Of(image);
}

QImage DeviceSizedCopy(const Image& image, int width, int height, bool smooth)
{
    auto& impl = ImageAccess::ImplOf(image);
    const QImage& source = impl.image;
    if (source.isNull() || width <= 0 || height <= 0)
        return {};
    // Held through the resampling as well, so a second thread wanting the same size waits and then
    // finds the copy. It does not guard the source pixels against a writer.
    std::lock_guard<std::mutex> lock(impl.copyMutex);
    // The key changes whenever the pixels are written: a stale copy is never reused.
    if (impl.copySourceKey == source.cacheKey() && impl.copySmooth == smooth && impl.deviceCopy.width() == width
        && impl.deviceCopy.height() == height)
        return impl.deviceCopy;
    QImage copy(width, height, QImage::Format_ARGB32_Premultiplied);
    if (copy.isNull())
        return {};
    copy.fill(Qt::transparent);
    {
        // The painter must end before the copy is shared, hence the inner block.
        QPainter painter(&copy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(QRectF(0, 0, width, height), source);
    }
    impl.deviceCopy = copy;
    impl.copySourceKey = source.cacheKey();
    impl.copySmooth = smooth;
    return copy;
}

Image FromQImage(const QImage& qimage)
{
    Image result;
    // The device pixel ratio comes along with the pixels, so Size is right without further
    // setting.
    ImageAccess::Of(result) = qimage;
    return result;
}

} // namespace Platform
