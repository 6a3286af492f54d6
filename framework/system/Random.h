#pragma once
// Seeded random numbers for example and melody generation, so an activity
// can repeat a sequence from its seed.

#include <cstdint>
#include <optional>

// The minimal standard generator (modulus 2^31 - 1, multiplier 16807) with
// Schrage's decomposition, computed in single precision: the products are
// rounded to float, so once they pass 2^24 the sequence parts from the exact
// integer one. Generated questions depend on this exact sequence.
class RandomGenerator {
public:
    RandomGenerator() = default;

    // seed = state = value.
    void SetSeed(int32_t value);
    // Advances the state once; then 0 when n < 1, else a value 0..n.
    // A generator that was never seeded seeds itself from the clock first:
    // left at state 0 it would return n for ever.
    uint16_t Random(int32_t n);

    int32_t seed = 0;
    int32_t state = 0;

private:
    void Advance();
    bool m_seeded = false;
};

// A random value 0..n (n taken as its low 16 bits, signed), 0 when n < 1:
// from the running activity's own generator, or from the C library's
// generator when no activity runs.
uint16_t ActivityRandom(int32_t n);

// The running activity's draw of a value 0..n from its own generator, or none
// when no activity runs. The hub registers it; the framework knows no activity.
using RunningActivityDraw = std::optional<uint16_t> (*)(int16_t n);
void SetRunningActivityDraw(RunningActivityDraw draw);

// The low 19 bits of the monotonic clock's tick count: a cheap varying
// number for the student files.
uint32_t GetClockLowBits();
