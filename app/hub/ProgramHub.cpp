#include "app/hub/ProgramHub.h"

#include <QSettings>

bool ProgramHub::SoundNotesAtEntry()
{
    return QSettings().value(QStringLiteral("SoundNotesAtEntry"), true).toBool();
}
