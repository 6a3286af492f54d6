#include "platform/graphics/QPainterContext.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PathBounds.h"
#include "platform/graphics/PdfDocument.h"
#include "platform/graphics/QtAccess.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {

namespace {

struct GraphicsState {
    QColor stroke = Qt::black;
    QColor fill = Qt::black;
    double lineWidth = 1.0;
    LineCap cap = LineCap::Butt;
    double dash = 0;
    BlendMode blend = BlendMode::Normal;
};

QColor ColorFrom(double r, double g, double b, double a)
{
    auto clamp = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
    return QColor::fromRgbF(static_cast<float>(clamp(r)), static_cast<float>(clamp(g)),
                            static_cast<float>(clamp(b)), static_cast<float>(clamp(a)));
}

QRectF ToQRect(const CGRect& rect)
{
    return QRectF(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height).normalized();
}

QString ToQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace

struct QPainterContext::Impl {
    QPainter* painter = nullptr;
    GraphicsState state;
    std::vector<GraphicsState> saved;
    QPainterPath path;
    PathBounds bounds;

    Impl() { path.setFillRule(Qt::WindingFill); }

    bool Active() const { return painter && painter->isActive(); }

    QPen Pen() const
    {
        QPen pen(state.stroke);
        pen.setWidthF(state.lineWidth);
        switch (state.cap) {
        case LineCap::Round: pen.setCapStyle(Qt::RoundCap); break;
        case LineCap::Square: pen.setCapStyle(Qt::SquareCap); break;
        default: pen.setCapStyle(Qt::FlatCap); break;
        }
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setMiterLimit(5.0); // a miter at most ten line widths long
        if (state.dash > 0) {
            // Qt counts dash lengths in line widths; the context counts points.
            double unit = state.lineWidth > 0 ? state.lineWidth : 1.0;
            pen.setDashPattern({state.dash / unit, state.dash / unit});
            pen.setDashOffset(0);
        }
        return pen;
    }

    // Draws the image so that it fills the rectangle, from a copy resampled
    // once to the device pixels it covers, when the rectangle lands on whole
    // device pixels of a raster image: the same pixels as the painter's
    // resampling at each draw, which goes through its span filler (and for
    // tall images its thread pool). False, drawing nothing, otherwise.
    bool DrawImageAtDevicePixels(const Image& image, const QRectF& target);

    // The image painted on, when pixels may be blitted onto it directly: a
    // raster image of 32-bit colour, painted at full opacity. Null otherwise.
    const QImage* RasterImageSurface() const;

    // Strokes the path, when it is made of separate horizontal and vertical
    // lines in plain colour on a raster image at whole-pixel translation, by
    // blitting for each line a strip where the painter stroked that line
    // once: the same pixels (a line's pixels depend only on its position
    // within the pixel grid), without the painter walking each pixel of a
    // long line again at each paint. False, drawing nothing, otherwise.
    bool StrokeLinesFromStrips();

    void UseBlend(BlendMode mode)
    {
        painter->setCompositionMode(mode == BlendMode::Difference ? QPainter::CompositionMode_Difference
                                                                  : QPainter::CompositionMode_SourceOver);
    }

    void ResetPath()
    {
        path = QPainterPath();
        path.setFillRule(Qt::WindingFill);
        bounds.Clear();
    }

    double DeviceDpi() const
    {
        QPaintDevice* device = painter->device();
        return device ? device->logicalDpiY() : 72.0;
    }
};

namespace {

// Copies of at most this many pixels are kept with their images; larger
// images are resampled at each draw, on all cores.
constexpr qint64 kMaxDeviceCopyPixels = 512 * 512;

bool IsWhole(double value, int* whole)
{
    const double rounded = std::round(value);
    if (std::fabs(value - rounded) > 1e-6 || std::fabs(rounded) > 1e8)
        return false;
    *whole = static_cast<int>(rounded);
    return true;
}

} // namespace

const QImage* QPainterContext::Impl::RasterImageSurface() const
{
    if (painter->opacity() != 1.0)
        return nullptr;
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    // Printers, PDF writers and other formats keep the painter's own path.
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    const QImage* surface = static_cast<QImage*>(device);
    const QImage::Format format = surface->format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32)
        return nullptr;
    return surface;
}

