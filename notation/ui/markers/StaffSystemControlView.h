#pragma once
// The handle in the score header that drags a system of page view up or
// down. The score header makes one per system of the current page, numbers
// it (its tag is the system's index on the page) and places it whenever it
// draws. A drag moves the system, not the handle: the header puts the handle
// at the system's new place when it draws again.
//
// A draggable view held to y: the press, the pointer's steps and the cursor
// are the draggable view's; each step reaches offsetLocationByX with dy the
// pointer's upward movement. Its release is its own: it lays the song out
// again instead of storing the handle's place in the activity.

#include "notation/ui/DraggableView.h"
#include "platform/graphics/Types.h"

#include <QPixmap>

#include <functional>
#include <optional>

class StaffSystemControlView : public DraggableView {
public:
    // The image "staffsystemdivisionbutton.png"; the frame as given.
    explicit StaffSystemControlView(const Platform::CGRect& frame, QWidget* parent = nullptr);

    // One drag step: dx to the right, dy the pointer's upward movement.
    void offsetLocationByX(float dx, float dy) override;
    // The end of a drag: the song is laid out again.
    void mouseUp();

    void setOffsetNumber(int32_t number) { m_offset_number = number; }
    int32_t getOffsetNumber() const { return m_offset_number; }
    bool isFlipped() const { return true; }

    // The score header's move of a system by an amount in view units; without
    // one the song's system height takes the amount and the song is unsaved.
    void setMoveStaffSystem(std::function<void(int32_t system, float amount)> move) { m_move = std::move(move); }
    // The number drawn on the handle: tag + the current page's first system;
    // none without a current song.
    std::optional<int32_t> drawnNumber() const;

protected:
    // A drag cut short (the handle hidden or rebuilt mid-drag) ends as a release.
    void pressLost() override { mouseUp(); }
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int32_t m_offset_number = 0;
    QPixmap m_image;
    std::function<void(int32_t, float)> m_move;
};
