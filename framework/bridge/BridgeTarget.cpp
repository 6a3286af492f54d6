#include "framework/bridge/BridgeTarget.h"

#include <atomic>

namespace {
// Read from timer and worker threads as well as the main thread.
std::atomic<BridgeTarget*> g_target{nullptr};
}

BridgeTarget* BridgeTarget::Installed()
{
    return g_target.load(std::memory_order_acquire);
}

void BridgeTarget::Install(BridgeTarget* target)
{
    g_target.store(target, std::memory_order_release);
}
