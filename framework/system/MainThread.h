#pragma once
// Running core work on the main thread.

#include <functional>

// On the main thread runs the block at once; on any other thread runs it on
// the main queue and waits for it to finish. Must not be called while the
// main thread waits for the caller.
void RunOnMainThread(const std::function<void()>& block);
