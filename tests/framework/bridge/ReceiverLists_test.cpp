// Checks over the operation lists themselves: every operation of every
// receiver reaches the recording hub, by its interface and, for the plain
// ones, by its bridge function; and a hub without receivers hears nothing.

#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

using TestSupport::RecordingHub;

namespace {

// Calls the operation with an empty value of each parameter type.
template <class C, class R, class... Params>
void CallWithEmptyArguments(C* receiver, R (C::*operation)(Params...))
{
    (receiver->*operation)(std::decay_t<Params>{}...);
}

// Overload for the free bridge functions. The decay strips references and const, so a const
// reference parameter gets a temporary that lives until the call returns.
template <class R, class... Params>
void CallWithEmptyArguments(R (*function)(Params...))
{
    function(std::decay_t<Params>{}...);
}

struct Operation {
    const char* receiver;
    const char* name;
    bool plain;
};

// Expands to one initializer with its trailing comma, so the expansions can follow each other
// inside the array braces. The kind is a bare token in the lists, hence it is turned into text
// before it is compared.
#define MELVANE_LIST_OPERATION(C, kind, R, Name, Params, Args) {#C, #Name, std::string(#kind) == "PLAIN"},
#define MELVANE_LIST_RECEIVER(Class, Kind, Operations) Operations(MELVANE_LIST_OPERATION, Class)
const Operation kOperations[] = {MELVANE_RECEIVERS(MELVANE_LIST_RECEIVER)};

} // namespace

// The log identifies a call by its operation name alone, so a name shared by two receivers would
// make the checks below ambiguous. The lower bound on the count catches lists that expand to
// little or nothing.
TEST(ReceiverLists, EveryOperationHasOneNameAcrossAllReceivers)
{
    std::set<std::string> names;
    for (const Operation& op : kOperations)
        EXPECT_TRUE(names.insert(op.name).second) << op.name << " of " << op.receiver;
    EXPECT_GT(names.size(), 300u);
}

// The log is cleared before each call, so its front entry can only come from the operation under
// test. Casting the hub to the receiver class makes the call go through that interface.
TEST(ReceiverLists, TheRecordingHubLogsEveryOperationOfEveryReceiver)
{
    RecordingHub hub;
    ScopedBridgeHub installed(&hub);
    // Each call made through the receiver's interface, as the bridge makes it.
#define MELVANE_CHECK_RECORDED(C, kind, R, Name, Params, Args)                                     \
    {                                                                                              \
        hub.ClearCalls();                                                                          \
        CallWithEmptyArguments(static_cast<C*>(&hub), &C::Name);                                   \
        const std::vector<std::string> names = hub.CallNames();                                    \
        EXPECT_TRUE(!names.empty() && names.front() == #Name) << #C "::" #Name;                    \
    }
// MELVANE_RECEIVERS hands over each receiver's class and operation list, and the list then applies
// the check macro to its entries. A new list entry is thereby tested without a change here.
#define MELVANE_CHECK_RECEIVER(Class, Kind, Operations) Operations(MELVANE_CHECK_RECORDED, Class)
    MELVANE_RECEIVERS(MELVANE_CHECK_RECEIVER)
#undef MELVANE_CHECK_RECEIVER
#undef MELVANE_CHECK_RECORDED
}

TEST(ReceiverLists, EveryPlainBridgeFunctionReachesItsReceiver)
{
    RecordingHub hub;
    ScopedBridgeHub installed(&hub);
// Pastes the kind onto the macro name to choose the body: PLAIN entries make a call, HAND entries
// expand to nothing.
#define MELVANE_CHECK_FORWARD(C, kind, R, Name, Params, Args) MELVANE_CHECK_FORWARD_##kind(R, Name, Params)
#define MELVANE_CHECK_FORWARD_HAND(R, Name, Params)
// The cast to the listed signature selects that exact overload of the global function, so a bridge
// function whose types differ from its list entry fails to compile here.
#define MELVANE_CHECK_FORWARD_PLAIN(R, Name, Params)                                               \
    {                                                                                              \
        hub.ClearCalls();                                                                          \
        CallWithEmptyArguments(static_cast<R(*) Params>(&::Name));                                 \
        const std::vector<std::string> names = hub.CallNames();                                    \
        EXPECT_TRUE(!names.empty() && names.front() == #Name) << #Name;                            \
    }
#define MELVANE_CHECK_RECEIVER(Class, Kind, Operations) Operations(MELVANE_CHECK_FORWARD, Class)
    MELVANE_RECEIVERS(MELVANE_CHECK_RECEIVER)
#undef MELVANE_CHECK_RECEIVER
}

TEST(ReceiverLists, WithoutReceiversNoPlainBridgeFunctionReachesTheHub)
{
    RecordingHub hub;
    ScopedBridgeHub installed(&hub);
    // The hub itself stays installed; only its receivers go. The bridge functions must therefore
    // cope with a missing receiver, not just with a missing hub.
    hub.RemoveAllReceivers();
#define MELVANE_CHECK_RECEIVER(Class, Kind, Operations) Operations(MELVANE_CHECK_FORWARD, Class)
#undef MELVANE_CHECK_FORWARD_PLAIN
// Only this body is replaced. MELVANE_CHECK_FORWARD and the HAND variant are still defined from
// the test above, and the dispatch picks up whichever PLAIN body is current when the list expands.
#define MELVANE_CHECK_FORWARD_PLAIN(R, Name, Params)                                               \
    CallWithEmptyArguments(static_cast<R(*) Params>(&::Name));
    MELVANE_RECEIVERS(MELVANE_CHECK_RECEIVER)
    EXPECT_EQ(hub.CallNames(), std::vector<std::string>{});
}

TEST(ReceiverLists, ARemovedReceiverAnswersEmptyWhileTheOthersStillHear)
{
    RecordingHub hub;
    ScopedBridgeHub installed(&hub);
    hub.Script("GetTouchCount", int32_t{3});
    hub.Script("GetZoomFactor", 1.5f);
    EXPECT_EQ(GetTouchCount(), 3);
    hub.Remove<NotationViewReceiver>();
    // The scripted 3 must no longer be given: the call finds no receiver, yields 0 and leaves no
    // entry, which is why GetTouchCount is logged once below although it is called twice.
    EXPECT_EQ(GetTouchCount(), 0);
    EXPECT_EQ(GetZoomFactor(), 1.5f) << "the scroll view is still there";
    EXPECT_EQ(hub.CallNames(), (std::vector<std::string>{"GetTouchCount", "GetZoomFactor"}));
}

TEST(ReceiverLists, TheRecordingHubAnswersForTheHubFromItsStateUnlessScripted)
{
    RecordingHub hub;
    ScopedBridgeHub installed(&hub);
    SetDoubleDotStatus(true);
    EXPECT_TRUE(GetDoubleDotStatus());
    // A scripted answer wins over the remembered state, which is still true from the setter. Both
    // reads are logged, scripted or not.
    hub.Script("GetDoubleDotStatus", false);
    EXPECT_FALSE(GetDoubleDotStatus());
    EXPECT_EQ(hub.CallNames(),
              (std::vector<std::string>{"SetDoubleDotStatus", "GetDoubleDotStatus", "GetDoubleDotStatus"}));
}
