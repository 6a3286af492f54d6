#include "framework/timers/Timer.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerSource.h"

namespace AppEngine {

TimerListener& TimerListener::operator=(ListenerBase* listener)
{
    std::shared_ptr<ListenerBase> replaced(listener);
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_listener.swap(replaced);
    }
    // The old listener goes here, outside the lock, unless a tick holds it.
    return *this;
}

std::shared_ptr<ListenerBase> TimerListener::Get() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_listener;
}

namespace {
// Set while a timer's tick runs on this thread, so a timer destroyed by its
// own listener tells the tick not to touch it afterwards.
thread_local const Timer* t_tickingTimer = nullptr;
thread_local bool* t_tickingTimerDestroyed = nullptr;
} // namespace

Timer::Timer() : m_source(std::make_unique<Platform::TimerSource>([this] { Tick(); })) {}

Timer::~Timer()
{
    if (t_tickingTimer == this && t_tickingTimerDestroyed)
        *t_tickingTimerDestroyed = true;
    m_source.reset();
}

void Timer::SetName(const char* label)
{
    name = label ? label : "";
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_hasSchedule)
        m_scheduleStartNs = Platform::MonotonicNowNs();
    ApplySchedule();
}

void Timer::SetInterval(uint64_t intervalNs)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    interval = intervalNs < kMinimumIntervalNs ? kMinimumIntervalNs : intervalNs;
    m_hasSchedule = true;
    m_scheduleStartNs = Platform::MonotonicNowNs();
    // The owner sets the kind only after this call, so the source learns the
    // new schedule at the Start that follows. Until then a running timer
    // keeps its old one: applied now with the old kind, a one-shot re-armed
    // as a repeating timer would tick once and then never again, and a
    // repeating timer re-armed as a one-shot would fire at once.
    m_rearmed = true;
}

// Gives the source the schedule for the current kind: a repeating timer from
// the schedule's start (so it ticks at once when started), a one-shot one
// interval after now. Called with m_mutex held.
void Timer::ApplySchedule()
{
    if (!m_hasSchedule)
        return;
    if (repeat.load())
        m_source->SetSchedule(m_scheduleStartNs, interval);
    else
        m_source->SetSchedule(Platform::MonotonicNowNs() + interval, 0);
}

void Timer::Start()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (running.load() && !m_rearmed)
        return;
    // A new run; a running timer given a new interval since its last start
    // begins one too, of the kind it has now.
    running.store(true);
    m_rearmed = false;
    ++m_starts;
    ApplySchedule();
    m_source->Resume();
}

void Timer::Stop()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!running.load())
        return;
    running.store(false);
    m_source->Suspend();
}

void Timer::Tick()
{
    std::shared_ptr<ListenerBase> current = listener.Get();
    uint64_t startedBy;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        startedBy = m_starts;
    }
    bool destroyed = false;
    const Timer* outerTimer = t_tickingTimer;
    bool* outerDestroyed = t_tickingTimerDestroyed;
    t_tickingTimer = this;
    t_tickingTimerDestroyed = &destroyed;
    if (current)
        current->Fire();
    t_tickingTimer = outerTimer;
    t_tickingTimerDestroyed = outerDestroyed;
    if (destroyed)
        return;
    if (!repeat.load()) {
        // A one-shot stops itself, unless the owner restarted it while the
        // listener ran: that new run is not this tick's to end.
        std::lock_guard<std::mutex> guard(m_mutex);
        if (running.load() && m_starts == startedBy) {
            running.store(false);
            m_source->Suspend();
        }
    }
}

} // namespace AppEngine