bool QPainterContext::Impl::DrawImageAtDevicePixels(const Image& image, const QRectF& target)
{
    const QImage& source = ToQImage(image);
    if (source.format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QImage* surface = RasterImageSurface();
    if (!surface)
        return false;
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const QRectF onDevice = toDevice.mapRect(target);
    int x = 0, y = 0, width = 0, height = 0;
    if (!IsWhole(onDevice.x(), &x) || !IsWhole(onDevice.y(), &y) || !IsWhole(onDevice.width(), &width)
        || !IsWhole(onDevice.height(), &height) || width <= 0 || height <= 0)
        return false;
    if (x >= surface->width() || y >= surface->height() || x + width <= 0 || y + height <= 0)
        return true; // wholly outside the image: the painter draws nothing of it either
    // Past the right or bottom edge the painter resamples only the part
    // inside, which may round differently.
    if (x + width > surface->width() || y + height > surface->height())
        return false;
    if (qint64(width) * height > kMaxDeviceCopyPixels)
        return false;
    // Where to draw for the image to land at (x, y): under a translation the
    // point moved back by it, when that is exact; otherwise under a world
    // transform that makes the whole transform the identity.
    const QTransform world = painter->worldTransform();
    QTransform unit;
    QPointF at(x - toDevice.dx(), y - toDevice.dy());
    const bool translated = toDevice.m11() == 1.0 && toDevice.m22() == 1.0 && at.x() + toDevice.dx() == x
                            && at.y() + toDevice.dy() == y;
    if (!translated) {
        bool invertible = false;
        const QTransform rest = world.inverted(&invertible) * toDevice;
        if (!invertible)
            return false;
        unit = rest.inverted(&invertible);
        const QTransform check = unit * rest;
        if (!invertible || check.m11() != 1.0 || check.m22() != 1.0 || check.m12() != 0.0 || check.m21() != 0.0
            || check.dx() != 0.0 || check.dy() != 0.0)
            return false;
        at = QPointF(x, y);
    }
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    const QImage copy = width == source.width() && height == source.height()
                            ? source
                            : DeviceSizedCopy(image, width, height, smooth);
    if (copy.isNull())
        return false;
    // Pixel for pixel, smoothing changes nothing; without it the painter blits.
    if (!translated)
        painter->setWorldTransform(unit);
    if (smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Pixels onto pixels, whatever pixel ratio the bitmap carries.
    painter->drawImage(QRectF(at, QSizeF(width, height)), copy, QRectF(0, 0, width, height));
    if (smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (!translated)
        painter->setWorldTransform(world);
    return true;
}

namespace {

// One line stroked into a strip of its own: where it lies in the strip, and
// everything of the pen and painter that decides its pixels.
struct StripKey {
    double x0, y0, x1, y1;
    quint64 colour;
    double width;
    int cap;
    int hints;
    bool operator==(const StripKey&) const = default;
};

struct StripKeyHash {
    size_t operator()(const StripKey& key) const
    {
        size_t h = std::hash<quint64>()(key.colour);
        for (double v : {key.x0, key.y0, key.x1, key.y1, key.width})
            h = h * 1000003u ^ std::hash<double>()(v);
        return h * 31u + static_cast<size_t>(key.cap * 7 + key.hints);
    }
};

// Images made so far, shared by every context (several may paint on
// several threads); emptied when it grows past its bounds.
template <class Key, class Hash, size_t kMaxImages, qint64 kMaxPixels>
class ImageCache {
public:
    QImage Find(const Key& key)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_images.find(key);
        return found == m_images.end() ? QImage() : found->second;
    }
    void Keep(const Key& key, const QImage& image)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 pixels = qint64(image.width()) * image.height();
        if (m_images.size() >= kMaxImages || m_pixels + pixels > kMaxPixels) {
            m_images.clear();
            m_pixels = 0;
        }
        if (m_images.emplace(key, image).second)
            m_pixels += pixels;
    }

private:
    std::mutex m_mutex;
    std::unordered_map<Key, QImage, Hash> m_images;
    qint64 m_pixels = 0;
};

// At most 1024 strips of 2 M pixels in all (8 MB).
using StripCache = ImageCache<StripKey, StripKeyHash, 1024, 2 * 1024 * 1024>;

StripCache& Strips()
{
    static StripCache cache;
    return cache;
}

// Coordinates on a grid of 1/65536 pixel and well inside the painter's
// range: moving them by whole pixels is exact, so the painter's fixed-point
// arithmetic gives the strip the pixels it would give in place.
bool OnFineGrid(double value)
{
    const double scaled = value * 65536.0;
    return std::fabs(value) < 1e6 && scaled == std::floor(scaled);
}

} // namespace

bool QPainterContext::Impl::StrokeLinesFromStrips()
{
    if (state.dash > 0 || state.blend != BlendMode::Normal || state.lineWidth > 4)
        return false;
    const QImage* target = RasterImageSurface();
    if (!target)
        return false;
    // Only a translation to the device: a scale changes how the painter
    // weighs thin lines, which the strip would not see.
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxTranslate || toDevice.m11() != 1.0 || toDevice.m22() != 1.0)
        return false;
    const double dx = toDevice.dx(), dy = toDevice.dy();
    const int count = path.elementCount();
    if (count == 0 || count % 2 != 0 || count > 32)
        return false;
    // The painter blends pixels where two lines of one path meet once or
    // twice depending on the pen: only lines apart from each other are taken.
    const double reach = state.lineWidth + 2;
    auto box = [&](int i) {
        const QPainterPath::Element& a = path.elementAt(i);
        const QPainterPath::Element& b = path.elementAt(i + 1);
        return QRectF(QPointF(std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach),
                      QPointF(std::max(a.x, b.x) + reach, std::max(a.y, b.y) + reach));
    };
    for (int i = 0; i < count; i += 2)
        for (int j = i + 2; j < count; j += 2)
            if (box(i).intersects(box(j)))
                return false;
    for (int i = 0; i < count; i += 2) {
        const QPainterPath::Element& from = path.elementAt(i);
        const QPainterPath::Element& to = path.elementAt(i + 1);
        if (from.type != QPainterPath::MoveToElement || to.type != QPainterPath::LineToElement)
            return false;
        if ((from.x == to.x) == (from.y == to.y)) // slanted, or only a point
            return false;
        for (double v : {from.x + dx, from.y + dy, to.x + dx, to.y + dy})
            if (!OnFineGrid(v))
                return false;
    }

    std::optional<QPen> pen; // made for the first line drawn
    auto thePen = [&]() -> const QPen& {
        if (!pen)
            pen = Pen();
        return *pen;
    };
    const int hints = static_cast<int>(painter->renderHints());
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    const quint64 colour = state.stroke.rgba64();
    const int margin = static_cast<int>(std::ceil(state.lineWidth)) + 4;
    // Lines reaching far outside the image are cut a margin beyond its
    // edges: the pixels inside do not depend on where an end lies out there.
    const double left = -margin - 4, top = -margin - 4;
    const double right = target->width() + margin + 4, bottom = target->height() + margin + 4;
    // Without a strip (or a point to blit it at exactly) a line is stroked in place.
    auto strokeInPlace = [&](int i) {
        QPainterPath line;
        line.moveTo(path.elementAt(i).x, path.elementAt(i).y);
        line.lineTo(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
        painter->strokePath(line, thePen());
    };
    if (smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false); // pixel for pixel it changes nothing
    for (int i = 0; i < count; i += 2) {
        double x0 = path.elementAt(i).x + dx, y0 = path.elementAt(i).y + dy;
        double x1 = path.elementAt(i + 1).x + dx, y1 = path.elementAt(i + 1).y + dy;
        const double lowX = std::min(x0, x1), highX = std::max(x0, x1);
        const double lowY = std::min(y0, y1), highY = std::max(y0, y1);
        if (highX < left || lowX > right || highY < top || lowY > bottom)
            continue; // wholly outside: the painter draws nothing of it either
        auto cut = [](double& a, double& b, double low, double high) {
            a = std::clamp(a, low, high);
            b = std::clamp(b, low, high);
        };
        if (y0 == y1)
            cut(x0, x1, left, right);
        else
            cut(y0, y1, top, bottom);
        const int ix = static_cast<int>(std::floor(std::min(x0, x1))) - margin;
        const int iy = static_cast<int>(std::floor(std::min(y0, y1))) - margin;
        const QPointF at(ix - dx, iy - dy);
        if (at.x() + dx != ix || at.y() + dy != iy) {
            strokeInPlace(i);
            continue;
        }
        const StripKey key{x0 - ix, y0 - iy, x1 - ix, y1 - iy, colour, state.lineWidth, static_cast<int>(state.cap),
                           hints};
        QImage strip = Strips().Find(key);
        if (strip.isNull()) {
            const int width = static_cast<int>(std::ceil(std::max(key.x0, key.x1))) + margin + 1;
            const int height = static_cast<int>(std::ceil(std::max(key.y0, key.y1))) + margin + 1;
            strip = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            if (strip.isNull()) {
                strokeInPlace(i);
                continue;
            }
            strip.fill(Qt::transparent);
            QPainter stroker(&strip);
            stroker.setRenderHints(painter->renderHints());
            stroker.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            QPainterPath line;
            line.moveTo(key.x0, key.y0);
            line.lineTo(key.x1, key.y1);
            stroker.strokePath(line, thePen());
            stroker.end();
            Strips().Keep(key, strip);
        }
        painter->drawImage(at, strip);
    }
    if (smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    return true;
}

namespace {

// A page of a PDF file rendered at one size and resolution.
struct PageImageKey {
    std::string path;
    qint64 modified, bytes; // the file as it was when rendered
    double width, height, ratio;
    bool operator==(const PageImageKey&) const = default;
};

struct PageImageKeyHash {
    size_t operator()(const PageImageKey& key) const
    {
        size_t h = std::hash<std::string>()(key.path);
        for (double v : {key.width, key.height, key.ratio})
            h = h * 1000003u ^ std::hash<double>()(v);
        return h * 31u ^ std::hash<qint64>()(key.modified ^ (key.bytes << 20));
    }
};

// At most 4096 pages of 16 M pixels in all (64 MB): a print's glyphs at the
// printer's resolution.
using PageImageCache = ImageCache<PageImageKey, PageImageKeyHash, 4096, 16 * 1024 * 1024>;

PageImageCache& PageImages()
{
    static PageImageCache cache;
    return cache;
}

// The document's first page rendered at that size, the same image each time
// it is asked again: a PDF writer keeps one copy of an image it is given
// again (it knows an image by its cache key), where a new rendering of the
// same glyph at each draw made one image object per glyph drawn.
QImage PageImage(const PdfDocument& document, double width, double height, double ratio)
{
    const QFileInfo file(QString::fromStdString(document.FilePath()));
    const bool known = !document.FilePath().empty() && file.exists();
    const PageImageKey key{document.FilePath(), known ? file.lastModified().toMSecsSinceEpoch() : 0,
                           known ? file.size() : 0, width, height, ratio};
    if (known)
        if (QImage kept = PageImages().Find(key); !kept.isNull())
            return kept;
    Image page = document.RenderPage(0, width, height, ratio);
    if (page.IsNull())
        return {};
    const QImage image = ToQImage(page);
    if (known)
        PageImages().Keep(key, image);
    return image;
}

} // namespace

QPainterContext::QPainterContext() : m_impl(std::make_unique<Impl>()) {}

QPainterContext::QPainterContext(QPainter* painter) : QPainterContext()
{
    SetPainter(painter);
}

QPainterContext::~QPainterContext() = default;

void QPainterContext::SetPainter(QPainter* painter)
{
    m_impl->painter = painter;
    if (m_impl->Active())
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                | QPainter::SmoothPixmapTransform);
}

QPainter* QPainterContext::Painter() const
{
    return m_impl->painter;
}

void QPainterContext::SaveState()
{
    m_impl->saved.push_back(m_impl->state);
    if (m_impl->Active())
        m_impl->painter->save();
}

void QPainterContext::RestoreState()
{
    if (m_impl->saved.empty())
        return; // unbalanced restore: keep the state rather than corrupt the painter's stack
    m_impl->state = m_impl->saved.back();
    m_impl->saved.pop_back();
    if (m_impl->Active())
        m_impl->painter->restore();
}

void QPainterContext::BeginPath()
{
    m_impl->ResetPath();
}

void QPainterContext::MoveTo(double x, double y)
{
    m_impl->path.moveTo(x, y);
    m_impl->bounds.Include(x, y);
}

void QPainterContext::LineTo(double x, double y)
{
    m_impl->path.lineTo(x, y);
    m_impl->bounds.Include(x, y);
}

void QPainterContext::CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    m_impl->path.cubicTo(c1x, c1y, c2x, c2y, x, y);
    m_impl->bounds.Include(c1x, c1y);
    m_impl->bounds.Include(c2x, c2y);
    m_impl->bounds.Include(x, y);
}

