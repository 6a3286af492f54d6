#pragma once
// Reads an old 'Song' file into the song.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

SongReadOutcome ReadLegacySongFile(Song& song, const std::vector<uint8_t>& data);

} // namespace CantavoCore
