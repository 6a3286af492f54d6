#pragma once
// The arrow over the score that marks where the student is during live input.

#include "notation/ui/markers/OverlayView.h"

class UserPositionMarkerView : public OverlayView {
public:
    // The image "downarrow.png" at its own size; hidden.
    explicit UserPositionMarkerView(QWidget* host);

    // Centres the arrow on x with its top at y, and shows it.
    void setPosition(Platform::CGPoint point);
    void show() { setVisible(true); }
    void hide() { setVisible(false); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_image;
};
