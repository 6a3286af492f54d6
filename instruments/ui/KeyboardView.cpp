/*
 * Hosts the on-screen instrument in a widget: owns it, replaces it when the style changes, fits it
 * to the window, draws the pianos and feeds it mouse and computer keys. Each new instrument is
 * made known to the hub, through which other code finds it. A typed key passes from keyPressEvent
 * either to the Ctrl commands or to keyDown, which tries characters first, then key codes, then
 * letters that play notes. The map of held letter keys ties a press to its release: it stores the
 * pitch that was started, and it is emptied whenever the notes end some other way, as on a style
 * change, a loss of focus or the space bar.
 */
#include "instruments/ui/KeyboardView.h"

#include "activity/engine/Activity.h"
#include "ui/hub/Cantavo.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/Forward.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/PlayRecordLock.h"
#include "hub/CoreHub.h"
#include "instruments/Keyboard.h"
#include "instruments/KeyboardStyles.h"
#include "instruments/LetterKeys.h"
#include "instruments/ui/FretboardPaneFactory.h"
#include "notation/Notation.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/input/KeyCodes.h"
#include "playback/PlayRecord.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The characters the original desktop gives keys that type none.
constexpr char32_t kUpArrowCharacter = 0xF700;
// These values lie in Unicode's private use area, so ordinary typed text isn't mistaken for them.
constexpr char32_t kDownArrowCharacter = 0xF701;
constexpr char32_t kLeftArrowCharacter = 0xF702;
constexpr char32_t kRightArrowCharacter = 0xF703;
constexpr char32_t kFunctionKeyCharacter = 0xF704;
constexpr char32_t kEnterCharacter = 3;
constexpr char32_t kReturnCharacter = 13;
constexpr char32_t kDeleteCharacter = 127;
constexpr int32_t kDeleteSelectionCommand = 15;

bool IsModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

// The event's first character as the original desktop would give it; 0 for
// a key that has none (the modifier keys).
char32_t FirstCharacter(const QKeyEvent* event)
{
    // Keys with a fixed character are settled before the event's text is looked at, since their
    // text is missing or can't tell them apart: Return and Enter may both carry a carriage return.
    switch (event->key()) {
    case Qt::Key_Up:
        return kUpArrowCharacter;
    case Qt::Key_Down:
        return kDownArrowCharacter;
    case Qt::Key_Left:
        return kLeftArrowCharacter;
    case Qt::Key_Right:
        return kRightArrowCharacter;
    case Qt::Key_Return:
        return kReturnCharacter;
    case Qt::Key_Enter:
        return kEnterCharacter;
    case Qt::Key_Backspace:
        return kDeleteCharacter;
    default:
        break;
    }
    // Converted to UCS-4 so that a character beyond 16 bits comes out whole and not as half a
    // surrogate pair.
    const QString text = event->text();
    if (!text.isEmpty())
        return text.toUcs4().value(0);
    // The difference matters in keyDown: 0 makes it refuse the key, so pressing Shift alone does
    // nothing there, while a textless key such as F5 gets a character and can still move on an
    // activity that waits for a click.
    if (IsModifierKey(event->key()) || event->key() == 0 || event->key() == Qt::Key_unknown)
        return 0;
    return kFunctionKeyCharacter;
}

// Press and release both get their code here, so the code stored in m_held_letter_keys at the
// press can be found again at the release.
int32_t KeyCodeOf(const QKeyEvent* event)
{
    return Platform::VirtualKeyCode(event->nativeScanCode(), event->key(),
                                    event->modifiers().testFlag(Qt::KeypadModifier));
}

// Ctrl stands where the original desktop has Command, and Meta for its Control.
uint32_t ModifierFlags(Qt::KeyboardModifiers modifiers)
{
    uint32_t flags = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        flags |= Platform::kShiftKeyFlag;
    if (modifiers.testFlag(Qt::ControlModifier))
        flags |= Platform::kCommandKeyFlag;
    if (modifiers.testFlag(Qt::MetaModifier))
        flags |= Platform::kControlKeyFlag;
    if (modifiers.testFlag(Qt::AltModifier))
        flags |= Platform::kOptionKeyFlag;
    return flags;
}

