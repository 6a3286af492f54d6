// A song whose active staff is treble, C major, 4/4, with the framework's
// draws taken from a seeded generator of the test's own.

#pragma once

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

namespace TestSupport {

struct ComposerFixture : CountedDraws {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    CantavoCore::Song song;
    CantavoCore::Staff* staff = nullptr;

    ComposerFixture()
    {
        staff = AppendScoredStaff(song, "clef key 4/4");
        song.activeStaff = staff;
        Seed(1); // after the hub, which installs the running activity's draw
    }

    // The staff emptied and written again from the script.
    void Rewrite(const std::string& script)
    {
        staff->ClearItems();
        WriteScore(*staff, script);
        staff->Reformat();
    }
};

} // namespace TestSupport
