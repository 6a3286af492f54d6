// A song with one staff under a recording hub: the set-up of tests that
// edit one staff's items.

#pragma once

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace TestSupport {

struct StaffFixture : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    CantavoCore::Song song;
    CantavoCore::Staff* staff = new CantavoCore::Staff(&song);

    StaffFixture() { song.AppendStaff(staff); }
    // The running activity a test installed goes with it.
    ~StaffFixture() override { bridge.SetCurrentActivity(nullptr); }

    std::vector<CantavoCore::StaffItem*> Write(const std::string& script) { return WriteScore(*staff, script); }
    // The script's items in place of the staff's chain, timed.
    std::vector<CantavoCore::StaffItem*> WriteTimed(const std::string& script)
    {
        staff->ClearItems();
        std::vector<CantavoCore::StaffItem*> items = Write(script);
        staff->Reformat();
        return items;
    }
    // A further staff of the song at y, holding the script's items, timed.
    CantavoCore::Staff* AddStaffAt(int32_t y, const std::string& script) { return AppendScoredStaff(song, script, y); }

    bool Called(const std::string& name) const
    {
        const std::vector<std::string> names = bridge.CallNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

} // namespace TestSupport
