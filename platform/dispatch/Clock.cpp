#include "platform/dispatch/Clock.h"

#include <atomic>
#include <chrono>
#include <shared_mutex>

namespace Platform {

uint64_t SteadyClock::NowNs() const
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint64_t SteadyClock::SleepNs(uint64_t deadlineNs) const
{
    const uint64_t now = NowNs();
    return deadlineNs > now ? deadlineNs - now : 0;
}

ManualClock::ManualClock(uint64_t startNs) : m_now(startNs) {}

uint64_t ManualClock::NowNs() const
{
    return m_now.load(std::memory_order_acquire);
}

uint64_t ManualClock::SleepNs(uint64_t deadlineNs) const
{
    return NowNs() >= deadlineNs ? 0 : 1'000'000;
}

void ManualClock::Advance(uint64_t ns)
{
    m_now.fetch_add(ns, std::memory_order_acq_rel);
}

namespace {
SteadyClock g_steadyClock;
Clock* g_clock = nullptr;
// Held shared by every reader of the clock in use and exclusively by an
// install: a test's clock is a member of its fixture, destroyed right after
// it is taken out, while timer threads that outlive it (the hub's) go on
// reading the clock. A reader that had found it and called it after its
// destructor began would call a pure virtual function.
std::shared_mutex g_installMutex;
} // namespace

ClockReader::ClockReader() : m_lock(g_installMutex)
{
    m_clock = g_clock ? g_clock : &g_steadyClock;
}

void InstallClock(Clock* clock)
{
    std::unique_lock<std::shared_mutex> guard(g_installMutex);
    g_clock = clock;
}

uint64_t MonotonicNowNs()
{
    return ClockReader()->NowNs();
}

uint64_t ReadInstalledClock(const void** which)
{
    const ClockReader clock;
    if (which)
        *which = &*clock;
    return clock->NowNs();
}

} // namespace Platform
