/*
 * Draws a green dot while selected and nothing otherwise; setting the state schedules the repaint.
 */
#include "ui/widgets/SelectMarker.h"

#include <QPainter>

SelectMarker::SelectMarker(const QRect& frame, QWidget* parent) : QWidget(parent) { setGeometry(frame); }

void SelectMarker::setSelectState(bool selected)
{
    m_selected = selected;
    update();
}

void SelectMarker::paintEvent(QPaintEvent*)
{
    if (!m_selected)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    // At height 30 the dot spans y 5 to 19, its centre 3 above the middle.
    painter.drawEllipse(QRectF(0, height() * 0.5 - 10, 14, 14));
}
