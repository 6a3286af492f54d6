#include "notation/ui/markers/StaffSystemControlView.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/Markers.h"
#include "notation/Notation.h"
#include "notation/ui/markers/OverlayView.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QPainterContext.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

StaffSystemControlView::StaffSystemControlView(const Platform::CGRect& frame, QWidget* parent)
    : QWidget(parent), m_image(ResourcePixmap("staffsystemdivisionbutton.png"))
{
    setGeometry(OverlayView::Identity(frame));
}

void StaffSystemControlView::offsetFrame(float dx, float dy)
{
    QRect frame = geometry();
    if (!m_constrain_to_y)
        frame.translate(static_cast<int>(dx), 0);
    frame.translate(0, static_cast<int>(-dy));
    setGeometry(frame);
}

void StaffSystemControlView::offsetLocationByX(float dx, float dy)
{
    offsetFrame(dx, -dy);
    CantavoCore::Song* song = ::GetCurrentSong();
    CantavoCore::SystemHandleStep step;
    step.tag = m_tag;
    step.frameY = geometry().y();
    step.down = -dy;
    step.zoom = ::GetZoomFactor();
    if (step.zoom <= 0)
        step.zoom = 1;
    step.contentYOffset = ::GetContentYOffset();
    const CantavoCore::SystemHandleOutcome outcome = CantavoCore::DecideSystemHandleStep(song, step);
    if (outcome.stopped)
        return;
    if (outcome.applies) {
        // Back where the step found it; the system moves instead.
        setGeometry(geometry().translated(0, static_cast<int>(step.down)));
        const float amount = static_cast<float>(step.down / step.zoom);
        if (m_move) {
            m_move(outcome.system, amount);
        } else if (song) {
            song->AdjustSystemHeight(outcome.system, amount);
            song->unsaved = 1;
        }
    }
    ::HeaderViewRequestRedraw();
    if (CantavoCore::Notation* notation = ::GetNotation())
        notation->pageImagesStale = true;
    if (song)
        song->Refresh();
}

void StaffSystemControlView::mouseUp()
{
    m_dragging = false;
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->RelayoutAll();
}

std::optional<int32_t> StaffSystemControlView::drawnNumber() const
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return std::nullopt;
    return m_tag + song->GetCurrentPageFirstSystem();
}

void StaffSystemControlView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_image.isNull())
        painter.drawPixmap(rect(), m_image);
    if (const std::optional<int32_t> number = drawnNumber()) {
        Platform::QPainterContext context(&painter);
        context.SetFillRGBA(0, 0, 0, 1);
        context.DrawText(std::to_string(*number), {0, 3}, Platform::Font::SystemFont(10));
    }
}

void StaffSystemControlView::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_last_drag_point = event->globalPosition();
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    event->accept();
}

void StaffSystemControlView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return;
    const QPointF p = event->globalPosition();
    const float dx = static_cast<float>(p.x() - m_last_drag_point.x());
    // Screen y grows downward: the upward movement is the last point less this one.
    const float up = static_cast<float>(m_last_drag_point.y() - p.y());
    m_last_drag_point = p;
    offsetLocationByX(dx, up);
    update();
    event->accept();
}

void StaffSystemControlView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging)
        mouseUp();
    event->accept();
}
