// The ABC importer over any text: whatever it makes of it, it reads nothing
// outside the data and ends with a song or a refusal and its words.

#include "core/song/Song.h"
#include "files/import/ABCImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CantavoCore::Song song;
    const std::vector<uint8_t> bytes(data, data + size);
    const CantavoCore::SongReadOutcome outcome = CantavoCore::ImportABCFile(song, bytes);
    if (!outcome.HasSong() && outcome.message.empty())
        abort();
    return 0;
}
