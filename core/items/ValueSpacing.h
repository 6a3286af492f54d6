#pragma once
// The width a written value takes in the staff's spacing modes that measure
// it, before the item's spacing factor: shared by notes and rests.

#include "core/music/RhythmWord.h"

#include <cstdint>

namespace CantavoCore {

// Proportional spacing: `base` for every 512th of the value's units (4096 for
// a breve, halved for each shorter type), dots added, then the tuplet ratio.
// Types 0 to 8 (the rest's one-hundred-twenty-eighth is 8); others count as 0.
int32_t ProportionalValueWidth(int32_t base, int type, bool dotted, bool doubleDotted, RhythmWord ratio);
// Graded spacing: `base` for every 512th of the type's grade, the tuplet
// ratio applied first, then a third more for a dot (a half more for two).
int32_t GradedValueWidth(int32_t base, int type, bool dotted, bool doubleDotted, RhythmWord ratio);

} // namespace CantavoCore
