/*
 * Turns left-button mouse events into steps that move the widget itself. A press records the start
 * point, each move adds to a running total and shifts the frame, and the release ends the drag and
 * hands the final position to the current activity. Hiding the view or losing the mouse mid-drag
 * goes through pressLost() instead, whose base version stores no position.
 */
#include "notation/ui/DraggableView.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

DraggableView::DraggableView(const QRect& frame, QWidget* parent)
    : QWidget(parent), m_background_color(0, 64, 205, 128)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void DraggableView::setBackgroundColor(const QColor& color)
{
    m_background_color = color;
    update();
}

void DraggableView::offsetLocationByX(float dx, float dy)
{
    QRect frame = geometry();
    // Constraining to one axis blocks the other, so with both flags set the frame stays put.
    if (!m_constrain_to_y)
        frame.moveLeft(frame.x() + static_cast<int>(std::lround(dx)));
    if (!m_constrain_to_x)
        frame.moveTop(frame.y() - static_cast<int>(std::lround(dy)));
    setGeometry(frame);
}

void DraggableView::setDragging(bool dragging)
{
    // The drag cursor is the view's own, never the application's: a press
    // that never sees its release cannot leave it on elsewhere.
    if (dragging)
        m_change = QPointF(0, 0);
    else if (m_dragging)
        unsetCursor();
    m_dragging = dragging;
}

// Net distance, not path length: 5 points right and 4 back leaves 1, which still counts as a
// click. The total outlives the release, so it can be asked for afterwards.
bool DraggableView::didDrag() const { return std::fabs(m_change.x()) > 2.0 || std::fabs(m_change.y()) > 3.0; }

void DraggableView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.save();
    painter.fillRect(event->rect(), m_background_color);
    painter.restore();
}

void DraggableView::hideEvent(QHideEvent* event)
{
    if (m_dragging)
        pressLost();
    QWidget::hideEvent(event);
}

bool DraggableView::event(QEvent* event)
{
    // The base pressLost() clears m_dragging, so a hide and the loss of the mouse that goes with
    // it end the drag once.
    if (event->type() == QEvent::UngrabMouse && m_dragging)
        pressLost();
    return QWidget::event(event);
}

void DraggableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_change = QPointF(0, 0);
    m_dragging = true;
    m_last_drag_point = event->scenePosition();
    setCursor(Qt::ClosedHandCursor);
}

void DraggableView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    // Window coordinates: the window stays put while the view moves under the pointer.
    const QPointF p = event->scenePosition();
    const QPointF movement = p - m_last_drag_point;
    m_change += movement;
    m_last_drag_point = p;
    // Window y grows downward: the upward movement is its negation.
    offsetLocationByX(static_cast<float>(movement.x()), static_cast<float>(-movement.y()));
    update();
}

void DraggableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    setDragging(false);
    // x() and y() are relative to the parent. A plain click stores the position too.
    if (CantavoCore::Activity* activity = ::GetCurrentActivity())
        activity->SetDraggableViewPosition(m_tag, x(), y());
}
