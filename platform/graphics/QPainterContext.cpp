#include "platform/graphics/QPainterContext.h"

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/PathBounds.h"
#include "platform/graphics/PdfDocument.h"
#include "platform/graphics/QtAccess.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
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

bool QPainterContext::Impl::DrawImageAtDevicePixels(const Image& image, const QRectF& target)
{
    const QImage& source = ToQImage(image);
    if (source.format() != QImage::Format_ARGB32_Premultiplied || painter->opacity() != 1.0)
        return false;
    QPaintEngine* engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    // Printers, PDF writers and other formats keep the painter's own path.
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<QImage*>(device)->format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32)
        return false;
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxScale)
        return false;
    const QRectF onDevice = toDevice.mapRect(target);
    int x = 0, y = 0, width = 0, height = 0;
    if (!IsWhole(onDevice.x(), &x) || !IsWhole(onDevice.y(), &y) || !IsWhole(onDevice.width(), &width)
        || !IsWhole(onDevice.height(), &height) || width <= 0 || height <= 0)
        return false;
    if (qint64(width) * height > kMaxDeviceCopyPixels)
        return false;
    // The world transform that makes the whole transform the identity.
    const QTransform world = painter->worldTransform();
    bool invertible = false;
    const QTransform rest = world.inverted(&invertible) * toDevice;
    if (!invertible)
        return false;
    const QTransform unit = rest.inverted(&invertible);
    const QTransform check = unit * rest;
    if (!invertible || check.m11() != 1.0 || check.m22() != 1.0 || check.m12() != 0.0 || check.m21() != 0.0
        || check.dx() != 0.0 || check.dy() != 0.0)
        return false;
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    const QImage copy = width == source.width() && height == source.height()
                            ? source
                            : DeviceSizedCopy(image, width, height, smooth);
    if (copy.isNull())
        return false;
    // Pixel for pixel, smoothing changes nothing; without it the painter blits.
    painter->setWorldTransform(unit);
    if (smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(QPoint(x, y), copy);
    if (smooth)
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->setWorldTransform(world);
    return true;
}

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

CGRect QPainterContext::PathBoundingBox() const
{
    return m_impl->bounds.Box();
}

void QPainterContext::StrokePath()
{
    if (m_impl->Active()) {
        m_impl->UseBlend(m_impl->state.blend);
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
    const QRectF target = ToQRect(rect);
    if (!m_impl->DrawImageAtDevicePixels(image, target))
        m_impl->painter->drawImage(target, ToQImage(image));
}

void QPainterContext::DrawImageInRectWithOpacity(const Image& image, const CGRect& rect, double opacity)
{
    if (!m_impl->Active() || image.IsNull())
        return;
    m_impl->UseBlend(BlendMode::Normal);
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
    Image page = document.RenderPage(0, rect.size.width, rect.size.height, pixelsPerPoint);
    if (page.IsNull())
        return;
    m_impl->UseBlend(m_impl->state.blend);
    m_impl->painter->drawImage(target, ToQImage(page));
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
