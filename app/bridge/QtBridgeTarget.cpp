/*
 * Answers the core's note-sounding question from the application's stored settings.
 */
#include "app/bridge/QtBridgeTarget.h"

#include <QSettings>

bool QtBridgeTarget::SoundNotesAtEntry()
{
    return QSettings().value(QStringLiteral("SoundNotesAtEntry"), true).toBool();
}
