// The program's main queue on the Qt event loop: work posted from a timer's
// thread runs on the GUI thread, in order, and a waiter is released once its
// work has run.

#include "platform/dispatch/QtMainQueue.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Processes events on this (the GUI) thread until done or about 5 s.
bool ServeUntil(const std::atomic<bool>& done)
{
    for (int i = 0; i < 500 && !done; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);

    // On the GUI thread it never waits for itself.
    bool inline_ = false;
    queue.PostAndWait([&] { inline_ = true; });
    EXPECT_TRUE(inline_);
}
