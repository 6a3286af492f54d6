// Storms of play, pause, resume and stop, and of live-input key presses,
// while the beat timer's ticks step the same records on their own thread:
// the play lock keeps every record a tick holds alive and unmoved (built
// with ThreadSanitizer too).

#include "notation/Notation.h"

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

struct NotationPlaybackStress : ::testing::Test {
    TestSupport::RecordingHub bridge;
    TestSupport::InstalledManualClock clock;
    HeadlessSetUp headless{bridge};
    Activity activity; // deletes the song it holds
    Notation notation;
    Song* song = new Song;
    std::unique_ptr<TestSupport::MovingClock> mover;

    NotationPlaybackStress()
    {
        bridge.SetCurrentActivity(&activity);
        bridge.setMessagedActivity(&activity);
        activity.songs.song = song;
        auto* staff = new Staff(song);
        song->AppendStaff(staff);
        TestSupport::WriteScore(*staff, "clef 4/4 q@180 q@182 h@188 | q q q q | w |");
        staff->Reformat();
        song->SetTempoPeriod(500);
        notation.SetSong(song);
        notation.SetNotationPlayMode(kPlayModeNormal);
        // The clock moves on its own, so the ticks run while the test acts.
        mover = std::make_unique<TestSupport::MovingClock>(clock);
    }
    ~NotationPlaybackStress() override
    {
        notation.Stop(false);
        mover->Halt();
        headless.mainQueue().Pump();
        notation.ClearSong();
        bridge.setMessagedActivity(nullptr);
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }
};

} // namespace

TEST_F(NotationPlaybackStress, PlayPauseAndStopStormsWhileTheTicksRun)
{
    for (int round = 0; round < 60; ++round) {
        notation.Play(kPlayModeNormal);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        notation.Stop(true);
        if (round % 3 == 0)
            song->MarkChanged();
        notation.ResumePlay();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        headless.mainQueue().Pump();
        notation.Stop(round % 2 == 0);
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
    notation.Stop(false);
    headless.mainQueue().Pump();
    EXPECT_FALSE(notation.playing.load());
}

TEST_F(NotationPlaybackStress, LiveInputPressesWhileTheTicksStepTheSameRecord)
{
    for (int round = 0; round < 20; ++round) {
        notation.Play(kPlayModeLiveInput);
        for (int press = 0; press < 8; ++press) {
            clock.Advance(60'000'000);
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
