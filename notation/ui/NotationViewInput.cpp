// The notation view's input: mouse, keys and modifiers turned into calls on
// the notation controller, the wait for the text tool's click, the press-and-
// hold "Listening options" menu, the edit actions, the item panels and the
// two staff alerts.
#include "notation/ui/NotationView.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/events/EventTable.h"
#include "hub/CoreHub.h"
#include "notation/Notation.h"
#include "platform/dispatch/MainQueue.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {

// Milliseconds a press that hit nothing must last, without a drag or release, before the context
// menu opens.
constexpr int kPressAndHoldMs = 1000;
// Every fifth drag event, from the first, asks for a redraw.
constexpr int32_t kDragRedrawEvery = 5;
// This number and the next are handed unchanged to QueueTask when the matching staff alert is
// confirmed.
constexpr int32_t kTaskRemoveStaff = 69;
constexpr int32_t kTaskEraseStaff = 80;
constexpr int16_t kFermataCode = 138;
constexpr int16_t kLongFermataCode = 139;
constexpr int16_t kTempoChangeCode = 207;

// Left presses, drags and releases reach the controller through this narrowing to float and whole
// coordinates; PlaceTextAt and RightMouseDown get the raw doubles instead.
Point2D Truncated(Platform::CGPoint point)
{
    return {WholeCoordinate(static_cast<float>(point.x)), WholeCoordinate(static_cast<float>(point.y))};
}

// The cast gives null when no bridge is installed or the installed one is not a CoreHub, and the
// shift state is then silently dropped.
void SetHubShiftState(bool down)
{
    if (auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed()))
        hub->setShiftState(down);
}

bool Selected(const CantavoCore::StaffItem* item) { return item && (item->flags & CantavoCore::kItemSelected); }

} // namespace

// ---- mouse ---------------------------------------------------------------------------------------

void NotationView::mouseDown(Platform::CGPoint point, QPointF globalPosition, Qt::KeyboardModifiers modifiers)
{
    // The hub learns the shift state before the controller is called, so whatever the press sets
    // off already sees the modifiers that came with it.
    SetHubShiftState(modifiers.testFlag(Qt::ShiftModifier));
    // Non-zero means that a left press is in progress; handleMouseEvent ignores moves and releases
    // while this is 0.
    ++m_current_touch_count;
    m_drag_count = 0;
    m_last_touch_start_position = point;
    // While a text is being placed, the press goes to PlaceTextAt alone: the controller gets no
    // MouseDown and the kept press stays as it was.
    if (m_waiting_for_text_location) {
        if (_notation)
            _notation->PlaceTextAt(point.x, point.y);
    } else {
        // showContextMenu opens at this global position and does nothing without a kept press.
        m_mousedown_event = KeptPress{point, globalPosition};
        if (_notation)
            _notation->MouseDown(Truncated(point));
    }
    // Only the part right of the content offset is redrawn: with an offset of 40 and a width of
    // 800, the rectangle starts at 40 and is 760 wide.
    const int32_t left = ::GetUnscaledContentXOffset();
    SetNeedsDisplayInRect({{static_cast<double>(left), 0}, {static_cast<double>(width() - left), static_cast<double>(height())}});
}

void NotationView::mouseDragged(Platform::CGPoint point, Qt::KeyboardModifiers modifiers)
{
    SetHubShiftState(modifiers.testFlag(Qt::ShiftModifier));
    // Any drag event, however short, means that the press is no longer a hold.
    cancelPressAndHold();
    // The second point is where the previous drag event ended, or the press for the first one,
    // because the stored position moves on at the end of this method. Updating it before this call
    // would make both points equal.
    if (_notation)
        _notation->MouseDragged(Truncated(point), Truncated(m_last_touch_start_position));
    // The count is tested before it goes up, so events 0, 5, 10 and so on ask for a redraw. An
    // event that falls due while the controller is drawing is skipped, not made up for later. The
    // posted call runs from the main queue, after this handler.
    if ((!_notation || !_notation->drawing) && m_drag_count % kDragRedrawEvery == 0)
        Platform::PostToMainThread([] { AppEngine::FireEvent(AppEngine::kEventRedrawNotation); });
    ++m_drag_count;
    m_last_touch_start_position = point;
}

void NotationView::mouseUp(Platform::CGPoint point, int32_t clickCount, Qt::KeyboardModifiers modifiers)
{
    SetHubShiftState(modifiers.testFlag(Qt::ShiftModifier));
    cancelPressAndHold();
    // Set to zero rather than counted down, so a press whose release never arrived cannot leave
    // the view believing that a button is still held.
    m_current_touch_count = 0;
    if (_notation) {
        // The release that ends a double click calls DoubleClick in place of MouseUp, although its
        // press did go through MouseDown.
        if (clickCount == 2)
            _notation->DoubleClick();
        else
            _notation->MouseUp(Truncated(point));
    }
    setNeedsDisplay();
    ::HeaderViewRequestRedraw();
}

