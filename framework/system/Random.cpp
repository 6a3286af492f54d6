#include "framework/system/Random.h"

#include <atomic>
#include <cstdlib>

#include "platform/dispatch/Clock.h"

namespace {
std::atomic<RunningActivityDraw> g_runningActivityDraw{nullptr};
}

void SetRunningActivityDraw(RunningActivityDraw draw)
{
    g_runningActivityDraw.store(draw);
}

void RandomGenerator::SetSeed(int32_t value)
{
    seed = value;
    state = value;
    m_seeded = true;
}

void RandomGenerator::Advance()
{
    int32_t hi = state / 127773;
    int32_t lo = state - hi * 127773;
    // Each product and the sum are single-precision floats (the build forbids
    // fusing them). For every 32-bit state the sum stays inside the int32
    // range: |lo| * 16807 < 2^31 and the hi term has the opposite sign.
    float product1 = static_cast<float>(lo) * 16807.0f;
    float product2 = static_cast<float>(hi) * -2836.0f;
    float sum = product1 + product2;
    int32_t t = static_cast<int32_t>(sum);
    if (t <= 0)
        t += 2147483647;
    state = t;
}

uint16_t RandomGenerator::Random(int32_t n)
{
    if (!m_seeded) {
        // Any value 1 .. 2^31 - 2 is a full-period seed.
        uint64_t now = Platform::MonotonicNowNs();
        SetSeed(static_cast<int32_t>(now % 2147483646u) + 1);
    }
    Advance();
    if (n < 1)
        return 0;
    int64_t value = (static_cast<int64_t>(n) + 1) * (state & 0x7FFF) / 32768;
    return static_cast<uint16_t>(value);
}

uint16_t ActivityRandom(int32_t n)
{
    int16_t low = static_cast<int16_t>(n & 0xFFFF);
    if (RunningActivityDraw draw = g_runningActivityDraw.load())
        if (std::optional<uint16_t> drawn = draw(low))
            return *drawn;
    if (low < 1)
        return 0;
    int32_t draw = static_cast<int32_t>(random() & 0x7FFF);
    return static_cast<uint16_t>(((n & 0xFFFF) + 1) * draw / 32768);
}

uint32_t GetClockLowBits()
{
    return static_cast<uint32_t>(Platform::MonotonicNowNs() & 0x7FFFF);
}
