// Storms of play, pause, resume and stop, and of live-input key presses,
// while the beat timer's ticks step the same records on their own thread:
// the play lock keeps every record a tick holds alive and unmoved (built
// with ThreadSanitizer too).

#include "notation/Notation.h"

#include "tests/notation/PlayingNotationFixture.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayRecord.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

using namespace CantavoCore;

namespace {

using NotationPlaybackStress = TestSupport::PlayingNotation;

} // namespace

// The branches depend on the round's remainders by 3, 4 and 5, and 60 is their least common
// multiple, so every combination comes up once: round 0 takes all the branches, round 1 none.
TEST_F(NotationPlaybackStress, PlayPauseAndStopStormsWhileTheTicksRun)
{
    for (int round = 0; round < 60; ++round) {
        notation.Play(kPlayModeNormal);
        // A real sleep, which gives the timer's thread a chance to step the record before the
        // pause.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        notation.Stop(true);
        // A change made while paused, so the resume has to cope with a record built before it.
        if (round % 3 == 0)
            song->MarkChanged();
        notation.ResumePlay();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        headless.mainQueue().Pump();
        notation.Stop(round % 2 == 0);
        // Rounds 0 and 10 ask for this after a pause, rounds 5 and 15 after a full stop.
        if (round % 5 == 0)
            song->DeletePlayRecordIfIdle();
        headless.mainQueue().Pump();
        if (round % 4 == 0) {
            notation.Record();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            notation.Stop(false);
            headless.mainQueue().Pump();
        }
    }
    // Round 59 has already ended its play, so this stop meets an idle notation.
    notation.Stop(false);
    headless.mainQueue().Pump();
    EXPECT_FALSE(notation.playing.load());
}

TEST_F(NotationPlaybackStress, LiveInputPressesWhileTheTicksStepTheSameRecord)
{
    for (int round = 0; round < 20; ++round) {
        notation.Play(kPlayModeLiveInput);
        for (int press = 0; press < 8; ++press) {
            // 60 ms in nanoseconds: the eight presses of a round span 480 ms.
            clock.Advance(60'000'000);
            // Keys 60 to 64, then 60 to 62 again. Each is let go before the next, and the sleep
            // leaves room for a tick while it is down.
            song->InstrumentNoteOnLive(60 + press % 5, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            song->InstrumentNoteOffLive(60 + press % 5, 0);
            headless.mainQueue().Pump();
        }
        notation.Stop(round % 2 == 0);
        headless.mainQueue().Pump();
    }
    notation.Stop(false);
    headless.mainQueue().Pump();
    EXPECT_FALSE(notation.playing.load());
}
