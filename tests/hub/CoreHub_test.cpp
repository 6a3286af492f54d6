#include "hub/CoreHub.h"
#include "students/ClassAccount.h"
#include "hub/HeadlessSetUp.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/ResourceManager.h"
#include "framework/events/Listener.h"
#include "framework/timers/Timer.h"
#include "tests/support/TestPdf.h"
#include "platform/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <set>
#include <string>
#include <vector>

namespace {

// A hub whose right panel and play bar note what they are sent.
class PanelNotingHub : public CoreHub, public RightPanelReceiver, public PlayBarReceiver {
public:
    // The hub registers itself as its own receiver, so messages meant for the panels land in sent,
    // in the order they were made.
    PanelNotingHub()
    {
        setReceiver<RightPanelReceiver>(this);
        setReceiver<PlayBarReceiver>(this);
    }
    // This body runs before CoreHub's destructor, so the base no longer has a receiver pointing at
    // the derived part while it ends.
    ~PanelNotingHub() override
    {
        setReceiver<RightPanelReceiver>(nullptr);
        setReceiver<PlayBarReceiver>(nullptr);
    }
    void ResetUndoRedo() override { sent.push_back("resetUndoRedo"); }
    void RightPanelInitTempo(CantavoCore::Song*) override { sent.push_back("initTempo"); }
    void PressStop() override { sent.push_back("pressStop"); }
    std::vector<std::string> sent;
};

// Four distinct, aligned addresses, for indexes 0 to 3. There are no objects behind them.
alignas(8) char g_objects[4][8];
// The result may be stored and compared but not dereferenced. The same index gives the same
// address whatever the type.
template <class T>
T* Fake(int i)
{
    return reinterpret_cast<T*>(g_objects[i]);
}

} // namespace

TEST(CoreHub, PitchOffsetKeepsOnlyZeroAndMinusOne)
{
    struct Case {
        int32_t given;
        int32_t kept;
    };
    const Case cases[] = {{5, 0}, {-1, -1}, {0, 0}, {1, 0}, {-2, 0}, {-1, -1}};
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    // Starting from -1 makes the first case count: 5 has to overwrite it with 0, not just be
    // ignored.
    SetPitchOffset(-1);
    for (const Case& c : cases) {
        SetPitchOffset(c.given);
        EXPECT_EQ(hub.getPitchOffset(), c.kept) << c.given;
    }
}

TEST(CoreHub, CurrentSongMakesTheRightPanelFollowIt)
{
    PanelNotingHub hub;
    ScopedBridgeHub installed(&hub);
    EXPECT_EQ(GetCurrentSong(), nullptr);

    CantavoCore::Song song;
    SetCurrentSong(&song);
    EXPECT_EQ(GetCurrentSong(), &song);
    EXPECT_EQ(hub.sent, (std::vector<std::string>{"resetUndoRedo", "initTempo"}));

    // Emptied so that the check below sees only what clearing the song sends, which is nothing.
    hub.sent.clear();
    SetCurrentSong(nullptr);
    EXPECT_EQ(GetCurrentSong(), nullptr);
    EXPECT_TRUE(hub.sent.empty());
}

TEST(CoreHub, TheOutgoingSongKeepsItsViewModeForItsReturn)
{
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    CantavoCore::Song first;
    CantavoCore::Song second;
    // The two modes differ so that a copy can be seen. Becoming current leaves the saved 1 alone;
    // being replaced by the second song copies viewMode 2 over it.
    first.layout.viewMode = 2;
    first.layout.savedViewMode = 1;
    SetCurrentSong(&first);
    EXPECT_EQ(first.layout.savedViewMode, 1) << "the incoming song's is left alone";
    SetCurrentSong(&second);
    EXPECT_EQ(first.layout.savedViewMode, 2);
    EXPECT_EQ(second.layout.savedViewMode, 0);
    second.layout.viewMode = 1;
    // Clearing the current song counts as leaving too, so the second song's mode 1 is saved.
    SetCurrentSong(nullptr);
    EXPECT_EQ(second.layout.savedViewMode, 1);
}

TEST(CoreHub, StopButtonPressGoesToThePlayBar)
{
    PanelNotingHub hub;
    ScopedBridgeHub installed(&hub);
    PressPlayBarStopButton();
    EXPECT_EQ(hub.sent, std::vector<std::string>{"pressStop"});
}

