/*
 * Checks that RunOnMainThread hands work from a worker to the main queue and blocks until it is
 * done, and that on the main thread it runs the block inline. A pumped queue installed for the
 * scope plays the main thread.
 */
#include "framework/system/MainThread.h"

#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(RunOnMainThread, FromAWorkerRunsOnTheMainThreadAndWaits)
{
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue scoped(&queue);
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    int result = 0;
    std::thread worker([&] {
        RunOnMainThread([&] {
            ranOnMain = queue.IsMainThread();
            result = 42;
        });
        // The block has finished before RunOnMainThread returns.
        EXPECT_EQ(result, 42);
        returned = true;
    });
    // This thread has to pump before it joins: the worker waits for its block, which runs here, so
    // joining first would deadlock.
    EXPECT_TRUE(queue.PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(RunOnMainThread, OnTheMainThreadRunsAtOnce)
{
    Platform::PumpedMainQueue queue;
    Platform::ScopedMainQueue scoped(&queue);
    bool ran = false;
    RunOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(queue.Pending(), 0u);
    RunOnMainThread({}); // an empty block is ignored
    EXPECT_EQ(queue.Pending(), 0u);
}

} // namespace
