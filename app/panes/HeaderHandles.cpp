/*
 * Turns vertical mouse drags on the score header's handles into new positions for staves, lyric
 * lines and the chord row. The base class runs the gesture: a press calls mouseDown, each move
 * adds to the accumulator, shifts the widget and calls mouseDragged, and endPress calls mouseUp.
 * The subclasses record starting positions in mouseDown and work out each new position from that
 * start plus the whole movement, so truncation does not add up from step to step. A step that
 * changed a stored position calls noteMoved, which endPress later turns into the song's unsaved
 * mark.
 */
#include "app/panes/HeaderHandles.h"

#include "app/panes/HeaderView.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "ui/widgets/OSXButton.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The staff of the id in the current song, by a walk of its staff list.
CantavoCore::Staff* StaffOfId(int32_t id)
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return nullptr;
    for (CantavoCore::Staff* staff : song->staves)
        if (staff && staff->staffId == id)
            return staff;
    return nullptr;
}

// A float truncated toward zero into the int range.
int32_t Truncate(double value)
{
    // NaN and infinities become 0, and the clamp keeps the cast within the int range, outside
    // which its result is undefined. 12.9 gives 12 and -3.7 gives -3.
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

} // namespace

// ---- what the handles share ------------------------------------------------------------------

HeaderHandleView::HeaderHandleView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
}

void HeaderHandleView::setActiveImage(const QPixmap& image)
{
    m_active_image = image;
    update();
}

void HeaderHandleView::setInactiveImage(const QPixmap& image)
{
    m_image = image;
    update();
}

void HeaderHandleView::setActiveState(bool active)
{
    m_active = active;
    update();
}

HeaderView* HeaderHandleView::header() const { return dynamic_cast<HeaderView*>(parentWidget()); }

float HeaderHandleView::Zoom()
{
    const float zoom = ::GetZoomFactor();
    return zoom > 0 ? zoom : 1.0f;
}

void HeaderHandleView::endPress()
{
    // Release, hiding, a lost grab and a destructor can all report the end of one press; the first
    // clears the flag before mouseUp runs, and the others return here.
    if (!m_pressed)
        return;
    m_pressed = false;
    unsetCursor();
    mouseUp();
    if (m_moved) {
        // Positions the song file keeps changed: quitting must ask to save.
        if (CantavoCore::Song* song = ::GetCurrentSong())
            song->unsaved = 1;
    }
    m_moved = false;
}

void HeaderHandleView::paintEvent(QPaintEvent*)
{
    const QPixmap& image = shownImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), image);
}

void HeaderHandleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // A press still open is ended before the fields below are reset, or its mouseUp and its
    // unsaved mark would be lost.
    endPress();
    m_pressed = true;
    m_moved = false;
    m_change_accumulator = 0;
    // Positions are kept in the parent's coordinates, because the widget moves under the pointer
    // and its own coordinates move with it.
    m_last_mouse_position = mapToParent(event->position());
    setCursor(Qt::ClosedHandCursor);
    mouseDown();
}

void HeaderHandleView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    event->accept();
    const QPointF position = mapToParent(event->position());
    const auto d = static_cast<float>(position.y() - m_last_mouse_position.y());
    // The accumulator keeps the fractions that the whole-pixel move drops: a step of 3.4 adds 3.4
    // here and moves the widget by 3.
    m_change_accumulator += d;
    m_last_mouse_position = position;
    move(x(), y() + static_cast<int>(std::lround(d)));
    mouseDragged(d);
}

void HeaderHandleView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    endPress();
}

void HeaderHandleView::hideEvent(QHideEvent* event)
{
    endPress();
    QWidget::hideEvent(event);
}

bool HeaderHandleView::event(QEvent* event)
{
    if (event->type() == QEvent::UngrabMouse)
        endPress();
    return QWidget::event(event);
}

// ---- the staff handle ------------------------------------------------------------------------

StaffHandleView::StaffHandleView(const QRect& frame, QWidget* parent) : HeaderHandleView(frame, parent) {}

// Each subclass ends the press in its own destructor, since by the time the base destructor runs a
// virtual call no longer reaches the subclass's mouseUp.
StaffHandleView::~StaffHandleView() { endPress(); }

