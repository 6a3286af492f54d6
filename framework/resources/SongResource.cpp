/*
 * Keeps a song file's bytes and parses them through songReader into two separate songs, each at
 * its first request. DeleteSong drops only the one GetSong gives, which is then parsed anew; the
 * kept song stays until Unload.
 */
#include "framework/resources/SongResource.h"

#include "framework/resources/FileBytes.h"

namespace AppEngine {

void SongResource::Load(const char* path)
{
    bytes.clear();
    length = 0;
    if (path && ReadFileBytes(path, bytes))
        length = static_cast<int32_t>(bytes.size());
}

void SongResource::Unload()
{
    DeleteSong();
    keptSong.reset();
}

// While no reader is set, neither getter parses anything; each tries again at its next call.
SongResource::SongReader SongResource::songReader = nullptr;

CantavoCore::Song* SongResource::GetSong()
{
    if (!song && !bytes.empty() && songReader)
        song.reset(songReader(bytes));
    return song.get();
}

void SongResource::DeleteSong()
{
    song.reset();
}

const CantavoCore::Song* SongResource::GetKeptSong()
{
    if (!keptSong && !bytes.empty() && songReader)
        keptSong.reset(songReader(bytes));
    return keptSong.get();
}

} // namespace AppEngine
