// The playback driver on the notation with a manual clock and a pumped main
// queue: count-in lengths, the first note after the count-in, pause and
// resume without the paused time, resume after an edit, stop after a pause,
// recording's three count-in cases and the play tick following the play
// position; a pause in the count-in or before the first tick. The storms
// are in NotationPlayback_stress_test.cpp.

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "platform/audio/MusicDevice.h"
#include "playback/PlayRecord.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace CantavoCore;
using TestSupport::Eventually;
using TestSupport::RecordingHub;

namespace {

constexpr uint64_t kTickNs = 8'333'333;

// Notes of the music (not the clicks on channel 9), with the clock's
// millisecond at which each started.
class LoggingSampler : public AppEngine::MidiResource {
public:
    struct Start {
        int32_t note;
        uint64_t ms;
    };
    uint32_t StartNote(int32_t midiNote, int32_t, int32_t, int32_t, int32_t channel) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (channel != 9)
            m_starts.push_back({midiNote, GetMilliseconds()});
        return ++m_next;
    }
    void StopChannelNote(uint32_t, int32_t, int32_t) override {}
    void StopNote(uint32_t) override {}
    std::vector<Start> Starts() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_starts;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Start> m_starts;
    uint32_t m_next = 0;
};

struct NotationPlaybackFixture : ::testing::Test {
    RecordingHub bridge;
    TestSupport::InstalledManualClock clock;
    HeadlessSetUp headless{bridge};
    LoggingSampler sampler;
    Activity activity; // deletes the song it holds
    Notation notation;
    Song* song = nullptr;

    NotationPlaybackFixture() { TestSupport::AttachActivity(bridge, activity); }
    ~NotationPlaybackFixture() override { TestSupport::EndNotationStage(bridge, headless, activity, notation); }
    // A shown song of one staff per script at 500 ms a quarter; its record
    // for normal play is built and sounds through the logging sampler.
    Song* Show(const std::vector<std::string>& scripts)
    {
        song = TestSupport::ShowScoredSong(activity, notation, scripts);
        Prepare();
        return song;
    }
    void Prepare()
    {
        PlayRecord* record = song->GetPlayRecord(kPlayModeNormal);
        ASSERT_NE(record, nullptr);
        record->synth = &sampler;
    }
    uint64_t Now() const { return GetMilliseconds(); }
    // One beat-timer interval, then waits until its tick has run.
    void Tick()
    {
        clock.Advance(kTickNs);
        ASSERT_TRUE(Eventually([&] { return notation.lastTick.load() == Now(); }));
        // The tick holds the play lock through its whole step: once the lock
        // is free again, the step and its follow have finished.
        { PlayLockGuard finished; }
        headless.mainQueue().Pump();
    }
    void TicksFor(uint64_t ms)
    {
        const uint64_t until = Now() + ms;
        // A tick that never came ends the walk: the test has failed.
        while (Now() < until && !HasFatalFailure())
            Tick();
    }
    void WaitForFirstTick()
    {
        ASSERT_TRUE(Eventually([&] { return notation.startTime.load() != 0 && notation.lastTick.load() != 0; }));
    }
};

int Midi(int pitch) { return PitchToMidiNote(static_cast<uint16_t>(pitch)); }

} // namespace

TEST_F(NotationPlaybackFixture, TheCountInIsOneBarOrMoreWithThePickupAndTheFirstNoteFollowsIt)
{
    Show({"clef 4/4 q@180 q@182 h@188 |"});
    bridge.setBarsForNothing(1);
    notation.Play(kPlayModeNormal);
    EXPECT_EQ(notation.countInLength.load(), 2000u);
    WaitForFirstTick();
    const uint64_t base = notation.clockBase.load();
    EXPECT_EQ(notation.startTime.load(), base + 2000);
    TicksFor(1990);
    EXPECT_TRUE(sampler.Starts().empty()) << "no note during the count-in";
    TicksFor(30);
    const std::vector<LoggingSampler::Start> starts = sampler.Starts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(starts.front().note, Midi(180));
    EXPECT_GE(starts.front().ms - base, 2000u);
    EXPECT_LE(starts.front().ms - base, 2009u);
    notation.Stop(false);

    // A first measure that lacks three beats adds them when the metronome counts.
    Show({"clef 4/4 q@180 | q q q q |"});
    bridge.Script("GetMetronomeState", true);
    notation.Play(kPlayModeNormal);
    EXPECT_EQ(notation.countInLength.load(), 3500u);
    notation.Stop(false);
}

