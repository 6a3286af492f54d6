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
}

CantavoCore::Song* SongResource::GetSong()
{
    // Reading a song needs the song file reader, which does not exist yet:
    // until it does there is never a song to return.
    return song;
}

void SongResource::DeleteSong()
{
    // No song is ever made from the bytes yet (see GetSong), so there is none to free.
    song = nullptr;
}

} // namespace AppEngine
