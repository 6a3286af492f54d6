/*
 * Draws a caret that flips between two looks on a shared timer. startBlink takes the song and
 * staff, places the caret and gives the timer a listener; each tick is posted to the main thread,
 * where blink flips the state and asks for a repaint. With a repaint callback set, moves, blinks
 * and changes of visibility also report the rectangles to draw again.
 */
#include "notation/ui/markers/InsertionPointView.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/Listener.h"
#include "framework/timers/Timer.h"
#include "notation/Markers.h"
#include "platform/dispatch/MainQueue.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr double kCaretWidth = 2;

} // namespace

InsertionPointView::InsertionPointView(QWidget* host, const Platform::CGRect& frame)
    : OverlayView(host), m_guard(std::make_shared<Guard>())
{
    m_guard->view = this;
    setFrame({frame.origin, {kCaretWidth, frame.size.height}});
}

InsertionPointView::~InsertionPointView()
{
    // Blinks still queued hold the guard themselves, so it outlives the caret; they take this same
    // lock and then find null.
    std::lock_guard<std::mutex> lock(m_guard->mutex);
    m_guard->view = nullptr;
}

void InsertionPointView::startBlink(CantavoCore::Song* song, int32_t staffIdentifier)
{
    m_timer = ::GetBlinkTimer();
    // The timer may still be running for another user, so it is stopped before its interval and
    // listener change. It stays stopped if no start position is found below.
    if (m_timer && m_timer->IsRunning())
        m_timer->Stop();
    m_staff_identifier = staffIdentifier;
    m_song = song;
    const std::optional<Platform::CGPoint> position = CantavoCore::InsertionPointStartPosition(song, staffIdentifier);
    if (!position)
        return;
    // show tests the stored song and staff, so both are set before it.
    show();
    setPosition(*position);
    update();
    if (!m_timer)
        return;
    m_timer->SetInterval(CantavoCore::kInsertionBlinkIntervalNs);
    m_timer->repeat.store(true);
    // The tick comes on a timer thread: it only posts the blink, which finds
    // the caret or nothing.
    m_timer->listener = AppEngine::MakeListener([guard = m_guard] {
        Platform::PostToMainThread([guard] {
            std::lock_guard<std::mutex> lock(guard->mutex);
            if (guard->view)
                guard->view->blink();
        });
    });
    m_timer->Start();
}

void InsertionPointView::blink()
{
    if (!m_song || m_song->layout.printing)
        return;
    m_blink_state = !m_blink_state;
    update();
    if (m_repaint)
        m_repaint(frame());
}

void InsertionPointView::move(CantavoCore::Song* song, int32_t staffIdentifier)
{
    if (const auto position = CantavoCore::InsertionPointMovePosition(song, staffIdentifier))
        setPosition(*position);
}

void InsertionPointView::setPosition(Platform::CGPoint point)
{
    if (!CantavoCore::InsertionPointAllowed(m_song))
        return;
    // The old rectangle is kept because the host must redraw both where the caret was and where it
    // now is.
    const Platform::CGRect before = frame();
    setFrameOrigin(point);
    if (m_repaint && (before.origin.x != point.x || before.origin.y != point.y) && shown()) {
        m_repaint(before);
        m_repaint(frame());
    }
}

void InsertionPointView::setVisible(bool visible)
{
    // Read before the base changes it, so that showing a shown caret or hiding a hidden one
    // reports nothing.
    const bool change = visible != shown();
    OverlayView::setVisible(visible);
    if (change && m_repaint)
        m_repaint(frame());
}

void InsertionPointView::show()
{
    if (CantavoCore::InsertionPointShown(m_song, m_staff_identifier))
        setVisible(true);
}

std::optional<QColor> InsertionPointView::drawColour()
{
    m_song = ::GetCurrentSong();
    if (!CantavoCore::InsertionPointAllowed(m_song))
        return std::nullopt;
    // If the song has no such staff, the caret keeps the visibility it had.
    if (m_song->GetStaffById(static_cast<uint32_t>(m_staff_identifier)))
        setVisible(CantavoCore::InsertionPointShown(m_song, m_staff_identifier));
    if (isHidden())
        return std::nullopt;
    return QColor::fromRgbF(0.1f, 0.8f, 0.1f, CantavoCore::InsertionPointAlpha(m_blink_state));
}

void InsertionPointView::paintEvent(QPaintEvent* event)
{
    const std::optional<QColor> colour = drawColour();
    if (!colour)
        return;
    QPainter painter(this);
    painter.fillRect(event->rect(), *colour);
}