bool IsDigitKeyCode(int32_t code)
{
    // The codes between these, 24, 25, 27 and 28, don't count and go on to the letter step in
    // keyDown.
    return (code >= 18 && code <= 23) || code == 26 || code == 29;
}

void SetHubShiftState(bool down)
{
    // With no hub, or a hub that isn't a CoreHub, the cast gives null and the state is simply not
    // passed on.
    if (auto* hub = dynamic_cast<CoreHub*>(BridgeHub::Installed()))
        hub->setShiftState(down);
}

} // namespace

KeyboardView::KeyboardView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to erase the background first. In return paintEvent has to fill the whole dirty
    // area itself, or old pixels would remain.
    setAttribute(Qt::WA_OpaquePaintEvent);
    watchWindow();
    // Registered before the first instrument is made, so that anything the hub forwards to the
    // view during the making finds it.
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<KeyboardViewReceiver>(this);
    Cantavo::cantavo()->setKeyboardView(this);
    // The first piano, then the user's style: even the piano is built once more.
    m_keyboard = std::make_unique<CantavoCore::Keyboard>();
    // This first instrument also guarantees that m_keyboard isn't null: changeKeyboardStyle keeps
    // the present one if the style yields none, and uses it without a check afterwards.
    m_keyboard->CreateKeys();
    adoptInstrument();
    changeKeyboardStyle(::GetDefaultKeyboardType());
}

KeyboardView::~KeyboardView()
{
    if (m_watched_window)
        m_watched_window->removeEventFilter(this);
    // The instrument is silenced and destroyed while the view is still registered, so that a call
    // it makes to the view on the way still arrives.
    if (m_keyboard)
        m_keyboard->Silence();
    m_keyboard.reset();
    // Cleared only if this view is still the registered one; a view created later may have taken
    // its place. The same holds for the hub's receiver below.
    if (Cantavo::cantavo()->keyboardView() == this)
        Cantavo::cantavo()->setKeyboardView(nullptr);
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<KeyboardViewReceiver>() == this)
        hub->setReceiver<KeyboardViewReceiver>(nullptr);
}

std::unique_ptr<CantavoCore::Keyboard> KeyboardView::makeInstrument(int32_t style)
{
    return CantavoCore::MakeKeyboardForStyle(style);
}

// The current instrument is recorded in two places, the keyboard object and the hub's receiver.
// Both are set together here, and this must run after every change of m_keyboard, or callers would
// reach an instrument that has been deleted.
void KeyboardView::adoptInstrument()
{
    ::SetKeyboardObject(m_keyboard.get());
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<KeyboardReceiver>(m_keyboard.get());
}

// ---- the instrument of a style ------------------------------------------------------------------

void KeyboardView::changeKeyboardStyle(int32_t style)
{
    // The sticky switch and the temperament are read now, before the old instrument is moved away,
    // and given to the new one at the end.
    const uint8_t latch = m_keyboard ? m_keyboard->latch : 0;
    const int16_t temperament = m_keyboard ? m_keyboard->temperament : 0;
    // If no instrument can be made for the style, the present one stays with its keys and parts,
    // and the steps after this block only register it again and give it back its own values.
    if (std::unique_ptr<CantavoCore::Keyboard> made = makeInstrument(style)) {
        // Must come before addFretboardParts, which overwrites both pointers with new widgets.
        removeFretboardParts();
        std::unique_ptr<CantavoCore::Keyboard> old = std::move(m_keyboard);
        m_keyboard = std::move(made);
        const int32_t kind = m_keyboard->kind;
        if (kind == CantavoCore::kStyleFretboard || kind == CantavoCore::kStyleLeftHandedFretboard) {
            addFretboardParts(kind);
        } else {
            // The scale is set before the keys are created, here as in addFretboardParts.
            m_keyboard->SetScale(1.0f);
            m_keyboard->CreateKeys();
        }
        // Nothing holds the old instrument any more: the hub, the options
        // panel and the posted note work all look up the current one.
        if (old) {
            old->Silence();
            old.reset();
        }
        // These presses belonged to the old instrument. Were they kept, letting go of a key would
        // send the new instrument a release for a note it never started.
        m_held_letter_keys.clear();
    }
    adoptInstrument();
    m_keyboard->latch = latch;
    m_keyboard->temperament = temperament;
    update();
}