void QPainterContext::QuadCurveTo(double cx, double cy, double x, double y)
{
    m_impl->path.quadTo(cx, cy, x, y);
    m_impl->bounds.Include(cx, cy);
    m_impl->bounds.Include(x, y);
}

void QPainterContext::ClosePath()
{
    m_impl->path.closeSubpath();
}

void QPainterContext::AddEllipse(const CGRect& rect)
{
    m_impl->path.addEllipse(ToQRect(rect));
    m_impl->bounds.IncludeRect(rect);
}

void QPainterContext::AddArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    QPainterPath& path = m_impl->path;
    if (path.elementCount() == 0) {
        MoveTo(x1, y1);
        return;
    }
    const QPointF at = path.currentPosition();
    const ArcToPointGeometry arc = ArcToPoint({at.x(), at.y()}, {x1, y1}, {x2, y2}, radius);
    LineTo(arc.start.x, arc.start.y);
    if (!arc.straight)
        CurveTo(arc.control1.x, arc.control1.y, arc.control2.x, arc.control2.y, arc.end.x, arc.end.y);
}

CGRect QPainterContext::PathBoundingBox() const
{
    return m_impl->bounds.Box();
}

void QPainterContext::StrokePath()
{
    if (m_impl->Active()) {
        m_impl->UseBlend(m_impl->state.blend);
        if (!m_impl->StrokeLinesFromStrips())
            m_impl->painter->strokePath(m_impl->path, m_impl->Pen());
    }
    m_impl->ResetPath();
}

