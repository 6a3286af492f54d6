#pragma once
// The third, fifth and seventh of a chord code, as distances in pitch codes
// above the root, for the rules that judge a note against a slice's chord.

#include <cstdint>

namespace CantavoCore {

struct ChordToneDistances {
    uint16_t third = 0;   // 15 or 16; 0 when the chord has none
    uint16_t fifth = 0;   // 30 to 32; 0 when the chord has none
    uint16_t seventh = 0; // 45 to 47; 0 when the rules count none
};

// From the chord-type rows. Only the sevenths of the seventh chords count
// (those of ninth and eleventh chords do not); codes outside 1 to 57 have
// no tones.
ChordToneDistances ChordTonesOfCode(int chordCode);
// The pitch class of the chord's seventh over the root's class, 0 when none.
int ChordSeventhClass(int rootClass, int chordCode);

} // namespace CantavoCore
