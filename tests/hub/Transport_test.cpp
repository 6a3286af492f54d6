// The transport's state machine: which presses go between idle, playing and
// paused and which events they fire; what stopping resets; and the end of a
// play run, fired on the main thread, on a worker, after the transport went,
// and reached through a real run that plays to its end.

#include "hub/Transport.h"

#include "tests/hub/FakeTransportButtons.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestClock.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "framework/events/EventTable.h"
#include "framework/system/PlayRecordLock.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using CantavoCore::Transport;
using TestSupport::FakeTransportButtons;

namespace {

// Notes the play events in the order they fire, while it lives.
class EventLog {
public:
    // Makes one listener for each id, in the order of kIds. The listeners hold this object's
    // address, so the log must stay where it was built.
    EventLog()
    {
        for (const AppEngine::EventId id : kIds) {
            m_listeners.emplace_back(AppEngine::MakeListener([this, id] { fired.push_back(static_cast<int>(id)); }));
            AppEngine::EventListenerTable::AddListener(id, m_listeners.back().get());
        }
    }
    // Takes the listeners out of the table before the vector frees them, so the table doesn't keep
    // dead pointers. Index i pairs a listener with its id, as in the constructor.
    ~EventLog()
    {
        for (size_t i = 0; i < m_listeners.size(); ++i)
            AppEngine::EventListenerTable::RemoveListener(kIds[i], m_listeners[i].get());
    }
    std::vector<int> fired;

private:
    // The end of a run is not among these, so firing it in a test adds nothing to the log.
    static constexpr AppEngine::EventId kIds[] = {AppEngine::kEventPlayRequested, AppEngine::kEventPausePlay,
                                                  AppEngine::kEventResumePlay, AppEngine::kEventPlayStudentWork};
    std::vector<std::unique_ptr<AppEngine::ListenerBase>> m_listeners;
};

// The order of the members matters: the bridge exists before the set-up that installs it, and the
// buttons before the transport that keeps a reference to them.
struct TransportTest : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    CantavoCore::Activity activity;
    CantavoCore::Song song;
    FakeTransportButtons buttons;
    EventLog events;
    std::unique_ptr<Transport> transport = std::make_unique<Transport>(buttons);

    TransportTest()
    {
        bridge.SetCurrentSong(&song);
        bridge.SetCurrentActivity(&activity);
    }
    // The transport goes first, while the hub and buttons it uses are alive. The bridge outlives
    // the song and activity, so its pointers to them are cleared here, including the messaged
    // activity that a press of play sets.
    ~TransportTest() override
    {
        transport.reset();
        bridge.SetCurrentActivity(nullptr);
        bridge.SetCurrentSong(nullptr);
        bridge.setMessagedActivity(nullptr);
    }
};

enum class Start { Idle, Playing, Paused };
enum class Action { Play, StudentWork, Stop, StopButton };

} // namespace

