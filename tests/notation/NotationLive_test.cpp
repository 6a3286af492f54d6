// The live metronome and the live chord on the notation's timers, with a
// manual clock: the five accents of a tempo change and the silence after
// them, divided clicks and switching them off, each click stopping the one
// before, the beat timer passing between the metronome and a play, and a
// chord's pattern played until stopped, replaced on the running timer, and
// stopped by an edit or the deletion of its chord. The storms are in
// NotationLive_stress_test.cpp.

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayRecord.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/Eventually.h"
#include "tests/support/PatternChord.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::Eventually;
using TestSupport::RecordingHub;

namespace {

constexpr uint64_t kTickNs = 8'333'333;
constexpr int32_t kAccent = 77;
constexpr int32_t kDivided = 76;

// Every start and stop with the clock's millisecond, and what still sounds.
class ClickSampler : public AppEngine::MidiResource {
public:
    struct Entry {
        bool start;
        int32_t note;     // MIDI note (of the handle, for a stop)
        uint32_t handle;
        int32_t velocity; // starts only
        int32_t instrument;
        int32_t channel;
        uint64_t ms;
    };
    uint32_t StartNote(int32_t midiNote, int32_t velocity, int32_t, int32_t instrument, int32_t channel) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const uint32_t handle = ++m_next;
        m_sounding[handle] = midiNote;
        m_log.push_back({true, midiNote, handle, velocity, instrument, channel, GetMilliseconds()});
        return handle;
    }
    void StopChannelNote(uint32_t handle, int32_t instrument, int32_t channel) override { Stopped(handle, instrument, channel); }
    void StopNote(uint32_t handle) override { Stopped(handle, 0, 0); }
    void StopInstrumentNote(uint32_t handle, int32_t instrument) override { Stopped(handle, instrument, -1); }

    std::vector<Entry> Log() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_log;
    }
    std::vector<Entry> Starts(int32_t note) const
    {
        std::vector<Entry> starts;
        for (const Entry& e : Log())
            if (e.start && e.note == note)
                starts.push_back(e);
        return starts;
    }
    size_t Sounding() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_sounding.size();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_log.clear();
    }

private:
    void Stopped(uint32_t handle, int32_t instrument, int32_t channel)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto found = m_sounding.find(handle);
        if (found == m_sounding.end())
            return;
        m_log.push_back({false, found->second, handle, 0, instrument, channel, GetMilliseconds()});
        m_sounding.erase(found);
    }
    mutable std::mutex m_mutex;
    std::vector<Entry> m_log;
    std::map<uint32_t, int32_t> m_sounding;
    uint32_t m_next = 0;
};

int Midi(int pitch) { return PitchToMidiNote(static_cast<uint16_t>(pitch)); }


struct NotationLiveFixture : ::testing::Test {
    RecordingHub bridge;
    TestSupport::InstalledManualClock clock;
    HeadlessSetUp headless{bridge};
    ClickSampler sampler;
    Activity activity; // deletes the song it holds
    Notation notation;
    Song* song = nullptr;

    NotationLiveFixture()
    {
        TestSupport::AttachActivity(bridge, activity);
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
        Show("clef 4/4 q@180 q@182 h@188 | w@180 | w@180 |");
    }
    ~NotationLiveFixture() override { TestSupport::EndNotationStage(bridge, headless, activity, notation); }
    // A shown song of one staff at 500 ms a quarter.
    void Show(const std::string& script)
    {
        song = TestSupport::ShowScoredSong(activity, notation, {script});
        song->GetPlayRecord(kPlayModeNormal)->synth = &sampler;
    }
    uint64_t Now() const { return GetMilliseconds(); }

