// File-kind detection and the song-record resynchronisation over any bytes.
#include "framework/files/FileKind.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t kind = DetectFileFormat(data, size);
    // A kind outside this list aborts; 0 is accepted as well.
    if (kind != 0 && kind != kFileKindMusicXML && kind != kFileKindMidi && kind != kFileKindSong
        && kind != kFileKindABC && kind != kFileKindOldSong)
        abort();
    // The answer is dropped, since either is acceptable: the call only runs the check over the
    // same bytes.
    IsKnownSongRecord(data, size);
    return 0;
}
