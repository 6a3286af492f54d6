#pragma once
// Reads a song file ('Musc' chunks) into the song.

#include "core/song/SongFileFormats.h"

#include <cstddef>

class BoundedReader;

namespace CantavoCore {

class Staff;

// What the user is told of a song read only in part.
constexpr const wchar_t* kDamagedSongMessage =
    L"This music file is damaged: what could be read was opened. Save it under a new name.";

SongReadOutcome ReadSongFile(Song& song, const std::vector<uint8_t>& data, Activity* owner);

// Reads the staff from its 'Staf' chunk (the reader starts at the chunk) and
// the item records after it; returns the bytes consumed from the chunk's
// start. Passed-over or cut bytes make `damaged` true.
size_t ReadStaffItems(Staff& staff, BoundedReader chunkAndAfter, uint16_t encodingMark, bool& damaged);

} // namespace CantavoCore
