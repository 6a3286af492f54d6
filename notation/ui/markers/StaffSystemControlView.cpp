/*
 * Turns drags of a handle into height changes of a system. Each step first moves the handle as the
 * base does, then asks DecideSystemHandleStep what it means; a step that applies puts the handle
 * back and passes the amount to the move callback or the song. The release lays the whole song out
 * again.
 */
#include "notation/ui/markers/StaffSystemControlView.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/Markers.h"
#include "notation/Notation.h"
#include "notation/ui/markers/OverlayView.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QPainterContext.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The system number's distance from the handle's left edge.
constexpr double kNumberInset = 5;

} // namespace

StaffSystemControlView::StaffSystemControlView(const Platform::CGRect& frame, QWidget* parent)
    : DraggableView(OverlayView::Identity(frame), parent), m_image(ResourcePixmap("staffsystemdivisionbutton.png"))
{
    constrainToYMovement(true);
}

void StaffSystemControlView::offsetLocationByX(float dx, float dy)
{
    // The draggable view's own move with the step turned over: the frame's y
    // grows by dy.
    DraggableView::offsetLocationByX(dx, -dy);
    CantavoCore::Song* song = ::GetCurrentSong();
    CantavoCore::SystemHandleStep step;
    step.tag = getTag();
    // Read after the base's move, so the decision sees the handle's place with this step included.
    step.frameY = geometry().y();
    step.down = -dy;
    step.zoom = ::GetZoomFactor();
    // The zoom divides the step below, so zero or less counts as 1.
    if (step.zoom <= 0)
        step.zoom = 1;
    step.contentYOffset = ::GetContentYOffset();
    const CantavoCore::SystemHandleOutcome outcome = CantavoCore::DecideSystemHandleStep(song, step);
    // A stopped step ends here: the system keeps its height, and neither the header nor the song
    // is refreshed.
    if (outcome.stopped)
        return;
    if (outcome.applies) {
        // Back where the step found it; the system moves instead.
        setGeometry(geometry().translated(0, static_cast<int>(step.down)));
        // From screen distance to view units: a step of 6 down at zoom 2 gives 3.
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
    // Reached from the release and from pressLost alike, so the drag is ended here and not in
    // either caller.
    setDragging(false);
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->RelayoutAll();
}

std::optional<int32_t> StaffSystemControlView::drawnNumber() const
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return std::nullopt;
    // Tag 2 on a page whose first system is 5 shows 7.
    return getTag() + song->GetCurrentPageFirstSystem();
}

void StaffSystemControlView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_image.isNull())
        painter.drawPixmap(rect(), m_image);
    if (const std::optional<int32_t> number = drawnNumber()) {
        Platform::QPainterContext context(&painter);
        context.SetFillRGBA(0, 0, 0, 1);
        // Inside the handle's frame: at its left edge the border would cut the digit.
        context.DrawText(std::to_string(*number), {kNumberInset, 3}, Platform::Font::SystemFont(10));
    }
}

void StaffSystemControlView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no drag under way must not set off a layout of the whole song.
    if (dragging())
        mouseUp();
    event->accept();
}