void NotationView::rightMouseDown(Platform::CGPoint point)
{
    if (_notation)
        _notation->RightMouseDown(point.x, point.y);
}

// Shared by the four Qt mouse handlers below. True means that the event was used here; on false
// the handler passes it on to QWidget.
bool NotationView::handleMouseEvent(QMouseEvent* event, Platform::CGPoint point)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A right press leaves the touch count alone, so its release matches no case below and
        // returns false.
        if (event->button() == Qt::RightButton) {
            rightMouseDown(point);
            return true;
        }
        if (event->button() != Qt::LeftButton)
            return false;
        // Each left press starts as a single click; a double-click event that follows can still
        // raise it to two.
        m_double_click_pending = false;
        mouseDown(point, event->globalPosition(), modifiers);
        return true;
    case QEvent::MouseButtonDblClick:
        if (event->button() != Qt::LeftButton)
            return false;
        // Some platforms send the second press as well: then this only
        // marks the click count.
        if (m_current_touch_count == 0)
            mouseDown(point, event->globalPosition(), modifiers);
        // Read at the next left release. In the usual order of press, release, double click,
        // release, the count is 0 when the double click arrives, so mouseDown runs here and the
        // last release passes a click count of 2.
        m_double_click_pending = true;
        return true;
    case QEvent::MouseMove:
        // Hovering and moves whose press this view did not take never count as drags.
        if (!(event->buttons() & Qt::LeftButton) || m_current_touch_count == 0)
            return false;
        mouseDragged(point, modifiers);
        return true;
    case QEvent::MouseButtonRelease:
        if (event->button() != Qt::LeftButton || m_current_touch_count == 0)
            return false;
        mouseUp(point, m_double_click_pending ? 2 : 1, modifiers);
        m_double_click_pending = false;
        return true;
    default:
        return false;
    }
}

void NotationView::mousePressEvent(QMouseEvent* event)
{
    if (!handleMouseEvent(event, {event->position().x(), event->position().y()}))
        QWidget::mousePressEvent(event);
}

void NotationView::mouseMoveEvent(QMouseEvent* event)
{
    if (!handleMouseEvent(event, {event->position().x(), event->position().y()}))
        QWidget::mouseMoveEvent(event);
}

void NotationView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!handleMouseEvent(event, {event->position().x(), event->position().y()}))
        QWidget::mouseReleaseEvent(event);
}

void NotationView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!handleMouseEvent(event, {event->position().x(), event->position().y()}))
        QWidget::mouseDoubleClickEvent(event);
}

// ---- keys and modifiers ----------------------------------------------------------------------------

void NotationView::setKeyEventTarget(QWidget* target) { m_key_target = target; }

bool NotationView::keyDown(QKeyEvent* event)
{
    // Shift's own press may not carry the modifier yet.
    flagsChanged(event->key() == Qt::Key_Shift ? (event->modifiers() | Qt::ShiftModifier) : event->modifiers());
    if (!m_key_target)
        return false;
    // The result of sendEvent is not looked at: once a target is set, the key counts as handled
    // even if the target ignores it, and QWidget does not see it.
    QCoreApplication::sendEvent(m_key_target, event);
    return true;
}

bool NotationView::keyUp(QKeyEvent* event)
{
    // The mirror of keyDown: the release of Shift may still carry the modifier, which would leave
    // the hub's shift state on.
    flagsChanged(event->key() == Qt::Key_Shift ? (event->modifiers() & ~Qt::ShiftModifier) : event->modifiers());
    if (!m_key_target)
        return false;
    QCoreApplication::sendEvent(m_key_target, event);
    return true;
}

void NotationView::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    SetHubShiftState(modifiers.testFlag(Qt::ShiftModifier));
}

// Once the focus has gone, the key-up of a held Shift goes elsewhere, so the state is cleared here
// or it would stay on.
void NotationView::focusLost() { SetHubShiftState(false); }

void NotationView::keyPressEvent(QKeyEvent* event)
{
    if (!keyDown(event))
        QWidget::keyPressEvent(event);
}

void NotationView::keyReleaseEvent(QKeyEvent* event)
{
    if (!keyUp(event))
        QWidget::keyReleaseEvent(event);
}

void NotationView::focusOutEvent(QFocusEvent* event)
{
    focusLost();
    // The keys passed on lose their key-up too: the target lets go of them.
    if (m_key_target) {
        // A stack object is enough, since sendEvent delivers before it returns and takes no
        // ownership.
        QFocusEvent lost(QEvent::FocusOut, event->reason());
        QCoreApplication::sendEvent(m_key_target, &lost);
    }
    QWidget::focusOutEvent(event);
}

