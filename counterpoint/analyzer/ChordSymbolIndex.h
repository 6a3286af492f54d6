#pragma once
// The chord symbols of the song an analysis reads, with their beats in
// chain order, so that the thousands of lookups of one pass need not walk
// the chain each time. Every answer is the one the song's own search gives;
// a chain out of beat order, which the editor never makes, is searched by
// the song itself.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CantavoCore {

class ChordObject;
class Song;

class ChordSymbolIndex {
public:
    // Indexes the song's chord symbols as they are now.
    void Build(const Song* song);
    void Clear();
    bool Covers(const Song* song) const { return song && song == m_song; }

    // As Song::FindChordAt, FindChordAtOrBefore and GetNextChordTime.
    ChordObject* At(int32_t beat) const;
    ChordObject* AtOrBefore(int32_t beat) const;
    uint32_t NextChordTime(uint32_t tick) const;

private:
    // BeatTable::FindBeatAtTick of the song's table, by a search of the
    // largest start reached at each record, taken when first asked after
    // Build (the caller builds again when the song is timed again) and
    // again when the table has grown; the table's own search walks it
    // from its first record every time.
    int32_t BeatAtTick(int tick) const;
    mutable std::vector<uint32_t> m_startsReached;
    mutable size_t m_recordCount = 0;
    mutable bool m_haveStarts = false;
    // The symbol AtOrBefore answered last, by its place in the chain.
    mutable size_t m_lastAtOrBefore = SIZE_MAX;

    const Song* m_song = nullptr;
    std::vector<ChordObject*> m_chords;
    std::vector<int16_t> m_beats;
    bool m_inBeatOrder = true;
};

} // namespace CantavoCore
