/*
 * Checks a seeded generator against an integer model of its float arithmetic, then the activity
 * draw and the low bits of the clock. The model splits the state, multiplies, rounds as a float
 * would and folds the result into the positive range, and the generator's state must equal it
 * after each draw. Other tests pin the fixed point at seed zero, limits that are not positive, and
 * seeding from the clock on the first draw.
 */
#include "framework/system/Random.h"

#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Rounds an integer to the nearest value with 24 significant bits, ties to
// even: what storing it in a float does, computed without any float.
int64_t RoundLikeFloat(int64_t v)
{
    const bool negative = v < 0;
    uint64_t magnitude = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    // Zero gives 0 bits and passes through unchanged. 16777217 needs 25 bits: the dropped bit
    // equals half and kept is even, so it becomes 16777216, while 16777219 has an odd kept and
    // goes up to 16777220.
    const int bits = 64 - std::countl_zero(magnitude);
    if (bits > 24) {
        const int shift = bits - 24;
        uint64_t kept = magnitude >> shift;
        const uint64_t dropped = magnitude & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (dropped > half || (dropped == half && (kept & 1)))
            ++kept;
        // If the increment carries kept to 2^24, shifting still gives the right power of two, so
        // no second normalisation is needed.
        magnitude = kept << shift;
    }
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

// The generator's step worked in integers with explicit float rounding.
int32_t OracleStep(int32_t state)
{
    // This is Schrage's split of state * 16807 modulo 2147483647: 16807 * 127773 + 2836 is the
    // modulus, so the reduced value comes from two small products.
    const int64_t hi = state / 127773;
    const int64_t lo = state - hi * 127773;
    // Both products are rounded before the sum is rounded again. Rounding just once at the end
    // would give other states.
    int64_t t = RoundLikeFloat(RoundLikeFloat(lo * 16807) + RoundLikeFloat(hi * -2836));
    if (t <= 0)
        t += 2147483647;
    return static_cast<int32_t>(t);
}

int32_t ExactStep(int32_t state)
{
    // The same step without rounding, kept to show where the float version departs from it.
    const int64_t hi = state / 127773;
    const int64_t lo = state - hi * 127773;
    int64_t t = lo * 16807 - hi * 2836;
    if (t <= 0)
        t += 2147483647;
    return static_cast<int32_t>(t);
}

TEST(RandomGenerator, FirstDrawFromSeedOne)
{
    RandomGenerator g;
    EXPECT_EQ(g.seed, 0);
    EXPECT_EQ(g.state, 0);
    g.SetSeed(1);
    EXPECT_EQ(g.seed, 1);
    EXPECT_EQ(g.state, 1);
    // The low 15 bits of the state are scaled by n + 1, so with n = 32767 the draw is those bits
    // themselves, here 16807.
    EXPECT_EQ(g.Random(32767), 16807);
    EXPECT_EQ(g.state, 16807);
}

TEST(RandomGenerator, SequencesMatchSinglePrecisionOracle)
{
    const int32_t seeds[] = {1, 42, 12345, 987654321, 2147483646, -77, -2147483647};
    const int32_t ns[] = {1, 2, 6, 11, 100, 32767, 65535, 1'000'000};
    bool partedFromExact = false;
    for (int32_t seed : seeds) {
        RandomGenerator g;
        g.SetSeed(seed);
        int32_t oracle = seed;
        for (int i = 0; i < 5000; ++i) {
            const int32_t n = ns[i % std::size(ns)];
            // Both steps start from the oracle's state, so this notes a difference made by a
            // single step, not one carried over from earlier draws.
            partedFromExact |= ExactStep(oracle) != OracleStep(oracle);
            oracle = OracleStep(oracle);
            const uint16_t got = g.Random(n);
            ASSERT_EQ(g.state, oracle) << "seed " << seed << " step " << i;
            // For n = 6 and a state of 16807 this is 7 * 16807 / 32768, which truncates to 3.
            const int64_t expected = (int64_t{n} + 1) * (oracle & 0x7FFF) / 32768;
            // With n = 1'000'000 the scaled value can pass 65535 and wraps to 16 bits, which is
            // why the bound below is checked for smaller limits only.
            ASSERT_EQ(got, static_cast<uint16_t>(expected)) << "seed " << seed << " step " << i;
            if (n <= 65535) {
                ASSERT_LE(got, n);
            }
        }
        EXPECT_EQ(g.seed, seed);
    }
    // The float rounding does show in these sequences.
    EXPECT_TRUE(partedFromExact);
}

TEST(RandomGenerator, NonPositiveLimitsGiveZeroButStillAdvance)
{
    RandomGenerator a;
    RandomGenerator b;
    a.SetSeed(99);
    b.SetSeed(99);
    EXPECT_EQ(a.Random(0), 0);
    EXPECT_EQ(a.Random(-5), 0);
    // Two draws with another limit must leave b where a is: the limit scales the result but has no
    // part in the step.
    b.Random(10);
    b.Random(10);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.Random(1000), b.Random(1000));
}

