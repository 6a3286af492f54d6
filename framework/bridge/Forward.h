#pragma once
// How a bridge function reaches the installed target: the one call, or the
// empty answer when no target is installed.

#include "framework/bridge/BridgeTarget.h"
#include "platform/dispatch/MainQueue.h"

#include <type_traits>
#include <utility>

template <class R, class... Params, class... Args>
R Forward(R (BridgeTarget::*operation)(Params...), Args&&... args)
{
    BridgeTarget* target = BridgeTarget::Installed();
    if constexpr (std::is_void_v<R>) {
        if (target)
            (target->*operation)(std::forward<Args>(args)...);
    } else {
        return target ? (target->*operation)(std::forward<Args>(args)...) : R{};
    }
}

// Hands the operation to the main thread with the values of the call. The
// work looks the target up again when it runs, so a target taken away in
// between is never reached. Nothing is posted without a target.
template <class... Params, class... Args>
void PostToMainThread(void (BridgeTarget::*operation)(Params...), Args... args)
{
    if (!BridgeTarget::Installed())
        return;
    Platform::PostToMainThread([operation, args...] {
        if (BridgeTarget* target = BridgeTarget::Installed())
            (target->*operation)(args...);
    });
}

// The same, waiting until the main thread has run it (at once on the main thread).
template <class... Params, class... Args>
void RunOnMainThreadAndWait(void (BridgeTarget::*operation)(Params...), Args... args)
{
    if (!BridgeTarget::Installed())
        return;
    Platform::RunOnMainThreadAndWait([operation, args...] {
        if (BridgeTarget* target = BridgeTarget::Installed())
            (target->*operation)(args...);
    });
}
