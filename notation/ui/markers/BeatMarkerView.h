#pragma once
// The translucent blue band that follows playback beat by beat. It is placed
// by the notation view (at the current beat's rectangle) and by the activity
// (at a target staff, or at a depth of its own).

#include "notation/ui/markers/OverlayView.h"

#include <array>

namespace CantavoCore {
class Staff;
}
class NotationView;

class BeatMarkerView : public OverlayView {
public:
    // Hidden; the background colour (0, 64/255, 205/255, 0.5).
    BeatMarkerView(QWidget* host, const NotationView* owner);

    void show();
    void hide() { setVisible(false); }
    void setNeedsDisplay() { update(); }
    void setPosition(Platform::CGPoint point);
    void setSize(Platform::CGSize size) { setFrameSize(size); }
    void setXPosition(int32_t x) { setFrameOrigin({static_cast<double>(x), frame().origin.y}); }
    // Limits the marker to a staff and puts it there (10 by 48); null lifts the limit.
    void setTargetStaff(CantavoCore::Staff* staff);
    CantavoCore::Staff* getTargetStaff() const { return m_target_staff; }
    // Lifts the limit without moving the marker: its staff has gone.
    void forgetTargetStaff() { m_target_staff = nullptr; }
    void setPositionLineDepth(float y, float depth);
    void setBackgroundColor(const std::array<float, 4>& rgba) { m_background_color = rgba; }
    const std::array<float, 4>& backgroundColor() const { return m_background_color; }
    // Whether a paint fills the marker now: shown, the activity draws beat
    // markers and the notation view is not printing.
    bool drawsNow() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const NotationView* m_owner = nullptr;
    CantavoCore::Staff* m_target_staff = nullptr;
    std::array<float, 4> m_background_color{0, 64.0f / 255, 205.0f / 255, 0.5f};
};
