#pragma once
// One play run of a song: the events a play builds and steps through. The
// playback engine that builds and steps the events is not part of the
// program yet; what is here is what chord symbols need to keep a pattern's
// performance: the record exists, knows which chord it performs, and
// reports that nothing has been built.

#include <cstdint>

namespace CantavoCore {

class ChordObject;
class Song;

class PlayRecord {
public:
    PlayRecord();
    ~PlayRecord();
    PlayRecord(const PlayRecord&) = delete;
    PlayRecord& operator=(const PlayRecord&) = delete;

    // Marks the record as the performance of a chord's play pattern.
    void SetPatternMode(bool on, ChordObject* chord);
    // Builds the play events of the song for a play mode and returns the
    // performance's length in milliseconds. No events can be built until the
    // playback engine exists, so the length is 0 (nothing to play).
    int32_t Build(Song* song, int32_t mode);
    // Halts the run: nothing more sounds from this record until it is
    // started again. The caller holds the play record lock.
    void Stop();

    bool patternMode = false;
    ChordObject* patternChord = nullptr; // not owned
    int32_t length = 0;
    bool halted = true;  // no run in progress
    uint64_t startTime = 0; // GetMilliseconds when the run started
};

} // namespace CantavoCore
