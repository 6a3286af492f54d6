// The framework's random draws taken from a seeded generator of the test's
// own, each draw counted with its range: the set-up of tests that check
// which draws the generators make and in what order. The process-wide draw
// goes back to the running activity's when the test ends.

#pragma once

#include "core/song/RunningActivity.h"
#include "framework/system/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace TestSupport {

struct CountedDraws : ::testing::Test {
    static inline RandomGenerator generator;
    static inline std::vector<int16_t> ranges; // the n of every draw, in order

    static std::optional<uint16_t> Draw(int16_t n)
    {
        ranges.push_back(n);
        return generator.Random(n);
    }

    CountedDraws() { Seed(1); }
    ~CountedDraws() override
    {
        SetRunningActivityDraw(&CantavoCore::RunningActivity::Draw);
        ranges.clear();
    }

    // Starts again from the seed, with no draw counted.
    static void Seed(int32_t seed)
    {
        generator.SetSeed(seed);
        ranges.clear();
        SetRunningActivityDraw(&Draw);
    }
    static size_t Count() { return ranges.size(); }
};

} // namespace TestSupport
