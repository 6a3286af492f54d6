// The song file reader over arbitrary bytes: the song is read, laid out and
// written again. Bytes that are no song file go on to the old format's
// reader through the same entry, so both walks are reached.

#include "core/song/Song.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    CantavoCore::Song song;
    if (CantavoCore::ReadSongFile(song, bytes, nullptr).HasSong())
        CantavoCore::WriteSongFile(song);
    return 0;
}
