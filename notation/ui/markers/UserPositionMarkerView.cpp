/*
 * Shows an image centred over a given x. The constructor gives the frame the image's own size,
 * which setPosition needs to find the left edge.
 */
#include "notation/ui/markers/UserPositionMarkerView.h"

#include <QPainter>

UserPositionMarkerView::UserPositionMarkerView(QWidget* host) : OverlayView(host), m_image(ResourcePixmap("downarrow.png"))
{
    setFrameSize({static_cast<double>(m_image.width()), static_cast<double>(m_image.height())});
}

void UserPositionMarkerView::setPosition(Platform::CGPoint point)
{
    // An image 20 wide put at x 100 starts at 90.
    setFrameOrigin({point.x - frame().size.width / 2, point.y});
    show();
}

void UserPositionMarkerView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_image);
}