TEST(CoreHub, KeepsWhatItIsGiven)
{
    CoreHub hub;
    ScopedBridgeHub installed(&hub);

    SetSongToOpen("/home/user/Songs/Blue.mv3");
    EXPECT_EQ(GetSongToOpen(), "/home/user/Songs/Blue.mv3");
    // Different indexes for the current and the next activity would reveal a hub that kept both in
    // one field.
    SetCurrentActivity(Fake<CantavoCore::Activity>(0));
    SetNextActivity(Fake<CantavoCore::Activity>(1));
    EXPECT_EQ(GetCurrentActivity(), Fake<CantavoCore::Activity>(0));
    EXPECT_EQ(hub.nextActivity(), Fake<CantavoCore::Activity>(1));
    SetRequestedActivityID(0xDEADBEEF);
    EXPECT_EQ(hub.requestedActivityID(), 0xDEADBEEFu);

    SetDoubleDotStatus(true);
    SetControlSelectedState(true);
    EXPECT_TRUE(GetDoubleDotStatus());
    EXPECT_TRUE(GetControlSelected());
    SetControlSelectedState(false);
    EXPECT_FALSE(GetControlSelected());

    EXPECT_FALSE(GetShiftState());
    hub.setShiftState(true);
    EXPECT_TRUE(GetShiftState());

    hub.setBarsForNothing(2);
    hub.setDefaultTupletMarking(1);
    EXPECT_EQ(GetBarsForNothing(), 2);
    EXPECT_EQ(GetDefaultTupletMarking(), 1);

    SetUseOrvellesState(true);
    EXPECT_TRUE(hub.getUseOrvellesState());
    // The account is read back through ClassAccount, which shows that it takes its value from the
    // installed hub. Setting an empty name clears it again.
    SetOrvellesAccount(L"myclass");
    EXPECT_EQ(ClassAccount::HubAccount(), L"myclass");
    SetOrvellesAccount(L"");
    EXPECT_EQ(ClassAccount::HubAccount(), L"");

    hub.setMessagedActivity(Fake<CantavoCore::Activity>(2));
    EXPECT_EQ(GetMessagedActivity(), Fake<CantavoCore::Activity>(2));

    EXPECT_EQ(GetCurrentDrawingContext(), nullptr);
    hub.setCurrentDrawingContext(Fake<Platform::DrawingContext>(1));
    EXPECT_EQ(GetCurrentDrawingContext(), Fake<Platform::DrawingContext>(1));
}

TEST(CoreHub, DefaultsOfAFreshHub)
{
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    EXPECT_TRUE(SoundNotesAtEntry());
    EXPECT_EQ(hub.thisProgram(), 235);
    EXPECT_EQ(GetStudentReport(), nullptr);
    EXPECT_EQ(GetFileToOpen(), "");
    EXPECT_EQ(GetStaffItemClipboard(), nullptr);
    EXPECT_EQ(GetChordItemClipboard(), nullptr);
    EXPECT_EQ(GetTextItemClipboard(), nullptr);
    // No MIDI handler yet: nothing to send to, and nothing breaks.
    SetSongGMInstruments(Fake<CantavoCore::Song>(0));
}

TEST(CoreHub, KeyboardKeysWaitForAKeyboard)
{
    CoreHub hub;
    HeadlessSetUp headless(hub);
    Platform::PumpedMainQueue& queue = headless.mainQueue();
    // Without a keyboard the key press is dropped, not kept for later: the queue stays empty, and
    // after a keyboard is set the second press posts exactly one task.
    ShowKeyboardKeyDown(200);
    EXPECT_EQ(queue.Pending(), 0u);
    hub.setKeyboard(Fake<CantavoCore::Keyboard>(0));
    EXPECT_EQ(GetKeyboardObject(), Fake<CantavoCore::Keyboard>(0));
    ShowKeyboardKeyDown(200);
    EXPECT_EQ(queue.Pending(), 1u);
    queue.Pump();
}

