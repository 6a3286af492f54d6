#pragma once
// Entries of the interval and chord lists that an activity definition
// gives: the answers a question draws from and the boxes that name them.

#include "core/music/ChordEntry.h"

#include <cstdint>
#include <string>

namespace CantavoCore {

struct IntervalListEntry {
    std::wstring name;        // the interval's display name
    int16_t intervalCode = 0;
    int16_t flags = 0;
    int16_t answerNumber = 0; // the answer box of this interval, from 1
    uint16_t noteCode = 0;
};

// A scale an example may use, with the answer box that names it.
struct ScaleListEntry {
    int16_t scaleCode = 0;
    uint8_t directionFlags = 1;
    int16_t answerNumber = 0; // from 1
    std::wstring name;
};

} // namespace CantavoCore
