#include "platform/dispatch/TimerSource.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RealTime.h"

#include <sys/prctl.h>

#include <algorithm>
#include <chrono>

namespace Platform {

namespace {
// A source ticking this often keeps time for what the user hears (the
// playback and live-chord ticks): its thread asks for the real-time class,
// since a normal thread is woken up to several milliseconds late on a busy
// machine. Slower sources (blinks, idle checks, delayed tasks) stay normal.
constexpr uint64_t kRealTimeIntervalNs = 20'000'000;

// Even in the real-time class the kernel wakes a sleeping thread up to a few
// milliseconds late on a virtual machine, so such a source sleeps until
// shortly before each tick and spins through the rest: at most 1 ms, and
// never more than an eighth of the interval, so that it keeps a CPU busy for
// no more than about an eighth of the time.
uint64_t SpinNs(uint64_t intervalNs)
{
    return std::min<uint64_t>(1'000'000, intervalNs / 8);
}
} // namespace

TimerSource::TimerSource(std::function<void()> handler) : m_state(std::make_shared<State>())
{
    m_state->handler = std::move(handler);
    m_thread = std::thread([state = m_state] { Run(state); });
}

TimerSource::~TimerSource()
{
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->quit = true;
    }
    m_state->changed.notify_all();
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void TimerSource::SetSchedule(uint64_t startNs, uint64_t intervalNs)
{
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->next = startNs;
        m_state->interval = intervalNs;
        m_state->scheduled = true;
        m_state->wantRealTime = intervalNs != 0 && intervalNs <= kRealTimeIntervalNs;
    }
    m_state->changed.notify_all();
}

void TimerSource::Resume()
{
    {
        std::lock_guard<std::mutex> guard(m_state->mutex);
        m_state->resumed = true;
    }
    m_state->changed.notify_all();
}

void TimerSource::Suspend()
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    m_state->resumed = false;
}

bool TimerSource::IsResumed() const
{
    std::lock_guard<std::mutex> guard(m_state->mutex);
    return m_state->resumed;
}

namespace {
thread_local bool t_onTimerThread = false;
}

bool IsTimerThread()
{
    return t_onTimerThread;
}

void TimerSource::Run(const std::shared_ptr<State>& state)
{
    t_onTimerThread = true;
    // Ticks stand in for a high-priority queue: ask the kernel not to
    // coalesce this thread's wake-ups (its default slack is 50 us).
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    State& s = *state;
    std::unique_lock<std::mutex> lock(s.mutex);
    while (!s.quit) {
        if (s.wantRealTime != s.realTime) {
            const bool want = s.wantRealTime;
            lock.unlock();
            // Asked once per change; refused, the thread stays normal.
            if (want)
                EnterRealTimeClass();
            else
                LeaveRealTimeClass();
            lock.lock();
            s.realTime = want;
            continue;
        }
        if (!s.resumed || !s.scheduled) {
            s.changed.wait(lock);
            continue;
        }
        uint64_t now = 0;
        uint64_t sleepNs = 0;
        bool spinning = false;
        {
            // The clock is read, never waited on: a test may take out and
            // destroy its clock at any moment once no reading is under way.
            const ClockReader clock;
            now = clock->NowNs();
            if (now < s.next) {
                const uint64_t spin = s.realTime && clock->MovesByItself() ? SpinNs(s.interval) : 0;
                spinning = s.next - now <= spin;
                if (!spinning)
                    sleepNs = clock->SleepNs(s.next - spin);
            }
        }
        if (now < s.next) {
            if (!spinning) {
                s.changed.wait_for(lock, std::chrono::nanoseconds(sleepNs));
            } else {
                // Spinning through the loop keeps a stop or a new schedule
                // taking effect at once.
                lock.unlock();
                std::this_thread::yield();
                lock.lock();
            }
            continue;
        }
        // Due: schedule the next tick before running this one. A late tick
        // is not repeated for the ticks it missed.
        if (s.interval == 0) {
            s.scheduled = false;
        } else {
            s.next += s.interval;
            if (s.next <= now)
                s.next = now + s.interval - (now - s.next) % s.interval;
        }
        lock.unlock();
        s.handler();
        lock.lock();
    }
}

} // namespace Platform
