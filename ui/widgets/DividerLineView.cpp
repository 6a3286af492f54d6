/*
 * Places and sizes a widget from fractional coordinates, rounded to the nearest whole number with
 * halves going away from zero: 10.5 becomes 11, -10.5 becomes -11.
 */
#include "ui/widgets/DividerLineView.h"

#include <cmath>

DividerLineView::DividerLineView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    hide();
}

void DividerLineView::setPosition(const QPointF& origin)
{
    move(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y())));
    show();
}

void DividerLineView::setSize(const QSizeF& size)
{
    resize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
}