    // ---- the metronome on the beat timer
    // Starts it and waits for its first tick, the accent at 0.
    uint64_t StartMetronome(uint32_t volume, bool divided)
    {
        const uint64_t start = Now();
        notation.StartLiveMetronome(120, volume, divided);
        EXPECT_TRUE(Eventually([&] { return !sampler.Starts(kAccent).empty(); }));
        { PlayLockGuard finished; }
        return start;
    }
    // One beat-timer interval; waits for the tick while the metronome is on.
    void MetronomeTick()
    {
        clock.Advance(kTickNs);
        ASSERT_TRUE(Eventually([&] {
            return notation.lastTick.load() == Now() || !notation.liveMetronome.on.load();
        }));
        // The tick holds the play lock through its step.
        { PlayLockGuard finished; }
    }
    void MetronomeTicksFor(uint64_t ms)
    {
        const uint64_t until = Now() + ms;
        while (Now() < until)
            MetronomeTick();
    }
    // Milliseconds since start of each start of a note from then on.
    std::vector<uint64_t> StartTimes(int32_t note, uint64_t start) const
    {
        std::vector<uint64_t> times;
        for (const ClickSampler::Entry& e : sampler.Starts(note))
            if (e.ms >= start)
                times.push_back(e.ms - start);
        return times;
    }

    // ---- the live chord on the live-chord timer
    // A chord whose pattern holds `pitch` from 0 to `off` ms and loops every `loop` ms.
    std::unique_ptr<ChordObject> Chord(int16_t pitch, uint32_t off = 300, int32_t loop = 400)
    {
        return TestSupport::MakePatternChord(song, &sampler, pitch, off, loop);
    }
    void LiveChordTick()
    {
        clock.Advance(kTickNs);
        ASSERT_TRUE(Eventually([&] {
            return notation.lastLiveChordTick.load() == Now() || !notation.liveChordRecord;
        }));
        { PlayLockGuard finished; }
    }
    void LiveChordTicksFor(uint64_t ms)
    {
        const uint64_t until = Now() + ms;
        while (Now() < until)
            LiveChordTick();
    }
};

} // namespace

// ---- the live metronome -------------------------------------------------------------------------

TEST_F(NotationLiveFixture, FiveAccentsAHalfSecondApartThenSilence)
{
    const uint64_t start = StartMetronome(90, false);
    EXPECT_TRUE(notation.liveMetronome.on.load());
    EXPECT_EQ(notation.liveMetronome.beatInterval.load(), 500);
    EXPECT_EQ(notation.beatTimer->interval, kTickNs);
    MetronomeTicksFor(3000);

    // Each accent falls on the first tick at or after its beat.
    const std::vector<uint64_t> accents = StartTimes(kAccent, start);
    ASSERT_EQ(accents.size(), 5u);
    for (size_t beat = 0; beat < accents.size(); ++beat) {
        EXPECT_GE(accents[beat], 500 * beat) << beat;
        EXPECT_LT(accents[beat], 500 * beat + 9) << beat;
    }
    EXPECT_TRUE(StartTimes(kDivided, start).empty()) << "no divided clicks when they are off";
    // It stopped on the tick of the fifth accent.
    EXPECT_FALSE(notation.liveMetronome.on.load());
    EXPECT_FALSE(notation.beatTimer->IsRunning());

    // Percussion: the kit on channel 9 at the panel's volume; each accent
    // stops the one before first.
    const std::vector<ClickSampler::Entry> log = sampler.Log();
    uint32_t previous = 0;
    for (const ClickSampler::Entry& e : log) {
        if (!e.start) {
            EXPECT_EQ(e.handle, previous) << "only the previous accent is stopped";
            EXPECT_EQ(e.instrument, 129);
            continue;
        }
        EXPECT_EQ(e.velocity, 90);
        EXPECT_EQ(e.instrument, 129);
        EXPECT_EQ(e.channel, 9);
        previous = e.handle;
    }
    EXPECT_EQ(log.size(), 9u) << "five starts and the four stops between them";
}

TEST_F(NotationLiveFixture, DividedClicksFallMidwayAndNoneAfterTheLastAccent)
{
    const uint64_t start = StartMetronome(100, true);
    EXPECT_EQ(notation.liveMetronome.dividedInterval.load(), 250);
    MetronomeTicksFor(3000);

    const std::vector<uint64_t> divided = StartTimes(kDivided, start);
    ASSERT_EQ(divided.size(), 4u);
    for (size_t beat = 0; beat < divided.size(); ++beat) {
        EXPECT_GE(divided[beat], 500 * beat + 250) << beat;
        EXPECT_LT(divided[beat], 500 * beat + 259) << beat;
    }
    EXPECT_EQ(StartTimes(kAccent, start).size(), 5u);
    // Each divided click stopped the previous divided click, not an accent.
    uint32_t previousDivided = 0;
    for (const ClickSampler::Entry& e : sampler.Log()) {
        if (e.start && e.note == kDivided) {
            previousDivided = e.handle;
        } else if (!e.start && e.note == kDivided) {
            EXPECT_EQ(e.handle, previousDivided);
        }
    }
}