void StaffHandleView::setParentStaff(const CantavoCore::Staff* staff)
{
    // A null staff leaves the earlier id in place.
    if (staff)
        m_parent_staff_id = staff->staffId;
}

CantavoCore::Staff* StaffHandleView::getParentStaff() const { return StaffOfId(m_parent_staff_id); }

LyricHandleView* StaffHandleView::getRelatedLyricHandle() const { return m_related_lyric_handle; }

void StaffHandleView::showInfoPanel()
{
    CantavoCore::Staff* staff = getParentStaff();
    if (!staff)
        return;
    if (staff->song)
        staff->song->SetActiveStaff(staff);
    if (HeaderView* view = header())
        view->showStaffInfoPanel(staff);
}

void StaffHandleView::showLyricOptionsPanel()
{
    HeaderView* view = header();
    if (!view)
        return;
    view->setActiveStaffHandle(this);
    if (CantavoCore::Staff* staff = getParentStaff())
        view->showLyricInfoPanel(staff);
}

void StaffHandleView::mouseDown()
{
    if (HeaderView* view = header())
        view->setActiveStaffHandle(this);
    setActiveState(true);
    CantavoCore::Staff* staff = getParentStaff();
    // When the press finds no staff, the whole drag stays without effect, as the starting
    // baselines were not taken for it.
    m_has_staff = staff != nullptr;
    if (!staff)
        return;
    m_starting_staff_baseline = static_cast<float>(staff->yPosition);
    m_starting_guide_baseline = m_starting_staff_baseline;
    if (staff->HasGuideStaff())
        if (CantavoCore::Staff* guide = staff->GetGuideStaff())
            m_starting_guide_baseline = static_cast<float>(guide->yPosition);
    if (!staff->IsEditLocked() && staff->song)
        staff->song->SetActiveStaff(staff);
}

void StaffHandleView::mouseDragged(float)
{
    CantavoCore::Staff* staff = m_has_staff ? getParentStaff() : nullptr;
    if (!staff || !staff->song)
        return;
    CantavoCore::Song* song = staff->song;
    // At zoom 1.5 a pointer 30 points below the press gives 20 score units, so a staff that
    // started at 100 is sent to 120.
    const double a = static_cast<double>(changeAccumulator()) / Zoom();
    const int32_t before = staff->yPosition;
    staff->SetYPosition(Truncate(m_starting_staff_baseline + a));
    // The position is read back, so the steps below work with what the staff stored rather than
    // what was asked for.
    const int32_t y = staff->yPosition;
    const int32_t o = staff->GetLyricLineOffset(1);
    // With h 100 and o 90, a y of 103 changes nothing, since 98 is within h; a y of 110 gives 105
    // and the height becomes 110. With o 120 and y 110 the lyrics decide, and it becomes 120.
    const int32_t h = song->GetSystemHeight(1);
    // The staff (or its lyrics) reaching below the first system's height
    // opens that system far enough.
    if (std::max(o, y - 5) > h)
        song->SetSystemHeight(1, static_cast<float>(y - 5 < o ? o : y));
    // The guide staff gets the same movement added to its own start, which keeps the distance the
    // two had at the press.
    if (staff->HasGuideStaff())
        if (CantavoCore::Staff* guide = staff->GetGuideStaff())
            guide->SetYPosition(Truncate(a + m_starting_guide_baseline));
    // A step too small to change the whole-number position does not count as a move; returning to
    // the start later does not withdraw the mark.
    if (y != before)
        noteMoved();
    song->Refresh();
    if (HeaderView* view = header())
        view->requestRedraw();
}

// ---- the lyric handle ------------------------------------------------------------------------

LyricHandleView::LyricHandleView(const QRect& frame, QWidget* parent) : HeaderHandleView(frame, parent) {}

LyricHandleView::~LyricHandleView() { endPress(); }

void LyricHandleView::setParentStaff(const CantavoCore::Staff* staff)
{
    if (!staff)
        return;
    m_parent_staff_id = staff->staffId;
    m_starting_staff_baseline = static_cast<float>(staff->yPosition);
    m_starting_lyric_line_offset = static_cast<float>(staff->GetLyricLineY(1));
}

CantavoCore::Staff* LyricHandleView::getParentStaff() const { return StaffOfId(m_parent_staff_id); }

