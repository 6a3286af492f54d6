#pragma once
// Quick readers of activity definition images: 'TCAc' (activity) or '6Sb1'
// (subactivity) magic, a 12-byte header, then chunks of tag, signed body size
// and body. A chunk that does not lie wholly inside the image ends the walk
// with what was found so far.

#include "framework/text/UniString.h"

#include <cstddef>
#include <cstdint>

// Units a title destination holds: 32 characters and the terminator.
inline constexpr size_t kDefinitionTitleUnits = 33;

// The title shown for an activity or subactivity: the last 'SbTl' if any, else
// the last general title ('AcTl', 'MILs', 'MnPn', 'UMuP'); at most 31
// characters, terminated. Wrong magic: the destination is left untouched.
void ReadDefinitionTitle(const uint8_t* image, size_t length, UniChar16* destination);
// The text of the first 'JLTi' chunk (at most 31 characters), copied only when
// not empty. Nothing for a subactivity image.
void ReadDefinitionJLTiText(const uint8_t* image, size_t length, UniChar16* destination);
// The 'AcId', 'ASId' and 'AOId' identifiers (0 when absent) and the title:
// 'AcTl' (at most 31 characters) or the 8-bit 'MnPn' text (at most 32, which
// ends the walk). The title destination holds kDefinitionTitleUnits units.
void ScanActivityDefinitionIds(const uint8_t* image, size_t length, uint32_t* activityId,
                               uint32_t* subactivityId, uint32_t* optionId, UniChar16* title);
