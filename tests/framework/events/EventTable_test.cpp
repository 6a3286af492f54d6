/*
 * Raises events and compares what the listeners recorded, in a string or a vector, with the walk
 * the table is expected to make. The table is reached through static calls and outlasts a single
 * test, so the fixture and Walk both empty the list of kId. A case registers listeners that a Walk
 * owns and then raises the event; they run inside that call, so the log is complete when it
 * returns. A list must be emptied before the Walk owning its listeners dies.
 */
#include "framework/events/EventTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using AppEngine::EventId;
using AppEngine::EventListenerTable;
using AppEngine::ListenerBase;

namespace {

// An id that nothing else in the program listens to.
constexpr EventId kId = 100;

// Listeners log their names into one string, so each case states the whole
// walk it expects. The table never owns a listener: the walk keeps every one
// it makes, and when it ends it empties the test's list and deletes them.
struct Walk {
    std::string log;
    // Members are destroyed after the destructor body has emptied the list, so the table is not
    // left pointing at deleted listeners. Ownership here also keeps a listener alive while it
    // empties the list it is being called from.
    std::vector<std::unique_ptr<ListenerBase>> made;
    // What a listener that registers its own successor calls again.
    std::function<void()> again;
    int count = 0;

    Walk() = default;
    // Listeners made by Named hold the address of this Walk and would go on writing to the old one
    // after a copy. Deleting the copy operations also means no move is supplied.
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;
    ~Walk() { EventListenerTable::ClearListeners(kId); }

    ListenerBase* Keep(ListenerBase* listener)
    {
        made.emplace_back(listener);
        return listener;
    }

    // Logs the name before running the extra function, so a listener that changes the list appears
    // ahead of those it adds. Both arguments are copied into the listener. The test for an empty
    // function is needed because calling one throws.
    ListenerBase* Named(const std::string& name, std::function<void()> also = {})
    {
        return Keep(new AppEngine::Listener([this, name, also] {
            log += name;
            if (also)
                also();
        }));
    }
};

struct WalkCase {
    std::string what;
    std::function<void(Walk&)> arrange;
    std::string expected;
};

class EventWalk : public ::testing::Test {
protected:
    void SetUp() override { EventListenerTable::ClearListeners(kId); }
    void TearDown() override { EventListenerTable::ClearListeners(kId); }
};

TEST_F(EventWalk, WalkCases)
{
    const std::vector<WalkCase> cases = {
        {"an empty list calls nothing", [](Walk&) {}, ""},
        {"registration order",
         [](Walk& w) {
             EventListenerTable::AddListener(kId, w.Named("A"));
             EventListenerTable::AddListener(kId, w.Named("B"));
             EventListenerTable::AddListener(kId, w.Named("C"));
         },
         "ABC"},
        {"a listener appended during the walk is called after the others",
         [](Walk& w) {
             // N is made when A runs and lands at position 2, behind B. A walk over a copy of the
             // list taken at the start would miss it and log AB.
             EventListenerTable::AddListener(kId, w.Named("A", [&w] {
                 EventListenerTable::AddListener(kId, w.Named("N"));
             }));
             EventListenerTable::AddListener(kId, w.Named("B"));
         },
         "ABN"},
        {"emptying the list ends the walk after that listener",
         [](Walk& w) {
             EventListenerTable::AddListener(kId, w.Named("A"));
             EventListenerTable::AddListener(kId, w.Named("B", [] { EventListenerTable::ClearListeners(kId); }));
             EventListenerTable::AddListener(kId, w.Named("C"));
         },
         "AB"},
        {"emptying and refilling continues with the new list from the next position",
         [](Walk& w) {
             EventListenerTable::AddListener(kId, w.Named("A"));
             // The position survives the refill: B ran at position 1, so the walk goes on at
             // position 2 of the list x, y, z and calls z alone.
             EventListenerTable::AddListener(kId, w.Named("B", [&w] {
                 EventListenerTable::ClearListeners(kId);
                 EventListenerTable::AddListener(kId, w.Named("x"));
                 EventListenerTable::AddListener(kId, w.Named("y"));
                 EventListenerTable::AddListener(kId, w.Named("z"));
             }));
         },
         "ABz"},
        {"the same listener twice is called twice",
         [](Walk& w) {
             ListenerBase* twice = w.Named("T");
             EventListenerTable::AddListener(kId, twice);
             EventListenerTable::AddListener(kId, w.Named("U"));
             EventListenerTable::AddListener(kId, twice);
         },
         "TUT"},
        {"a listener registered by another thread",
         [](Walk& w) {
             std::thread other([&w] { EventListenerTable::AddListener(kId, w.Named("O")); });
             other.join();
         },
         "O"},
        {"a listener registered by another thread during the walk",
         [](Walk& w) {
             EventListenerTable::AddListener(kId, w.Named("A", [&w] {
                 // The join happens inside the listener, so this case would hang if the walk held
                 // a lock that AddListener needs while calling out. It also keeps the two threads
                 // from touching the Walk at the same time.
                 std::thread other([&w] { EventListenerTable::AddListener(kId, w.Named("O")); });
                 other.join();
             }));
         },
         "AO"},
        {"a growing list keeps being read afresh",
         [](Walk& w) {
             // Each call appends another until there are 300: the list's
             // storage moves many times during the walk.
             w.again = [&w] {
                 // The count is raised before it is compared: runs 1 to 299 append another
                 // listener and run 300 does not, which gives 300 calls with the one registered at
                 // the start.
                 if (++w.count < 300)
                     EventListenerTable::AddListener(kId, w.Named("g", w.again));
             };
             EventListenerTable::AddListener(kId, w.Named("g", w.again));
         },
         std::string(300, 'g')},
    };
    for (const WalkCase& c : cases) {
        EventListenerTable::ClearListeners(kId);
        Walk walk;
        c.arrange(walk);
        AppEngine::FireEvent(kId);
        EXPECT_EQ(walk.log, c.expected) << c.what;
    }
}

TEST_F(EventWalk, ClearingForgetsEveryListener)
{
    Walk walk;
    EventListenerTable::AddListener(kId, walk.Named("A"));
    EventListenerTable::ClearListeners(kId);
    AppEngine::FireEvent(kId);
    AppEngine::FireEvent1(kId, 5);
    EXPECT_EQ(walk.log, "");
}

TEST_F(EventWalk, ValueEventsReachOnlyValueListeners)
{
    std::vector<uint64_t> values;
    std::vector<float> floats;
    int plainCalls = 0;
    Walk walk;
    EventListenerTable::AddListener(kId, walk.Keep(new AppEngine::Listener([&] { ++plainCalls; })));
    EventListenerTable::AddListener(
        kId, walk.Keep(AppEngine::MakeListener1<uint64_t>([&](uint64_t v) { values.push_back(v); })));
    EventListenerTable::AddListener(
        kId, walk.Keep(AppEngine::MakeListener1<float>([&](float f) { floats.push_back(f); })));

    // A float listener reads the first four bytes of the 64-bit value: the
    // way a float travels through this event on a little-endian machine.
    const uint64_t value = 0x1234567800000000ULL | std::bit_cast<uint32_t>(1.5f);
    // 1.5f has the bits 0x3FC00000, so the value raised is 0x123456783FC00000. The filled upper
    // half shows that the float listener ignores it and that the integer listener gets all 64
    // bits.
    AppEngine::FireEvent1(kId, value);
    EXPECT_EQ(plainCalls, 0);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], value);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[0], 1.5f);

    AppEngine::FireEvent(kId);
    EXPECT_EQ(plainCalls, 1);
    EXPECT_EQ(values.size(), 1u);
    EXPECT_EQ(floats.size(), 1u);
}