void QPainterContext::FillPath()
{
    if (m_impl->Active()) {
        m_impl->UseBlend(m_impl->state.blend);
        m_impl->painter->fillPath(m_impl->path, QBrush(m_impl->state.fill));
    }
    m_impl->ResetPath();
}

void QPainterContext::StrokeRect(const CGRect& rect)
{
    if (!m_impl->Active())
        return;
    QPainterPath shape;
    shape.addRect(ToQRect(rect));
    m_impl->UseBlend(m_impl->state.blend);
    m_impl->painter->strokePath(shape, m_impl->Pen());
}

void QPainterContext::FillRect(const CGRect& rect)
{
    if (!m_impl->Active())
        return;
    m_impl->UseBlend(m_impl->state.blend);
    m_impl->painter->fillRect(ToQRect(rect), m_impl->state.fill);
}

void QPainterContext::StrokeEllipse(const CGRect& rect)
{
    if (!m_impl->Active())
        return;
    QPainterPath shape;
    shape.addEllipse(ToQRect(rect));
    m_impl->UseBlend(m_impl->state.blend);
    m_impl->painter->strokePath(shape, m_impl->Pen());
}

void QPainterContext::FillEllipse(const CGRect& rect)
{
    if (!m_impl->Active())
        return;
    QPainterPath shape;
    shape.addEllipse(ToQRect(rect));
    m_impl->UseBlend(m_impl->state.blend);
    m_impl->painter->fillPath(shape, QBrush(m_impl->state.fill));
}

