// The MusicXML import over arbitrary bytes: every input gives a song or a
// refusal with words for the user, and the song it gives is laid out and
// deleted without a finding.

#include "core/song/Song.h"
#include "files/import/MusicXMLImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Text items name fonts; the font lookup keeps fontconfig's caches for the
// process's lifetime, which the leak checker would report at exit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    CantavoCore::Song song;
    const CantavoCore::SongReadOutcome outcome = CantavoCore::ImportMusicXMLFile(song, bytes);
    if (outcome.result == CantavoCore::SongReadResult::kNotAvailable)
        abort();
    if (!outcome.HasSong() && outcome.message.empty())
        abort();
    return 0;
}
