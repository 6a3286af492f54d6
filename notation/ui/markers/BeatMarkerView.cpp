/*
 * Fills a translucent rectangle over the score, placed in view units through the base's frame.
 * Position, size and target staff only move that frame; whether anything is filled is decided
 * afresh at each paint by drawsNow, so the marker can be shown as a widget and still draw nothing.
 */
#include "notation/ui/markers/BeatMarkerView.h"

#include "activity/engine/Activity.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/Markers.h"
#include "notation/ui/NotationView.h"

#include <QPaintEvent>
#include <QPainter>

BeatMarkerView::BeatMarkerView(QWidget* host, const NotationView* owner) : OverlayView(host), m_owner(owner) {}

void BeatMarkerView::show()
{
    setVisible(true);
    update();
}

void BeatMarkerView::setPosition(Platform::CGPoint point)
{
    setFrameOrigin(point);
    update();
}

void BeatMarkerView::setTargetStaff(CantavoCore::Staff* staff)
{
    m_target_staff = staff;
    if (!staff)
        return;
    // Only y comes from the staff; x keeps its last value.
    setPosition({frame().origin.x, CantavoCore::BeatMarkerTargetY(*staff)});
    setSize(CantavoCore::kBeatMarkerTargetSize);
}

void BeatMarkerView::setPositionLineDepth(float y, float depth)
{
    setPosition({frame().origin.x, y});
    setSize({10, depth});
}

bool BeatMarkerView::drawsNow() const
{
    if (!shown())
        return false;
    // With no current activity the marker still draws; only an activity that declines beat markers
    // stops it.
    if (const CantavoCore::Activity* activity = ::GetCurrentActivity(); activity && !activity->DrawsBeatMarker())
        return false;
    return !(m_owner && m_owner->printing());
}

void BeatMarkerView::paintEvent(QPaintEvent* event)
{
    if (!drawsNow())
        return;
    QPainter painter(this);
    const auto& c = m_background_color;
    painter.fillRect(event->rect(), QColor::fromRgbF(c[0], c[1], c[2], c[3]));
}
