// The small cache of a pure function's results: every answer is the
// function's own, whether its slot held the key, another key or nothing.

#include "core/music/ResultCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Pair {
    int a = 0;
    int b = 0;
    bool operator==(const Pair&) const = default;
};

} // namespace

TEST(ResultCache, AnswersAreTheFunctionsWhateverTheSlotsHold)
{
    ResultCache<Pair, int, 4> cache;
    int computed = 0;
    auto product = [&](const Pair& p) {
        return cache.Get(p, ResultHash(static_cast<uint32_t>(p.a), static_cast<uint32_t>(p.b)), [&] {
            ++computed;
            return p.a * p.b;
        });
    };
    // More keys than slots, asked in turn and again: each answer is the
    // product, whichever key its slot held before.
    std::vector<Pair> keys;
    for (int a = -3; a <= 3; ++a)
        for (int b = 0; b <= 4; ++b)
            keys.push_back({a, b});
    for (int round = 0; round < 3; ++round)
        for (const Pair& p : keys)
            EXPECT_EQ(product(p), p.a * p.b) << p.a << " x " << p.b;
    EXPECT_GT(computed, 4) << "four slots cannot hold 35 keys";

    // A key asked twice in a row is computed once.
    computed = 0;
    EXPECT_EQ(product({7, 6}), 42);
    EXPECT_EQ(product({7, 6}), 42);
    EXPECT_EQ(computed, 1);

    // Every key in one slot: still each its own answer.
    ResultCache<Pair, int, 2> oneSlot;
    for (const Pair& p : keys)
        EXPECT_EQ(oneSlot.Get(p, 0, [&] { return p.a - p.b; }), p.a - p.b);
}

TEST(ResultCache, TheFirstKeyIsComputedEvenWhenItEqualsTheEmptyKey)
{
    ResultCache<Pair, int, 4> cache;
    int computed = 0;
    EXPECT_EQ(cache.Get(Pair{}, 0, [&] { return ++computed, 9; }), 9);
    EXPECT_EQ(computed, 1);
}
