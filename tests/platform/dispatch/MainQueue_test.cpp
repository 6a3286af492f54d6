#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using Platform::PumpedMainQueue;
using Platform::ScopedMainQueue;

TEST(MainQueue, PostedWorkRunsOnlyWhenPumped)
{
    PumpedMainQueue queue;
    int runs = 0;
    queue.Post([&] { ++runs; });
    queue.Post([&] { queue.Post([&] { ++runs; }); });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(queue.Pump(), 3);
    EXPECT_EQ(runs, 2);
}

TEST(MainQueue, PostAndWaitFromWorkerRunsOnMainThread)
{
    PumpedMainQueue queue;
    ScopedMainQueue scoped(&queue);
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        Platform::RunOnMainThreadAndWait([&] { ranOnMain = queue.IsMainThread(); });
        returned = true;
    });
    EXPECT_TRUE(queue.PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(MainQueue, PostAndWaitOnMainThreadRunsInline)
{
    PumpedMainQueue queue;
    ScopedMainQueue scoped(&queue);
    bool ran = false;
    Platform::RunOnMainThreadAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(queue.Pending(), 0u);
}

TEST(MainQueue, WithoutAQueueWorkRunsAtOnce)
{
    ASSERT_EQ(Platform::MainQueue::Instance(), nullptr);
    bool ran = false;
    Platform::PostToMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(Platform::IsMainThread());
}

TEST(MainQueue, WaiterIsReleasedWhenItsWorkIsDroppedUnrun)
{
    // A queue that goes away with work still queued (the program ending)
    // must not leave a thread waiting for ever.
    auto queue = std::make_unique<PumpedMainQueue>();
    std::atomic<bool> ran{false};
    std::atomic<bool> returned{false};
    std::thread worker;
    {
        ScopedMainQueue scoped(queue.get());
        worker = std::thread([&] {
            Platform::RunOnMainThreadAndWait([&] { ran = true; });
            returned = true;
        });
        while (queue->Pending() == 0)
            std::this_thread::yield();
    }
    queue.reset();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(ran);
}

// A thread posting all the while (a timer's ticks) as queues are installed,
// taken out and destroyed one after another: no post reaches a queue that is
// going (AddressSanitizer reports the write into a freed queue otherwise).
TEST(MainQueue, PostsFromAnotherThreadNeverReachAQueueTakenOut)
{
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        while (!stop.load()) {
            Platform::PostToMainThread([] {});
            ++posted;
        }
    });
    // The queues come and go only once the thread is posting.
    while (posted.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 500; ++i) {
        auto queue = std::make_unique<Platform::PumpedMainQueue>();
        {
            Platform::ScopedMainQueue installed(queue.get());
            queue->Pump();
        }
        queue.reset();
    }
    stop.store(true);
    poster.join();
    EXPECT_GT(posted.load(), 0);
}

namespace {

// A queue whose next answer to IsMainThread is held until the test has seen
// it under way, and then 20 ms more, and which counts the answers under way:
// a thread caught between finding the installed queue and being answered,
// made long enough to be sure of. Held until seen, so that a test thread
// scheduled late on a loaded machine still finds it.
class SlowAnsweringQueue final : public Platform::MainQueue {
public:
    void Post(std::function<void()>) override {}
    bool IsMainThread() const override
    {
        ++m_answering;
        if (m_hold.exchange(false)) {
            m_holding = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!m_seen.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            m_holding = false;
        }
        --m_answering;
        return false;
    }
    void HoldNextAnswer() { m_hold = true; }
    bool HeldAnswerUnderWay() const { return m_holding.load(); }
    void SawHeldAnswer() { m_seen = true; }
    int AnswersUnderWay() const { return m_answering.load(); }

private:
    mutable std::atomic<bool> m_hold{false};
    mutable std::atomic<bool> m_holding{false};
    std::atomic<bool> m_seen{false};
    mutable std::atomic<int> m_answering{0};
};

} // namespace

// A tick asks whether it runs on the main thread while the queue is taken
// out to be destroyed: taking it out waits for the answer under way.
TEST(MainQueue, TakingAQueueOutWaitsForAThreadAskingIt)
{
    auto queue = std::make_unique<SlowAnsweringQueue>();
    std::atomic<bool> stop{false};
    std::optional<ScopedMainQueue> installed(std::in_place, queue.get());
    queue->HoldNextAnswer();
    std::thread asker([&] {
        while (!stop.load()) {
            (void)Platform::IsMainThread();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!queue->HeldAnswerUnderWay() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(queue->HeldAnswerUnderWay());
    queue->SawHeldAnswer();
    installed.reset();
    const int underWay = queue->AnswersUnderWay();
    stop = true;
    asker.join();
    EXPECT_EQ(underWay, 0) << "the queue was taken out while a thread was asking it";
}
