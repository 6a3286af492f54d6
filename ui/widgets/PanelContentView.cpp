#include "ui/widgets/PanelContentView.h"

#include <QPainter>

PanelContentView::PanelContentView(const QRect& frame, QWidget* parent) : QWidget(parent) { setGeometry(frame); }

void PanelContentView::setBackground(const QPixmap& pattern)
{
    m_background_pattern = pattern;
    update();
}

void PanelContentView::paintEvent(QPaintEvent*)
{
    if (m_background_pattern.isNull())
        return;
    QPainter painter(this);
    // Tiles start at the top-left corner, so the pattern follows the top edge
    // whatever the height.
    painter.drawTiledPixmap(rect(), m_background_pattern, QPoint(0, 0));
}
