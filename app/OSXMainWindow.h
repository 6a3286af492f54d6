#pragma once
// The main window. Its close button asks to quit as the Quit command does;
// a key no view in front of it handled shows the key of the on-screen
// instrument it stands for pressed (never one held with Ctrl or Alt, which
// asks for a command). When a dialog, a floating panel, a file chooser or
// another window of the program closes, the window takes the keyboard focus
// back, with or without a window manager, so its shortcuts and the letter
// keys work at once. Esc, wherever
// the focus is, ends a running sound export, else closes the frontmost
// floating panel. Its central widget holds the main view
// one title bar higher than itself, so the main view's frames count from the
// window frame's top edge as the panes expect.

#include <QMainWindow>

#include <cstdint>
#include <functional>

class CantavoView;

class OSXMainWindow : public QMainWindow {
public:
    // The least size at which every pane keeps a positive size.
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 400;

    OSXMainWindow();
    ~OSXMainWindow() override;

    // Puts the main view into the window, one title bar above the central area.
    void setMainView(CantavoView* view);
    // What the close button does: the quit sequence.
    std::function<void()> onClose;

    // The pitch code of the key with that virtual key code; 0 for none and
    // for the excluded codes (the lower letter row, the digit row, tab, space ...).
    static int32_t PitchForKeyCode(int32_t keyCode);
    // Shows the key's pitch pressed on the hub's on-screen instrument (not sounded).
    static void keyDown(int32_t keyCode);

    // The window active again, the keyboard focus on the widget that had it
    // (the on-screen keyboard when none had); nothing while a modal dialog
    // or a popup is up, or the window is hidden.
    void takeFocusBack();
    // What Esc does outside menus and dialogs; false when it did nothing.
    static bool escapePressed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // How many windows of the program were shown, for a closing to tell
    // whether another took its place.
    uint64_t m_windowsShown = 0;
};

// Keeps the hub's shift state for the whole program: set by every key press
// and release, cleared when the program loses focus (a release elsewhere
// would leave it down, extending selections).
class ShiftStateFilter : public QObject {
public:
    explicit ShiftStateFilter(QObject* parent = nullptr);
    ~ShiftStateFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
