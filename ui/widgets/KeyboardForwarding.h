#pragma once
// Keys typed in a panel or button that has no use for them play the
// on-screen keyboard: they go on to the hub's keyboard view.

class QKeyEvent;

// Sends the key event to the keyboard view; true when the view took it.
// Without a keyboard view nothing happens and the answer is false.
bool ForwardKeyToKeyboard(QKeyEvent* event);
