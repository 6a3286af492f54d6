// A song exported as MIDI by the notation and imported again keeps its
// pitches in their measures, one staff per channel.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/import/ABCImport.h"
#include "files/import/MIDIImport.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/OutsideTool.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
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

// The notation that writes the MIDI file, on the headless set-up with an
// activity; the songs are the tests' own.
struct MidiRoundTrip : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Activity activity;
    Notation notation;

    MidiRoundTrip() { bridge.SetCurrentActivity(&activity); }
    ~MidiRoundTrip() override
    {
        activity.songs.song = nullptr;
        TestSupport::EndNotationStage(bridge, headless, activity, notation);
    }
};

TEST_F(MidiRoundTrip, ExportedAndImportedTheNotesStayInTheirMeasures)
{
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
}

// A tune that opens with a pickup is written with the pickup as a first
// measure in a meter of its own, the tune's meter from its first bar line
// on (midicsv reads both), and comes back barred as written.
TEST_F(MidiRoundTrip, APickupIsWrittenAsAMeasureOfItsOwnAndComesBackAsThePickup)
{
    struct Case {
        const char* tune;
        std::string signatures; // midicsv's time signature lines of the first track: time, figures
    };
    // 500 ms a quarter: a tick per millisecond. A pickup that ends inside
    // its beat starts inside it, behind a hidden rest: its measure takes
    // whole beats (a quarter in 3/4, three eighths in 6/8).
    const Case cases[] = {
        {"M:4/4\nL:1/8\nQ:1/4=120\nK:G\nGA|B2c2d2e2|f4g4|a8|]\n", "0:1,2 500:4,2 "},
        {"M:3/4\nL:1/8\nQ:1/4=120\nK:D\nA|d2f2a2|g4f2|e6|]\n", "0:1,2 500:3,2 "},
        {"M:6/8\nL:1/8\nQ:3/8=80\nK:C\nG|cde fga|g3 e3|c6|]\n", "0:3,3 750:6,3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tune);
        const std::string text = std::string("X:1\nT:Pickup\n") + c.tune;
        Song song;
        ASSERT_TRUE(ImportABCFile(song, std::vector<uint8_t>(text.begin(), text.end())).HasSong());
        song.RelayoutAll();
        const std::vector<uint8_t> midi = notation.RenderMIDIFile(&song);
        ASSERT_FALSE(midi.empty());
        Song imported;
        ASSERT_EQ(ImportMIDIData(imported, midi).result, SongReadResult::kRead);
        ASSERT_EQ(imported.staves.size(), 1u);
        EXPECT_EQ(PitchesByMeasure(imported.staves[0]), PitchesByMeasure(song.staves[0]));
        if (!TestSupport::HasTool("midicsv"))
            continue;
        TestSupport::TemporaryFolder folder("melvane-pickup");
        const std::string path = folder.Path() + "pickup.mid";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(midi.data()), std::streamsize(midi.size()));
        const TestSupport::ToolRun run = TestSupport::RunTool("midicsv '" + path + "'");
        ASSERT_EQ(run.status, 0);
        std::istringstream lines(run.output);
        std::string signatures;
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, ',');)
                fields.push_back(cell.substr(cell.find_first_not_of(' ')));
            if (fields.size() >= 5 && fields[0] == "2" && fields[2] == "Time_signature")
                signatures += fields[1] + ":" + fields[3] + "," + fields[4] + " ";
        }
        EXPECT_EQ(signatures, c.signatures);
    }
}

} // namespace
