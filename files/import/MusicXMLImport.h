#pragma once
// Reads a partwise MusicXML document into the song.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

SongReadOutcome ImportMusicXMLFile(Song& song, const std::vector<uint8_t>& data);

} // namespace CantavoCore
