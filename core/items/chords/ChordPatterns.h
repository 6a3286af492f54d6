#pragma once
// Where chord symbols take their play-pattern songs from. A pattern is the
// song "SonG<n>.mv3" of the resource folder, read once and kept: every
// preparation takes a copy of it and drops the copy after it. A program
// without a song file reader, and tests, put another source in its place.

#include <cstdint>
#include <functional>

namespace CantavoCore {

class Song;

struct PatternSongSource {
    // A fresh song of pattern n, or null when there is none; the source keeps it.
    std::function<Song*(int32_t)> take;
    // Called once the song has served; the source may delete it.
    std::function<void(int32_t, Song*)> drop;
};

// Installs a source; an empty one puts the resource folder back.
void SetPatternSongSource(PatternSongSource source);
// A fresh song of pattern n from the installed source, or null.
Song* TakePatternSong(int32_t number);
// Hands the song back to the source once it has served.
void DropPatternSong(int32_t number, Song* song);

} // namespace CantavoCore
