#pragma once
// Writes the song as a song file; empty when it cannot.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

class ChunkedBuffer;
class Staff;

std::vector<uint8_t> WriteSongFile(Song& song);
// The reduced song an activity file carries: each staff's leading items
// only, no text items, chord symbols or style.
std::vector<uint8_t> WriteEmbeddedSongFile(Song& song);

// The 151-byte 'Staf' chunk of the staff.
ChunkedBuffer* WriteStaffChunk(const Staff& staff, ChunkedBuffer* chunk);

} // namespace CantavoCore
