// Stored examples arranged for the activity that shows them: every
// identifier of the table on one song, dumped against a golden file checked
// by eye once (MELVANE_WRITE_GOLDEN=1 writes it again), and the recipes'
// own promises checked one by one.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::RecordingHub;

namespace {

// The golden dump has one section per identifier in this order, so adding, removing or moving an
// entry changes the golden file too. The activity keeps its state from one identifier to the next.
const uint32_t kTableIds[] = {
    0x073FB586, 0x0925764F, 0x0AB2EB4B, 0x101579BA, 0x10901FE3, 0x11C79531, 0xA46075A7, 0x0EBD0D0D, 0x10F7A679,
    0x1128063E, 0x0F4F3680, 0x110B860D, 0x0FFD4A8D, 0x167CC468, 0x13B34920, 0x14AB9005, 0x151C7C9A, 0x15A9F15D,
    0x16673AF1, 0x15E7704E, 0x16691430, 0x16D1CF41, 0x4E6CDCE3, 0xA33CCBBF, 0xA3BAACD3, 0xA421E4AD, 0xA4221016,
    0xA437D5A6, 0xCD8EF864, 0xE17E77CE, 0x359000D7, 0x16BBD248, 0x57A50C26, 0x57CF6F39, 0x57CF6F3B,
};

// Members are destroyed in reverse order: the activity first, then the song, and the recording hub
// last. The hub is therefore installed for the whole life of the song and the activity.
struct SetUp : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    Activity activity;

    // The song belongs to the unique_ptr and the activity only borrows it, so the borrowed pointer
    // is cleared before the members are destroyed.
    ~SetUp() override { activity.songs.song = nullptr; }

    // Three staves 150 apart with a chord symbol, an edition and an id.
    void MakeSong(uint32_t id, int staves = 3)
    {
        // This frees the previous song, along with any staff pointers a test still holds from it.
        // The activity must not be used until its song pointer is set again below.
        song = std::make_unique<Song>();
        const std::vector<std::string> scripts = {
            "clef key 4/4 q@196 q@188 h@180 |",
            "clef key 4/4 h@142 h@150 |",
            "clef:bass key 4/4 w@72 |",
            "clef:bass key 4/4 h@80 h@72 |",
        };
        // Takes the first scripts of the list, so staves may be 0 to 4. The default of 3 leaves
        // out the second bass staff.
        std::vector<std::string> used(scripts.begin(), scripts.begin() + staves);
        TestSupport::AppendScoredStaves(*song, used);
        for (Staff* s : song->staves)
            s->yPosition += 100;
        TestSupport::AddNamedChordSymbol(*song, 1, L"V");
        TestSupport::AddNamedChordSymbol(*song, 3, L"I");
        // Set to 1 so that a recipe that switches recording off shows up as a change to 0.
        song->input.recording = 1;
        activity.songs.song = song.get();
        activity.identity.activityId = id;
        // Drops the calls made while the song was built, so later call counts cover the set-up
        // alone.
        bridge.ClearCalls();
    }

    // Compares addresses without reading through the pointer. A null guide staff, or one that is
    // not in the song, gives -1.
    int IndexOf(const Staff* staff) const
    {
        for (size_t i = 0; i < song->staves.size(); ++i)
            if (song->staves[i] == staff)
                return static_cast<int>(i);
        return -1;
    }

