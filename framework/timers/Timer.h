#pragma once
// The one timer class: calls its listener on every tick, on a worker thread.
// It has no notion of what it drives; its owner installs a new listener
// before each start:
//   1. SetInterval(ns);  2. repeat = true or false;
//   3. listener = new Listener(...);  4. Start().
// A repeating timer ticks at once and then every interval. A one-shot timer
// ticks once, one interval after Start, and then stops itself.
//
// Two rules for every owner and listener:
// - A tick never waits for the main thread: it posts its work there and
//   returns (Platform::PostAndWait from a tick asserts in debug builds). Where
//   a tick needs view state, the main thread publishes it and the tick reads it.
// - An owner destroys its timers before what their listeners capture: the
//   timer's destructor waits for a tick in flight, so ending the timers first
//   (the first members to go, or reset at the top of the destructor) leaves no
//   tick running on into freed state.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "framework/events/Listener.h"

namespace Platform {
class TimerSource;
}

namespace AppEngine {

// The timer's listener. Assigning a new one releases the old, but a tick in
// flight keeps the listener it started with alive until it returns, so the
// owner may replace it at any time. Do not delete a listener stored here.
class TimerListener {
public:
    TimerListener() = default;
    TimerListener(const TimerListener&) = delete;
    TimerListener& operator=(const TimerListener&) = delete;

    // Takes ownership; null clears.
    TimerListener& operator=(ListenerBase* listener);
    std::shared_ptr<ListenerBase> Get() const;
    explicit operator bool() const { return Get() != nullptr; }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<ListenerBase> m_listener;
};

class Timer {
public:
    // The lateness allowed to a tick. The worker threads keep well inside it.
    static constexpr uint64_t kLeewayNs = 10'000'000;
    // No timer ticks more often than this.
    static constexpr uint64_t kMinimumIntervalNs = 1'000'000;

    Timer();
    // Ends the ticks for good (waiting for a tick in flight on another
    // thread) and releases the listener.
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // A label only (reverse-domain form, see TimerNames.h); also restarts the
    // schedule from now, as SetInterval does.
    void SetName(const char* label);
    // Stores the interval (raised to kMinimumIntervalNs) and restarts the
    // schedule from now, in either state. The schedule takes effect at the
    // next Start and follows the kind (repeat) the timer has then; a running
    // timer keeps its old schedule until that Start.
    void SetInterval(uint64_t intervalNs);
    // Starting a running timer, or stopping a stopped one, does nothing,
    // except that Start after SetInterval re-arms a running timer.
    // Stop never waits for a tick in flight.
    void Start();
    void Stop();
    bool IsRunning() const { return running.load(); }

    // True: ticks until stopped; false: one tick, then stops itself.
    std::atomic<bool> repeat{true};
    // True while ticking; a one-shot clears it after its tick has returned.
    std::atomic<bool> running{false};
    std::string name;
    // Nanoseconds between ticks; 0 until SetInterval.
    uint64_t interval = 0;
    TimerListener listener;

private:
    void Tick();
    void ApplySchedule();

    std::mutex m_mutex; // orders Start, Stop and a one-shot's own stop
    uint64_t m_starts = 0; // counts Start calls that began a run
    bool m_hasSchedule = false;
    bool m_rearmed = false; // SetInterval since the last Start
    uint64_t m_scheduleStartNs = 0;
    std::unique_ptr<Platform::TimerSource> m_source;
};

} // namespace AppEngine
