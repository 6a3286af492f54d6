#pragma once
// The monotonic clock of the program. Tests install a manual clock to drive
// timers without sleeping.

#include <atomic>
#include <cstdint>
#include <shared_mutex>

namespace Platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Nanoseconds since an arbitrary fixed origin; never goes backwards.
    virtual uint64_t NowNs() const = 0;
    // How long, in real nanoseconds, a thread waiting for the clock to reach
    // deadlineNs sleeps before it reads the clock again; 0 once reached. The
    // thread sleeps on its own condition variable, outside the clock, so a
    // clock is never waited on while it is taken out of use.
    virtual uint64_t SleepNs(uint64_t deadlineNs) const = 0;
    // Whether the clock moves by itself, so that a thread may busy-wait on
    // it for the last moments before a deadline.
    virtual bool MovesByItself() const { return false; }
};

// The system's steady clock.
class SteadyClock final : public Clock {
public:
    uint64_t NowNs() const override;
    uint64_t SleepNs(uint64_t deadlineNs) const override;
    bool MovesByItself() const override { return true; }
};

// A clock that moves only when told to. Waiters poll it every millisecond of
// real time, so a test advances it and then waits for the effect it expects.
class ManualClock : public Clock {
public:
    explicit ManualClock(uint64_t startNs = 1'000'000'000ULL);
    uint64_t NowNs() const override;
    uint64_t SleepNs(uint64_t deadlineNs) const override;
    void Advance(uint64_t ns);

private:
    std::atomic<uint64_t> m_now;
};

// The clock in use, held for a few readings: installing another clock waits
// until every holder has let it go, so a test may destroy its clock as soon
// as it has taken it out. Held only for readings, never across a wait or a
// tick: readers taking turns at holding it would keep an install waiting.
class ClockReader {
public:
    ClockReader();
    const Clock& operator*() const { return *m_clock; }
    const Clock* operator->() const { return m_clock; }

private:
    std::shared_lock<std::shared_mutex> m_lock;
    const Clock* m_clock;
};

// Installs a clock (not owned) or, with null, goes back to the steady clock.
// Returns once no thread reads the clock it replaced.
void InstallClock(Clock* clock);

// A reading of the clock in use.
uint64_t MonotonicNowNs();

// The same reading, for a thread that must tell clocks apart (the silent
// sound pump): `which` tells which clock was read, so a reader sees when
// another was installed.
uint64_t ReadInstalledClock(const void** which);

} // namespace Platform
