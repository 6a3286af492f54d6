#pragma once
// Chord tones on spelled pitch codes, through the chord-type table.

#include <cstdint>

constexpr uint16_t kChordChoiceByHand = 1000;

// A chord the student chose: its chord code, six pitch codes, root and
// number among the choices.
struct ChordChoiceRecord {
    uint16_t chordCode = 0;
    uint16_t pitches[6] = {};
    uint16_t root = 0;
    uint32_t number = 0;
};

// Fills pitches[1..5] from the root in pitches[0] (first three offsets
// always, the last three when not 0).
void BuildChordPitches(int chordType, uint16_t pitches[6]);
bool IsExtendedCode(int code);
bool IsPitchInChordType(int pitch, int chordType, int root);
void RealizeChordChoicePitches(ChordChoiceRecord* record);
// stacked: the root, the third, fifth and seventh, then the ninth, eleventh
// and thirteenth found among the pitches; 0 where none; entry 7 is 0.
void StackChordInThirds(const int16_t pitches[8], int root, int16_t stacked[8]);
