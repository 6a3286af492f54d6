#include "platform/dispatch/MainQueue.h"

#include "platform/dispatch/TimerSource.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <future>
#include <mutex>
#include <shared_mutex>

namespace Platform {

namespace {
std::atomic<MainQueue*> g_mainQueue{nullptr};
// Held shared while work is posted into the installed queue or the queue is
// asked for its main thread, and exclusively while another is installed: a
// queue taken out is no longer being used, so its owner may destroy it at
// once (a timer's tick on its own thread would otherwise reach a queue freed
// or half-destroyed under it).
std::shared_mutex g_installLock;
} // namespace

MainQueue* MainQueue::Instance()
{
    return g_mainQueue.load(std::memory_order_acquire);
}

void MainQueue::Install(MainQueue* queue)
{
    std::unique_lock<std::shared_mutex> lock(g_installLock);
    g_mainQueue.store(queue, std::memory_order_release);
}

std::future<void> MainQueue::PostWaitable(std::function<void()> work)
{
    // A tick that waits for the main thread can deadlock with a main thread
    // that stops the timer and waits for the tick; ticks post instead.
    assert(!IsTimerThread() && "a timer tick waits for the main thread");
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // The posted work holds the only reference to the promise: a queue that
    // destroys the work unrun abandons the promise, which ends the wait.
    Post([work = std::move(work), done = std::move(done)]() {
        work();
        done->set_value();
    });
    return finished;
}

void MainQueue::PostAndWait(std::function<void()> work)
{
    if (IsMainThread()) {
        work();
        return;
    }
    PostWaitable(std::move(work)).wait();
}

void PostToMainThread(std::function<void()> work)
{
    {
        std::shared_lock<std::shared_mutex> lock(g_installLock);
        if (MainQueue* q = MainQueue::Instance()) {
            q->Post(std::move(work));
            return;
        }
    }
    work();
}

void RunOnMainThreadAndWait(std::function<void()> work)
{
    std::future<void> finished;
    {
        // Posted under the install lock, as PostToMainThread posts: the
        // queue may be taken out and destroyed as soon as the post is in.
        std::shared_lock<std::shared_mutex> lock(g_installLock);
        MainQueue* q = MainQueue::Instance();
        if (q && !q->IsMainThread())
            finished = q->PostWaitable(std::move(work));
    }
    if (finished.valid())
        finished.wait();
    else
        work();
}

bool IsMainThread()
{
    // Asked on the timers' threads too.
    std::shared_lock<std::shared_mutex> lock(g_installLock);
    MainQueue* q = MainQueue::Instance();
    return q ? q->IsMainThread() : true;
}

PumpedMainQueue::PumpedMainQueue() : m_mainThread(std::this_thread::get_id()) {}

void PumpedMainQueue::Post(std::function<void()> work)
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_posted.notify_all();
}

bool PumpedMainQueue::IsMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

int PumpedMainQueue::Pump()
{
    int count = 0;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            if (m_work.empty())
                return count;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        work();
        ++count;
    }
}

bool PumpedMainQueue::PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Pump();
        if (done())
            return true;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        m_posted.wait_for(lock, std::chrono::milliseconds(1), [&] { return !m_work.empty(); });
    }
}

size_t PumpedMainQueue::Pending() const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_work.size();
}

} // namespace Platform
