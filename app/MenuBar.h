#pragma once
// The window's menu bar: menu 0 (the application: Quit), 1 File and 2 Edit,
// their items found by tag. File commands that open, create, close, save or
// import songs queue activity tasks, so the activity decides what happens to
// its song; exports, page set-up and printing act at once; Edit commands act
// on the current song. Items enable as the running activity says.

#include "framework/bridge/MenuStates.h"

#include <QObject>

#include <functional>
#include <map>
#include <vector>

class AppFileHandler;
class NotationView;
class QAction;
class QMainWindow;
class QMenu;

class MenuBar : public QObject {
public:
    // Builds the menus on the window's menu bar; the edit items that the view
    // carries are the view's own actions (one action per key). The menus are
    // the window's; this object goes before the window.
    MenuBar(QMainWindow& window, NotationView& view, AppFileHandler& handler);

    QAction* action(int tag) const;
    QMenu* menu(int position) const;
    QMenu* recentMenu() const { return m_recent; }
    // Items not listed keep their state.
    void applyStates(const std::vector<MenuItemState>& states);
    // What Quit runs.
    std::function<void()> quit;

private:
    QAction* add(QMenu* menu, int tag, const QString& title, std::function<void()> run);
    void fillRecentMenu();

    AppFileHandler& m_handler;
    std::vector<QMenu*> m_menus;
    QMenu* m_recent = nullptr;
    std::map<int, QAction*> m_actions;
};