TEST_F(EventWalk, ValueWalkFollowsTheSameRules)
{
    std::vector<uint64_t> got;
    Walk walk;
    // Traced with 7: this listener stores 7 and appends another at position 2, the one at position
    // 1 stores 70, then the appended one stores 8 and empties the list, which ends the walk.
    EventListenerTable::AddListener(kId, walk.Keep(AppEngine::MakeListener1<uint64_t>([&](uint64_t v) {
        got.push_back(v);
        EventListenerTable::AddListener(kId, walk.Keep(AppEngine::MakeListener1<uint64_t>([&](uint64_t w) {
            got.push_back(w + 1);
            EventListenerTable::ClearListeners(kId);
        })));
    })));
    EventListenerTable::AddListener(
        kId, walk.Keep(AppEngine::MakeListener1<uint64_t>([&](uint64_t v) { got.push_back(v * 10); })));
    AppEngine::FireEvent1(kId, 7);
    EXPECT_EQ(got, (std::vector<uint64_t>{7, 70, 8}));
}

TEST_F(EventWalk, IdsAreSeparateAndUnknownIdsAreIgnored)
{
    Walk walk;
    EventListenerTable::AddListener(kId, walk.Named("A"));
    EventListenerTable::AddListener(kId + 1, walk.Named("B"));
    AppEngine::FireEvent(kId + 1);
    EXPECT_EQ(walk.log, "B");
    // Neither the fixture nor Walk empties this id. Without this line the table would keep a
    // pointer to B after the Walk has deleted it.
    EventListenerTable::ClearListeners(kId + 1);

    // kEventCount is the first id past the table, and 0xFFFFFFFF is the largest an id can be. The
    // log staying at B shows that neither X nor Y was stored where a raise finds it.
    EventListenerTable::AddListener(AppEngine::kEventCount, walk.Named("X"));
    EventListenerTable::AddListener(0xFFFFFFFFu, walk.Named("Y"));
    AppEngine::FireEvent(AppEngine::kEventCount);
    AppEngine::FireEvent1(0xFFFFFFFFu, 1);
    EventListenerTable::ClearListeners(AppEngine::kEventCount);
    EXPECT_EQ(walk.log, "B");

    // Both ends of the table are usable.
    EventListenerTable::AddListener(0, walk.Named("0"));
    EventListenerTable::AddListener(AppEngine::kEventCount - 1, walk.Named("L"));
    AppEngine::FireEvent(0);
    AppEngine::FireEvent(AppEngine::kEventCount - 1);
    EventListenerTable::ClearListeners(0);
    EventListenerTable::ClearListeners(AppEngine::kEventCount - 1);
    EXPECT_EQ(walk.log, "B0L");
}

} // namespace
