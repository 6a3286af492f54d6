#pragma once
// The application hub: one shared object that owns the core hub (the hub the
// program installs for the bridge) and holds the main window's views. Each
// view registers itself as the core hub's receiver of its kind when the shell
// builds it. A view the shell has not built yet is null, so bridge calls for
// it do nothing.

#include "ui/hub/ProgramHub.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <string>

class Cantavo {
public:
    // The shared instance, made on the first call.
    static Cantavo* cantavo();

    // The hub the bridge asks: the core hub.
    BridgeHub& bridgeHub() { return m_core; }
    CoreHub& core() { return m_core; }

    // Makes the view the bridge's receiver of its kind (null takes it away,
    // as a view does before it goes).
    template <class R>
    void registerReceiver(R* view)
    {
        m_core.setReceiver<R>(view);
    }

    // Set by the views' modifier-key handlers.
    void setShiftState(bool down) { m_core.setShiftState(down); }
    bool getShiftState() { return m_core.GetShiftState(); }
    AppEngine::ResourceManager* resourceManager() const { return m_core.resourceManager(); }
    int32_t thisProgram() const { return m_core.thisProgram(); }

    // The notation view, kept when the shell builds it (it registers itself
    // as the bridge's notation view).
    void setNotationView(QWidget* view) { m_notationView = view; }
    // The scroll view around it, kept the same way.
    void setNotationScrollView(QWidget* view) { m_notationScrollView = view; }

    QWidget* mainView() const { return m_mainView; }
    QWidget* notationView() const { return m_notationView; }
    QWidget* notationScrollView() const { return m_notationScrollView; }
    QWidget* bottomPanel() const { return m_bottomPanel; }
    QWidget* rightPanel() const { return m_rightPanel; }
    QWidget* playBar() const { return m_playBar; }
    QWidget* headerView() const { return m_headerView; }
    QWidget* topHeaderView() const { return m_topHeaderView; }
    QWidget* keyboardView() const { return m_keyboardView; }

    // ---- the main view and images
    // The main view, kept when the shell builds it (it registers itself as
    // the bridge's main view); null takes it away.
    void setMainView(QWidget* view) { m_mainView = view; }
    // The loaded image resource of that file name ("beamtool.png"), or a
    // null image when there is none; no error is reported.
    static QPixmap getImageByName(const std::string& name);

    // The two alert sounds of the resource folder, played once over the
    // music: "Pop" when a tool is chosen by key or the stems flip,
    // "Submarine" for a note out of time. Silent without a sound device.
    static void playPopSound();
    static void playOutOfTimeSound();

    // Converts at the interface's edge: core texts are wide strings.
    static QString NSStringFromWString(const std::wstring& text);
    static std::wstring WStringFromNSString(const QString& text);

    // ---- the panes, kept when the main view makes them; null takes each away
    void setPlayBar(QWidget* view) { m_playBar = view; }
    void setHeaderView(QWidget* view) { m_headerView = view; }
    void setTopHeaderView(QWidget* view) { m_topHeaderView = view; }
    void setBottomPanel(QWidget* view) { m_bottomPanel = view; }
    void setRightPanel(QWidget* view) { m_rightPanel = view; }
    // The main window, kept by start-up.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    QWidget* mainWindow() const { return m_mainWindow; }

    // ---- the keyboard view
    // The view of the on-screen instrument, kept when it is made; null takes it away.
    void setKeyboardView(QWidget* view) { m_keyboardView = view; }

private:
    Cantavo() = default;

    ProgramHub m_core;
    QWidget* m_mainWindow = nullptr;
    QWidget* m_mainView = nullptr;
    QWidget* m_notationView = nullptr;
    QWidget* m_notationScrollView = nullptr;
    QWidget* m_bottomPanel = nullptr;
    QWidget* m_rightPanel = nullptr;
    QWidget* m_playBar = nullptr;
    QWidget* m_headerView = nullptr;
    QWidget* m_topHeaderView = nullptr;
    QWidget* m_keyboardView = nullptr;
};