TEST_F(TransportTest, EachPressGoesFromItsStateToTheNextAndFiresItsEvent)
{
    // Each row gives a start state, one press and everything expected after it. From idle, play
    // fires 3 and student work 51, but once a run is playing or paused both do the same: 5 to
    // pause, 12 to resume. While recording, play stops the run and fires nothing. Stopping when
    // idle doesn't reach the notation.
    const struct {
        Start start;
        bool recording;
        Action action;
        bool playing, paused;
        std::vector<int> fired;
        int playState;
        bool stopLit;
        size_t notationStops;
    } cases[] = {
        {Start::Idle, false, Action::Play, true, false, {3}, -1, true, 0},
        {Start::Idle, false, Action::StudentWork, true, false, {51}, -1, true, 0},
        {Start::Playing, false, Action::Play, false, true, {5}, 1, true, 0},
        {Start::Playing, false, Action::StudentWork, false, true, {5}, 1, true, 0},
        {Start::Playing, true, Action::Play, false, false, {}, 0, false, 1},
        {Start::Paused, false, Action::Play, true, false, {12}, -1, true, 0},
        {Start::Paused, false, Action::StudentWork, true, false, {12}, -1, true, 0},
        {Start::Playing, false, Action::Stop, false, false, {}, 0, false, 1},
        {Start::Paused, false, Action::StopButton, false, false, {}, 0, false, 1},
        {Start::Idle, false, Action::Stop, false, false, {}, 0, false, 0},
        {Start::Idle, false, Action::StopButton, false, false, {}, 0, false, 0},
    };
    for (const auto& c : cases) {
        // Both flags are written for every row, so the state left by the row before doesn't
        // matter.
        transport->setPlayingState(c.start == Start::Playing);
        transport->setPausedState(c.start == Start::Paused);
        song.input.recording.store(c.recording ? 1 : 0);
        events.fired.clear();
        bridge.ClearCalls();
        switch (c.action) {
        case Action::Play: transport->pressPlay(); break;
        case Action::StudentWork: transport->playStudentWork(); break;
        case Action::Stop: transport->pressStop(); break;
        case Action::StopButton: transport->stopButtonPressed(); break;
        }
        // The row number is the distance from the table's start, which works only because c is a
        // reference into the table and not a copy.
        const int row = static_cast<int>(&c - cases);
        EXPECT_EQ(transport->playing(), c.playing) << row;
        EXPECT_EQ(transport->paused(), c.paused) << row;
        EXPECT_EQ(events.fired, c.fired) << row;
        EXPECT_EQ(buttons.playState, c.playState) << row;
        EXPECT_EQ(buttons.stopLit, c.stopLit) << row;
        EXPECT_EQ(bridge.CountOf("NotationStop"), c.notationStops) << row;
        if (c.notationStops) {
            // The notation is stopped with false, whichever press caused it.
            EXPECT_EQ(bridge.CallsTo("NotationStop")[0].args, std::vector<std::string>{"false"}) << row;
        }
    }
    song.input.recording.store(0);
}

TEST_F(TransportTest, ThreePressesFromIdleFire3Then5Then12AndLeaveItPlaying)
{
    // Any value but 0 would do: it shows that starting to play resets the count.
    activity.exercise.examplesWithoutReplay = 7;
    transport->pressPlay();
    EXPECT_EQ(activity.exercise.examplesWithoutReplay, 0u);
    // Using at makes the test fail with an exception, not read past the end, if the call was never
    // made.
    EXPECT_EQ(bridge.CallsTo("SetNotationPlayMode").at(0).args, std::vector<std::string>{"1"});
    transport->pressPlay();
    transport->pressPlay();
    EXPECT_EQ(events.fired, (std::vector<int>{3, 5, 12}));
    EXPECT_TRUE(transport->playing());
    EXPECT_FALSE(transport->paused());
    // Starting to play also records which activity the play message is for.
    EXPECT_EQ(bridge.GetMessagedActivity(), &activity);
    // Every press ends with a redraw and the keyboard's focus.
    EXPECT_EQ(std::count(buttons.calls.begin(), buttons.calls.end(), "focus"), 3);
}

TEST_F(TransportTest, WithoutASongOrAnActivityPlayDoesNothingAtAll)
{
    // The first round has an activity but no song, the second a song but no activity. Either one
    // missing is enough to block play.
    for (const bool withSong : {false, true}) {
        bridge.SetCurrentSong(withSong ? &song : nullptr);
        bridge.SetCurrentActivity(withSong ? nullptr : &activity);
        buttons.calls.clear();
        transport->pressPlay();
        transport->playStudentWork();
        EXPECT_TRUE(events.fired.empty()) << withSong;
        EXPECT_TRUE(buttons.calls.empty()) << withSong;
        EXPECT_FALSE(transport->playing()) << withSong;
    }
}

TEST_F(TransportTest, StopWithoutAnActivityResetsTheButtonsOnly)
{
    bridge.SetCurrentActivity(nullptr);
    // The state and the buttons are set as if a run were on, so that the reset can be seen.
    transport->setPlayingState(true);
    buttons.playState = -1;
    buttons.stopLit = true;
    transport->stopButtonPressed();
    EXPECT_EQ(buttons.playState, 0);
    EXPECT_FALSE(buttons.stopLit);
    // Without an activity the stop ends before the part that clears the state: the buttons look
    // idle and the notation isn't called, but the playing flag stays. The message and the beat
    // marker are still taken away.
    EXPECT_TRUE(transport->playing());
    EXPECT_EQ(bridge.CountOf("NotationStop"), 0u);
    EXPECT_EQ(bridge.CountOf("EndSmallMessage"), 1u);
    EXPECT_EQ(bridge.CountOf("HideBeatMarker"), 1u);
}