TEST_F(NotationLiveFixture, DividedClicksSwitchedOffWhileRunningLeaveTheAccents)
{
    const uint64_t start = StartMetronome(100, true);
    MetronomeTicksFor(300);
    ASSERT_EQ(StartTimes(kDivided, start).size(), 1u);
    notation.SetDividedTicks(false);
    EXPECT_EQ(notation.liveMetronome.dividedInterval.load(), 0);
    MetronomeTicksFor(2700);
    EXPECT_EQ(StartTimes(kDivided, start).size(), 1u);
    EXPECT_EQ(StartTimes(kAccent, start).size(), 5u);

    // Switched on again, the next run has them from the song at beat 1.
    notation.SetDividedTicks(true);
    EXPECT_EQ(notation.liveMetronome.dividedInterval.load(), 250);
}

TEST_F(NotationLiveFixture, ATempoChangeWhileRunningKeepsTheDueTimes)
{
    const uint64_t start = StartMetronome(60, false);
    MetronomeTicksFor(100);
    // The accent at 500 is already due; the ones after it follow the new tempo.
    song->SetTempoPeriod(400);
    notation.SetLiveMetronomeTempo(150, 70, true);
    EXPECT_EQ(notation.liveMetronome.beatInterval.load(), 400);
    EXPECT_EQ(notation.liveMetronome.dividedInterval.load(), 200);
    MetronomeTicksFor(3000);
    // The end counts four of the new beats from the start: the accent due
    // at 1700 comes after it.
    const std::vector<uint64_t> accents = StartTimes(kAccent, start);
    ASSERT_EQ(accents.size(), 4u);
    const uint64_t due[] = {0, 500, 900, 1300};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_GE(accents[i], due[i]) << i;
        EXPECT_LT(accents[i], due[i] + 9) << i;
    }
    EXPECT_EQ(sampler.Starts(kAccent).back().velocity, 70);
    EXPECT_FALSE(notation.liveMetronome.on.load());
}

TEST_F(NotationLiveFixture, StopClearsOnSoTheNextTempoChangeClicksAgain)
{
    StartMetronome(100, false);
    MetronomeTicksFor(600);
    notation.Stop(false);
    EXPECT_FALSE(notation.beatTimer->IsRunning());
    EXPECT_FALSE(notation.liveMetronome.on.load()) << "the tempo panel starts the metronome again";

    // The panel's next change starts it afresh.
    sampler.Clear();
    const uint64_t start = StartMetronome(100, false);
    MetronomeTicksFor(2100);
    EXPECT_EQ(StartTimes(kAccent, start).size(), 5u);

    // A play that finds nothing to play still took the timer: the metronome
    // is off, not left on without its timer.
    notation.StartLiveMetronome(120, 100, false);
    notation.ClearSong();
    notation.Play(kPlayModeNormal);
    EXPECT_FALSE(notation.liveMetronome.on.load());
    EXPECT_FALSE(notation.beatTimer->IsRunning());
    notation.SetSong(song);

    // Stopping through the bridge: a metronome that is off stays off.
    notation.StartLiveMetronome(120, 100, false);
    ::NotationStopLiveMetronome();
    EXPECT_FALSE(notation.liveMetronome.on.load());
    EXPECT_FALSE(notation.beatTimer->IsRunning());
    ::NotationStopLiveMetronome();
    EXPECT_FALSE(notation.beatTimer->IsRunning());
}