    // Writes the state a recipe can change as text. Staff pointers appear as list indexes, because
    // addresses would differ from run to run and never match a golden file.
    std::string Dump()
    {
        std::ostringstream out;
        out << "song chordsHidden " << int(song->chords.chordSymbolsHidden) << " chordLine "
            << int(song->chords.chordLineShown) << " at " << song->chords.chordLineY << " recording "
            << int(song->input.recording) << " centred " << ((song->options.load() & kSongCentredExample) ? 1 : 0)
            << " points " << activity.results.possiblePoints << "\n";
        for (Staff* s : song->staves) {
            int hidden = 0;
            for (StaffItem* item = s->firstItem; item; item = item->GetNext())
                hidden += (item->flags & kItemHidden) ? 1 : 0;
            // Only flags and options are in hexadecimal. Without the switch back to std::dec the
            // volume, the indexes and the hidden count would be too.
            out << "  staff " << IndexOf(s) << " y " << s->yPosition << " flags " << std::hex << s->flags
                << " options " << s->options << std::dec << " connections " << (s->connections & 0x1E) << " volume "
                << s->volume << " textControls " << int(s->hideTextControls) << " guide " << IndexOf(s->guideStaff)
                << " label '" << std::string(s->label.begin(), s->label.end()) << "' hidden " << hidden << "\n    "
                << Describe(*s) << "\n";
        }
        out << "  calls";
        for (const std::string& name : bridge.CallNames())
            out << " " << name;
        out << "\n  choices";
        for (const std::wstring& text : activity.answerBoxes.choiceTexts)
            out << " " << std::string(text.begin(), text.end());
        out << "\n";
        return out.str();
    }
};

} // namespace