// Works for the pianos too, which have no such parts: deleting a null pointer does nothing.
void KeyboardView::removeFretboardParts()
{
    delete m_fretboard_pane.data();
    delete m_background.data();
}

void KeyboardView::addFretboardParts(int32_t kind)
{
    auto* background = new QLabel(this);
    background->setObjectName(QString::number(kFretboardBackgroundTag));
    background->setGeometry(rect());
    background->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    background->setScaledContents(true);
    background->setPixmap(
        Cantavo::getImageByName(kind == CantavoCore::kStyleFretboard ? "fretboard.png" : "lhfretboard.png"));
    // Lowered so that the picture lies beneath the pane, which is raised. The explicit show is
    // needed because a child added to a parent that is already visible stays hidden.
    background->lower();
    background->show();
    m_background = background;
    // The scale is the view's width as a share of kFullScaleWidth: a view half as wide gets 0.5.
    m_keyboard->SetScale(static_cast<float>(width()) / kFullScaleWidth);
    m_keyboard->CreateKeys();
    // The factory may return null; the instrument then has its background but no pane, and later
    // uses of the pane check for that.
    if (QWidget* pane = MakeFretboardPane(this)) {
        pane->setGeometry(rect());
        pane->raise();
        pane->show();
        m_fretboard_pane = pane;
    }
    if (kind == CantavoCore::kStyleLeftHandedFretboard)
        windowResized();
    if (m_fretboard_pane)
        m_fretboard_pane->update();
}

// ---- fitting to the window -----------------------------------------------------------------------

void KeyboardView::watchWindow()
{
    // Resizes of the top-level window are followed through an event filter, which has to move
    // along when the view changes windows. If the view is itself the window, nothing is watched
    // and resizeEvent does the work.
    QWidget* top = window();
    if (top == m_watched_window)
        return;
    if (m_watched_window)
        m_watched_window->removeEventFilter(this);
    m_watched_window = top != this ? top : nullptr;
    if (m_watched_window)
        m_watched_window->installEventFilter(this);
}

bool KeyboardView::event(QEvent* event)
{
    // A parent higher up may have moved the view to another window meanwhile.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        watchWindow();
    // Tab is a key like any other here, not a move to the next widget.
    if (event->type() == QEvent::KeyPress) {
        // Passed straight to keyPressEvent, because QWidget::event would use Tab to move the
        // focus. Shift+Tab arrives as Backtab.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

bool KeyboardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched_window && event->type() == QEvent::Resize)
        windowResized();
    // The base answer lets the event go on; returning true would keep the window from seeing its
    // own resize.
    return QWidget::eventFilter(watched, event);
}

void KeyboardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An embedded view is fitted by the event filter instead. Without this check, the setGeometry
    // call in windowResized would lead back into it.
    if (isWindow())
        windowResized();
}

void KeyboardView::windowResized()
{
    // The window's width decides, not the view's: when the window grows from 1000 to 1200, an
    // embedded view at x 0 becomes 1200 wide and keeps its y and height. The geometry is set only
    // when it differs.
    const int width = window()->width();
    if (!isWindow() && (x() != 0 || this->width() != width))
        setGeometry(0, y(), width, height());
    if (m_background)
        m_background->setGeometry(rect());
    if (m_fretboard_pane)
        m_fretboard_pane->setGeometry(m_fretboard_pane->x(), m_fretboard_pane->y(), width,
                                      m_fretboard_pane->height());
    if (m_keyboard) {
        // The scale must be up to date before the fretboard's keys are created from it.
        m_keyboard->SetScale(static_cast<float>(width) / kFullScaleWidth);
        if (m_keyboard->kind == CantavoCore::kStyleFretboard)
            m_keyboard->CreateKeys();
        // The piano's keys span the window as well.
        if (m_keyboard->kind == CantavoCore::kStylePiano)
            m_keyboard->FitToWidth(width);
    }
    update();
}

// ---- drawing and the mouse -----------------------------------------------------------------------

Platform::CGSize KeyboardView::KeyboardViewFrame()
{
    return {static_cast<double>(width()), static_cast<double>(height())};
}

