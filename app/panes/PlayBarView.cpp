#include "app/panes/PlayBarView.h"

PlayBarView::PlayBarView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
}