// ---- a new text ----------------------------------------------------------------------------------

void NotationView::CreateTextEditorAt(CantavoCore::Song* song, const Platform::CGRect& frame)
{
    TextEditorHandle editor = ::TextEditorCreate(frame);
    if (!editor)
        return;
    // The font is set before the editor is shown; without a song the editor opens with no font set
    // from here.
    if (song) {
        ::TextEditorSetFontName(editor, song->fonts.textFontName);
        ::TextEditorSetFontSize(editor, song->fonts.textFontSize);
    }
    ::TextEditorShowEditor(editor);
}

// ---- press on nothing, press and hold ------------------------------------------------------------

void NotationView::handleNoHitClick()
{
    // Without Shift the selection is dropped. With Shift an existing selection is kept, and only
    // when there is none is the range between the cursors selected.
    if (CantavoCore::Song* song = ::GetCurrentSong()) {
        if (!::GetShiftState())
            song->DeselectAll();
        else if (!song->HasSelection())
            song->SelectBetweenCursors();
    }
    // An earlier wait is dropped first, so at most one timer is ever pending and the full second
    // starts again.
    cancelPressAndHold();
    m_mousedown_timer = new QTimer(this);
    m_mousedown_timer->setSingleShot(true);
    m_mousedown_timer->setInterval(kPressAndHoldMs);
    connect(m_mousedown_timer, &QTimer::timeout, this, [this] {
        // The timer is still emitting its signal here, hence deleteLater instead of delete. The
        // pointer is cleared before the menu opens, so pressAndHoldPending is already false by
        // then.
        if (m_mousedown_timer)
            m_mousedown_timer->deleteLater();
        m_mousedown_timer = nullptr;
        showContextMenu();
    });
    m_mousedown_timer->start();
}

QMenu* NotationView::contextMenu() const { return m_context_menu; }

QMessageBox* NotationView::staffAlert() const { return m_staff_alert; }

bool NotationView::pressAndHoldPending() const { return m_mousedown_timer && m_mousedown_timer->isActive(); }

void NotationView::cancelPressAndHold()
{
    if (!m_mousedown_timer)
        return;
    // deleteLater only acts once control is back in the event loop; stopping at once makes sure
    // that the menu cannot open in between.
    m_mousedown_timer->stop();
    m_mousedown_timer->deleteLater();
    m_mousedown_timer = nullptr;
}

void NotationView::showContextMenu()
{
    // Both menu actions clear the kept press when there is a song, so after one of them the menu
    // needs a new press before it can open again.
    if (!m_mousedown_event)
        return;
    if (m_context_menu)
        m_context_menu->deleteLater();
    // Popped up, never run in a loop of its own: the activity's timers go on.
    auto* menu = new QMenu(QStringLiteral("Listening options"), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Set to play from here"), this, [this] { setPlayFrom(); });
    menu->addAction(QStringLiteral("Set to play from beginning"), this, [this] { cancelPlayFrom(); });
    m_context_menu = menu;
    menu->popup(m_mousedown_event->globalPosition.toPoint());
}

// ---- edit and play-from actions --------------------------------------------------------------------

void NotationView::makeEditActions()
{
    // Builds one action from a member function and adds it to the view, which is what makes its
    // shortcuts work. They respond while the view or one of its children has the focus.
    auto add = [this](const QString& text, const QList<QKeySequence>& keys, void (NotationView::*run)()) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        addAction(action);
        m_edit_actions.append(action);
    };
    add(QStringLiteral("Select All"), {QKeySequence::SelectAll}, &NotationView::selectAll);
    add(QStringLiteral("Copy"), {QKeySequence::Copy}, &NotationView::copy);
    add(QStringLiteral("Cut"), {QKeySequence::Cut}, &NotationView::cut);
    add(QStringLiteral("Paste"), {QKeySequence::Paste}, &NotationView::paste);
    add(QStringLiteral("Delete"), {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)},
        &NotationView::deleteSelection);
}

QList<QAction*> NotationView::editActions() const { return m_edit_actions; }

void NotationView::selectAll()
{
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->SelectAll();
}

void NotationView::copy()
{
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->CopySelection();
}

void NotationView::cut()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song || !song->HasSelection())
        return;
    // The order matters: the undo state must be taken before the song changes, and the copy made
    // before the deletion, or there would be nothing left to copy.
    song->SaveUndoState();
    song->CopySelection();
    song->DeleteSelection();
}

void NotationView::paste()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    // One filled clipboard of the three is enough. With all of them empty the method leaves before
    // SaveUndoState, so a paste that does nothing adds no undo step.
    if (!song || (!::GetStaffItemClipboard() && !::GetChordItemClipboard() && !::GetTextItemClipboard()))
        return;
    song->SaveUndoState();
    song->PasteClipboard();
}

