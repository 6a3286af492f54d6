#pragma once
// The interval code of two pitch codes without its 500, as IntervalCodeBetween
// gives it, read from a table made once for the pitches the pitch tables
// cover: the rules ask it of every pair of sounding and neighbouring notes,
// rule after rule, slice after slice.

#include "core/items/chords/IntervalCodes.h"
#include "core/music/Pitch.h"

#include <vector>

namespace CantavoCore {

inline int PlainIntervalCodeOf(int a, int b)
{
    int code = IntervalCodeBetween(a, b);
    if (code > kIntervalCodeOffset)
        code -= kIntervalCodeOffset;
    return code;
}

inline int PlainIntervalCode(int a, int b)
{
    static const std::vector<int16_t> kCodes = [] {
        std::vector<int16_t> codes(static_cast<size_t>(kPitchTableSize) * kPitchTableSize);
        for (int x = 0; x < kPitchTableSize; ++x)
            for (int y = 0; y < kPitchTableSize; ++y)
                codes[static_cast<size_t>(x) * kPitchTableSize + static_cast<size_t>(y)] =
                    static_cast<int16_t>(PlainIntervalCodeOf(x, y));
        return codes;
    }();
    if (a < 0 || b < 0 || a >= kPitchTableSize || b >= kPitchTableSize)
        return PlainIntervalCodeOf(a, b);
    return kCodes[static_cast<size_t>(a) * kPitchTableSize + static_cast<size_t>(b)];
}

} // namespace CantavoCore