TEST_F(SetUp, EveryTableRowAgainstItsGolden)
{
    std::ostringstream dump;
    for (uint32_t id : kTableIds) {
        MakeSong(id);
        activity.SetUpExampleForActivityId();
        // The width applies to the next value only, so the identifier is padded to eight digits,
        // as in 073FB586. The fill and upper case stay set on this stream but do not reach Dump,
        // which formats into a stream of its own.
        dump << "# " << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << id << std::dec << "\n"
             << Dump();
        for (Staff* s : song->staves)
            EXPECT_EQ(ChainFault(*s), "") << std::hex << id;
    }
    const std::string path = TestSupport::SourceDir() + "/tests/activity/engine/ExampleSetUp_golden.txt";
    // Only the presence of the variable counts, so a value of 0 writes the file as well. The skip
    // keeps a writing run from being reported as a passed comparison.
    if (std::getenv("MELVANE_WRITE_GOLDEN")) {
        std::ofstream(path) << dump.str();
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "no golden file " << path;
    std::stringstream golden;
    golden << in.rdbuf();
    std::istringstream expected(golden.str());
    std::istringstream actual(dump.str());
    std::string want;
    std::string got;
    std::string section;
    // The golden file leads the loop. A dump that ends early stops the test, while a differing
    // line is reported and the comparison goes on, so one run shows every difference.
    for (int line = 1; std::getline(expected, want); ++line) {
        ASSERT_TRUE(std::getline(actual, got)) << "the dump ends before line " << line;
        // rfind from position 0 is a prefix test. The heading is remembered so that a failure
        // names the identifier it belongs to.
        if (want.rfind("# ", 0) == 0)
            section = want;
        EXPECT_EQ(got, want) << "line " << line << " in " << section;
    }
    EXPECT_FALSE(std::getline(actual, got)) << "the dump has more lines than the golden file";
}

TEST_F(SetUp, OneLineExamplesEachAboveAGuidedStudentStaff)
{
    MakeSong(0x359000D7);
    const int32_t top = song->staves.front()->yPosition;
    activity.SetUpExampleForActivityId();
    ASSERT_EQ(song->staves.size(), 6u);
    // In the list the three examples come first and the three students after them, although on the
    // page they alternate: top, top + 100, top + 200 and so on.
    std::vector<Staff*> examples(song->staves.begin(), song->staves.begin() + 3);
    std::vector<Staff*> students(song->staves.begin() + 3, song->staves.end());
    for (int i = 0; i < 3; ++i) {
        Staff* example = examples[static_cast<size_t>(i)];
        Staff* student = students[static_cast<size_t>(i)];
        EXPECT_EQ(example->yPosition, top + 200 * i);
        EXPECT_EQ(student->yPosition, example->yPosition + 100);
        EXPECT_TRUE(example->flags & kStaffEditLocked);
        EXPECT_TRUE(example->flags & kStaffExample);
        EXPECT_FALSE(example->flags & kStaffStudent);
        EXPECT_EQ(example->GetLineCount(), 1);
        EXPECT_TRUE(student->flags & kStaffStudent);
        EXPECT_TRUE(student->flags & kStaffGuided);
        EXPECT_EQ(student->CountNoteItems(), example->CountNoteItems());
        // The first note of the guided copy shows the example's first pitch.
        EXPECT_EQ(student->FirstNote()->GetPitchCode(), example->FirstNote()->GetPitchCode());
    }
    // The bracket runs from the top staff to the bottom one.
    EXPECT_EQ(examples[0]->connections & 0x1E, 2u);
    // The last student is the lowest staff, at top + 2 * 200 + 100 = top + 500.
    EXPECT_EQ(students[2]->connections & 0x1E, 4u);
    for (Staff* s : {examples[1], examples[2], students[0], students[1]})
        EXPECT_EQ(s->connections & 0x1E, 0u);
    EXPECT_EQ(bridge.CountOf("ShowToolPalette"), 1u);
}

TEST_F(SetUp, ChordNamesOverFourStaves)
{
    MakeSong(0x16BBD248, 4);
    std::vector<std::wstring> names;
    // The names are collected before the set-up rearranges the song, and a separate activity sorts
    // them. Its choice texts are the expected value further down.
    song->CollectChordNameChoices(names, 0);
    Activity sorter;
    sorter.SortChordNames(names);
    // Taken before the set-up. The recipe must keep these two staff objects, since they are read
    // again afterwards.
    Staff* inner[2] = {song->staves[1], song->staves[2]};
    activity.SetUpExampleForActivityId();
    ASSERT_EQ(song->staves.size(), 6u);
    for (Staff* s : inner) {
        EXPECT_EQ(s->volume, 70);
        EXPECT_TRUE(s->options & Staff::kOptionHidden);
        EXPECT_TRUE(s->flags & kStaffEditLocked);
    }
    EXPECT_EQ(song->staves[4]->yPosition, song->staves[0]->yPosition + 90);
    EXPECT_EQ(song->staves[5]->yPosition, song->staves[3]->yPosition + 90);
    EXPECT_TRUE(song->staves[4]->flags & kStaffGuided);
    EXPECT_EQ(song->staves[0]->connections & 0x1E, 2u);
    EXPECT_EQ(song->staves[5]->connections & 0x1E, 4u);
    EXPECT_EQ(song->chords.chordLineY, 310);
    EXPECT_EQ(song->input.recording, 0);
    // Without this check two empty lists would compare equal below and the test would pass with no
    // choices at all.
    EXPECT_FALSE(activity.answerBoxes.choiceTexts.empty());
    EXPECT_EQ(activity.answerBoxes.choiceTexts, sorter.answerBoxes.choiceTexts);
    EXPECT_EQ(bridge.CountOf("CreateChoiceBoxes"), 1u);
    EXPECT_EQ(bridge.CountOf("ShowChoiceBoxes"), 1u);
}

TEST_F(SetUp, RecipesThatReplaceTheFirstStaffLeaveNoPointerToIt)
{
    for (uint32_t id : {0x57A50C26u, 0x57CF6F3Bu}) {
        MakeSong(id);
        // Kept for its address alone. The recipe replaces this staff, so the pointer must not be
        // dereferenced after the set-up.
        Staff* first = song->staves.front();
        activity.SetUpExampleForActivityId();
        for (Staff* s : song->staves) {
            EXPECT_NE(s, first);
            EXPECT_NE(s->guideStaff, first);
        }
        EXPECT_NE(song->GetActiveStaff(), first);
        ASSERT_EQ(song->staves.size(), 4u) << std::hex << id;
        Staff* guide = song->staves[2];
        Staff* student = song->staves[3];
        EXPECT_EQ(student->guideStaff, guide);
        EXPECT_EQ(student->yPosition, guide->yPosition + 100);
        EXPECT_TRUE(guide->IsEditLocked());
    }
}

TEST_F(SetUp, AHiddenExampleGivesItsMeterAndAnEmptyStudentCopy)
{
    MakeSong(0x57CF6F39);
    // The script gives this staff 4/4, so a numerator of 3 further down can only come from this
    // change.
    song->staves.front()->ChangeMeter(MeterDefinition{3, 4, 3, 16});
    activity.SetUpExampleForActivityId();
    ASSERT_EQ(song->staves.size(), 4u);
    Staff* example = song->staves.front();
    Staff* student = song->staves.back();
    EXPECT_EQ(activity.draws.exampleMeter.numerator, 3);
    EXPECT_TRUE(example->options & Staff::kOptionHidden);
    EXPECT_TRUE(example->IsEditLocked());
    EXPECT_EQ(student->CountNoteItems(), 0);
    EXPECT_EQ(student->yPosition, example->yPosition + 100);
    EXPECT_EQ(bridge.CountOf("SetMetronomeState"), 1u);
}

TEST_F(SetUp, AnUnknownIdentifierRunsOnlyTheEnding)
{
    MakeSong(0x12345678);
    const std::string before = Dump();
    activity.SetUpExampleForActivityId();
    // The ending may call the hub, and the dump taken before holds no calls. Clearing them limits
    // the comparison to the song, the points and the choices.
    bridge.ClearCalls();
    EXPECT_EQ(Dump(), before);
}

TEST_F(SetUp, TheCounterpointEditionPreparesAnswerStavesExceptForThreeActivities)
{
    bridge.Script("GetEditionCode", int32_t{567});
    for (uint32_t id : {0x12345678u, 0x1C0582EEu}) {
        MakeSong(id);
        // Answer staves are prepared only when the song has a locked staff. Without this flag the
        // second staff would stay as it is for both identifiers.
        song->staves[0]->flags |= kStaffEditLocked;
        activity.SetUpExampleForActivityId();
        // A prepared staff holds placeholders, which Describe writes as -p and a length. The
        // scripted half notes give no such text.
        const bool prepared = Describe(*song->staves[1]).find("-p") != std::string::npos;
        EXPECT_EQ(prepared, id == 0x12345678u) << std::hex << id << " " << Describe(*song->staves[1]);
    }
    // The same identifier with another edition code keeps its notes, so the preparation depends on
    // the edition and not on the identifier alone.
    bridge.Script("GetEditionCode", int32_t{235});
    MakeSong(0x12345678);
    song->staves[0]->flags |= kStaffEditLocked;
    activity.SetUpExampleForActivityId();
    EXPECT_EQ(Describe(*song->staves[1]), "clef key 4/4 h h |");
}

TEST_F(SetUp, AUserChosenTempoWinsOverTheSongs)
{
    // A second song turns 132 beats per minute into the stored period, so the test needs no
    // conversion of its own.
    Song at132;
    at132.SetTempoBPM(132);
    MakeSong(0x12345678);
    song->SetTempoBPM(90);
    const int16_t stored = song->playback.tempoPeriod;
    // If both tempos gave the same period, the last check would hold even when the user's tempo
    // was ignored.
    ASSERT_NE(stored, at132.playback.tempoPeriod);
    activity.SetUpExampleForActivityId();
    EXPECT_EQ(song->playback.tempoPeriod, stored);
    bridge.Script("IsUserSetTempo", true);
    bridge.Script("GetDefaultTempo", int32_t{132});
    activity.SetUpExampleForActivityId();
    EXPECT_EQ(song->playback.tempoPeriod, at132.playback.tempoPeriod);
}

TEST_F(SetUp, TheExamplesPointsAreKeptWithItsRecord)
{
    MakeSong(0xCD8EF864);
    ExampleEntry entry;
    // The entry is local and the activity outlives it, so the pointer is cleared again at the end
    // of the test.
    activity.songs.currentExample = &entry;
    activity.SetUpExampleForActivityId();
    EXPECT_EQ(entry.possiblePoints, activity.results.possiblePoints);
    activity.songs.currentExample = nullptr;
}
