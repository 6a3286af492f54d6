// The program's main queue on the Qt event loop: work posted from a timer's
// thread runs on the GUI thread, in order, and a waiter is released once its
// work has run.

#include "platform/dispatch/QtMainQueue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Processes events on this (the GUI) thread until done or 10 s have passed.
// processEvents returns at once when nothing is queued yet, so the limit is
// a time, not a number of rounds.
bool ServeUntil(const std::atomic<bool>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done;
}

} // namespace

TEST(QtMainQueue, WorkFromAnotherThreadRunsOnTheGuiThreadInOrder)
{
    Platform::QtMainQueue queue;
    std::vector<int> order;
    std::atomic<int> offMain{0};
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            queue.Post([&, i] {
                if (!queue.IsMainThread())
                    ++offMain;
                order.push_back(i);
            });
        posted = true;
    });
    worker.join();
    ASSERT_TRUE(posted);
    // Nothing runs until the event loop runs.
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(offMain, 0);
}

TEST(QtMainQueue, PostAndWaitReturnsAfterTheWorkRanAndRunsInlineOnTheGuiThread)
{
    Platform::QtMainQueue queue;
    std::atomic<bool> ran{false}, returned{false}, ranBeforeReturn{false};
    std::thread worker([&] {
        queue.PostAndWait([&] { ran = true; });
        ranBeforeReturn = ran.load();
        returned = true;
    });
    EXPECT_TRUE(ServeUntil(returned));
    // A late worker still needs its work run before it can be joined.
    while (!returned)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);

    // On the GUI thread it never waits for itself.
    bool inline_ = false;
    queue.PostAndWait([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}
