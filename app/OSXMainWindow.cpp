#include "app/OSXMainWindow.h"

#include "app/CantavoView.h"
#include "framework/bridge/BridgeForwards.h"
#include "instruments/Keyboard.h"
#include "notation/Notation.h"
#include "ui/widgets/FloatingPanels.h"
#include "platform/input/KeyCodes.h"
#include "ui/hub/Cantavo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QCompleter>
#include <QKeyEvent>
#include <QTimer>

namespace {

// The window's central area: the main view sits one title bar above it.
class ContentFrame : public QWidget {
public:
    using QWidget::QWidget;
    CantavoView* view = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (view)
            view->setGeometry(0, -CantavoView::kTitleBarHeight, width(), height() + CantavoView::kTitleBarHeight);
    }
};

struct KeyPitch {
    int32_t keyCode;
    int32_t pitch;
};
// The middle letter row plays C3 to G4 on the white keys, the upper row the sharps.
constexpr KeyPitch kKeyTable[] = {
    {0, 126},  {1, 134},  {2, 142},  {3, 149},  {5, 157},  {4, 165},  {38, 173}, {40, 180}, {37, 188},
    {41, 196}, {39, 203}, {36, 211}, {42, 212}, {12, 120}, {13, 127}, {14, 135}, {15, 143}, {17, 150},
    {16, 158}, {32, 166}, {34, 174}, {31, 181}, {35, 189}, {33, 197}, {30, 204},
};

bool Excluded(int32_t keyCode)
{
    return (keyCode >= 6 && keyCode <= 11) || (keyCode >= 18 && keyCode <= 29) || (keyCode >= 43 && keyCode <= 49);
}

// A dialog, a floating panel, a file chooser or another window of the
// program: not a menu, a list popped up or a tooltip, which give the focus
// back themselves.
bool IsAWindowOfTheProgram(QObject* watched)
{
    if (!watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow())
        return false;
    switch (widget->windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Tool:
        return true;
    default:
        return false;
    }
}

} // namespace

OSXMainWindow::OSXMainWindow()
{
    setWindowTitle(QStringLiteral("Melvane"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setMouseTracking(true);
    setCentralWidget(new ContentFrame(this));
    // Every dialog's closing is seen here.
    qApp->installEventFilter(this);
}

OSXMainWindow::~OSXMainWindow()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool OSXMainWindow::escapePressed()
{
    // A menu, a list popped up or a dialog answers its own Esc.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    // A running sound export stops first.
    if (CantavoCore::Notation* notation = ::GetNotation(); notation && notation->IsSoundExporting()) {
        notation->FinishSoundExport();
        return true;
    }
    QWidget* panel = FloatingPanels::Frontmost();
    if (!panel)
        return false;
    panel->close();
    return true;
}

bool OSXMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Esc reaches the frontmost floating panel wherever the focus is.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && !key->isAutoRepeat() &&
            escapePressed())
            return true;
    }
    // Without a window manager to hand it back, the focus would stay with
    // the closed dialog: the menu shortcuts would do nothing and the keys
    // would reach no view until a click in the window.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && watched != this &&
        IsAWindowOfTheProgram(watched)) {
        if (event->type() == QEvent::Show) {
            ++m_windowsShown;
        } else {
            const uint64_t shownBefore = m_windowsShown;
            // The list of names a file dialog offers for a typed name goes
            // with the dialog: up, or shown late when the folder's listing
            // comes in after the dialog closed, it would keep the keys as the
            // program's popup.
            for (QCompleter* completer : watched->findChildren<QCompleter*>()) {
                completer->setWidget(nullptr);
                if (QAbstractItemView* list = completer->popup(); list->isVisible())
                    list->hide();
            }
            QTimer::singleShot(0, this, [this, shownBefore] {
                // A window shown since (a panel in the closed one's place) keeps the keys.
                if (m_windowsShown == shownBefore)
                    takeFocusBack();
            });
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void OSXMainWindow::takeFocusBack()
{
    if (!isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    // Whatever window the window manager handed the focus to, or none
    // without one: the keys come back here.
    activateWindow();
    QWidget* focus = focusWidget();
    if (!focus)
        focus = Cantavo::cantavo()->keyboardView();
    if (focus && focus->window() == this)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

void OSXMainWindow::setMainView(CantavoView* view)
{
    auto* frame = static_cast<ContentFrame*>(centralWidget());
    frame->view = view;
    view->setParent(frame);
    view->setGeometry(0, -CantavoView::kTitleBarHeight, frame->width(),
                      frame->height() + CantavoView::kTitleBarHeight);
    view->show();
}

int32_t OSXMainWindow::PitchForKeyCode(int32_t keyCode)
{
    if (keyCode < 0 || keyCode >= 52 || Excluded(keyCode))
        return 0;
    for (const KeyPitch& entry : kKeyTable)
        if (entry.keyCode == keyCode)
            return entry.pitch;
    return 0;
}

void OSXMainWindow::keyDown(int32_t keyCode)
{
    const int32_t pitch = PitchForKeyCode(keyCode);
    if (pitch == 0)
        return;
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->ShowKeyDown(pitch);
}

void OSXMainWindow::closeEvent(QCloseEvent* event)
{
    // The quit sequence decides; the window closes when the program ends.
    event->ignore();
    if (onClose)
        onClose();
}

void OSXMainWindow::keyPressEvent(QKeyEvent* event)
{
    // A key with Ctrl or Alt asks for a command: no instrument key shows it.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        event->ignore();
        return;
    }
    keyDown(Platform::VirtualKeyCode(event->nativeScanCode(), event->key(),
                                     event->modifiers().testFlag(Qt::KeypadModifier)));
}

ShiftStateFilter::ShiftStateFilter(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

ShiftStateFilter::~ShiftStateFilter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ShiftStateFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        Cantavo::cantavo()->setShiftState(static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::ShiftModifier));
        break;
    case QEvent::ApplicationStateChange:
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive)
            Cantavo::cantavo()->setShiftState(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
