// The song's entry points to its file formats.

#include "core/song/Song.h"

#include "core/song/SongFileFormats.h"
#include "framework/resources/SongResource.h"
#include "framework/system/Milliseconds.h"

#include <cstdio>
#include <ctime>

namespace CantavoCore {

namespace {
// Passes a song's reading, importing and writing on to one shared SongFileFormats object, which
// starts out null. The Song methods look it up at each call, so Install has to come first: until
// then reads answer NotAvailable and writing gives no bytes. Songs of the resource folder take the
// same path, through a function pointer set at static initialization.
SongFileFormats* g_formats = nullptr;

// A song of the resource folder: read without an owner and without a word
// to the user; a file that holds no song is logged.
Song* ReadResourceSong(const std::vector<uint8_t>& bytes)
{
    auto* song = new Song;
    const SongReadOutcome outcome = song->ReadFromData(bytes, nullptr);
    if (outcome.HasSong()) {
        // A damaged song that still has content is kept and returned; only an outcome without a
        // song deletes it and gives null.
        if (outcome.result == SongReadResult::kDamaged)
            std::fprintf(stderr, "melvane: a song of the resource folder is damaged\n");
        return song;
    }
    std::fprintf(stderr, "melvane: a song of the resource folder could not be read\n");
    delete song;
    return nullptr;
}

// The comma expression stores the reader as a side effect, then yields true for the constant.
[[maybe_unused]] const bool g_resourceReaderInstalled = (AppEngine::SongResource::songReader = &ReadResourceSong, true);

SongReadOutcome Read(SongReadOutcome (SongFileFormats::*read)(Song&, const std::vector<uint8_t>&), Song& song,
                     const std::vector<uint8_t>& data)
{
    SongFileFormats* formats = SongFileFormats::Installed();
    if (!formats)
        return SongReadOutcome::NotAvailable();
    return (formats->*read)(song, data);
}
} // namespace

SongFileFormats* SongFileFormats::Installed()
{
    return g_formats;
}

void SongFileFormats::Install(SongFileFormats* formats)
{
    // Only the pointer is kept and nothing here deletes it, so the object must outlive its use.
    g_formats = formats;
}

SongReadOutcome Song::ReadFromData(const std::vector<uint8_t>& data, Activity* owner)
{
    // Set before the lookup, so the owner changes even when no formats are installed.
    owningActivity = owner;
    SongFileFormats* formats = SongFileFormats::Installed();
    if (!formats)
        return SongReadOutcome::NotAvailable();
    return formats->ReadFromData(*this, data, owner);
}

SongReadOutcome Song::ReadLegacyData(const std::vector<uint8_t>& data)
{
    return Read(&SongFileFormats::ReadLegacyData, *this, data);
}

SongReadOutcome Song::ImportABC(const std::vector<uint8_t>& data)
{
    return Read(&SongFileFormats::ImportABC, *this, data);
}

SongReadOutcome Song::ImportMIDIFile(const std::vector<uint8_t>& data)
{
    return Read(&SongFileFormats::ImportMIDIFile, *this, data);
}

SongReadOutcome Song::ImportMusicXML(const std::vector<uint8_t>& data)
{
    return Read(&SongFileFormats::ImportMusicXML, *this, data);
}

std::vector<uint8_t> Song::WriteToData()
{
    SongFileFormats* formats = SongFileFormats::Installed();
    return formats ? formats->WriteToData(*this) : std::vector<uint8_t>();
}

void Song::StampSaveTime()
{
    // Seconds since 1970: a new id for every save, never 0.
    const uint32_t now = static_cast<uint32_t>(std::time(nullptr));
    // A second save within the same second still differs: stored 1000 and now 1000 give 1001.
    document.saveTime = now != document.saveTime ? now : now + 1;
    // Reached when now + 1 wraps from 4294967295 to 0.
    if (document.saveTime == 0)
        document.saveTime = 1;
}

} // namespace CantavoCore