TEST_F(NotationLiveFixture, APlayTakesTheBeatTimerAndAMetronomeStartedDuringAPlayStopsIt)
{
    StartMetronome(100, false);
    notation.Play(kPlayModeNormal);
    EXPECT_FALSE(notation.liveMetronome.on.load()) << "the play took the beat timer";
    EXPECT_TRUE(notation.playing.load());
    EXPECT_TRUE(notation.beatTimer->IsRunning());
    // The play's ticks step the record, and no click of the metronome follows.
    sampler.Clear();
    for (int i = 0; i < 70; ++i) {
        clock.Advance(kTickNs);
        ASSERT_TRUE(Eventually([&] { return notation.lastTick.load() == Now(); }));
        { PlayLockGuard finished; }
        headless.mainQueue().Pump();
    }
    EXPECT_TRUE(notation.beatTimer->IsRunning()) << "no metronome tick stopped the play's timer";
    EXPECT_TRUE(sampler.Starts(kAccent).empty());
    EXPECT_FALSE(sampler.Starts(Midi(182)).empty()) << "the play went on";

    // A tempo change during the play: the play stops first, then the clicks come.
    const uint64_t start = Now();
    song->SetTempoPeriod(400);
    notation.StartLiveMetronome(150, 100, false);
    EXPECT_FALSE(notation.playing.load());
    ASSERT_TRUE(Eventually([&] { return !sampler.Starts(kAccent).empty(); }));
    { PlayLockGuard finished; }
    MetronomeTicksFor(2000);
    const std::vector<uint64_t> accents = StartTimes(kAccent, start);
    ASSERT_EQ(accents.size(), 5u);
    EXPECT_GE(accents[4], 1600u);
    EXPECT_LT(accents[4], 1609u);
}

TEST_F(NotationLiveFixture, WithoutASongNothingClicks)
{
    notation.ClearSong();
    notation.StartLiveMetronome(120, 100, true);
    notation.SetLiveMetronomeTempo(120, 100, true);
    notation.SetDividedTicks(true);
    EXPECT_FALSE(notation.liveMetronome.on.load());
    EXPECT_FALSE(notation.beatTimer->IsRunning());
    EXPECT_EQ(notation.liveMetronome.dividedInterval.load(), 0);
    TestSupport::SettleBriefly();
    EXPECT_TRUE(sampler.Log().empty());
}

// ---- the live chord ---------------------------------------------------------------------------------

TEST_F(NotationLiveFixture, AChordsPatternLoopsUntilStoppedAndReleasesItsNote)
{
    std::unique_ptr<ChordObject> chord = Chord(180);
    const uint64_t start = Now();
    ::NotationStartLiveChord(chord.get());
    EXPECT_EQ(notation.liveChordRecord, chord->patternRecord.get());
    EXPECT_TRUE(notation.liveChordTimer->IsRunning());
    EXPECT_EQ(notation.liveChordTimer->interval, kTickNs);
    LiveChordTicksFor(1000);
    // Held 0 to 300, again from 400 and from 800: a loop's end and its
    // first note fall on successive ticks.
    const std::vector<uint64_t> starts = StartTimes(Midi(180), start);
    ASSERT_EQ(starts.size(), 3u);
    for (size_t loop = 0; loop < 3; ++loop) {
        EXPECT_GE(starts[loop], 400 * loop);
        EXPECT_LT(starts[loop], 400 * loop + 18);
    }
    ASSERT_EQ(sampler.Sounding(), 1u) << "the third loop's note is held";

    ::NotationStopLiveChord();
    EXPECT_EQ(sampler.Sounding(), 0u);
    EXPECT_EQ(notation.liveChordRecord, nullptr);
    EXPECT_FALSE(notation.liveChordTimer->IsRunning());
    EXPECT_NE(chord->patternRecord, nullptr) << "the record stays its chord's";
    notation.StopLiveChord(); // twice does nothing more
}

