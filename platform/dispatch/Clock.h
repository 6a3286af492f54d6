#pragma once
// The monotonic clock of the program. Tests install a manual clock to drive
// timers without sleeping.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since an arbitrary fixed origin; never goes backwards.
    virtual uint64_t NowNs() const = 0;
    // Blocks on cv (whose mutex `lock` holds) until the clock reaches
    // deadlineNs or cv is notified. May return early; callers re-check.
    virtual void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           uint64_t deadlineNs) = 0;
    // Whether the clock moves by itself, so that a thread may busy-wait on
    // it for the last moments before a deadline.
    virtual bool MovesByItself() const { return false; }
};

// The system's steady clock.
class SteadyClock final : public Clock {
public:
    uint64_t NowNs() const override;
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   uint64_t deadlineNs) override;
    bool MovesByItself() const override { return true; }
};

// A clock that moves only when told to. Waiters poll it every millisecond of
// real time, so a test advances it and then waits for the effect it expects.
class ManualClock : public Clock {
public:
    explicit ManualClock(uint64_t startNs = 1'000'000'000ULL);
    uint64_t NowNs() const override;
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                   uint64_t deadlineNs) override;
    void Advance(uint64_t ns);

private:
    std::atomic<uint64_t> m_now;
};

// The clock in use: the steady clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (not owned) or, with null, goes back to the steady clock.
void InstallClock(Clock* clock);

inline uint64_t MonotonicNowNs() { return CurrentClock().NowNs(); }

// The clock in use and its reading, for a thread that outlives the tests'
// clocks (the silent sound pump): installing a clock waits for a reading in
// progress, so the clock read is never one a test has just destroyed. `which`
// tells clocks apart, so a reader sees when another was installed.
uint64_t ReadInstalledClock(const void** which);

} // namespace Platform
