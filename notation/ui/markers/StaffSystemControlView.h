#pragma once
// The handle in the score header that drags a system of page view up or
// down. The score header makes one per system of the current page, numbers
// it (its tag is the system's index on the page) and places it whenever it
// draws. A drag moves the system, not the handle: the header puts the handle
// at the system's new place when it draws again.
//
// The handle drags itself along y only, as the draggable views do: the
// pointer's steps reach offsetLocationByX, and the release ends the drag.

#include "platform/graphics/Types.h"

#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class StaffSystemControlView : public QWidget {
public:
    // The image "staffsystemdivisionbutton.png"; the frame as given.
    explicit StaffSystemControlView(const Platform::CGRect& frame, QWidget* parent = nullptr);

    // One drag step: dx to the right, dy the pointer's upward movement.
    void offsetLocationByX(float dx, float dy);
    // The end of a drag: the song is laid out again.
    void mouseUp();

    void setOffsetNumber(int32_t number) { m_offset_number = number; }
    int32_t getOffsetNumber() const { return m_offset_number; }
    void setTag(int32_t tag) { m_tag = tag; }
    int32_t getTag() const { return m_tag; }
    bool isFlipped() const { return true; }
    bool dragging() const { return m_dragging; }

    // The score header's move of a system by an amount in view units; without
    // one the song's system height takes the amount and the song is unsaved.
    void setMoveStaffSystem(std::function<void(int32_t system, float amount)> move) { m_move = std::move(move); }
    // The number drawn on the handle: tag + the current page's first system;
    // none without a current song.
    std::optional<int32_t> drawnNumber() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The draggable view's own move: x by dx unless held to y, y less dy.
    void offsetFrame(float dx, float dy);

    int32_t m_offset_number = 0;
    int32_t m_tag = 0;
    QPixmap m_image;
    bool m_dragging = false;
    bool m_constrain_to_y = true;
    QPointF m_last_drag_point;
    std::function<void(int32_t, float)> m_move;
};