TEST_F(NotationPlaybackFixture, WithoutCountInTheFirstTickAlreadyPlays)
{
    Show({"clef 4/4 q@180 q@182 h@188 |"});
    notation.Play(kPlayModeNormal);
    EXPECT_TRUE(notation.playing.load());
    WaitForFirstTick();
    ASSERT_TRUE(Eventually([&] { return !sampler.Starts().empty(); }));
    EXPECT_EQ(sampler.Starts().front().note, Midi(180));
    EXPECT_EQ(bridge.CountOf("ShowPlayStarted"), 1u);
    notation.Stop(false);
    EXPECT_FALSE(notation.playing.load());
}

TEST_F(NotationPlaybackFixture, OnlyTheFirstPlayWithoutABankSaysWhyItIsSilent)
{
    Platform::MusicDevice device({"", false});
    sampler.SetDevice(&device);
    bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
    Show({"clef 4/4 q@180 q@182 h@188 |"});
    for (int run = 0; run < 2; ++run) {
        notation.Play(kPlayModeNormal);
        notation.Stop(false);
    }
    const auto calls = bridge.CallsTo("ShowSmallMessage");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(device.Problem().empty());
    EXPECT_EQ(calls[0].args, std::vector<std::string>{device.Problem()});
}

TEST_F(NotationPlaybackFixture, PauseAndResumeLeaveThePausedTimeOut)
{
    Show({"clef 4/4 q@180 q@182 h@188 |"});
    notation.Play(kPlayModeNormal);
    WaitForFirstTick();
    TicksFor(700);
    ASSERT_EQ(sampler.Starts().size(), 2u);
    notation.Stop(true);
    EXPECT_TRUE(notation.IsPaused());
    EXPECT_FALSE(notation.playing.load());
    EXPECT_EQ(bridge.CallsTo("SetPausedState").size(), 1u);

    clock.Advance(5'000'000'000ULL); // five seconds paused: no tick runs
    TestSupport::SettleBriefly();
    EXPECT_EQ(sampler.Starts().size(), 2u);

    const uint64_t resumedAt = Now();
    notation.ResumePlay();
    EXPECT_TRUE(notation.playing.load());
    EXPECT_FALSE(notation.IsPaused());
    ASSERT_TRUE(Eventually([&] { return notation.lastTick.load() == Now(); }));
    TicksFor(400);
    const std::vector<LoggingSampler::Start> starts = sampler.Starts();
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[2].note, Midi(188));
    // The half note is due at 1000 ms of the song: about 300 ms after the resume.
    const uint64_t after = starts[2].ms - resumedAt;
    EXPECT_GE(after, 280u);
    EXPECT_LE(after, 320u);
    notation.Stop(false);
}

