#include "files/SongFormatSet.h"

#include "files/export/MusicXMLExport.h"
#include "files/import/ABCImport.h"
#include "files/import/MIDIImport.h"
#include "files/import/MusicXMLImport.h"
#include "files/song/LegacySongReader.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"

namespace CantavoCore {

SongReadOutcome SongFormatSet::ReadFromData(Song& song, const std::vector<uint8_t>& data, Activity* owner)
{
    return ReadSongFile(song, data, owner);
}

SongReadOutcome SongFormatSet::ReadLegacyData(Song& song, const std::vector<uint8_t>& data)
{
    return ReadLegacySongFile(song, data);
}

SongReadOutcome SongFormatSet::ImportABC(Song& song, const std::vector<uint8_t>& data)
{
    return ImportABCFile(song, data);
}

SongReadOutcome SongFormatSet::ImportMIDIFile(Song& song, const std::vector<uint8_t>& data)
{
    return ImportMIDIData(song, data);
}

SongReadOutcome SongFormatSet::ImportMusicXML(Song& song, const std::vector<uint8_t>& data)
{
    return ImportMusicXMLFile(song, data);
}

std::vector<uint8_t> SongFormatSet::WriteToData(Song& song)
{
    return WriteSongFile(song);
}

std::vector<uint8_t> SongFormatSet::WriteMusicXML(Song& song)
{
    return ExportMusicXMLFile(song);
}

SongFormatSet& ProgramSongFormats()
{
    static SongFormatSet formats;
    return formats;
}

} // namespace CantavoCore
