// Storms on the live chord and the live metronome while their ticks run on
// the timers' thread: chords edited, deleted and replaced while their
// patterns play live, and the beat timer passed between the metronome, a
// play and a stop. The play lock keeps every record a tick steps alive
// (built with AddressSanitizer and ThreadSanitizer too).

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/MidiResource.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayRecord.h"
#include "tests/notation/PlayingNotationFixture.h"
#include "tests/support/PatternChord.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

using namespace CantavoCore;

namespace {

// Counts what sounds; the ticks and the main thread both call it.
class CountingSampler : public AppEngine::MidiResource {
public:
    uint32_t StartNote(int32_t, int32_t, int32_t, int32_t, int32_t) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sounding.insert(++m_next);
        return m_next;
    }
    void StopChannelNote(uint32_t handle, int32_t, int32_t) override { Stop(handle); }
    void StopNote(uint32_t handle) override { Stop(handle); }
    void StopInstrumentNote(uint32_t handle, int32_t) override { Stop(handle); }
    size_t Started() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_next;
    }

private:
    void Stop(uint32_t handle)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_sounding.erase(handle);
    }
    mutable std::mutex m_mutex;
    std::set<uint32_t> m_sounding;
    uint32_t m_next = 0;
};

struct NotationLiveStress : TestSupport::PlayingNotation {
    CountingSampler sampler;

    NotationLiveStress()
    {
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
        notation.synth = &sampler;
        song->GetPlayRecord(kPlayModeNormal)->synth = &sampler;
    }
    // The ticks reach the sampler: the stage ends before it goes.
    ~NotationLiveStress() override { EndStage(); }
    // A chord whose pattern repeats a short note every 6 ms.
    std::unique_ptr<ChordObject> Chord(int16_t pitch)
    {
        return TestSupport::MakePatternChord(song, &sampler, pitch, 4, 6);
    }
};

} // namespace

TEST_F(NotationLiveStress, ChordsEditedDeletedAndReplacedWhileTheirPatternsPlay)
{
    for (int round = 0; round < 200; ++round) {
        std::unique_ptr<ChordObject> chord = Chord(180);
        std::unique_ptr<ChordObject> next = Chord(188);
        notation.StartLiveChord(chord.get());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        switch (round % 4) {
        case 0:
            chord->SetPlayPattern(221); // its record goes
            break;
        case 1:
            chord.reset(); // the chord goes with its record
            break;
        case 2:
            notation.StartLiveChord(next.get());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            next.reset(); // the replacing chord goes while it plays
            break;
        default:
            notation.StopLiveChord();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        notation.StopLiveChord();
        EXPECT_EQ(notation.liveChordRecord, nullptr);
    }
    EXPECT_GT(sampler.Started(), 0u) << "the patterns played";
}

TEST_F(NotationLiveStress, TheBeatTimerPassesBetweenTheMetronomePlayAndStop)
{
    for (int round = 0; round < 100; ++round) {
        notation.StartLiveMetronome(120, 100, round % 2 == 0);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        if (round % 3 == 0)
            notation.SetLiveMetronomeTempo(120, 90, true);
        if (round % 3 == 1)
            notation.SetDividedTicks(false);
        notation.Play(kPlayModeNormal);
        EXPECT_FALSE(notation.liveMetronome.on.load());
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        // No metronome tick may stop the play's timer.
        EXPECT_TRUE(notation.beatTimer->IsRunning() || !notation.playing.load());
        if (round % 2 == 0)
            notation.StartLiveMetronome(120, 100, true); // stops the play first
        else
            notation.Stop(false);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    notation.StopLiveMetronome();
    EXPECT_FALSE(notation.liveMetronome.on.load());
}