TEST_F(NotationPlaybackFixture, APauseInTheCountInCountsInOnAfterTheResume)
{
    Show({"clef 4/4 q@180 q@182 h@188 |"});
    bridge.setBarsForNothing(1);
    notation.Play(kPlayModeNormal);
    ASSERT_EQ(notation.countInLength.load(), 2000u);
    WaitForFirstTick();
    TicksFor(500);
    notation.Stop(true);
    clock.Advance(5'000'000'000ULL);

    const uint64_t resumedAt = Now();
    notation.ResumePlay();
    ASSERT_TRUE(Eventually([&] { return notation.lastTick.load() == Now(); }));
    TicksFor(1400);
    EXPECT_TRUE(sampler.Starts().empty()) << "the count-in goes on: no note before its end";
    TicksFor(200);
    const std::vector<LoggingSampler::Start> starts = sampler.Starts();
    ASSERT_EQ(starts.size(), 1u) << "the song starts after the count-in, not all at once";
    EXPECT_EQ(starts.front().note, Midi(180));
    // 1500 ms of the count-in were left at the pause.
    EXPECT_GE(starts.front().ms - resumedAt, 1490u);
    EXPECT_LE(starts.front().ms - resumedAt, 1520u);
    notation.Stop(false);
}

TEST_F(NotationPlaybackFixture, APauseBeforeTheFirstTickStartsTheClockAtTheResume)
{
    Show({"clef 4/4 q@180 q@182 h@188 |"});
    notation.Play(kPlayModeNormal);
    notation.Stop(true);
    // A tick in flight holds the play lock. Then, as if the pause had come
    // before the timer's first tick: the run has no start time yet.
    { PlayLockGuard finished; }
    notation.startTime = 0;
    clock.Advance(3'000'000'000ULL);

    notation.ResumePlay();
    WaitForFirstTick();
    TicksFor(300);
    const std::vector<LoggingSampler::Start> starts = sampler.Starts();
    ASSERT_EQ(starts.size(), 1u) << "only the first quarter in its first 300 ms";
    EXPECT_EQ(starts.front().note, Midi(180));
    notation.Stop(false);
}

TEST_F(NotationPlaybackFixture, AnEditDuringThePauseRestartsAtTheBeatReached)
{
    Show({"clef 4/4 q@180 q@182 q@184 q@186 |"});
    notation.Play(kPlayModeNormal);
    WaitForFirstTick();
    TicksFor(1100);
    notation.Stop(true);
    const int32_t reached = notation.playRecord->currentBeat;
    ASSERT_GE(reached, 2);
    song->MarkChanged();

    notation.ResumePlay();
    ASSERT_NE(notation.playRecord, nullptr);
    EXPECT_EQ(notation.playRecord->startBeat, reached);
    EXPECT_EQ(song->GetPlayFromBeat(), 1) << "the play-from marker keeps its beat";
    EXPECT_TRUE(notation.playing.load());
    EXPECT_FALSE(notation.IsPaused());
    notation.Stop(false);
}

TEST_F(NotationPlaybackFixture, StopWhileIdleOnlyStopsTheTimersAndStopAfterPauseEndsTheRun)
{
    Show({"clef 4/4 q@180 q@182 h@188 |"});
    bridge.ClearCalls();
    notation.Stop(false);
    EXPECT_EQ(bridge.CountOf("HideBeatMarker"), 0u);
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 0u);

    notation.Play(kPlayModeNormal);
    WaitForFirstTick();
    notation.Stop(true);
    bridge.ClearCalls();
    notation.Stop(false);
    EXPECT_EQ(bridge.CountOf("HideBeatMarker"), 1u);
    EXPECT_EQ(bridge.CountOf("HideUserPositionMarker"), 1u);
    EXPECT_EQ(bridge.CountOf("TopHeaderViewRequestRedraw"), 1u);
    EXPECT_FALSE(notation.IsPaused());
    // A second stop finds nothing to end.
    bridge.ClearCalls();
    notation.Stop(false);
    EXPECT_EQ(bridge.CountOf("HideBeatMarker"), 0u);
}

TEST_F(NotationPlaybackFixture, PlayOverARunningPlayEndsItFirst)
{
    Show({"clef 4/4 q@180 q@182 h@188 |"});
    notation.Play(kPlayModeNormal);
    WaitForFirstTick();
    bridge.ClearCalls();
    notation.Play(kPlayModeNormal);
    EXPECT_EQ(bridge.CountOf("HideBeatMarker"), 1u) << "the running play stopped";
    EXPECT_TRUE(notation.playing.load());
    notation.Stop(false);
}

TEST_F(NotationPlaybackFixture, RecordCountsInOnlyOverAnEmptyActiveStaffWithSomethingElseToPlay)
{
    struct Case {
        const char* what;
        std::vector<std::string> scripts; // the first staff is the active one
        bool countIn;
        bool counterBegins;
    };
    const std::vector<Case> cases = {
        {"notes on the active staff", {"clef 4/4 q@180 q@182 h@188 |", "clef 4/4 w@170 |"}, false, false},
        {"an empty active staff over another's notes", {"clef 4/4", "clef 4/4 w@170 |"}, true, true},
        {"nothing to play at all", {"clef 4/4"}, false, true},
    };
    // The view stands in for the one the main view makes; only its handle is used.
    int placeholder = 0;
    const auto counter = reinterpret_cast<BeatCounterHandle>(&placeholder);
    for (const Case& c : cases) {
        Show(c.scripts);
        song->SetActiveStaff(song->GetStaff(0));
        song->MarkChanged();
        Prepare();
        bridge.Script("CreateBeatCounter", counter);
        bridge.ClearCalls();
        notation.Record();
        EXPECT_EQ(notation.recordingCountIn.load(), c.countIn) << c.what;
        EXPECT_EQ(bridge.CountOf("BeatCounterBegin"), c.counterBegins ? 1u : 0u) << c.what;
        EXPECT_EQ(notation.countInLength.load(), 2000u) << c.what;
        EXPECT_TRUE(notation.playing.load()) << c.what;
        EXPECT_NE(song->input.recording.load(), 0) << c.what;
        if (c.countIn) {
            ASSERT_TRUE(Eventually([&] { return notation.lastTick.load() == Now(); }));
            const uint64_t start = notation.startTime.load();
            TicksFor(1990);
            EXPECT_TRUE(notation.recordingCountIn.load()) << c.what;
            TicksFor(20);
            EXPECT_FALSE(notation.recordingCountIn.load()) << c.what;
            EXPECT_EQ(notation.startTime.load(), start + 2000) << c.what;
        }
        notation.Stop(false);
        EXPECT_EQ(song->input.recording.load(), 0) << c.what;
        headless.mainQueue().Pump();
        // The end of the count-in hides the counter (event 39), and the stop hides it again.
        EXPECT_EQ(bridge.CountOf("HideBeatCounterOf"), c.countIn ? 2u : 1u) << c.what;
        // Each of the count-in's four beats stepped the counter, named by its handle.
        const std::vector<TestSupport::BridgeCall> steps = bridge.CallsTo("AdvanceBeatCounterOf");
        EXPECT_EQ(steps.size(), c.countIn ? 4u : 0u) << c.what;
        for (const TestSupport::BridgeCall& step : steps)
            EXPECT_EQ(step.args, std::vector<std::string>{RecordingHub::Format(counter)}) << c.what;
    }
}

TEST_F(NotationPlaybackFixture, ThePlayTickFollowsThePlayPositionAtThreeQuartersOfTheView)
{
    // Eight measures of quarters reach well past 600 at zoom 1.
    std::string script = "clef 4/4";
    for (int measure = 0; measure < 8; ++measure)
        script += " q q q q |";
    Show({script});
    song->SetTempoPeriod(100);
    song->MarkChanged();
    Prepare();
    bridge.Script("GetBoundsRect", Platform::CGRect{{0, 0}, {800, 400}});
    bridge.Script("GetZoomFactor", 1.0f);
    bridge.Script("GetContentYOffset", int32_t{16});
    notation.Play(kPlayModeNormal);
    notation.SetNotationPlayStartPoint(0, 0);
    WaitForFirstTick();
    int32_t lastX = 0;
    while (bridge.CountOf("SetScrollGoal") == 0 && notation.playing.load()) {
        lastX = static_cast<int32_t>(notation.playX.load());
        Tick();
    }
    const std::vector<TestSupport::BridgeCall> goals = bridge.CallsTo("SetScrollGoal");
    ASSERT_FALSE(goals.empty());
    EXPECT_LE(lastX, 600) << "no goal while the play x stays within three quarters";
    EXPECT_GT(notation.playX.load(), 600);
    EXPECT_EQ(goals.front().args, (std::vector<std::string>{"600", "16", "0.8"}));
    EXPECT_GE(bridge.CountOf("ScrollToGoal"), 1u);
    notation.Stop(false);
}

TEST_F(NotationPlaybackFixture, AnInvisiblePlayStopsTheBeatTimerAtItsEndButLeavesARunStartedSince)
{
    Show({"clef 4/4 q@180 q@182 |"});
    int stopped = 0;
    AppEngine::Listener countStops([&stopped] { ++stopped; });
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventPlayStopped, &countStops);
    struct Unlisten {
        AppEngine::ListenerBase* listener;
        ~Unlisten() { AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventPlayStopped, listener); }
    } unlisten{&countStops};
    // One interval without running the main queue's work.
    auto tickUnpumped = [&] {
        clock.Advance(kTickNs);
        ASSERT_TRUE(Eventually([&] { return notation.lastTick.load() == Now(); }));
        { PlayLockGuard finished; }
    };

    for (int run = 0; run < 2; ++run) {
        notation.PlayInvisibly(song);
        ASSERT_TRUE(notation.beatTimer->IsRunning());
        EXPECT_FALSE(notation.playing.load()) << "nothing shows an invisible play";
        WaitForFirstTick();
        PlayRecord* record = notation.playRecord;
        ASSERT_NE(record, nullptr);
        // The two quarters take a second; the record stops itself on the main queue.
        for (int tick = 0; tick < 200 && record->nextEventTime.load() != kPlayTimeStopped; ++tick)
            Tick();
        ASSERT_EQ(record->nextEventTime.load(), kPlayTimeStopped);
        EXPECT_EQ(stopped, run + 1);
        EXPECT_EQ(sampler.Starts().size(), 2u * (run + 1));
        // The next tick meets the stopped record and hands the timer's stop on.
        tickUnpumped();
        EXPECT_TRUE(notation.beatTimer->IsRunning());
        if (run == 0) {
            headless.mainQueue().Pump();
            EXPECT_FALSE(notation.beatTimer->IsRunning()) << "no tick steps the stopped record on";
            continue;
        }
        // A play started before the main queue gets to the stop keeps the timer.
        notation.Play(kPlayModeNormal);
        headless.mainQueue().Pump();
        EXPECT_TRUE(notation.beatTimer->IsRunning());
        EXPECT_TRUE(notation.playing.load());
        notation.Stop(false);
    }
}
