// A song exported as MIDI by the notation and imported again keeps its
// pitches in their measures, one staff per channel.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/MIDIImport.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace CantavoCore;

namespace {

// (pitch, measure from 0) of every note that starts a sound.
std::vector<std::pair<int, int>> PitchesByMeasure(Staff* staff)
{
    std::vector<std::pair<int, int>> out;
    int measure = 0;
    bool music = false;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar && music)
            ++measure;
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            music = true;
        if (item->kind == kStaffItemNote && !item->IsTiedBackward())
            for (StaffItem* member = item; member; member = member->GetNextInChord())
                out.emplace_back(member->GetPitch(), measure);
    }
    return out;
}

TEST(MidiRoundTrip, ExportedAndImportedTheNotesStayInTheirMeasures)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    Notation notation;
    bridge.SetCurrentActivity(&activity);

    Song song;
    TestSupport::AppendScoredStaves(song, {"clef 4/4 q@234 q@242 h@250 | e@257 e@250 q@242 h@234 | w@227 |",
                                           "clef 4/4 h@180 h@188 | q@196 q@203 h@211 | w@180 |"});
    song.staves[1]->SetMidiChannel(1);
    song.SetTempoPeriod(500);
    song.RelayoutAll();
    const std::vector<uint8_t> midi = notation.RenderMIDIFile(&song);
    ASSERT_FALSE(midi.empty());

    Song imported;
    const SongReadOutcome outcome = ImportMIDIData(imported, midi);
    ASSERT_EQ(outcome.result, SongReadResult::kRead);
    ASSERT_EQ(imported.staves.size(), song.staves.size());
    ASSERT_EQ(PitchesByMeasure(song.staves[0]).size(), 8u);
    for (size_t i = 0; i < song.staves.size(); ++i)
        EXPECT_EQ(PitchesByMeasure(imported.staves[i]), PitchesByMeasure(song.staves[i])) << "staff " << i;

    notation.beatTimer->Stop();
    notation.ClearSong();
    headless.mainQueue().Pump();
    bridge.SetCurrentActivity(nullptr);
    activity.songs.song = nullptr;
    activity.Stop();
}

} // namespace
