#pragma once
// A headless song for the analyzer tests: staves written as score scripts,
// laid out under a recording hub, and the slices an analyzer cuts from it.

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace AnalyzerTest {

class AnalyzerFixture : public ::testing::Test {
protected:
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    std::unique_ptr<CantavoCore::Song> song = std::make_unique<CantavoCore::Song>();

    // One staff per script, 150 apart from y 100, the song laid out.
    void Write(const std::vector<std::string>& scripts)
    {
        int32_t y = 100;
        for (const std::string& script : scripts) {
            TestSupport::AppendScoredStaff(*song, script, y);
            y += 150;
        }
        TestSupport::RetimeSong(*song);
    }

    // Every slice of the song from tick 0, as BuildNextSlice cuts them.
    std::vector<CantavoCore::AnalyzerSlice> Slices(CantavoCore::Analyzer& analyzer)
    {
        std::vector<CantavoCore::AnalyzerSlice> slices;
        uint32_t tick = 0;
        for (;;) {
            CantavoCore::AnalyzerSlice slice;
            analyzer.BuildNextSlice(song.get(), &tick, &slice);
            if (slice.IsEmpty())
                break;
            slices.push_back(slice);
        }
        return slices;
    }
};

} // namespace AnalyzerTest