void QPainterContext::SetLineWidth(double width)
{
    m_impl->state.lineWidth = width < 0 ? 0 : width;
}

void QPainterContext::SetLineCap(LineCap cap)
{
    m_impl->state.cap = cap;
}

void QPainterContext::SetDash(double length)
{
    m_impl->state.dash = length > 0 ? length : 0;
}

void QPainterContext::SetStrokeRGBA(double r, double g, double b, double a)
{
    m_impl->state.stroke = ColorFrom(r, g, b, a);
}

void QPainterContext::SetFillRGBA(double r, double g, double b, double a)
{
    m_impl->state.fill = ColorFrom(r, g, b, a);
}

void QPainterContext::SetBlendMode(BlendMode mode)
{
    m_impl->state.blend = mode;
}

void QPainterContext::TranslateBy(double dx, double dy)
{
    if (m_impl->Active())
        m_impl->painter->translate(dx, dy);
}

void QPainterContext::ScaleBy(double sx, double sy)
{
    if (m_impl->Active())
        m_impl->painter->scale(sx, sy);
}

void QPainterContext::DrawImage(const Image& image, const CGPoint& at)
{
    CGSize size = image.Size();
    DrawImageInRect(image, MakeCGRect(at.x, at.y, size.width, size.height));
}

void QPainterContext::DrawImageInRect(const Image& image, const CGRect& rect)
{
    if (!m_impl->Active() || image.IsNull())
        return;
    // Images are composited over what is drawn, whatever the blend mode.
    m_impl->UseBlend(BlendMode::Normal);
    // A PDF keeps images as they are, not as lossy JPEG.
    m_impl->painter->setRenderHint(QPainter::LosslessImageRendering, true);
    const QRectF target = ToQRect(rect);
    if (!m_impl->DrawImageAtDevicePixels(image, target))
        m_impl->painter->drawImage(target, ToQImage(image));
}

