#pragma once
// Chord tones on spelled pitch codes, through the chord-type table.

#include <cstdint>

#include "core/music/ChordEntry.h"

// Fills pitches[1..5] from the root in pitches[0] (first three offsets
// always, the last three when not 0).
void BuildChordPitches(int chordType, uint16_t pitches[6]);
bool IsExtendedCode(int code);
bool IsPitchInChordType(int pitch, int chordType, int root);
// The entry's pitches rebuilt from its chord type over its root (C for 0),
// two octaves above the lowest; an entry given by pitches stays.
void RealizeChordChoicePitches(CantavoCore::ChordEntry* record);
// stacked: the root, the third, fifth and seventh, then the ninth, eleventh
// and thirteenth found among the pitches; 0 where none; entry 7 is 0.
void StackChordInThirds(const int16_t pitches[8], int root, int16_t stacked[8]);