TEST_F(TransportTest, OnlyTheStopButtonEndsTheMessageAndMarksInputReceived)
{
    activity.exercise.afterPlayAction = 4;
    transport->setPlayingState(true);
    transport->pressStop();
    EXPECT_EQ(activity.exercise.inputReceived, 0);
    EXPECT_EQ(bridge.CountOf("EndSmallMessage"), 0u);
    // The first stop cleared the playing state, so it is set again for the second.
    transport->setPlayingState(true);
    transport->stopButtonPressed();
    EXPECT_EQ(activity.exercise.inputReceived, 1);
    // The count covers the whole test, so 1 means that pressStop added none.
    EXPECT_EQ(bridge.CountOf("EndSmallMessage"), 1u);
}

TEST_F(TransportTest, PlayStartedLightsStopAndShowsPauseOnlyInNormalPlay)
{
    CantavoCore::Notation notation;
    bridge.setNotation(&notation);
    // Mode 1 is normal play and turns the play button to -1. Mode 4 leaves it at the 0 set below,
    // though the stop button is lit and the state becomes playing in both.
    for (const uint32_t mode : {1u, 4u}) {
        notation.playMode.store(mode);
        buttons.playState = 0;
        transport->setPausedState(true);
        transport->showPlayStarted();
        EXPECT_TRUE(transport->playing());
        EXPECT_FALSE(transport->paused());
        EXPECT_EQ(buttons.playState, mode == 1 ? -1 : 0) << mode;
        EXPECT_TRUE(buttons.stopLit);
        EXPECT_EQ(buttons.stopState, 1);
    }
    // The notation is a local and ends before the fixture's bridge, so the bridge must let go of
    // it here.
    bridge.setNotation(nullptr);
}

TEST_F(TransportTest, TheEndOfARunOnTheMainThreadResetsAtOnceEvenWhenIdle)
{
    for (const bool wasPlaying : {true, false}) {
        transport->setPlayingState(wasPlaying);
        // The buttons are put out of their idle look in both rounds, so the second shows that the
        // reset doesn't depend on a run being on.
        buttons.playVisible = false;
        buttons.playState = -1;
        buttons.stopLit = true;
        AppEngine::FireEvent(AppEngine::kEventPlayEnded);
        // Checked without pumping: an end fired on the main thread is handled inside FireEvent.
        EXPECT_FALSE(transport->playing());
        EXPECT_FALSE(transport->paused());
        EXPECT_TRUE(buttons.playVisible);
        EXPECT_EQ(buttons.playState, 0);
        EXPECT_FALSE(buttons.stopLit);
        EXPECT_EQ(buttons.stopState, 0);
    }
}

TEST_F(TransportTest, AnEndFiredByAWorkerReturnsAtOnceAndIsShownAfterThePump)
{
    transport->setPlayingState(true);
    buttons.playState = -1;
    std::thread worker([] { AppEngine::FireEvent(AppEngine::kEventPlayEnded); });
    // Nobody pumps the queue here, so if the worker waited for the main thread to handle the end,
    // this join would hang.
    worker.join();
    // So far the end is only posted: neither the state nor the buttons have changed.
    EXPECT_TRUE(transport->playing());
    EXPECT_EQ(buttons.playState, -1);
    headless.mainQueue().Pump();
    EXPECT_FALSE(transport->playing());
    EXPECT_EQ(buttons.playState, 0);
}

TEST_F(TransportTest, ATransportGoneBeforeThePumpIsNotTouched)
{
    transport->setPlayingState(true);
    std::thread worker([] { AppEngine::FireEvent(AppEngine::kEventPlayEnded); });
    worker.join();
    // The transport goes while its end is still in the queue, so the posted work has to notice
    // that when it is pumped.
    transport.reset();
    // Cleared after the transport has gone, so that whatever it did to the buttons on its way out
    // doesn't count.
    buttons.calls.clear();
    headless.mainQueue().Pump();
    EXPECT_TRUE(buttons.calls.empty());
    // Nor does a later end reach it.
    AppEngine::FireEvent(AppEngine::kEventPlayEnded);
    EXPECT_TRUE(buttons.calls.empty());
}

