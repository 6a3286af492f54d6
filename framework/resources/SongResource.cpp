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
    // until it does only a song already held is returned.
    return song.get();
}

void SongResource::DeleteSong()
{
    song.reset();
}

} // namespace AppEngine
