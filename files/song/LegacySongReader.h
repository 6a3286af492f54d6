#pragma once
// Reads an old 'Song' file into the song.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

// The old format's own test: a header length of 1 to 120 with a version of
// 0x2001 to 0x2093, or 'Song' (either byte order) at byte 58.
bool IsLegacySongData(const std::vector<uint8_t>& data);

SongReadOutcome ReadLegacySongFile(Song& song, const std::vector<uint8_t>& data);

} // namespace CantavoCore