TEST(CoreHub, TimersAreMadeOnceEachWithItsName)
{
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    // The first request makes the timer. The free function and the hub's own getter must then give
    // that same pointer.
    AppEngine::Timer* task = GetActivityTaskTimer();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(GetActivityTaskTimer(), task);
    EXPECT_EQ(hub.getActivityTaskTimer(), task);

    struct Case {
        AppEngine::Timer* timer;
        const char* name;
    };
    const Case cases[] = {
        {task, "activitytasktimer"},
        {hub.getBlinkTimer(), "blinktimer"},
        {hub.getIdleTimer(), "idletimer"},
        {hub.getDelayedTaskTimer(), "delayedtasktimer"},
        {hub.getDelayedTaskTimer2(), "delayedtasktimer2"},
        {hub.getInsertionPointTimer(), "insertionpointtimer"},
        {hub.getProgressTimer(), "progressTimer"},
    };
    // A set drops duplicates, so a size of 7 at the end proves that no two getters share a timer.
    std::set<AppEngine::Timer*> distinct;
    for (const Case& c : cases) {
        ASSERT_NE(c.timer, nullptr) << c.name;
        distinct.insert(c.timer);
        // The label's last component is the timer's name.
        const std::string& label = c.timer->name;
        // If a label has no dot, rfind gives npos, and adding 1 wraps it to 0, so the whole label
        // is compared.
        EXPECT_EQ(label.substr(label.rfind('.') + 1), c.name);
        EXPECT_FALSE(c.timer->IsRunning()) << c.name;
    }
    EXPECT_EQ(distinct.size(), 7u);
    EXPECT_EQ(hub.getBlinkTimer(), cases[1].timer);
}

TEST(CoreHub, ItsTimersEndBeforeTheStateTheirListenersRead)
{
    // Held by pointer so that the test can end the hub at a chosen moment, while the counter that
    // the listener writes to is still alive.
    auto hub = std::make_unique<CoreHub>();
    CoreHub* raw = hub.get();
    std::atomic<int> ticks{0};
    AppEngine::Timer* blink = hub->getBlinkTimer();
    blink->SetInterval(1'000'000);
    blink->listener = new AppEngine::Listener([raw, &ticks] {
        // Reads the hub, as the blink and idle listeners do.
        (void)raw->GetCurrentSong();
        ++ticks;
    });
    blink->Start();
    // Waiting for three ticks makes sure that the timer is really running when the hub is
    // destroyed. The counter is atomic because this loop reads it while the listener adds to it.
    while (ticks.load() < 3)
        std::this_thread::yield();
    hub.reset();
    // Taken after the hub has gone. A timer that outlived it would raise the count during the
    // sleep.
    const int atEnd = ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks.load(), atEnd) << "no tick after the hub's end";
}

namespace {

// An item that notes when it is deleted, in order.
class NotingItem : public CantavoCore::StaffItem {
public:
    // The vector is borrowed and has to outlive the item, whose destructor writes to it.
    NotingItem(std::vector<int>* deleted, int id) : m_deleted(deleted), m_id(id) {}
    ~NotingItem() override { m_deleted->push_back(m_id); }

private:
    std::vector<int>* m_deleted;
    int m_id;
};

// Links the items both ways in the order of the ids and returns the first, or null for an empty
// list. The items are plain allocations, so whoever receives the chain must delete it.
CantavoCore::StaffItem* Chain(std::vector<int>* deleted, std::initializer_list<int> ids)
{
    CantavoCore::StaffItem* first = nullptr;
    CantavoCore::StaffItem* last = nullptr;
    for (int id : ids) {
        auto* item = new NotingItem(deleted, id);
        if (last) {
            last->next = item;
            item->previous = last;
        } else {
            first = item;
        }
        last = item;
    }
    return first;
}

} // namespace

TEST(CoreHub, StaffItemClipboardOwnsItsChain)
{
    // Declared outside the block because the hub deletes its last chain at the block's end and the
    // items still write here.
    std::vector<int> deleted;
    {
        CoreHub hub;
        ScopedBridgeHub installed(&hub);
        CantavoCore::StaffItem* first = Chain(&deleted, {1, 2, 3});
        SetStaffItemClipboard(first);
        EXPECT_EQ(GetStaffItemClipboard(), first);

        // Handing the same chain again keeps it.
        SetStaffItemClipboard(first);
        EXPECT_TRUE(deleted.empty());

        // A new chain replaces the old: the following items go, then the first.
        CantavoCore::StaffItem* second = Chain(&deleted, {4, 5});
        SetStaffItemClipboard(second);
        // For the chain 1, 2, 3 the followers 2 and 3 go in order and the head 1 last.
        EXPECT_EQ(deleted, (std::vector<int>{2, 3, 1}));
        EXPECT_EQ(GetStaffItemClipboard(), second);

        // Null empties the clipboard and deletes the chain.
        SetStaffItemClipboard(nullptr);
        // The list keeps growing: after 2, 3, 1 from the first chain come 5, the follower, and 4,
        // the head.
        EXPECT_EQ(deleted, (std::vector<int>{2, 3, 1, 5, 4}));
        EXPECT_EQ(GetStaffItemClipboard(), nullptr);

        SetStaffItemClipboard(Chain(&deleted, {6}));
    }
    // The hub's chain goes with the hub.
    EXPECT_EQ(deleted.back(), 6);
}

