/*
 * Creates the pane, which its Qt parent, the keyboard view, deletes.
 */
#include "instruments/ui/FretboardPaneFactory.h"

#include "instruments/ui/FretboardPane.h"

QWidget* MakeFretboardPane(QWidget* keyboardView)
{
    return new FretboardPane(keyboardView);
}
