#pragma once
// A margin handle of the top header, dragged sideways: tag 0 the first
// system's left margin, tag 1 the other systems' left margin, tag 2 the
// page's right margin. Each drag step turns the handle's place into the
// margin; the release lays the song out again.
//
// A margin stops where the song file could not hold it (first system 0 to
// 5000 thousandths of the score scale, the others 100 to 5000, the right
// margin at 0) and where the systems would be left no width; the handle
// stops with it. A drag that moved a margin leaves the song unsaved.

#include "notation/ui/DraggableView.h"

#include <QPixmap>
#include <QString>

namespace CantavoCore {
class Song;
}

class MarginControlView : public DraggableView {
public:
    static constexpr int32_t kFirstSystemLeftMargin = 0;
    static constexpr int32_t kLeftMargin = 1;
    static constexpr int32_t kRightMargin = 2;
    // Bounds of the left margins, in thousandths of the score scale.
    static constexpr int32_t kMarginLimit = 5000;
    static constexpr int32_t kLeftMarginLeast = 100;

    // Held to x; the image "margincontrolbutton.png".
    MarginControlView(const QRect& frame, QWidget* parent = nullptr);
    ~MarginControlView() override;

    void setToolTipString(const QString& tip);
    // One drag step of dx points to the right.
    void offsetLocationByX(float dx, float dy) override;
    // The end of a drag: the song is laid out again.
    void mouseUp();
    bool isFlipped() const { return true; }
    void print();

protected:
    void pressLost() override { mouseUp(); }
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Sets the margin of the tag from the handle's centre v (score units);
    // false when the margin stopped at a bound and the handle must stop too.
    bool setMargin(CantavoCore::Song* song, double v);

    QPixmap m_image;
    QString m_tool_tip;
    // A step of the drag under way changed a margin.
    bool m_moved = false;
};
