#include "counterpoint/markers/ErrorView.h"

#include <QPainter>

ErrorView::ErrorView(QWidget* host, int32_t beat, Platform::CGPoint topLeft) : OverlayView(host), m_beat(beat)
{
    setFrame({topLeft, {kSize, kSize}});
    setVisible(true);
}

void ErrorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double pen = std::max(2.0, width() / 14.0);
    painter.setPen(QPen(QColor::fromRgbF(0.85f, 0.05f, 0.05f, 0.8f), pen));
    painter.drawEllipse(QRectF(rect()).adjusted(pen, pen, -pen, -pen));
}
