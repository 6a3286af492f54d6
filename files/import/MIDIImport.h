#pragma once
// Reads a Standard MIDI File into the song.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

SongReadOutcome ImportMIDIData(Song& song, const std::vector<uint8_t>& data);

} // namespace CantavoCore
