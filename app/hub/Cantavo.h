#pragma once
// The application hub: one shared object that holds the core hub (and with
// it the bridge target the program installs) and the main window's views.
// A view the shell has not built yet is null, so bridge calls for it do nothing.

#include "app/bridge/QtBridgeTarget.h"

#include <QString>
#include <QWidget>

class Cantavo {
public:
    // The shared instance, made on the first call.
    static Cantavo* cantavo();

    QtBridgeTarget& bridgeTarget() { return m_target; }
    CoreHub& core() { return m_target; }

    // Set by the views' modifier-key handlers.
    void setShiftState(bool down) { m_target.setShiftState(down); }
    bool getShiftState() { return m_target.GetShiftState(); }
    void setResourceManager(AppEngine::ResourceManager* manager) { m_target.setResourceManager(manager); }
    AppEngine::ResourceManager* resourceManager() const { return m_target.resourceManager(); }
    int32_t thisProgram() const { return m_target.thisProgram(); }

    QWidget* mainView() const { return m_mainView; }
    QWidget* notationView() const { return m_notationView; }
    QWidget* notationScrollView() const { return m_notationScrollView; }
    QWidget* bottomPanel() const { return m_bottomPanel; }
    QWidget* rightPanel() const { return m_rightPanel; }
    QWidget* playBar() const { return m_playBar; }
    QWidget* headerView() const { return m_headerView; }
    QWidget* topHeaderView() const { return m_topHeaderView; }
    QWidget* keyboardView() const { return m_keyboardView; }

    // Converts at the interface's edge: core texts are wide strings.
    static QString NSStringFromWString(const std::wstring& text);
    static std::wstring WStringFromNSString(const QString& text);

private:
    Cantavo() = default;

    QtBridgeTarget m_target;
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