namespace {

// A three-measure song shown by a notation that the transport plays, on a
// clock that moves by itself so the run reaches its end.
struct TransportRun : ::testing::Test {
    // The clock comes before what plays by it, and the mover comes last, so it is the first to be
    // destroyed.
    TestSupport::RecordingHub bridge;
    TestSupport::InstalledManualClock clock;
    HeadlessSetUp headless{bridge};
    CantavoCore::Activity activity;
    CantavoCore::Notation notation;
    CantavoCore::Song* song = nullptr;
    FakeTransportButtons buttons;
    Transport transport{buttons};
    std::unique_ptr<TestSupport::MovingClock> mover;

    TransportRun()
    {
        TestSupport::AttachActivity(bridge, activity);
        bridge.setNotation(&notation);
        song = TestSupport::ShowScoredSong(activity, notation, {"clef 4/4 q@180 q@182 h@188 |"});
        // Started last, so time doesn't move until the song is shown and the bridge knows the
        // notation.
        mover = std::make_unique<TestSupport::MovingClock>(clock);
    }
    ~TransportRun() override
    {
        // Time is stopped before the stage is taken down, so that no run moves on while its song
        // and notation are being released.
        mover->Halt();
        TestSupport::EndNotationStage(bridge, headless, activity, notation);
        bridge.setNotation(nullptr);
    }

    // What the bridge's PlayNotation does for the play task.
    void StartRun()
    {
        // The old run is stopped before the bar is told of the new one, and the bar shows playing
        // before the notation starts, so an early tick already finds it in that state.
        notation.Stop(false);
        transport.showPlayStarted();
        notation.Play(CantavoCore::kPlayModeNormal);
    }
    // Waits, without pumping, until the run's last tick has asked for its end.
    bool WaitForTheEnd()
    {
        CantavoCore::PlayRecord* record = song->GetPlayRecord(CantavoCore::kPlayModeNormal);
        // Gives up after 20000 sleeps of 200 microseconds, at least 4 seconds, so a run that
        // doesn't end fails the test and doesn't hang it. A missing record ends the loop at once.
        for (int i = 0; i < 20000 && record && !record->halted.load(); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // The tick sets halted before it posts the stop: holding the play lock
        // once waits for that tick to finish, and so for its posts.
        { PlayLockGuard finished; }
        // Both are needed: halted says that the run reached its end, and a pending task that there
        // is something for the pump to deliver.
        return record && record->halted.load() && headless.mainQueue().Pending() > 0;
    }
};

} // namespace

TEST_F(TransportRun, ARunThatPlaysToItsEndLeavesTheBarIdleAfterThePump)
{
    StartRun();
    EXPECT_TRUE(transport.playing());
    EXPECT_EQ(buttons.playState, -1);
    ASSERT_TRUE(WaitForTheEnd());
    // The run is over, but the bar still shows it as playing because its end waits in the queue.
    EXPECT_TRUE(transport.playing());
    headless.mainQueue().Pump();
    EXPECT_FALSE(transport.playing());
    EXPECT_FALSE(transport.paused());
    EXPECT_EQ(buttons.playState, 0);
    EXPECT_FALSE(buttons.stopLit);
}

TEST_F(TransportRun, ANewRunStartedBeforeThePumpKeepsPlaying)
{
    StartRun();
    ASSERT_TRUE(WaitForTheEnd());
    // The first run's end is still queued when the second starts. The pump then delivers that old
    // end, which must not stop the new run.
    transport.pressStop();
    StartRun();
    headless.mainQueue().Pump();
    EXPECT_TRUE(transport.playing());
    EXPECT_EQ(buttons.playState, -1);
    // The notation is asked as well as the bar, since the old end could have stopped the sound
    // while the buttons still showed play.
    EXPECT_TRUE(notation.playing.load());
}
