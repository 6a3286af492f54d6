/*
 * Answers two core questions, one from the stored settings and one from the main view's receiver.
 */
#include "app/hub/ProgramHub.h"

#include <QSettings>

bool ProgramHub::SoundNotesAtEntry()
{
    return QSettings().value(QStringLiteral("SoundNotesAtEntry"), true).toBool();
}

int8_t ProgramHub::GetStemDirection()
{
    MainViewReceiver* mainView = receiver<MainViewReceiver>();
    return mainView ? mainView->MainViewStemDirection() : 0;
}
