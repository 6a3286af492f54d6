/*
 * Fills its whole area with one fixed grey on each repaint.
 */
#include "ui/widgets/OSXRectView.h"

#include <QPainter>

OSXRectView::OSXRectView(const QRect& frame, QWidget* parent) : QWidget(parent) { setGeometry(frame); }

void OSXRectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kGrey);
}
