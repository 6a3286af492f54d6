#include "instruments/ui/FretboardPaneFactory.h"

QWidget* MakeFretboardPane(QWidget*)
{
    return nullptr;
}
