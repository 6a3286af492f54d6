#pragma once
// Small operations on pitch lists: fixed lists of six (0 = empty entry) and
// zero-terminated lists of 16-bit codes.

#include <cstdint>

void SortPitchSet(uint16_t pitches[6]);
bool SamePitchSet(uint16_t a[6], uint16_t b[6]);
bool SamePitchClassSet(const uint16_t a[6], const uint16_t b[6]);
void CompactPitchList(uint16_t pitches[6]);
bool AddUniqueU16(uint16_t* list, uint16_t value, int capacity);
void SortZeroTerminatedPitches(int16_t* list);
void SortPitchPairs(uint16_t pairs[16]); // eight (pitch, value) pairs
bool ListContainsCode(int value, const uint16_t* list);
void ReversePitchList(uint16_t* list);
// Every pitch moved by the delta, folded by an octave when it is 28 codes or
// more either way; a pitch that falls below 0 comes up by whole octaves (one
// that lands on 0 empties its entry).
void TransposePitchList(uint16_t pitches[6], int delta);
// Later entries equal to an earlier pitch go; the rest moves up.
void RemoveRepeatedPitches(uint16_t pitches[6]);
