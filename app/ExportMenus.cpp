#include "app/ExportMenus.h"

#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"

#include <QAction>
#include <QMenu>

#include <optional>
#include <string>
#include <vector>

bool ExportMusicXMLThrough(FileHandler& handler, CantavoCore::Song& song)
{
    const std::optional<std::vector<uint8_t>> document = song.ExportMusicXMLData();
    if (!document) {
        ::ShowMessagePanel(L"This song could not be written as MusicXML.");
        return false;
    }
    const std::string path = handler.ChooseMusicXMLExportFile(song.GetTitle());
    if (path.empty())
        return false;
    if (!handler.WriteFile(path, *document)) {
        ::ShowMessagePanel(L"The MusicXML file could not be written. Check that the folder exists and can be "
                           L"written to, and that the disk is not full.");
        return false;
    }
    return true;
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
