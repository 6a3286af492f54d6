#pragma once
// A song file of the resource folder ("SonG12.mv3" ...): its bytes are kept
// from load time; the song is read from them on first use.

#include "framework/resources/Resource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace CantavoCore {
class Song;
}

namespace AppEngine {

// Deletes a song. Defined beside the song, which stands above this layer.
struct SongDeleter {
    void operator()(CantavoCore::Song* song) const;
};
using OwnedSong = std::unique_ptr<CantavoCore::Song, SongDeleter>;

class SongResource : public Resource {
public:
    // Keeps the file's bytes and their length; no song is read yet.
    void Load(const char* path) override;
    void Unload() override;

    // The song read from the kept bytes, kept until DeleteSong; null when no
    // bytes were read or they hold no song (logged, nothing shown). It
    // belongs to the resource. Main thread only.
    CantavoCore::Song* GetSong();
    // Makes a song of a song file's bytes, or null. This layer cannot read
    // songs itself: the core installs its reader here.
    using SongReader = CantavoCore::Song* (*)(const std::vector<uint8_t>& bytes);
    static SongReader songReader;
    // Deletes the held song; the next GetSong reads a fresh one.
    void DeleteSong();
    // The song as its bytes hold it, read on first use and kept until the
    // resource is unloaded, for readers that copy it before they change
    // it: it is never handed out to be changed. Null as GetSong is.
    const CantavoCore::Song* GetKeptSong();

    const std::vector<uint8_t>& GetBytes() const { return bytes; }
    int32_t GetLength() const { return length; }

    OwnedSong song;
    OwnedSong keptSong;
    std::vector<uint8_t> bytes;
    int32_t length = 0;
};

} // namespace AppEngine
