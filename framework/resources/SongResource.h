#pragma once
// A song file of the resource folder ("SonG12.mv3" ...): its bytes are kept
// from load time; the song is read from them on first use.

#include "framework/resources/Resource.h"

#include <cstdint>
#include <vector>

namespace CantavoCore {
class Song;
}

namespace AppEngine {

class SongResource : public Resource {
public:
    // Keeps the file's bytes and their length; no song is read yet.
    void Load(const char* path) override;
    void Unload() override;

    // The song read from the kept bytes, kept until DeleteSong; null when no
    // bytes were read. The song file reader is not part of the program yet,
    // so no song can be made from the bytes and this is null for now.
    CantavoCore::Song* GetSong();
    void DeleteSong();

    const std::vector<uint8_t>& GetBytes() const { return bytes; }
    int32_t GetLength() const { return length; }

    CantavoCore::Song* song = nullptr;
    std::vector<uint8_t> bytes;
    int32_t length = 0;
};

} // namespace AppEngine
