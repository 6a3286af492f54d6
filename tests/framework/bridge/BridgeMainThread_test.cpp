/*
 * Checks on which thread the bridge's work runs and whether the caller waits for it. The test's
 * own thread plays the main thread and pumps the queue, while a std::thread plays the worker that
 * calls the bridge; ThreadNotingTarget records where each operation arrived. Some functions post
 * and return, while BottomPanelCloseWithAnimation holds a worker until its work has run. Workers
 * are joined before a test ends, since they use its hub and queue.
 */
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "platform/dispatch/MainQueue.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Notes, for each operation that arrives, whether it ran on the main thread.
class ThreadNotingTarget : public TestSupport::RecordingHub {
public:
    void BottomPanelCloseWithAnimation() override { Note(m_bottomOnMain); }
    void RightPanelCloseWithAnimation() override { Note(m_rightOnMain); }
    void ScrollToGoal() override { Note(m_scrollOnMain); }
    void ShowKeyboardKeyDown(int32_t pitch) override
    {
        // Arguments are stored before the thread mark, so whoever sees the mark also sees the
        // values.
        m_pitch = pitch;
        Note(m_keyOnMain);
    }
    void NotationPlay(int32_t mode) override
    {
        m_mode = mode;
        Note(m_playOnMain);
    }
    void ScrollToPlayPosition(CantavoCore::PlayRecord*, int32_t x, int32_t y) override
    {
        m_x = x;
        m_y = y;
        Note(m_positionOnMain);
    }

    // 0 not run, 1 on the main thread, 2 elsewhere.
    std::atomic<int> m_bottomOnMain{0}, m_rightOnMain{0}, m_scrollOnMain{0}, m_keyOnMain{0},
        m_playOnMain{0}, m_positionOnMain{0};
    std::atomic<int> m_pitch{0}, m_mode{0}, m_x{0}, m_y{0};

private:
    static void Note(std::atomic<int>& where) { where = Platform::IsMainThread() ? 1 : 2; }
};

// Supplies a non-null address for both the keyboard and the play record; its contents are not used
// by the target.
alignas(8) char g_record[8];

} // namespace

TEST(BridgeMainThread, PostingFunctionsCalledFromAWorkerRunOnThePumpedQueue)
{
    ThreadNotingTarget bridge;
    HeadlessSetUp headless(bridge);
    Platform::PumpedMainQueue& queue = headless.mainQueue();
    // Without a keyboard the key down call would post nothing, and the pump would count three jobs
    // instead of four.
    bridge.Script("GetKeyboardObject", reinterpret_cast<CantavoCore::Keyboard*>(g_record));

    std::thread worker([] {
        ScrollToGoal();
        ShowKeyboardKeyDown(123);
        PlayNotation(2);
        ScrollToPlayPositionOnMainQueue(reinterpret_cast<CantavoCore::PlayRecord*>(g_record), 30, 40);
    });
    // Joining before any pumping is itself a check: a function that waited for the main thread
    // would hang here.
    worker.join();
    // The worker has returned; nothing has run yet.
    EXPECT_EQ(bridge.m_scrollOnMain, 0);
    EXPECT_EQ(bridge.m_keyOnMain, 0);
    EXPECT_EQ(bridge.m_playOnMain, 0);
    EXPECT_EQ(bridge.m_positionOnMain, 0);

    EXPECT_EQ(queue.Pump(), 4);
    EXPECT_EQ(bridge.m_scrollOnMain, 1);
    EXPECT_EQ(bridge.m_keyOnMain, 1);
    EXPECT_EQ(bridge.m_playOnMain, 1);
    EXPECT_EQ(bridge.m_positionOnMain, 1);
    EXPECT_EQ(bridge.m_pitch, 123);
    EXPECT_EQ(bridge.m_mode, 2);
    EXPECT_EQ(bridge.m_x, 30);
    EXPECT_EQ(bridge.m_y, 40);
}

TEST(BridgeMainThread, WaitingFunctionsReturnOnlyAfterTheMainThreadRanThem)
{
    ThreadNotingTarget bridge;
    HeadlessSetUp headless(bridge);
    Platform::PumpedMainQueue& queue = headless.mainQueue();

    std::atomic<bool> returned{false};
    std::atomic<bool> ranBeforeReturn{false};
    std::thread worker([&] {
        BottomPanelCloseWithAnimation();
        // Read on the worker straight after the call returns; 1 means the close had already run,
        // and on the main thread.
        ranBeforeReturn = bridge.m_bottomOnMain == 1;
        returned = true;
    });
    // The call waits for this thread to pump it.
    EXPECT_TRUE(queue.PumpUntil([&] { return returned.load(); }));
    // Must come after the pumping. Joining first would leave both threads waiting for each other.
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(bridge.m_bottomOnMain, 1);
}

TEST(BridgeMainThread, TheRightPanelsCloseFromAWorkerIsPostedWithoutWaiting)
{
    ThreadNotingTarget bridge;
    HeadlessSetUp headless(bridge);
    Platform::PumpedMainQueue& queue = headless.mainQueue();

    // The worker returns although nothing pumps the main queue meanwhile.
    std::thread([] { RightPanelCloseWithAnimation(); }).join();
    // Still 0 after the worker has ended, so the close was queued and not run on the worker.
    EXPECT_EQ(bridge.m_rightOnMain, 0);
    EXPECT_EQ(queue.Pump(), 1);
    EXPECT_EQ(bridge.m_rightOnMain, 1);
}

TEST(BridgeMainThread, WaitingFunctionsCalledOnTheMainThreadRunAtOnce)
{
    ThreadNotingTarget bridge;
    HeadlessSetUp headless(bridge);
    Platform::PumpedMainQueue& queue = headless.mainQueue();

    // Queueing and then waiting would deadlock here, because this thread is the one that pumps.
    // The call must run the work directly.
    BottomPanelCloseWithAnimation();
    RightPanelCloseWithAnimation();
    EXPECT_EQ(bridge.m_bottomOnMain, 1);
    EXPECT_EQ(bridge.m_rightOnMain, 1);
    EXPECT_EQ(queue.Pending(), 0u);
}
