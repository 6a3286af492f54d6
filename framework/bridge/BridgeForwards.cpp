// The plain hand-offs, made from the operation lists.
#include "framework/bridge/BridgeForwards.h"

#include "framework/bridge/Forward.h"

// Pastes the operation's kind onto the macro name, so PLAIN generates a body and HAND generates
// none.
#define MELVANE_DEFINE_FORWARD(C, kind, R, Name, Params, Args) MELVANE_DEFINE_FORWARD_##kind(C, R, Name, Params, Args)
// The receiver is looked up once per call, so the null check and the call use the same pointer.
#define MELVANE_DEFINE_FORWARD_PLAIN(C, R, Name, Params, Args) \
    R Name Params                                              \
    {                                                          \
        C* receiver = BridgeReceiver<C>();                     \
        if (!receiver)                                         \
            return EmptyAnswer<R>();                           \
        return receiver->Name Args;                            \
    }
#define MELVANE_DEFINE_FORWARD_HAND(C, R, Name, Params, Args)

// Kind is unused here; Operations is itself a macro that applies the definer to each entry.
#define MELVANE_DEFINE_FORWARDS(Class, Kind, Operations) Operations(MELVANE_DEFINE_FORWARD, Class)
MELVANE_RECEIVERS(MELVANE_DEFINE_FORWARDS)
