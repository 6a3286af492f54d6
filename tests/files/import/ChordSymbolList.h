#pragma once
// A song's chord symbols as a test writes them by hand: each by its beat
// and its tones as a player names them, the lowest first.
//   "1:C E G"       a C major triad at beat 1
//   "5:Bb Eb G C"   C minor seventh over B flat at beat 5

#include "core/items/chords/ChordObject.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"

#include <cstdint>
#include <string>

namespace ChordSymbolList {

inline std::string PitchName(int code)
{
    static const char* const kLetters = "ABCDEFG";
    const int slot = ::PitchSlot(code);
    const int letter = ::LetterOfSlot(slot);
    if (letter < 0)
        return "?";
    const int alter = ::AccidentalOffsetOfSlot(slot);
    return std::string(1, kLetters[letter]) +
           (alter < 0 ? std::string(static_cast<size_t>(-alter), 'b') : std::string(static_cast<size_t>(alter), '#'));
}

inline std::string ToneNames(const CantavoCore::ChordObject& chord)
{
    uint16_t pitches[6] = {};
    chord.GetPitches(pitches);
    std::string out;
    for (uint16_t code : pitches)
        if (code != 0)
            out += (out.empty() ? "" : " ") + PitchName(code);
    return out;
}

// "beat:tones " for each chord symbol of the song, in the chain's order.
inline std::string ChordSymbols(const CantavoCore::Song& song)
{
    std::string out;
    for (const CantavoCore::ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
        out += std::to_string(chord->GetBeat()) + ":" + ToneNames(*chord) + " ";
    return out;
}

} // namespace ChordSymbolList
