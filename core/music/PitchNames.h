#pragma once
// Pitch names through the localised pitch-name list (list 256).

#include <string>

// "C4" for 180, "A3" for 165: the pitch name of the slot followed by its
// octave counted from C (ScientificOctave). Empty for codes below 1. The
// first form is UTF-8, the platform string form.
std::string PitchNameWithOctave(int code);
std::wstring PitchNameWithOctaveW(int code);

// The code of a typed pitch name such as "c#4": the name of slots 1-51
// compared without case, the first digit choosing the octave counted from C
// (none: the lowest octave index; past either end: the nearest one). 0 when
// the name matches no slot.
int ParsePitchName(const std::string& text);
