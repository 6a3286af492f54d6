#pragma once
// How the graders match a written or played pitch with the one asked for,
// by the activity's pitch comparison mode: 1 the same pitch code, 2 the same
// spelled pitch class (code modulo 54), 3 the same key (enharmonic spellings
// match, the octave counts), 4 the same key in any octave. Every grader that
// compares pitches goes through this one rule.

#include "core/music/IntervalArithmetic.h"

namespace CantavoCore {

inline bool IsPitchComparisonMode(int mode) { return mode >= 1 && mode <= 4; }

// Other mode values compare the pitch codes.
inline bool PitchesMatchByMode(int mode, int a, int b)
{
    switch (mode) {
    case 2:
        return IsSamePitchClass(a, b);
    case 3:
        return IsEnharmonicEqual(a, b);
    case 4:
        return HaveSameSemitoneClass(a, b);
    default:
        return a == b;
    }
}

} // namespace CantavoCore
