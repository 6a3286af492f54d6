#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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