TEST_F(NotationLiveFixture, ASecondChordReplacesTheFirstOnTheRunningTimer)
{
    std::unique_ptr<ChordObject> first = Chord(180);
    std::unique_ptr<ChordObject> second = Chord(188);
    notation.StartLiveChord(first.get());
    LiveChordTicksFor(100);
    ASSERT_EQ(sampler.Sounding(), 1u);
    const std::shared_ptr<AppEngine::ListenerBase> tick = notation.liveChordTimer->listener.Get();

    const uint64_t start = Now();
    notation.StartLiveChord(second.get());
    // The first is halted and its held note released before the second starts.
    EXPECT_EQ(sampler.Sounding(), 0u);
    EXPECT_TRUE(first->patternRecord->halted);
    EXPECT_EQ(notation.liveChordTimer->listener.Get(), tick) << "the timer keeps its tick";
    EXPECT_TRUE(notation.liveChordTimer->IsRunning());
    LiveChordTicksFor(500);
    EXPECT_EQ(StartTimes(Midi(180), start).size(), 0u);
    const std::vector<uint64_t> starts = StartTimes(Midi(188), start);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_LT(starts[0], 9u) << "the second's clock starts at its own start";
    notation.StopLiveChord();
}

TEST_F(NotationLiveFixture, AChordEditedOrDeletedWhileItPlaysStopsTheLiveChord)
{
    struct Case {
        const char* name;
        void (*change)(std::unique_ptr<ChordObject>&);
    };
    const Case cases[] = {
        {"a new pattern", [](std::unique_ptr<ChordObject>& chord) { chord->SetPlayPattern(221); }},
        {"a new root", [](std::unique_ptr<ChordObject>& chord) { chord->SetRoot(2); }},
        {"the chord deleted", [](std::unique_ptr<ChordObject>& chord) { chord.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ChordObject> chord = Chord(180);
        notation.StartLiveChord(chord.get());
        LiveChordTicksFor(100);
        ASSERT_EQ(sampler.Sounding(), 1u);
        c.change(chord);
        EXPECT_EQ(sampler.Sounding(), 0u) << "its note is released";
        EXPECT_EQ(notation.liveChordRecord, nullptr);
        EXPECT_FALSE(notation.liveChordTimer->IsRunning());
        if (chord) {
            EXPECT_EQ(chord->patternRecord, nullptr);
        }
        // A tick already begun finds no record and does nothing.
        clock.Advance(kTickNs);
        TestSupport::SettleBriefly();
        EXPECT_EQ(sampler.Sounding(), 0u);
    }
    // Another chord's edit leaves the live chord playing.
    std::unique_ptr<ChordObject> playing = Chord(180);
    std::unique_ptr<ChordObject> other = Chord(188);
    notation.StartLiveChord(playing.get());
    other->SetPlayPattern(221);
    EXPECT_EQ(notation.liveChordRecord, playing->patternRecord.get());
    EXPECT_TRUE(notation.liveChordTimer->IsRunning());
    notation.StopLiveChord();
}

TEST_F(NotationLiveFixture, StopEndsTheLiveChordAndItsHeldNote)
{
    std::unique_ptr<ChordObject> chord = Chord(180);
    notation.StartLiveChord(chord.get());
    LiveChordTicksFor(100);
    ASSERT_EQ(sampler.Sounding(), 1u);
    notation.Stop(false);
    EXPECT_EQ(sampler.Sounding(), 0u);
    EXPECT_EQ(notation.liveChordRecord, nullptr);
    EXPECT_FALSE(notation.liveChordTimer->IsRunning());
}

TEST_F(NotationLiveFixture, ALiveChordDuringARecordingRestartsItsClicksOnTheNextAccent)
{
    bridge.Script("GetCurrentSong", song);
    PlayRecord* record = song->GetPlayRecord(kPlayModeNormal);
    {
        PlayLockGuard guard;
        notation.playRecord = record;
        record->nextAccentTime = 1500;
        record->clickClock = 1234;
    }
    std::unique_ptr<ChordObject> chord = Chord(180);

    // Not recording: the clicks keep their clock.
    notation.StartLiveChord(chord.get());
    ASSERT_EQ(notation.liveChordRecord, chord->patternRecord.get()) << "the cached pattern serves";
    EXPECT_EQ(record->clickClock, 1234u);
    song->input.recording = 1;
    notation.StartLiveChord(chord.get());
    EXPECT_EQ(record->clickClock, 1500u);
    song->input.recording = 0;
    notation.StopLiveChord();
    {
        PlayLockGuard guard;
        notation.playRecord = nullptr;
    }
}
