// The song's sound export: the file handler asks where, and the notation
// plays the song into that file. A member of the song kept beside the file
// handler, which stands above the song.

#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore {

void Song::ExportSound()
{
    FileHandler* handler = ::GetFileHandler();
    if (!handler)
        return;
    const std::string url = handler->ExportSoundFile();
    if (!url.empty())
        ::NotationPlaySoundExport(url, this);
}

} // namespace CantavoCore
