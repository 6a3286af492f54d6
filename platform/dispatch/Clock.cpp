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

void SteadyClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            uint64_t deadlineNs)
{
    std::chrono::steady_clock::time_point deadline{std::chrono::nanoseconds(deadlineNs)};
    cv.wait_until(lock, deadline);
}

ManualClock::ManualClock(uint64_t startNs) : m_now(startNs) {}

uint64_t ManualClock::NowNs() const
{
    return m_now.load(std::memory_order_acquire);
}

void ManualClock::WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                            uint64_t deadlineNs)
{
    if (NowNs() >= deadlineNs)
        return;
    cv.wait_for(lock, std::chrono::milliseconds(1));
}

void ManualClock::Advance(uint64_t ns)
{
    m_now.fetch_add(ns, std::memory_order_acq_rel);
}

namespace {
SteadyClock g_steadyClock;
std::atomic<Clock*> g_clock{nullptr};
std::shared_mutex g_installMutex;
} // namespace

Clock& CurrentClock()
{
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_steadyClock;
}

void InstallClock(Clock* clock)
{
    std::unique_lock<std::shared_mutex> guard(g_installMutex);
    g_clock.store(clock, std::memory_order_release);
}

uint64_t ReadInstalledClock(const void** which)
{
    std::shared_lock<std::shared_mutex> guard(g_installMutex);
    Clock& clock = CurrentClock();
    if (which)
        *which = &clock;
    return clock.NowNs();
}

} // namespace Platform
