#pragma once
// A manual clock installed as the program's clock for the lifetime of the
// object, so timers move only when a test advances it; and a clock mover for
// the stress tests.

#include "platform/dispatch/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace TestSupport {

class InstalledManualClock : public Platform::ManualClock {
public:
    InstalledManualClock() { Platform::InstallClock(this); }
    ~InstalledManualClock() override { Platform::InstallClock(nullptr); }
    InstalledManualClock(const InstalledManualClock&) = delete;
    InstalledManualClock& operator=(const InstalledManualClock&) = delete;
};

// Moves the clock a millisecond every 50 microseconds on a thread of its own,
// so timer ticks run while a stress test acts, until Halt (or destruction).
class MovingClock {
public:
    explicit MovingClock(Platform::ManualClock& clock)
        : m_mover([this, &clock] {
              while (!m_done.load()) {
                  clock.Advance(1'000'000);
                  std::this_thread::sleep_for(std::chrono::microseconds(50));
              }
          })
    {
    }
    ~MovingClock() { Halt(); }
    MovingClock(const MovingClock&) = delete;
    MovingClock& operator=(const MovingClock&) = delete;
    void Halt()
    {
        m_done = true;
        if (m_mover.joinable())
            m_mover.join();
    }

private:
    std::atomic<bool> m_done{false};
    std::thread m_mover;
};

} // namespace TestSupport
