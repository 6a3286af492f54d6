// The old 'Song' file reader over arbitrary bytes. The input is given the
// old header's test (a header length of 100 and version 0x2050) when it is
// long enough, so that the staff, item, text and chord walks are reached.

#include "core/song/Song.h"
#include "files/song/LegacySongReader.h"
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
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 8) {
        bytes[4] = 0;
        bytes[5] = 100;
        bytes[6] = 0x20;
        bytes[7] = 0x50;
    }
    CantavoCore::Song song;
    if (CantavoCore::ReadLegacySongFile(song, bytes).HasSong())
        CantavoCore::WriteSongFile(song);
    return 0;
}
