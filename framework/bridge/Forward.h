#pragma once
// How a bridge function reaches its receiver: the one call to the installed
// hub's receiver of the operation's interface, or the empty answer when
// there is no hub or no such receiver.

#include "framework/bridge/BridgeHub.h"
#include "platform/dispatch/MainQueue.h"

#include <utility>

template <class C, class R, class... Params, class... Args>
R Forward(R (C::*operation)(Params...), Args&&... args)
{
    C* receiver = BridgeReceiver<C>();
    if (!receiver)
        return EmptyAnswer<R>();
    return (receiver->*operation)(std::forward<Args>(args)...);
}

// Hands the operation to the main thread with the values of the call. The
// work looks the receiver up when it runs, so a receiver taken away or
// registered in between is found as it is then. Nothing is posted without a hub.
template <class C, class... Params, class... Args>
void PostToMainThread(void (C::*operation)(Params...), Args... args)
{
    if (!BridgeHub::Installed())
        return;
    Platform::PostToMainThread([operation, args...] {
        if (C* receiver = BridgeReceiver<C>())
            (receiver->*operation)(args...);
    });
}

// The same, waiting until the main thread has run it (at once on the main thread).
template <class C, class... Params, class... Args>
void RunOnMainThreadAndWait(void (C::*operation)(Params...), Args... args)
{
    if (!BridgeHub::Installed())
        return;
    Platform::RunOnMainThreadAndWait([operation, args...] {
        if (C* receiver = BridgeReceiver<C>())
            (receiver->*operation)(args...);
    });
}
