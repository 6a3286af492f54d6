#pragma once
// Interval codes: each generic interval (unison to thirteenth) owns a block
// of consecutive codes, one per quality, from doubly diminished upward.

#include <cstdint>

constexpr int kIntervalCodeOffset = 500; // chord codes above 500 are intervals

// The code of the interval between two pitch codes (either order).
int IntervalCodeBetween(int a, int b);
// Semitones of an interval code; the sign is dropped and 500 taken off codes
// of 501 and more; 0 between and outside the blocks.
int IntervalCodeSemitones(int32_t code);
// 1 unison ... 13 thirteenth; 0 between and outside the blocks.
int IntervalCodeNumber(int code);
// 129 whole step, 128 half step, 0 neither.
uint16_t IntervalCodeStepWord(int code);

constexpr uint16_t kStepWordHalf = 128;
constexpr uint16_t kStepWordWhole = 129;
