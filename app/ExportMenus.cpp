/*
 * The menu action fetches the current song and file handler anew each time it is triggered, does
 * nothing when either is null, and otherwise exports through the function other callers can use
 * directly.
 */
#include "app/ExportMenus.h"

#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"

#include <QAction>
#include <QMenu>


bool ExportMusicXMLThrough(FileHandler& handler, CantavoCore::Song& song)
{
    return handler.ExportMusicXMLFile(song);
}

void AddMusicXMLExportAction(QMenu& menu)
{
    QObject::connect(menu.addAction("Export MusicXML..."), &QAction::triggered, [] {
        CantavoCore::Song* song = ::GetCurrentSong();
        FileHandler* handler = ::GetFileHandler();
        if (song && handler)
            ExportMusicXMLThrough(*handler, *song);
    });
}
