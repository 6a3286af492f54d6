#include "platform/graphics/Image.h"

#include "platform/graphics/QtAccess.h"

#include <QImage>

#include <cmath>

namespace Platform {

struct Image::Impl {
    QImage image;
};

struct ImageAccess {
    static QImage& Of(Image& image) { return image.m_impl->image; }
    static const QImage& Of(const Image& image) { return image.m_impl->image; }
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

Image Image::Blank(double width, double height, double pixelRatio)
{
    Image result;
    if (!(pixelRatio > 0))
        pixelRatio = 1.0;
    int pw = static_cast<int>(std::ceil(std::fabs(width) * pixelRatio));
    int ph = static_cast<int>(std::ceil(std::fabs(height) * pixelRatio));
    if (pw <= 0 || ph <= 0 || pw > 32768 || ph > 32768)
        return result;
    QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return result;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(pixelRatio);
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

Image FromQImage(const QImage& qimage)
{
    Image result;
    ImageAccess::Of(result) = qimage;
    return result;
}

} // namespace Platform
