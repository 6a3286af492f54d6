/*
 * Tests note lengths and onset patterns against 32-bit masks, reading from bit 31 down. The
 * pattern test asks OnsetMaskRun for one run after another until it returns 0.
 */
#include "core/music/RhythmMask.h"

bool IsDurationAllowedByMask(uint32_t mask, int32_t ticks)
{
    // Only these two lengths are governed by a bit; others always pass.
    if (ticks == 3780) // a sixteenth
        return (mask & (1u << 4)) != 0;
    if (ticks == 22680) // a dotted quarter
        return (mask & (1u << 7)) != 0;
    return true;
}

// For a mask starting 1011, run 1 is bit 31 and run 2 is bits 29 and 28.
uint32_t OnsetMaskRun(uint32_t mask, int n)
{
    int run = 0;
    int bit = 31;
    while (bit >= 0) {
        if (!(mask & (1u << bit))) {
            --bit;
            continue;
        }
        ++run;
        uint32_t bits = 0;
        while (bit >= 0 && (mask & (1u << bit))) {
            bits |= 1u << bit;
            --bit;
        }
        if (run == n)
            return bits;
    }
    return 0;
}

bool IsOnsetPatternWithinMask(uint32_t mask, uint32_t pattern)
{
    // An onset outside the mask fails at once, so an empty mask accepts only an empty pattern.
    if (pattern & ~mask)
        return false;
    // Every run of the mask must start with an onset of the pattern.
    for (int n = 1;; ++n) {
        const uint32_t run = OnsetMaskRun(mask, n);
        if (run == 0)
            return true;
        uint32_t leading = 1u << 31;
        while (!(run & leading))
            leading >>= 1;
        if (!(pattern & leading))
            return false;
    }
}
