#pragma once
// A timer source on its own worker thread, in place of a dispatch timer on a
// global queue: ticks of one source never overlap, ticks of different sources
// may run at the same time. Times come from the installed Platform::Clock.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

class TimerSource {
public:
    // The handler runs on the source's worker thread for every tick.
    explicit TimerSource(std::function<void()> handler);
    // Ends the ticks for good. A tick in flight on another thread is waited
    // for; called from the source's own tick, the thread is left to finish.
    ~TimerSource();
    TimerSource(const TimerSource&) = delete;
    TimerSource& operator=(const TimerSource&) = delete;

    // First tick at startNs (clock time), then one each intervalNs; an
    // interval of 0 ticks once. Applies whether suspended or resumed. A
    // source ticking every 20 ms or faster runs in the real-time class
    // where the system grants it.
    void SetSchedule(uint64_t startNs, uint64_t intervalNs);
    // A new source is suspended. Resume and Suspend do not nest and do not
    // wait for a tick in flight.
    void Resume();
    void Suspend();
    bool IsResumed() const;

private:
    // Shared with the worker thread, so a source destroyed from its own tick
    // leaves the thread valid state to finish on.
    struct State {
        std::function<void()> handler;
        std::mutex mutex;
        std::condition_variable changed;
        bool resumed = false;
        bool quit = false;
        bool scheduled = false;
        uint64_t next = 0;
        uint64_t interval = 0;
        // The class the schedule asks for, and the one last asked of the
        // system for the worker thread.
        bool wantRealTime = false;
        bool realTime = false;
    };
    static void Run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// True on the worker thread of a timer source, where ticks run.
bool IsTimerThread();

} // namespace Platform