StaffHandleView* LyricHandleView::getParentStaffHandle() const { return m_parent_staff_handle; }

void LyricHandleView::setLyricInfoButton(OSXButton* button) { m_lyric_info_button = button; }

OSXButton* LyricHandleView::getLyricInfoButton() const { return m_lyric_info_button; }

void LyricHandleView::setVisibleState(bool visible)
{
    // The flag holds the state asked for, whatever the parent's visibility. Hiding a visible
    // handle also ends a press under way, through hideEvent.
    m_visible = visible;
    setVisible(visible);
    update();
}

void LyricHandleView::mouseDown()
{
    if (HeaderView* view = header())
        view->setActiveStaffHandle(m_parent_staff_handle);
    setActiveState(true);
    CantavoCore::Staff* staff = getParentStaff();
    if (!staff || !staff->song)
        return;
    staff->song->SetTextPlacementMode(true);
    // Set only once placement mode is on, so mouseDragged and mouseUp do nothing for a press that
    // found no staff.
    m_placing = true;
    m_starting_staff_baseline = static_cast<float>(staff->yPosition);
    m_starting_lyric_line_offset = static_cast<float>(staff->GetLyricLineY(1));
    if (!staff->IsEditLocked())
        staff->song->SetActiveStaff(staff);
}

void LyricHandleView::mouseDragged(float)
{
    CantavoCore::Staff* staff = m_placing ? getParentStaff() : nullptr;
    if (!staff)
        return;
    // From a start of 40, 30 points down at zoom 1.5 gives 40 - 20 = 20.
    const float before = staff->lyricBaseline;
    // The baseline is the lines' distance above the staff: the pointer going
    // down takes the lines down.
    staff->lyricBaseline = static_cast<float>(
        Truncate(m_starting_lyric_line_offset - static_cast<double>(changeAccumulator()) / Zoom()));
    if (staff->lyricBaseline != before)
        noteMoved();
    staff->NotifyChanged();
    update();
}

void LyricHandleView::mouseUp()
{
    if (!m_placing)
        return;
    m_placing = false;
    if (CantavoCore::Song* song = ::GetCurrentSong()) {
        song->SetTextPlacementMode(false);
        song->Refresh();
    }
}

// ---- the chord handle ------------------------------------------------------------------------

ChordHandleView::ChordHandleView(const QRect& frame, QWidget* parent) : HeaderHandleView(frame, parent) {}

ChordHandleView::~ChordHandleView() { endPress(); }

void ChordHandleView::setInfoButton(OSXButton* button) { m_info_button = button; }

OSXButton* ChordHandleView::infoButton() const { return m_info_button; }

void ChordHandleView::showInfoPanel()
{
    if (HeaderView* view = header())
        view->showChordInfoPanel();
}

void ChordHandleView::mouseDown()
{
    setActiveState(true);
    // Later steps only compare this pointer with the current song and never follow it, so the song
    // may go away during the drag.
    m_drag_song = ::GetCurrentSong();
    if (m_drag_song)
        m_starting_chord_baseline = static_cast<float>(m_drag_song->chords.chordLineY);
    if (HeaderView* view = header())
        view->grayTheActiveStaffHandle();
}

void ChordHandleView::mouseDragged(float d)
{
    // The button takes the same rounded step as the handle's own frame, before the song is
    // checked, so the two stay together even when there is no song to change.
    if (m_info_button)
        m_info_button->move(m_info_button->x(), m_info_button->y() + static_cast<int>(std::lround(d)));
    // The song of the press, while it is still the one shown.
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song || song != m_drag_song)
        return;
    // From a start of 60, 15 points up at zoom 2 gives 52.5, stored as 52.
    const int32_t before = song->chords.chordLineY;
    song->chords.chordLineY = Truncate(m_starting_chord_baseline + static_cast<double>(changeAccumulator()) / Zoom());
    song->chords.chordDrag = 1;
    if (song->chords.chordLineY != before)
        noteMoved();
    song->Refresh();
    update();
}

void ChordHandleView::mouseUp()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    // The flag is cleared only on the song the press began with; another song opened meanwhile is
    // left alone.
    if (song && song == m_drag_song) {
        song->chords.chordDrag = 0;
        song->Refresh();
    }
    m_drag_song = nullptr;
}
