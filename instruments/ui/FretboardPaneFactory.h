#pragma once
// The pane a fretboard draws and is played in, over the keyboard view.

class QWidget;

// A new pane, a child of the keyboard view.
QWidget* MakeFretboardPane(QWidget* keyboardView);
