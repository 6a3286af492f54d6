#pragma once
// The chord-type table: 72 chord types, each six offsets in pitch codes
// above the root. The first three offsets are always used (0 is the root
// itself), the last three only when not 0.

#include <cstdint>

constexpr int kChordTypeCount = 72;
constexpr int kUnknownChordType = 58;
constexpr int kChordTypeByHand = 1000; // pitches set by hand

// The six offsets of a chord type 1-72; null for any other value.
const int16_t* ChordTypeOffsets(int chordType);
bool IsChordType(int chordType); // 1-72
