#pragma once
// Reads the first tune of an ABC text into the song.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

SongReadOutcome ImportABCFile(Song& song, const std::vector<uint8_t>& data);

} // namespace CantavoCore
