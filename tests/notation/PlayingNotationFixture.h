#pragma once
// The stress tests' stage: an activity holding a three-measure song shown
// by a notation in play mode 1, on a clock that moves on its own thread so
// the timers tick while a test acts. Ending stops the play, halts the clock
// and lets the activity go; a fixture whose members the ticks reach (a
// sampler) ends the stage in its own destructor, before they go.

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "playback/PlayRecord.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <memory>

namespace TestSupport {

struct PlayingNotation : ::testing::Test {
    RecordingHub bridge;
    InstalledManualClock clock;
    HeadlessSetUp headless{bridge};
    CantavoCore::Activity activity; // deletes the song it holds
    CantavoCore::Notation notation;
    CantavoCore::Song* song = nullptr;
    std::unique_ptr<MovingClock> mover;

    PlayingNotation()
    {
        AttachActivity(bridge, activity);
        song = ShowScoredSong(activity, notation, {"clef 4/4 q@180 q@182 h@188 | q q q q | w |"});
        mover = std::make_unique<MovingClock>(clock);
    }
    ~PlayingNotation() override { EndStage(); }
    PlayingNotation(const PlayingNotation&) = delete;
    PlayingNotation& operator=(const PlayingNotation&) = delete;

    void EndStage()
    {
        if (!mover)
            return;
        notation.Stop(false);
        mover->Halt();
        mover.reset();
        EndNotationStage(bridge, headless, activity, notation);
    }
};

} // namespace TestSupport
