/*
 * Passes a block to the platform's main-thread call, ignoring an empty function.
 */
#include "framework/system/MainThread.h"

#include "platform/dispatch/MainQueue.h"

void RunOnMainThread(const std::function<void()>& block)
{
    if (!block)
        return;
    Platform::RunOnMainThreadAndWait(block);
}
