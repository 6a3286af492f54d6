#include "counterpoint/markers/ErrorView.h"

#include "counterpoint/markers/CounterpointErrorPanel.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QtAccess.h"
#include "ui/widgets/FloatingPanels.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// The panel's content rectangle, from the screen's bottom-left corner.
const QRectF kPanelContent(200, -400, 400, 400);

} // namespace

ErrorView::ErrorView(QWidget* host, const Platform::CGRect& frame) : OverlayView(host)
{
    // Unlike the other overlays it takes the clicks that land on it.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_error_mark = new QLabel(QStringLiteral("*"), this);
    m_error_mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QFont font = Platform::ToQFont(Platform::Font("Palatino-Roman", 64), m_error_mark->logicalDpiY());
    m_error_mark->setFont(font);
    m_error_mark->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The glyph sits high in a line much taller than the marker: the label
    // stands higher, by as much as brings the ink of the "*" to the middle.
    const QFontMetricsF metrics(font, m_error_mark);
    // The outline gives the ink; the metrics' tight rectangle reaches down to the base line.
    QPainterPath glyph;
    glyph.addText(0, 0, font, QStringLiteral("*"));
    const double inkMiddle = metrics.ascent() + glyph.boundingRect().center().y();
    m_error_mark->setGeometry(0, static_cast<int>(std::lround(frame.size.height / 2 - inkMiddle)),
                              static_cast<int>(frame.size.width), static_cast<int>(std::ceil(metrics.height())));
    QPalette palette = m_error_mark->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_error_mark->setPalette(palette);
    setFrame(frame);
    setVisible(true);
}

void ErrorView::attach(QWidget* host, const Placement& placement)
{
    if (!placement) {
        setHost(host, nullptr);
        return;
    }
    // The size stays at every zoom; the middle of the top edge stands where
    // the host puts that point of the frame, so the marker stays over its beat.
    setHost(host, [placement](const Platform::CGRect& rect) {
        const double half = rect.size.width / 2;
        const QPoint top = placement({{rect.origin.x + half, rect.origin.y}, {0, 0}}).topLeft();
        return QRect(top.x() - static_cast<int>(std::lround(half)), top.y(), static_cast<int>(rect.size.width),
                     static_cast<int>(rect.size.height));
    });
}

void ErrorView::addMessage(int32_t code)
{
    if (!hasMessage(code))
        m_message_numbers.push_back(code);
}

bool ErrorView::hasMessage(int32_t code) const
{
    return std::find(m_message_numbers.begin(), m_message_numbers.end(), code) != m_message_numbers.end();
}

int32_t ErrorView::getIndexedMessageNumber(int32_t index) const
{
    if (index < 0 || index >= getMessageCount())
        return 0;
    return m_message_numbers[static_cast<size_t>(index)];
}

void ErrorView::mouseDown() { m_touched = true; }

void ErrorView::mouseUp()
{
    if (m_touched)
        showErrors();
    m_touched = false;
}

void ErrorView::showErrors()
{
    auto* panel = new CounterpointErrorPanel(kPanelContent.size().toSize());
    m_error_panel = panel;
    panel->setErrorList(m_message_numbers);
    FloatingPanels::ShowAt(panel, kPanelKind, this, kPanelContent);
}

CounterpointErrorPanel* ErrorView::errorPanel() const { return m_error_panel.data(); }

void ErrorView::drawRect(const QRect& rect)
{
    // The marker is placed by its song; drawing only draws.
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f), 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect));
}

void ErrorView::paintEvent(QPaintEvent* event) { drawRect(event->rect()); }

void ErrorView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown();
}

void ErrorView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp();
}
