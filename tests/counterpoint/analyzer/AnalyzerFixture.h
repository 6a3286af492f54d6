#pragma once
// A headless song for the analyzer tests: staves written as score scripts,
// laid out under a recording hub, and the slices an analyzer cuts from it.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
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

    // The notes of a staff (from the top), in order.
    std::vector<CantavoCore::StaffItem*> Notes(int staff = 0) const
    {
        std::vector<CantavoCore::StaffItem*> notes;
        for (CantavoCore::StaffItem* item = song->staves[staff]->firstItem; item; item = item->GetNext())
            if (item->kind == CantavoCore::kStaffItemNote)
                notes.push_back(item);
        return notes;
    }
    std::vector<int> Pitches(int staff = 0) const
    {
        std::vector<int> pitches;
        for (CantavoCore::StaffItem* note : Notes(staff))
            pitches.push_back(note->GetPitch());
        return pitches;
    }
    // The evaluation marks of every note of the staff.
    std::vector<uint32_t> NoteMarks(int staff = 0) const
    {
        std::vector<uint32_t> out;
        for (CantavoCore::StaffItem* note : Notes(staff))
            out.push_back(note->Marks().highlight);
        return out;
    }
    // "beat:code" for every code the analysis reported, in report order.
    std::vector<std::string> ReportedCodes() const
    {
        std::vector<std::string> out;
        for (const CantavoCore::ErrorMarker& marker : song->errorViews)
            for (uint32_t code : marker.messages)
                out.push_back(std::to_string(marker.beat) + ":" + std::to_string(code));
        return out;
    }
    // The reported codes by beat, order and repeats left aside.
    std::set<std::pair<int, uint32_t>> ReportedAtBeats() const
    {
        std::set<std::pair<int, uint32_t>> reported;
        for (const CantavoCore::ErrorMarker& marker : song->errorViews)
            for (uint32_t code : marker.messages)
                reported.insert({marker.beat, code});
        return reported;
    }
    // Makes a staff a given part the analysis does not correct.
    void Lock(int staff) { song->staves[staff]->flags |= CantavoCore::kStaffEditLocked; }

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
