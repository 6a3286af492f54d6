#include "app/panes/HeaderView.h"

HeaderView::HeaderView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
}
