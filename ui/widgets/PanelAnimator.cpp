/*
 * Moves a widget by animating its geometry, one slide at a time. A new request stops the previous
 * slide, records the target, then either sets the frame at once or starts an animation whose
 * finished handler runs the completion step. Each stop raises a generation number, by which a
 * handler can tell whether its slide is still the current one.
 */
#include "ui/widgets/PanelAnimator.h"

#include <QPropertyAnimation>
#include <QWidget>

#include <atomic>
#include <utility>

namespace {
std::atomic<bool> g_instant{false};
} // namespace

PanelAnimator::PanelAnimator(QWidget* panel)
    : m_panel(panel)
{
}

PanelAnimator::~PanelAnimator()
{
    // The finished handler captures this, so no slide may outlive the animator.
    stop();
}

void PanelAnimator::setInstant(bool instant)
{
    g_instant = instant;
}

bool PanelAnimator::instant()
{
    return g_instant.load();
}

bool PanelAnimator::running() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void PanelAnimator::stop()
{
    ++m_generation;
    if (m_animation) {
        // Qt emits no finished signal on stop, so the old completion step is dropped.
        m_animation->stop();
        m_animation->deleteLater();
        m_animation = nullptr;
    }
}

void PanelAnimator::slideTo(const QRect& endFrame, int milliseconds, std::function<void()> completed)
{
    stop();
    m_target = endFrame;
    if (!m_panel)
        return;
    if (instant() || milliseconds <= 0 || m_panel->geometry() == endFrame) {
        m_panel->setGeometry(endFrame);
        if (completed)
            completed();
        return;
    }
    // The panel is the animation's parent, so deleting the panel deletes the slide too.
    auto* animation = new QPropertyAnimation(m_panel.data(), "geometry", m_panel.data());
    animation->setDuration(milliseconds);
    animation->setStartValue(m_panel->geometry());
    animation->setEndValue(endFrame);
    const unsigned generation = m_generation;
    QObject::connect(animation, &QPropertyAnimation::finished, animation,
                     [this, animation, generation, done = std::move(completed)] {
                         animation->deleteLater();
                         if (generation != m_generation)
                             return;
                         // Cleared before the completion step, which may itself call slideTo and
                         // start a new slide.
                         m_animation = nullptr;
                         if (done)
                             done();
                     });
    m_animation = animation;
    animation->start();
}