void NotationView::deleteSelection()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song || !song->HasSelection())
        return;
    // Saved while the items still exist, so that undo can bring them back.
    song->SaveUndoState();
    song->DeleteSelection();
    song->Refresh();
}

// Sets the unsaved flag directly and leaves the kept press alone, whereas setPlayFrom, used by the
// context menu, calls MarkChanged and clears it.
void NotationView::setPlayFromAction()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    song->SetPlayFromCurrentBeat();
    song->unsaved = 1;
    song->Refresh();
}

void NotationView::cancelPlayFromAction()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    // Beats count from 1 here, so this means the beginning of the song.
    song->SetPlayFromBeat(1);
    song->unsaved = 1;
    song->Refresh();
}

void NotationView::setPlayFrom()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    song->SetPlayFromCurrentBeat();
    song->Refresh();
    song->MarkChanged();
    m_mousedown_event.reset();
}

void NotationView::cancelPlayFrom()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    m_mousedown_event.reset();
    song->SetPlayFromBeat(1);
    song->Refresh();
}

// ---- item panels ------------------------------------------------------------------------------------

void NotationView::showNoteInfo(CantavoCore::StaffItem* item)
{
    // A null or unselected item opens no panel.
    if (Selected(item))
        ::ShowInfoForNoteItem(item);
}

void NotationView::ShowTieInfo(CantavoCore::StaffItem* note) { ::ShowTieInfoForNoteItem(note); }

void NotationView::ShowSlurInfo(CantavoCore::StaffItem* note) { ::ShowSlurInfoForNoteItem(note); }

void NotationView::NotationViewShowTupletInfo(CantavoCore::Tuplet* tuplet) { ::ShowInfoForTuplet(tuplet); }

void NotationView::showOptionsForBarline(CantavoCore::StaffItem* item)
{
    if (Selected(item))
        ::ShowInfoForBarItem(item);
}

void NotationView::showOptionsForSymbol(CantavoCore::StaffItem* item)
{
    if (!item)
        return;
    // The item code picks the panel: 138 and 139 open the fermata panel, 207 the tempo panel, and
    // any other code, such as 140, the general symbol panel. Unlike the note and barline panels,
    // this one does not require the item to be selected.
    if (item->itemCode == kFermataCode || item->itemCode == kLongFermataCode)
        ::ShowInfoForFermataItem(item);
    else if (item->itemCode == kTempoChangeCode)
        ::ShowInfoForTempoChangeItem(item);
    else
        ::ShowInfoForSymbolItem(item);
}

void NotationView::ShowScoreInfo(double, double) { ::ShowInfoForScore(); }

// ---- staff alerts -------------------------------------------------------------------------------------

void NotationView::askPermissionToRemoveStaff()
{
    askStaffPermission(QStringLiteral("Delete it"), QStringLiteral("Delete the active staff and all its contents?"),
                       kTaskRemoveStaff);
}

void NotationView::askPermissionToEraseStaff()
{
    askStaffPermission(QStringLiteral("Erase it"), QStringLiteral("Erase this staff's contents without saving?"),
                       kTaskEraseStaff);
}

// Shows the warning and returns at once, before there is an answer. The task number travels in the
// click handler and is queued on the asking activity only if the confirm button is clicked.
void NotationView::askStaffPermission(const QString& button, const QString& message, int32_t task)
{
    CantavoCore::Activity* asking = ::GetCurrentActivity();
    if (!asking)
        return;
    // A new question replaces one that is still open, whose task is then not queued.
    if (m_staff_alert)
        m_staff_alert->deleteLater();
    // Opened, not run in a loop of its own: a nested loop inside the asking
    // task would let the task timer stop that activity mid-call.
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, this);
    alert->setInformativeText(QString());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* confirm = alert->addButton(button, QMessageBox::AcceptRole);
    alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter therefore confirms the removal or erasure; it does not cancel.
    alert->setDefaultButton(confirm);
    // The activity may end while the alert is open. A weak token neither keeps it alive nor leaves
    // a dangling pointer in the handler.
    const std::weak_ptr<CantavoCore::ActivityToken> token = asking->Token();
    connect(alert, &QMessageBox::buttonClicked, this, [confirm, token, task](QAbstractButton* clicked) {
        if (clicked != confirm)
            return;
        // The answer counts only for the activity that asked, while it is
        // current and still shows the hub's song.
        CantavoCore::Activity* activity = CantavoCore::LiveActivity(token);
        // Comparing songs as well covers an activity that is still current while another song has
        // been opened.
        if (!activity || activity != ::GetCurrentActivity() || activity->songs.song != ::GetCurrentSong())
            return;
        activity->QueueTask(task);
    });
    m_staff_alert = alert;
    alert->open();
}