void KeyboardView::KeyboardViewSetNeedsDisplayInRect(const Platform::CGRect& r)
{
    update(QRect(static_cast<int>(r.origin.x), static_cast<int>(r.origin.y), static_cast<int>(r.size.width),
                 static_cast<int>(r.size.height)));
}

void KeyboardView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Fills the whole dirty area, as the opaque paint attribute demands, and does so before the
    // early return, so it holds for the fretboards as well.
    painter.fillRect(dirty, Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The fretboards draw in their pane.
    if (!m_keyboard || m_keyboard->kind > CantavoCore::kStyleEnharmonicPiano)
        return;
    // Draw is given only a rectangle and no context, so the painter is made the current context
    // for as long as this scope lasts.
    Platform::QPainterContext context(&painter);
    Platform::ScopedCurrentContext current(&context);
    // Draw gets opposite corners, not a size: a dirty area at (20, 0), 30 wide and 50 high,
    // becomes (20, 0) to (50, 50).
    const Point2D origin{static_cast<float>(dirty.x()), static_cast<float>(dirty.y())};
    m_keyboard->Draw(Rect(origin, origin + Point2D{static_cast<float>(dirty.width()),
                                                   static_cast<float>(dirty.height())}));
}

namespace {

Point2D ViewPoint(const QMouseEvent* event)
{
    return {static_cast<float>(event->position().x()), static_cast<float>(event->position().y())};
}

} // namespace

void KeyboardView::mousePressEvent(QMouseEvent* event)
{
    // Remembered as the starting point of the first drag step.
    m_last_position = ViewPoint(event);
    m_keyboard->MouseDown(m_last_position);
}

void KeyboardView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const Point2D now = ViewPoint(event);
    // The keys left and entered ask for their own redraw.
    m_keyboard->MouseDragged(now, m_last_position);
    // Updated only after the call, so each step joins on to the one before: a press at 40 and
    // moves to 55 and 70 give the pairs (55, 40) and (70, 55).
    m_last_position = now;
}

void KeyboardView::mouseReleaseEvent(QMouseEvent* event)
{
    m_keyboard->MouseUp(ViewPoint(event));
}

// ---- the computer keyboard -----------------------------------------------------------------------

void KeyboardView::keyPressEvent(QKeyEvent* event)
{
    // The modifiers reported with the Shift key's own event may not include the change it makes,
    // so it is added here and taken away in keyReleaseEvent.
    if (event->key() == Qt::Key_Shift)
        flagsChanged(event->modifiers() | Qt::ShiftModifier);
    // With Ctrl down a key goes only to the commands, so Ctrl with a letter doesn't reach the
    // notes in keyDown.
    const bool handled = event->modifiers().testFlag(Qt::ControlModifier) ? performKeyEquivalent(event)
                                                                           : keyDown(event);
    // The base class marks the event as ignored, so Qt offers it to the parent widget.
    if (!handled)
        QWidget::keyPressEvent(event);
}

void KeyboardView::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift)
        flagsChanged(event->modifiers() & ~Qt::ShiftModifier);
    if (!keyUp(event))
        QWidget::keyReleaseEvent(event);
}

void KeyboardView::focusOutEvent(QFocusEvent* event)
{
    // Once the focus is gone the releases go to another widget, so the notes would sound on and
    // Shift would seem to stay down.
    releaseLetterKeys();
    SetHubShiftState(false);
    QWidget::focusOutEvent(event);
}

void KeyboardView::flagsChanged(Qt::KeyboardModifiers modifiers)
{
    SetHubShiftState(modifiers.testFlag(Qt::ShiftModifier));
}

void KeyboardView::setAsFirstResponder()
{
    setFocus(Qt::OtherFocusReason);
}

void KeyboardView::endAllNotes()
{
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->StopAllSounds();
}

void KeyboardView::releaseLetterKeys()
{
    // Moved into a local map first, so the member is already empty while the notes are released
    // and the loop can't be upset by a change to it. The clear is needed because a moved-from map
    // isn't guaranteed to be empty.
    const std::map<int32_t, int32_t> held = std::move(m_held_letter_keys);
    m_held_letter_keys.clear();
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        for (const auto& [code, pitch] : held)
            keyboard->ReleaseLetterKey(pitch);
}