void QPainterContext::DrawImageInRectWithOpacity(const Image& image, const CGRect& rect, double opacity)
{
    if (!m_impl->Active() || image.IsNull())
        return;
    m_impl->UseBlend(BlendMode::Normal);
    m_impl->painter->setRenderHint(QPainter::LosslessImageRendering, true);
    const double before = m_impl->painter->opacity();
    m_impl->painter->setOpacity(before * std::clamp(opacity, 0.0, 1.0));
    m_impl->painter->drawImage(ToQRect(rect), ToQImage(image));
    m_impl->painter->setOpacity(before);
}

void QPainterContext::DrawPdfPage(const PdfDocument& document, const CGRect& rect)
{
    if (!m_impl->Active() || !document.IsOpen())
        return;
    QRectF target = ToQRect(rect);
    if (target.width() <= 0 || target.height() <= 0)
        return;
    // Render at the resolution the page lands on, so it stays sharp when
    // the drawing is scaled or the device has more pixels than points.
    QRectF onDevice = m_impl->painter->combinedTransform().mapRect(QRectF(QPointF(0, 0), target.size()));
    QPaintDevice* device = m_impl->painter->device();
    double ratio = device ? device->devicePixelRatioF() : 1.0;
    double pixelsPerPoint = std::max(onDevice.width() / target.width(), onDevice.height() / target.height()) * ratio;
    if (!(pixelsPerPoint > 0))
        pixelsPerPoint = 1.0;
    const QImage page = PageImage(document, rect.size.width, rect.size.height, pixelsPerPoint);
    if (page.isNull())
        return;
    m_impl->UseBlend(m_impl->state.blend);
    m_impl->painter->setRenderHint(QPainter::LosslessImageRendering, true);
    m_impl->painter->drawImage(target, page);
}

bool QPainterContext::DrawsPagesDirectly() const
{
    if (!m_impl->Active())
        return false;
    const QPaintDevice* device = m_impl->painter->device();
    const QPaintEngine* engine = m_impl->painter->paintEngine();
    return (device && device->devType() == QInternal::Printer) || (engine && engine->type() == QPaintEngine::Pdf);
}

void QPainterContext::DrawText(const std::string& utf8, const CGPoint& at, const Font& font)
{
    if (!m_impl->Active() || font.IsNull() || utf8.empty() || !EnsureGuiApplication())
        return;
    QFont qfont = ToQFont(font, m_impl->DeviceDpi());
    m_impl->painter->setFont(qfont);
    m_impl->painter->setPen(m_impl->state.fill);
    m_impl->UseBlend(m_impl->state.blend);
    double ascent = QFontMetricsF(qfont, m_impl->painter->device()).ascent();
    m_impl->painter->drawText(QPointF(at.x, at.y + ascent), ToQString(utf8));
}

void QPainterContext::DrawTextInRect(const std::string& utf8, const CGRect& rect, const Font& font)
{
    if (!m_impl->Active() || font.IsNull() || utf8.empty() || !EnsureGuiApplication())
        return;
    m_impl->painter->setFont(ToQFont(font, m_impl->DeviceDpi()));
    m_impl->painter->setPen(m_impl->state.fill);
    m_impl->UseBlend(m_impl->state.blend);
    m_impl->painter->drawText(ToQRect(rect), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, ToQString(utf8));
}

void QPainterContext::DrawTextAligned(const std::string& utf8, const CGRect& rect, const Font& font,
                                      TextAlignment alignment)
{
    if (!m_impl->Active() || font.IsNull() || utf8.empty() || !EnsureGuiApplication())
        return;
    m_impl->painter->setFont(ToQFont(font, m_impl->DeviceDpi()));
    m_impl->painter->setPen(m_impl->state.fill);
    m_impl->UseBlend(m_impl->state.blend);
    Qt::Alignment horizontal = alignment == TextAlignment::Right    ? Qt::AlignRight
                               : alignment == TextAlignment::Centre ? Qt::AlignHCenter
                                                                    : Qt::AlignLeft;
    m_impl->painter->drawText(ToQRect(rect), horizontal | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                              ToQString(utf8));
}

ImageContext::ImageContext(Image& image)
{
    QImage& target = ToQImage(image);
    if (!target.isNull() && target.format() != QImage::Format_ARGB32_Premultiplied
        && target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32) {
        double ratio = target.devicePixelRatio();
        target = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        target.setDevicePixelRatio(ratio);
    }
    m_painter = std::make_unique<QPainter>();
    if (!target.isNull())
        m_painter->begin(&target);
    SetPainter(m_painter.get());
}

ImageContext::~ImageContext()
{
    if (m_painter->isActive())
        m_painter->end();
}

} // namespace Platform
