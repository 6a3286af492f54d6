#include "app/panes/PanelView.h"

#include "framework/events/EventTable.h"

#include <QResizeEvent>

namespace {
constexpr int kStripHeight = 40;
}

PanelView::PanelView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    m_listeners.listen(AppEngine::kEventOpenBottomPanel, [this] { setPercentOpen(100); });
    m_listeners.listen(AppEngine::kEventCloseBottomPanel, [this] { setPercentOpen(0); });
}

void PanelView::setPercentOpen(int32_t percent)
{
    if (percent == m_percent_open)
        return;
    m_percent_open = percent;
    if (onPercentOpenChanged)
        onPercentOpenChanged();
}

void PanelView::setKeyboardView(QWidget* keyboardView)
{
    m_keyboard_view = keyboardView;
    if (!keyboardView)
        return;
    keyboardView->setParent(this);
    layOutKeyboard();
    keyboardView->show();
}

void PanelView::layOutKeyboard()
{
    if (m_keyboard_view)
        m_keyboard_view->setGeometry(0, kStripHeight, width(), height() - kStripHeight);
}

void PanelView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutKeyboard();
}
