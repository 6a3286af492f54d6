#pragma once
// The blinking insertion caret: a thin green bar where the next note goes.
// It blinks on the hub's blink timer, which it shares with the running
// activity (whoever starts the timer last gets its ticks); hiding the caret
// leaves the timer running.
//
// Over the scroll view's score the caret is no widget of its own: a widget
// over the score makes the score's whole drawing run again under it at each
// move and blink. There its host draws it (drawColour at the frame) after the
// score, and the caret reports each rectangle whose look it changes.

#include "notation/ui/markers/OverlayView.h"

#include <QColor>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace AppEngine {
class Timer;
}
namespace CantavoCore {
class Song;
}

class InsertionPointView : public OverlayView {
public:
    // The width is always 2; the frame's height stays. Hidden.
    InsertionPointView(QWidget* host, const Platform::CGRect& frame);
    ~InsertionPointView() override;

    void startBlink(CantavoCore::Song* song, int32_t staffIdentifier);
    void blink();
    void move(CantavoCore::Song* song, int32_t staffIdentifier);
    void setPosition(Platform::CGPoint point);
    void show();
    void hide() { setVisible(false); }
    void setVisible(bool visible) override;

    // Who draws the caret, told of each rectangle (view units) a move, a
    // blink, a show or a hide changes. Without one the caret paints itself.
    using Repaint = std::function<void(const Platform::CGRect&)>;
    void setRepaint(Repaint repaint) { m_repaint = std::move(repaint); }

    bool blinkState() const { return m_blink_state; }
    int32_t staffIdentifier() const { return m_staff_identifier; }
    CantavoCore::Song* song() const { return m_song; }
    // The colour a paint fills with now, or none when the caret draws nothing.
    // Takes the hub's current song first and shows or hides the caret by its
    // staff, as a paint does.
    std::optional<QColor> drawColour();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the blink timer's posted work reaches the caret through; cleared
    // when the caret goes.
    struct Guard {
        std::mutex mutex;
        InsertionPointView* view = nullptr;
    };

    int32_t m_staff_identifier = 0;
    CantavoCore::Song* m_song = nullptr;
    AppEngine::Timer* m_timer = nullptr;
    bool m_blink_state = false;
    std::shared_ptr<Guard> m_guard;
    Repaint m_repaint;
};
