#pragma once
// The main thread's work queue. The program installs the Qt event loop's
// queue; tests install a PumpedMainQueue and run its work when they choose.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace Platform {

class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Queues work to run on the main thread; returns at once.
    virtual void Post(std::function<void()> work) = 0;
    // True on the thread this queue runs its work on.
    virtual bool IsMainThread() const = 0;

    // Runs work on the main thread and returns when it has finished: at once
    // when called on the main thread, so it never waits for itself. When the
    // queue drops the work unrun (it is going away with the program), the
    // waiter is released too. Never called from a timer tick (asserted in
    // debug builds): a tick posts and returns.
    void PostAndWait(std::function<void()> work);
    // Posts the work and returns what ends when it has run or has been
    // dropped unrun; the caller waits for it.
    std::future<void> PostWaitable(std::function<void()> work);

    // The installed queue, or null. Not owned.
    static MainQueue* Instance();
    static void Install(MainQueue* queue);
};

// Posts to the installed queue; with no queue installed (a headless tool)
// the calling thread counts as the main thread and the work runs at once.
void PostToMainThread(std::function<void()> work);
void RunOnMainThreadAndWait(std::function<void()> work);
bool IsMainThread();

// A queue whose main thread is the thread that created it; work runs when
// that thread calls Pump or PumpUntil.
class PumpedMainQueue final : public MainQueue {
public:
    PumpedMainQueue();
    void Post(std::function<void()> work) override;
    bool IsMainThread() const override;

    // Runs everything queued so far (and what that work queues); returns the count run.
    int Pump();
    // Pumps until done() is true or the timeout (real milliseconds) passes;
    // returns done().
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);
    size_t Pending() const;

private:
    std::thread::id m_mainThread;
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_work;
};

// Installs a queue for the lifetime of the guard (tests).
class ScopedMainQueue {
public:
    explicit ScopedMainQueue(MainQueue* queue) : m_previous(MainQueue::Instance())
    {
        MainQueue::Install(queue);
    }
    ~ScopedMainQueue() { MainQueue::Install(m_previous); }
    ScopedMainQueue(const ScopedMainQueue&) = delete;
    ScopedMainQueue& operator=(const ScopedMainQueue&) = delete;

private:
    MainQueue* m_previous;
};

} // namespace Platform
