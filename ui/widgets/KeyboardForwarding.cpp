/*
 * Passes a key event on at once and reads the answer from its accepted flag.
 */
#include "ui/widgets/KeyboardForwarding.h"

#include "ui/hub/Cantavo.h"

#include <QApplication>
#include <QKeyEvent>

bool ForwardKeyToKeyboard(QKeyEvent* event)
{
    QWidget* keyboard = Cantavo::cantavo()->keyboardView();
    if (!keyboard)
        return false;
    // Cleared first, so true means the key was accepted during delivery.
    event->setAccepted(false);
    QApplication::sendEvent(keyboard, event);
    return event->isAccepted();
}
