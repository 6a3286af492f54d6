#include "framework/bridge/BridgeHub.h"

namespace {
// Read from timer and worker threads as well as the main thread.
std::atomic<BridgeHub*> g_hub{nullptr};
}

BridgeHub* BridgeHub::Installed()
{
    return g_hub.load(std::memory_order_acquire);
}

void BridgeHub::Install(BridgeHub* hub)
{
    g_hub.store(hub, std::memory_order_release);
}
