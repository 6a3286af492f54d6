#pragma once
// The light rotation that keeps a student's name from being read plainly in a
// student file. A rotated unit is never 0, so a rotated string keeps its length.

#include "framework/text/UniString.h"

#include <cstdint>

// Rotates each unit left by one bit, up to the first 0 or max units.
void ScrambleUniString(UniChar16* s, int32_t max);
// Rotates each unit right by one bit, with the same limits.
void UnscrambleUniString(UniChar16* s, int32_t max);
UniChar16 ScrambleUniChar(UniChar16 unit);
// Rotates each byte right by one bit, up to the first 0 or max bytes.
void UnscrambleCString(char* s, int32_t max);