namespace {

// A text item that notes its deletion.
class CountedText : public CantavoCore::TextItem {
public:
    // The item belongs to no staff, so its base gets null.
    CountedText(std::vector<int>* deleted, int id) : TextItem(nullptr), m_deleted(deleted), m_id(id) {}
    ~CountedText() override { m_deleted->push_back(m_id); }

private:
    std::vector<int>* m_deleted;
    int m_id;
};

} // namespace

TEST(CoreHub, TextItemClipboardOwnsItsChain)
{
    std::vector<int> deleted;
    {
        CoreHub hub;
        ScopedBridgeHub installed(&hub);
        auto* first = new CountedText(&deleted, 1);
        CantavoCore::TextItem::AppendToList(first, new CountedText(&deleted, 2));
        SetTextItemClipboard(first);
        SetTextItemClipboard(first); // the same chain again is kept
        EXPECT_TRUE(deleted.empty());
        EXPECT_EQ(GetTextItemClipboard(), first);

        SetTextItemClipboard(new CountedText(&deleted, 3));
        // Same order as for staff items: the follower 2 goes before the head 1.
        EXPECT_EQ(deleted, (std::vector<int>{2, 1}));
    }
    // Item 3 was still on the clipboard when the block ended, so the hub deleted it.
    EXPECT_EQ(deleted, (std::vector<int>{2, 1, 3}));
}

TEST(CoreHub, SamplerIsMadeOnceFromTheResourceManager)
{
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    EXPECT_EQ(GetMusicSynth(), nullptr); // no resource manager yet
    // The folder doesn't exist, yet a synth is made below: the hub needs a manager, not files.
    AppEngine::ResourceManager manager("/nowhere/");
    AppEngine::ScopedResourceManager served(&manager);
    AppEngine::MidiResource* synth = GetMusicSynth();
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(GetMusicSynth(), synth);
}

TEST(CoreHub, SongResourceLookUpAnswersOnlyForSongs)
{
    const std::string folder = TestSupport::FreshTempFolder("song-resource-lookup");
    for (const char* name : {"Blues.mv3", "notes.txt"}) {
        // The name is appended without a separator, so the folder's path has to end in one.
        std::ofstream file(folder + name, std::ios::binary);
        file << "not a real song";
    }
    EXPECT_EQ(GetSongResourceSong("Blues.mv3"), nullptr) << "no hub, no manager";

    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    AppEngine::ResourceManager manager(folder);
    manager.RegisterExtension(".mv3", AppEngine::kSongResource);
    manager.RegisterExtension(".txt", AppEngine::kTextResource);
    manager.LoadResourceFolder();
    AppEngine::ScopedResourceManager served(&manager);

    // Proves that the manager knows the file, so the null below comes from its kind and not from a
    // failed look-up.
    ASSERT_NE(manager.GetResource("notes.txt"), nullptr);
    EXPECT_EQ(GetSongResourceSong("notes.txt"), nullptr) << "a text file has no song";
    EXPECT_EQ(GetSongResourceSong("Missing.mv3"), nullptr);
    // Unreadable bytes give no song either.
    ASSERT_NE(manager.GetResource("Blues.mv3"), nullptr);
    EXPECT_EQ(GetSongResourceSong("Blues.mv3"), nullptr);
}

TEST(CoreHub, ChordClipboardOwnsItsChain)
{
    CoreHub hub;
    ScopedBridgeHub installed(&hub);
    auto* first = new CantavoCore::ChordObject(1);
    first->next = new CantavoCore::ChordObject(2);
    SetChordItemClipboard(first);
    SetChordItemClipboard(first); // the same chain stays
    EXPECT_EQ(GetChordItemClipboard(), first);
    // The follower is still readable after the chain was handed over twice, so the second call
    // deleted nothing.
    EXPECT_EQ(GetChordItemClipboard()->next->chordType, 2);

    // Chords don't note their deletion, so from here the test sees only which pointer the
    // clipboard holds.
    auto* second = new CantavoCore::ChordObject(3);
    SetChordItemClipboard(second);
    EXPECT_EQ(GetChordItemClipboard(), second);
    SetChordItemClipboard(nullptr);
    EXPECT_EQ(GetChordItemClipboard(), nullptr);
    SetChordItemClipboard(new CantavoCore::ChordObject(4)); // goes with the hub
}