bool KeyboardView::performKeyEquivalent(QKeyEvent* event)
{
    if (!event->modifiers().testFlag(Qt::ControlModifier))
        return false;
    switch (event->key()) {
    // A paused bar is stopped first, so the press of play meets a stopped bar and not a paused
    // one.
    case Qt::Key_E:
        if (::PlayBarPaused())
            ::PressStop();
        ::PressPlay();
        return true;
    // A running sound export takes the key to itself; stop is pressed only when there is none.
    case Qt::Key_Period:
        if (!finishSoundExport())
            ::PressStop();
        return true;
    case Qt::Key_K:
        // If nothing answers, the panel counts as closed. One that is open only part of the way is
        // closed.
        if (Forward(&BottomPanelReceiver::BottomPanelPercentOpen).value_or(0.0f) > 0)
            ::BottomPanelCloseWithAnimation();
        else
            ::BottomPanelOpenWithAnimation();
        return true;
    case Qt::Key_I:
        // showItemInformation uses the song without checking it, so this test has to come first.
        if (!::GetCurrentSong())
            return false;
        showItemInformation();
        return true;
    default:
        return false;
    }
}

// The first match wins: a selected item, then the note whose slur is selected, then a chord. With
// none of these, the information is about the whole score.
void KeyboardView::showItemInformation()
{
    CantavoCore::Song* song = ::GetCurrentSong();
    if (CantavoCore::StaffItem* item = song->GetFirstSelectedItem())
        item->ShowInfoPanel();
    else if (CantavoCore::StaffItem* note = song->GetNoteWithSelectedSlur())
        note->ShowSlurInfo();
    else if (CantavoCore::ChordObject* chord = song->GetSelectedChord())
        chord->ShowChordTools();
    else
        ::ShowInfoForScore();
}

bool KeyboardView::keyDown(QKeyEvent* event)
{
    // Escape is used up only if it ended an export; otherwise it runs through the steps below like
    // any other key.
    if (event->key() == Qt::Key_Escape && finishSoundExport())
        return true;
    const char32_t c = FirstCharacter(event);
    if (c == 0)
        return false;
    const int32_t code = KeyCodeOf(event);
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    CantavoCore::Song* song = ::GetCurrentSong();
    // 1. Without an activity, and for a held key, only the arrows act: they nudge.
    if (!activity || event->isAutoRepeat()) {
        // Other repeated keys are swallowed here, so holding a letter doesn't strike its note
        // again. The first press of an arrow goes to HandleArrowKey below and only its repeats
        // nudge.
        if (!song)
            return true;
        switch (c) {
        case kUpArrowCharacter:
            song->NudgeSelection(0, -1);
            break;
        case kDownArrowCharacter:
            song->NudgeSelection(0, 1);
            break;
        case kLeftArrowCharacter:
            song->NudgeSelection(-1, 0);
            break;
        case kRightArrowCharacter:
            song->NudgeSelection(1, 0);
            break;
        default:
            break;
        }
        return true;
    }
    // 2. By character.
    switch (c) {
    case kUpArrowCharacter:
        ::HandleArrowKey(30);
        return true;
    case kDownArrowCharacter:
        ::HandleArrowKey(31);
        return true;
    case kLeftArrowCharacter:
        ::HandleArrowKey(28);
        return true;
    case kRightArrowCharacter:
        ::HandleArrowKey(29);
        return true;
    case kReturnCharacter:
    case kEnterCharacter:
        // The activity has first claim on the key; the held keys are replayed only if it declines.
        if (!activity->HandleReturnKey())
            m_keyboard->ReplayHeldKeys();
        return true;
    case U' ':
        spaceBar();
        return true;
    case U',':
        // Kept within the lowest and highest octave, so further presses at the limit change
        // nothing. Notes already held keep their pitch, which the map remembers.
        m_letter_keys_octave = std::max(CantavoCore::kLowestLetterKeysOctave, m_letter_keys_octave - 1);
        return true;
    case U'.':
        m_letter_keys_octave = std::min(CantavoCore::kHighestLetterKeysOctave, m_letter_keys_octave + 1);
        return true;
    case U'\\':
        ::UnselectCurrentTool();
        return true;
    case kDeleteCharacter:
        // Deletes only if there is a song and the activity accepts the command. The undo state is
        // saved first, since it must hold what is about to be deleted.
        if (song && activity->HandleKey(kDeleteSelectionCommand)) {
            song->SaveUndoState();
            song->DeleteSelection();
        }
        return true;
    default:
        break;
    }
    // 3. By key code.
    if (IsDigitKeyCode(code)) {
        ::HandleNumberKey(code, ModifierFlags(QGuiApplication::queryKeyboardModifiers()));
        return true;
    }
    // A letter with Alt (or Ctrl, Meta) asks for a command, never a note.
    const bool commandKey = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // A key code already in the map isn't started twice, and a pitch of 0 means that the key has
    // no note.
    if (activity->letterKeysPlayNotes && !commandKey && !m_held_letter_keys.contains(code))
        if (const int32_t pitch = CantavoCore::LetterKeyPitch(code, m_letter_keys_octave)) {
            m_held_letter_keys[code] = pitch;
            m_keyboard->PressLetterKey(pitch);
        }
    // Reached by letters and by keys without a meaning above, but not by arrows, the space bar or
    // digits, which have already returned.
    if (activity->IsWaitingForClick())
        activity->ContinueAfterClick();
    return true;
}

