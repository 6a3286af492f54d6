#include "app/panes/TopHeaderView.h"

TopHeaderView::TopHeaderView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
}
