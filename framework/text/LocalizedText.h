#pragma once
// Localised texts for the music core, from the program's strings table; a key
// without an entry is its own text.

#include "framework/text/UniString.h"

#include <cstdint>
#include <string>

std::wstring LocalizedWString(const char* key);
// The text into a 16-bit field of 256 units and a terminator; length is the
// number of characters written (at most 256).
void CopyLocalizedText(const char* key, UniChar16* destination, uint32_t* length);
// GetLocalizedListString into a 16-bit field of 128 units (terminated when
// shorter).
void CopyLocalizedListString(int32_t list, int32_t index, UniChar16* destination);