bool KeyboardView::keyUp(QKeyEvent* event)
{
    // A held key repeats as a release and a press: the note goes on.
    if (event->isAutoRepeat())
        return true;
    const int32_t code = KeyCodeOf(event);
    // Counterpart of the press, which may replay the held keys: letting go of Return ends all
    // sounds.
    if (code == Platform::kKeyCodeReturn) {
        endAllNotes();
        return true;
    }
    const auto held = m_held_letter_keys.find(code);
    if (held == m_held_letter_keys.end())
        return false;
    // Copied before the erase, which makes the iterator invalid. The pitch comes from the press
    // and isn't worked out again: a key that started pitch 60 releases 60 even if the octave was
    // changed meanwhile.
    const int32_t pitch = held->second;
    m_held_letter_keys.erase(held);
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->ReleaseLetterKey(pitch);
    return true;
}

// Answers whether an export was ended, which callers take to mean that the key has been used up.
bool KeyboardView::finishSoundExport()
{
    CantavoCore::Notation* notation = ::GetNotation();
    if (!notation || !notation->IsSoundExporting())
        return false;
    notation->FinishSoundExport();
    return true;
}

void KeyboardView::spaceBar()
{
    // A sound export in progress takes the space bar to end it.
    if (finishSoundExport())
        return;
    CantavoCore::Notation* notation = ::GetNotation();
    m_keyboard->ReleaseAllKeys();
    // The notes are already released, so the later release of these keys must find nothing to do.
    m_held_letter_keys.clear();
    if (AppEngine::MidiResource* sampler = ::GetMusicSynth())
        sampler->AllNotesOff();
    if (notation)
        notation->StopLiveChord();
    CantavoCore::Song* song = ::GetCurrentSong();
    if (song) {
        // The play record is fetched only after the guard is taken and is used only within this
        // scope.
        PlayLockGuard guard;
        if (CantavoCore::PlayRecord* record = song->playback.cachedPlayRecord) {
            record->StopSoundingNotes();
            record->ReleaseHangingNotes();
            // A handle of 0 means that no note is held.
            if (const int32_t handle = song->GetHeldNoteHandle(); handle != 0)
                record->NoteOffHandle(static_cast<uint32_t>(handle));
        }
    }
    // A block of its own, so that the guard is gone before the song is changed and the play bar is
    // pressed.
    if (song) {
        if (song->selection.staffMergePending)
            song->CancelStaffMerge();
        song->ClearStudentChord();
    }
    // With the bar neither playing nor paused, the space bar only silences and clears. Otherwise
    // live input is stopped, and any other mode, or no notation at all, gets a press of play.
    if (::PlayBarPaused() || ::PlayBarPlaying()) {
        if (notation && notation->playMode.load() == CantavoCore::kPlayModeLiveInput)
            ::PressStop();
        else
            ::PressPlay();
    }
}
