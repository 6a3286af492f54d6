#pragma once
// A view the user drags with the mouse, optionally along one axis only. On
// release the running activity keeps its position under the view's tag, so
// it opens where the user left it. Tool palettes, the staff system handles
// and the margin handles are built on it.

#include <QColor>
#include <QPointF>
#include <QWidget>

#include <cstdint>

class DraggableView : public QWidget {
public:
    explicit DraggableView(const QRect& frame, QWidget* parent = nullptr);

    void setTag(int32_t tag) { m_tag = tag; }
    int32_t getTag() const { return m_tag; }
    void constrainToXMovement(bool constrain) { m_constrain_to_x = constrain; }
    void constrainToYMovement(bool constrain) { m_constrain_to_y = constrain; }
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return m_background_color; }

    // One drag step: dx the pointer's movement to the right, dy its upward
    // movement. Moves the frame along the allowed axes (x by dx, y less dy),
    // so the view follows the pointer. Subclasses keep their own positions
    // in step.
    virtual void offsetLocationByX(float dx, float dy);
    void setDragging(bool dragging);
    bool dragging() const { return m_dragging; }
    // True once the pointer moved more than 2 points across or 3 points up
    // or down since the press: a drag rather than a click.
    bool didDrag() const;
    // The movement since the press, x right and y down.
    QPointF change() const { return m_change; }

protected:
    // The end of a press that got no release: the view was hidden or lost
    // the mouse mid-drag. Ends the drag as a release would; subclasses run
    // their own release step.
    virtual void pressLost() { setDragging(false); }
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int32_t m_tag = 0;
    QColor m_background_color;
    QPointF m_last_drag_point;
    QPointF m_change;
    bool m_dragging = false;
    bool m_constrain_to_x = false;
    bool m_constrain_to_y = false;
};
