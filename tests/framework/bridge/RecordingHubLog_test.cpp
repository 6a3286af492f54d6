/*
 * Tests the call log of the recording hub, which other tests rely on to see what reached the
 * bridge. A reader keeps the number of calls of one operation it has already seen and asks for
 * those made since, so it can poll without clearing the log. The first test checks counts, slices
 * and clearing on one thread, the second polls while another thread is still logging. Arguments
 * are compared as the text the log stores.
 */
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using TestSupport::BridgeCall;
using TestSupport::RecordingHub;

// Reduces calls to their first argument for short comparisons. The checked access throws if a call
// was logged without arguments.
std::vector<std::string> FirstArgs(const std::vector<BridgeCall>& calls)
{
    std::vector<std::string> args;
    for (const BridgeCall& call : calls)
        args.push_back(call.args.at(0));
    return args;
}

// The count and the calls since a count, each operation apart, among the
// others' calls.
TEST(RecordingHubLog, CallsSinceACountAreThatOperationsLaterCallsInOrder)
{
    RecordingHub hub;
    EXPECT_EQ(hub.CountOf("SetNotationPlayTime"), 0u);
    EXPECT_TRUE(hub.CallsTo("SetNotationPlayTime", 0).empty());
    hub.SetNotationPlayTime(10);
    hub.ShowSmallMessage(L"one");
    hub.SetNotationPlayTime(20);
    hub.SetNotationPlayTime(30);
    hub.ShowSmallMessage(L"two");

    EXPECT_EQ(hub.CountOf("SetNotationPlayTime"), 3u);
    EXPECT_EQ(hub.CountOf("ShowSmallMessage"), 2u);
    EXPECT_EQ(hub.CountOf("ScrollToGoal"), 0u);
    // A start equal to the count, 3, or beyond it, 7, gives an empty result rather than an error.
    const struct {
        size_t seen;
        std::vector<std::string> times;
    } cases[] = {{0, {"10", "20", "30"}}, {1, {"20", "30"}}, {2, {"30"}}, {3, {}}, {7, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(FirstArgs(hub.CallsTo("SetNotationPlayTime", c.seen)), c.times) << "since " << c.seen;
    EXPECT_EQ(hub.CallsTo("SetNotationPlayTime", 0), hub.CallsTo("SetNotationPlayTime"));
    EXPECT_EQ(FirstArgs(hub.CallsTo("ShowSmallMessage", 1)), std::vector<std::string>{"two"});
    EXPECT_EQ(hub.CallNames(), (std::vector<std::string>{"SetNotationPlayTime", "ShowSmallMessage",
                                                         "SetNotationPlayTime", "SetNotationPlayTime",
                                                         "ShowSmallMessage"}));

    // Clearing restarts the counts, so a count taken earlier must not be used afterwards; the next
    // call is found again from 0.
    hub.ClearCalls();
    EXPECT_EQ(hub.CountOf("SetNotationPlayTime"), 0u);
    EXPECT_TRUE(hub.CallsTo("SetNotationPlayTime", 0).empty());
    hub.SetNotationPlayTime(40);
    EXPECT_EQ(FirstArgs(hub.CallsTo("SetNotationPlayTime", 0)), std::vector<std::string>{"40"});
    EXPECT_EQ(hub.Calls(), (std::vector<BridgeCall>{{"SetNotationPlayTime", {"40"}}}));
}

// A loop that polls with its count sees every call another thread makes,
// once each, in the order made.
TEST(RecordingHubLog, APollingCountSeesEveryCallOfAnotherThreadOnce)
{
    RecordingHub hub;
    constexpr int kCalls = 2000;
    std::thread caller([&] {
        for (int i = 0; i < kCalls; ++i) {
            hub.SetNotationPlayTime(i);
            hub.ShowSmallMessage(L"between");
        }
    });
    std::vector<std::string> seenTimes;
    size_t seen = 0;
    // Advancing by the number of calls just returned makes each slice begin where the previous one
    // ended. A call returned twice would show up as a wrong size or a wrong time below.
    while (seen < kCalls) {
        const std::vector<BridgeCall> calls = hub.CallsTo("SetNotationPlayTime", seen);
        seen += calls.size();
        for (const std::string& time : FirstArgs(calls))
            seenTimes.push_back(time);
    }
    // Joined before the first assertion, since a failing ASSERT leaves the function and destroying
    // a joinable thread terminates the program. The last message may also be logged after the last
    // time was seen, so its count is final only now.
    caller.join();
    ASSERT_EQ(seenTimes.size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i)
        ASSERT_EQ(seenTimes[i], std::to_string(i));
    EXPECT_EQ(hub.CountOf("ShowSmallMessage"), static_cast<size_t>(kCalls));
}

} // namespace
