#pragma once
// What the bridge asks for its receivers: the installed hub answers which
// receiver of each kind exists. The program installs the hub that its
// application object owns, tests a recording hub, a headless tool the core
// hub alone. A receiver registers itself with the hub when it is built and
// takes itself away before it goes; the table is read from timer threads.

#include "framework/bridge/Receivers.h"

#include <atomic>
#include <cstddef>

class BridgeHub {
public:
    BridgeHub() = default;
    virtual ~BridgeHub() = default;
    BridgeHub(const BridgeHub&) = delete;
    BridgeHub& operator=(const BridgeHub&) = delete;

    // The installed hub, or null. Not owned; install null before the hub goes.
    static BridgeHub* Installed();
    static void Install(BridgeHub* hub);

    // The receiver of that interface, or null when the hub has none.
    template <class R>
    R* receiver() const
    {
        return static_cast<R*>(m_receivers[Index<R>()].load(std::memory_order_acquire));
    }
    // Registers the receiver of its kind (null takes it away), replacing any other.
    template <class R>
    void setReceiver(R* receiver)
    {
        m_receivers[Index<R>()].store(receiver, std::memory_order_release);
    }

private:
    template <class R>
    static constexpr size_t Index()
    {
        return static_cast<size_t>(R::kKind);
    }

    std::atomic<Receiver*> m_receivers[static_cast<size_t>(ReceiverKind::Count)] = {};
};

// The installed hub's receiver of that interface, or null.
template <class R>
R* BridgeReceiver()
{
    BridgeHub* hub = BridgeHub::Installed();
    return hub ? hub->receiver<R>() : nullptr;
}

// Installs a hub for the lifetime of the guard (tests, tools).
class ScopedBridgeHub {
public:
    explicit ScopedBridgeHub(BridgeHub* hub) : m_previous(BridgeHub::Installed()) { BridgeHub::Install(hub); }
    ~ScopedBridgeHub() { BridgeHub::Install(m_previous); }
    ScopedBridgeHub(const ScopedBridgeHub&) = delete;
    ScopedBridgeHub& operator=(const ScopedBridgeHub&) = delete;

private:
    BridgeHub* m_previous;
};
