#pragma once
// Waiting for a condition in tests: bounded in real time, never a fixed
// sleep that a slow machine could outrun.

#include <chrono>
#include <thread>

namespace TestSupport {

// Polls until done() is true; false when timeoutMs of real time pass first.
template <typename F>
bool Eventually(F done, int timeoutMs = 5000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Lets worker threads run for a moment, for checks that something does NOT
// happen. Such a check can only miss a fault on a slow machine, never fail
// a correct program.
inline void SettleBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace TestSupport
