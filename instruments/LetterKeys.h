#pragma once
// The computer keyboard as a playing surface: the middle row of letter keys
// plays the white keys from C and the row above the black keys, at a letter
// octave of 0 to 7. Keys are virtual key codes (platform/input/KeyCodes.h).

#include <cstdint>

namespace CantavoCore {

constexpr int32_t kDefaultLetterKeysOctave = 3;
constexpr int32_t kLowestLetterKeysOctave = 0;
constexpr int32_t kHighestLetterKeysOctave = 7;

// The pitch-code offset a key code plays (pitch = octave × 54 + offset); -1 for keys without a note.
int32_t LetterKeyOffset(int32_t keyCode);
// The pitch code the key plays at the letter octave; 0 when it has no note or
// the pitch falls outside 4 to 374.
int32_t LetterKeyPitch(int32_t keyCode, int32_t octave);

} // namespace CantavoCore
