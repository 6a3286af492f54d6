#pragma once
// Writes the song as a partwise MusicXML document; empty when it cannot.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

std::vector<uint8_t> ExportMusicXMLFile(Song& song);

} // namespace CantavoCore
