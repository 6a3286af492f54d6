#pragma once
// Writes the song as a song file; empty when it cannot.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

std::vector<uint8_t> WriteSongFile(Song& song);

} // namespace CantavoCore
