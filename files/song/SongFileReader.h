#pragma once
// Reads a song file ('Musc' chunks) into the song.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

SongReadOutcome ReadSongFile(Song& song, const std::vector<uint8_t>& data, Activity* owner);

} // namespace CantavoCore
