#pragma once
// The transparent pane over the keyboard view in which a fretboard draws its
// held frets and labels; the picture of the neck lies below it. The pane
// takes no mouse events: they reach the keyboard view beneath, which hands
// them to the instrument. The keys' redraws of the keyboard view's areas
// repaint the pane there, since it covers the view.

#include <QWidget>

class FretboardPane : public QWidget {
    Q_OBJECT
public:
    // Covers the parent's bounds.
    explicit FretboardPane(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
