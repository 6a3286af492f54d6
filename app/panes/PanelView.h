#pragma once
// The bottom panel: a 300-point band along the bottom edge holding the
// on-screen keyboard below a 40-point strip. Closed, only the strip shows
// at the window's bottom edge; open, the whole band. It opens on
// kEventOpenBottomPanel and closes on kEventCloseBottomPanel.

#include "ui/hub/ShellListeners.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class PanelView : public QWidget {
public:
    PanelView(const QRect& frame, QWidget* parent);

    // 0 closed, 100 open.
    int32_t percentOpen() const { return m_percent_open; }
    // Keeps the percentage and asks for the main view's layout.
    void setPercentOpen(int32_t percent);
    // The view of the on-screen instrument, held at (0, 40) across the panel.
    void setKeyboardView(QWidget* keyboardView);
    QWidget* keyboardView() const { return m_keyboard_view; }
    // The keyboard across the panel below the strip.
    void layOutKeyboard();

    // Run after the percentage changed: the main view lays the panes out again.
    std::function<void()> onPercentOpenChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int32_t m_percent_open = 0;
    QPointer<QWidget> m_keyboard_view;
    ShellListeners m_listeners{this};
};