TEST(RandomGenerator, ExplicitSeedZeroKeepsItsSequence)
{
    RandomGenerator g;
    g.SetSeed(0);
    // From 0 the step folds to 2147483647, whose low 15 bits are 32767, and 6 * 32767 / 32768
    // gives 5. From there the two products cancel to 0, which folds to the same state again.
    EXPECT_EQ(g.Random(5), 5);
    EXPECT_EQ(g.state, 2147483647);
    EXPECT_EQ(g.Random(5), 5);
    EXPECT_EQ(g.state, 2147483647);
}

TEST(RandomGenerator, UnseededGeneratorSeedsFromTheClock)
{
    TestSupport::InstalledManualClock clock;
    RandomGenerator first;
    first.Random(100);
    clock.Advance(1);
    RandomGenerator second;
    second.Random(100);
    EXPECT_NE(first.seed, 0);
    EXPECT_NE(first.seed, second.seed);

    // Not stuck at its maximum: the draws vary.
    std::set<uint16_t> draws;
    for (int i = 0; i < 50; ++i)
        draws.insert(first.Random(1000));
    EXPECT_GT(draws.size(), 10u);
}

TEST(RandomGenerator, UnseededGeneratorsOnTheRealClockDiffer)
{
    std::set<int32_t> seeds;
    for (int i = 0; i < 10; ++i) {
        RandomGenerator g;
        g.Random(1);
        seeds.insert(g.seed);
    }
    EXPECT_GT(seeds.size(), 1u);
}

TEST(ActivityRandom, WithoutAnActivityUsesTheLibraryGenerator)
{
    srandom(2024);
    std::set<uint16_t> seen;
    for (int i = 0; i < 2000; ++i) {
        uint16_t v = ActivityRandom(6);
        ASSERT_LE(v, 6);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 7u); // every value 0..6 comes up

    // Only the low 16 bits of n count, taken as signed.
    const int32_t zeroes[] = {0, -1, 0x10000, 0x18000, 0x7FFF8000};
    // 0x18000 and 0x7FFF8000 both keep 0x8000, which is -32768 as a signed 16-bit value, and
    // 0x10000 keeps 0.
    for (int32_t n : zeroes)
        EXPECT_EQ(ActivityRandom(n), 0) << n;
    for (int i = 0; i < 200; ++i)
        ASSERT_LE(ActivityRandom(0x10003), 3);
    bool reachedTop = false;
    for (int i = 0; i < 2000 && !reachedTop; ++i)
        reachedTop = ActivityRandom(32767) > 30000;
    EXPECT_TRUE(reachedTop);
}

TEST(ClockLowBits, LowNineteenBitsOfTheClock)
{
    TestSupport::InstalledManualClock clock;
    const uint64_t now = clock.NowNs();
    EXPECT_EQ(GetClockLowBits(), now % (1u << 19));
    // The step is one less than 2^19, so the low bits end one lower modulo 2^19 and cross the wrap
    // unless they were 0.
    clock.Advance(0x7FFFF);
    EXPECT_EQ(GetClockLowBits(), (now + 0x7FFFF) % (1u << 19));
    EXPECT_LT(GetClockLowBits(), 1u << 19);
}

} // namespace
