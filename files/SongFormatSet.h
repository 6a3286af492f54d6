#pragma once
// The program's song file formats: its own song files, old and current, the
// imports and the MusicXML export, put together for the core, which cannot
// include them. Start-up and the headless set-up install it.

#include "core/song/SongFileFormats.h"

namespace CantavoCore {

class SongFormatSet final : public SongFileFormats {
public:
    SongReadOutcome ReadFromData(Song& song, const std::vector<uint8_t>& data, Activity* owner) override;
    SongReadOutcome ReadLegacyData(Song& song, const std::vector<uint8_t>& data) override;
    SongReadOutcome ImportABC(Song& song, const std::vector<uint8_t>& data) override;
    SongReadOutcome ImportMIDIFile(Song& song, const std::vector<uint8_t>& data) override;
    SongReadOutcome ImportMusicXML(Song& song, const std::vector<uint8_t>& data) override;
    std::vector<uint8_t> WriteToData(Song& song) override;
    std::vector<uint8_t> WriteMusicXML(Song& song) override;
};

// The one set of the process; it holds no state.
SongFormatSet& ProgramSongFormats();

} // namespace CantavoCore
