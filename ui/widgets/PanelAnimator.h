#pragma once
// Slides a panel to a new frame. Each request names the end frame, never an
// offset from where the panel is, so a request made during a slide ends where
// it should; the request stops the running slide, whose completion step then
// never runs. Tests switch the animator to instant mode, where a slide ends
// (and its completion step runs) inside the call.

#include <QPointer>
#include <QRect>

#include <functional>

class QPropertyAnimation;
class QWidget;

class PanelAnimator {
public:
    explicit PanelAnimator(QWidget* panel);
    ~PanelAnimator();
    PanelAnimator(const PanelAnimator&) = delete;
    PanelAnimator& operator=(const PanelAnimator&) = delete;

    // Slides the panel to endFrame over milliseconds, then runs completed
    // (on the main thread) unless another request came first.
    void slideTo(const QRect& endFrame, int milliseconds, std::function<void()> completed = {});
    // Stops the running slide where it is; its completion step does not run.
    void stop();
    bool running() const;
    // The frame the running (or last) slide ends at.
    QRect target() const { return m_target; }

    // Process-wide: slides end at once. Tests set it and reset it.
    static void setInstant(bool instant);
    static bool instant();

private:
    QPointer<QWidget> m_panel;
    QPointer<QPropertyAnimation> m_animation;
    QRect m_target;
    // Counts requests, so a finished slide knows whether it is still the last.
    unsigned m_generation = 0;
};
