#include "files/SongFormatSet.h"

#include "files/export/MusicXMLExport.h"
#include "files/import/ABCImport.h"
#include "files/import/MIDIImport.h"
#include "files/import/MusicXMLImport.h"
#include "files/song/LegacySongReader.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"
#include "files/song/SongSystemsAfterReading.h"

#include "core/song/Song.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// An imported song's systems stand as far apart as its staves reach, as a
// song file's do when it is read: with the default advance the systems of
// a score of three staves or more lay over one another in page view. The
// first system keeps its room above, where the title stands, and a system
// never comes nearer the one before than the default.
SongReadOutcome WithSystemsPlaced(Song& song, SongReadOutcome outcome)
{
    if (!outcome.HasSong() || song.staves.empty())
        return outcome;
    const int32_t defaultAdvance = song.layout.defaultSystemHeight;
    const int32_t first = song.GetSystemHeight(0);
    ComputeSystemPositions(song);
    song.layout.defaultSystemHeight = std::max(defaultAdvance, song.layout.defaultSystemHeight);
    // Each system's advance is listed as the pages are drawn.
    song.layout.systemHeights.assign(1, first);
    return outcome;
}

} // namespace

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
    return WithSystemsPlaced(song, ImportABCFile(song, data));
}

SongReadOutcome SongFormatSet::ImportMIDIFile(Song& song, const std::vector<uint8_t>& data)
{
    return WithSystemsPlaced(song, ImportMIDIData(song, data));
}

SongReadOutcome SongFormatSet::ImportMusicXML(Song& song, const std::vector<uint8_t>& data)
{
    return WithSystemsPlaced(song, ImportMusicXMLFile(song, data));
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
