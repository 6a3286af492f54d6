// The keyboard and click commands of a song (arrow keys between staves,
// number keys giving the selection a value, selecting between the insertion
// points) and the score options' settings.

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::DescribeVoices;

namespace {

struct KeyEditing : TestSupport::StaffFixture {
    Staff* AddStaffAt(int32_t y, const std::string& script = "clef key 4/4 q |")
    {
        return StaffFixture::AddStaffAt(y, script);
    }
};

} // namespace

TEST_F(KeyEditing, NumberKeysGiveTheSelectedNoteTheirValue)
{
    struct Case {
        int key;
        bool shift;
        const char* value;
    };
    const Case cases[] = {
        {1, false, "w"}, {1, true, "w."}, {2, false, "h"}, {2, true, "h."}, {3, false, "q"}, {3, true, "q."},
        {4, false, "e"}, {4, true, "e."}, {5, false, "s"}, {5, true, "s."}, {6, false, "2/64"}, {6, true, "2/64"},
        {7, false, "1/64"}, {7, true, "1/64"},
    };
    // A staff without bar lines: only the value changes, no measure to keep.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.shift ? " with Shift" : ""));
        staff->ClearItems();
        std::vector<StaffItem*> items = Write("clef key 4/4 e e");
        items[3]->Select();
        song.ChangeSelectedDurationByNumberKey(c.key, c.shift ? Song::kShiftModifier | 0x100 : 0x100);
        EXPECT_EQ(Describe(*staff), std::string("clef key 4/4 ") + c.value + " e");
        EXPECT_EQ(ChainFault(*staff), "");
    }
    EXPECT_EQ(song.unsaved, 1);
}

TEST_F(KeyEditing, KeysOutsideOneToSevenOnlySaveAnUndoStep)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 e e |");
    items[3]->Select();
    for (int key : {0, 8, -1}) {
        SCOPED_TRACE(key);
        const int before = song.undo.undoCount;
        song.ChangeSelectedDurationByNumberKey(key, Song::kShiftModifier);
        EXPECT_EQ(song.undo.undoCount, std::min(before + 1, Song::kMaxUndoSteps));
        EXPECT_EQ(Describe(*staff), "clef key 4/4 e e |");
    }
    EXPECT_EQ(bridge.CountOf("EnableUndoButton"), 3u);
    // A valid key saves its step too, and undo brings the old value back.
    song.ChangeSelectedDurationByNumberKey(2, 0);
    EXPECT_EQ(Describe(*song.staves[0]), "clef key 4/4 h e |");
    song.Undo();
    EXPECT_EQ(Describe(*song.staves[0]), "clef key 4/4 e e |");
}

TEST_F(KeyEditing, OnlyTheSelectedMembersOfAChordChange)
{
    std::vector<StaffItem*> items = Write("clef key 4/4 q@180+188+196 q |");
    StaffItem* second = items[3]->GetNextInChord();
    second->Select();
    song.ChangeSelectedDurationByNumberKey(4, 0);
    EXPECT_EQ(DescribeVoices(*staff), "clef key 4/4 q+v2:e+v3:q q |");
    // Every staff of the song takes the value of its own selection.
    Staff* other = AddStaffAt(300, "clef key 4/4 q q");
    other->firstItem->next->next->next->Select();
    song.ChangeSelectedDurationByNumberKey(1, 0);
    EXPECT_EQ(DescribeVoices(*staff), "clef key 4/4 q+v2:w+v3:q q |");
    EXPECT_EQ(Describe(*other), "clef key 4/4 w q");
}

namespace {

// Beats of each measure of a described staff, summed from the value letters
// (a quarter one beat), so that whole measures are checked apart from the code.
std::vector<double> MeasureBeats(const std::string& described)
{
    const std::map<char, double> beats = {{'w', 4}, {'h', 2}, {'q', 1}, {'e', 0.5}, {'s', 0.25}};
    std::vector<double> measures(1, 0);
    size_t at = 0;
    while (at < described.size()) {
        size_t end = described.find(' ', at);
        if (end == std::string::npos)
            end = described.size();
        std::string token = described.substr(at, end - at);
        at = end + 1;
        if (token == "|") {
            measures.push_back(0);
            continue;
        }
        if (!token.empty() && token[0] == '-')
            token.erase(0, 1);
        if (token.size() >= 1 && beats.count(token[0]) && (token.size() == 1 || token[1] == '.' || token[1] == '@'))
            measures.back() += beats.at(token[0]) * (token.size() > 1 && token[1] == '.' ? 1.5 : 1);
    }
    if (measures.back() == 0)
        measures.pop_back();
    return measures;
}

} // namespace

TEST_F(KeyEditing, ANumberKeyKeepsTheMeasureWhole)
{
    struct Case {
        const char* what;
        const char* before;
        int selected; // item index
        int key;
        bool shift;
        const char* after;
    };
    const Case cases[] = {
        {"the last quarter made an eighth", "clef key 4/4 q q q q | q q q q |", 6, 4, false,
         "clef key 4/4 q q q e -e | q q q q |"},
        {"a quarter in the middle made a sixteenth", "clef key 4/4 q q q q | q q q q |", 4, 5, false,
         "clef key 4/4 q s -s -e q q | q q q q |"},
        {"a half takes the rests after it", "clef key 4/4 q -q -h | q q q q |", 3, 2, false,
         "clef key 4/4 h -h | q q q q |"},
        {"a half takes part of a dotted half rest", "clef key 4/4 q -h. | q q q q |", 3, 2, false,
         "clef key 4/4 h -h | q q q q |"},
        {"a quarter takes part of the rest after it", "clef key 4/4 e e -q -h | q q q q |", 3, 3, false,
         "clef key 4/4 q e -e -h | q q q q |"},
        {"a rest made shorter", "clef key 4/4 -h q q | q q q q |", 3, 3, false,
         "clef key 4/4 -q -q q q | q q q q |"},
        // No rest after the value to give the time: it stays.
        {"a half on the last quarter", "clef key 4/4 q q q q | q q q q |", 6, 2, false,
         "clef key 4/4 q q q q | q q q q |"},
        {"a dotted quarter on the first", "clef key 4/4 q q q q | q q q q |", 3, 3, true,
         "clef key 4/4 q q q q | q q q q |"},
        {"a whole where only rests before it", "clef key 4/4 -h q q | q q q q |", 5, 1, false,
         "clef key 4/4 -h q q | q q q q |"},
    };
    Staff* bass = AddStaffAt(300, "clef:bass key 4/4 h h | h h |");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StaffItem*> items = WriteTimed(c.before);
        song.DeselectAll();
        items[static_cast<size_t>(c.selected)]->Select();
        staff->hasSelection = 1;
        bridge.ClearCalls();
        song.ChangeSelectedDurationByNumberKey(c.key, c.shift ? Song::kShiftModifier : 0);
        const std::string after = Describe(*staff);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(ChainFault(*staff), "");
        // Every measure of both staves still holds four beats, so the bar
        // lines stand together.
        EXPECT_EQ(MeasureBeats(after), MeasureBeats(Describe(*bass)));
        const bool refused = std::string(c.before) == c.after;
        EXPECT_EQ(bridge.CountOf("ShowSmallMessage"), refused ? 1u : 0u);
        // Undo brings the old values back.
        song.Undo();
        staff = song.staves[0];
        bass = song.staves[1];
        EXPECT_EQ(Describe(*staff), c.before);
    }
}

TEST_F(KeyEditing, ArrowKeysMoveTheActiveStaff)
{
    staff->yPosition = 100;
    Staff* middle = AddStaffAt(200);
    Staff* bottom = AddStaffAt(300);
    song.SetActiveStaff(middle);
    song.ActivateStaffAbove();
    EXPECT_EQ(song.activeStaff, staff);
    song.ActivateStaffAbove();
    EXPECT_EQ(song.activeStaff, staff);
    song.ActivateStaffBelow();
    song.ActivateStaffBelow();
    EXPECT_EQ(song.activeStaff, bottom);
    song.ActivateStaffBelow();
    EXPECT_EQ(song.activeStaff, bottom);
    song.activeStaff = nullptr;
    song.ActivateStaffAbove();
    song.ActivateStaffBelow();
    EXPECT_EQ(song.activeStaff, nullptr);
}

TEST_F(KeyEditing, AClickOnNothingSelectsBetweenTheInsertionPoints)
{
    struct Case {
        int insertion;           // item index, -1 for none
        int previous;
        std::vector<int> selected;
    };
    // Items: clef key 4/4 q q | q q |, laid out left to right.
    const Case cases[] = {
        {5, 2, {3, 4, 5}},
        {2, 5, {3, 4, 5}},
        {-1, 4, {0, 1, 2, 3, 4}},
        {4, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.insertion << " " << c.previous);
        staff->ClearItems();
        std::vector<StaffItem*> items = Write("clef key 4/4 q q | q q |");
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->layoutX = 10 + 20 * static_cast<int32_t>(i);
        staff->hasSelection = 0;
        staff->insertionItem = c.insertion < 0 ? nullptr : items[static_cast<size_t>(c.insertion)];
        staff->previousInsertionItem = c.previous < 0 ? nullptr : items[static_cast<size_t>(c.previous)];
        song.SelectBetweenCursors();
        std::vector<int> selected;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]->flags & kItemSelected)
                selected.push_back(static_cast<int>(i));
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(staff->hasSelection, c.selected.empty() ? 0 : 1);
    }
    // A staff that has a selection keeps it as it is.
    staff->ClearItems();
    std::vector<StaffItem*> items = Write("clef key 4/4 q q |");
    items[4]->layoutX = 100;
    items[3]->Select();
    staff->insertionItem = items[4];
    staff->previousInsertionItem = nullptr;
    song.SelectBetweenCursors();
    EXPECT_FALSE(items[4]->flags & kItemSelected);
}

TEST_F(KeyEditing, ScoreSettings)
{
    // The beat range to draw.
    song.timing.songLengthBeats = 40;
    song.SetVisibleBeatRange(5, 5);
    EXPECT_EQ(song.layout.firstVisibleBeat, 5);
    EXPECT_EQ(song.layout.lastVisibleBeat, 40);
    song.SetVisibleBeatRange(5, 9);
    EXPECT_EQ(song.layout.lastVisibleBeat, 9);

    // Measure numbering switches the top staff's numbers on, never off.
    Staff* lower = AddStaffAt(400);
    staff->yPosition = 100;
    song.SetMeasureNumbering(0);
    EXPECT_EQ(song.layout.measureNumbering, 0);
    EXPECT_EQ(staff->showMeasureNumbers, 0);
    song.SetMeasureNumbering(3);
    EXPECT_EQ(song.layout.measureNumbering, 3);
    EXPECT_EQ(staff->showMeasureNumbers, 1);
    EXPECT_EQ(lower->showMeasureNumbers, 0);
    song.SetMeasureNumbering(0);
    EXPECT_EQ(staff->showMeasureNumbers, 1);

    // Scaling marks the song only when it changes.
    song.unsaved = 0;
    song.changed = 0;
    song.SetScaling(song.layout.scaling);
    EXPECT_EQ(song.unsaved, 0);
    EXPECT_EQ(song.changed, 0);
    song.SetScaling(150);
    EXPECT_EQ(song.layout.scaling, 150);
    EXPECT_EQ(song.unsaved, 1);
    EXPECT_EQ(song.changed, 1);

    // The interval option redraws on a change, and only on screen.
    bridge.ClearCalls();
    song.SetShowIntervalsWithBass(true);
    song.SetShowIntervalsWithBass(true);
    EXPECT_EQ(song.layout.showIntervalsWithBass, 1);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
    song.layout.onScreen = 0;
    song.SetShowIntervalsWithBass(false);
    EXPECT_EQ(song.layout.showIntervalsWithBass, 0);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);
}

TEST_F(KeyEditing, StavesAreFoundByPartName)
{
    Staff* violin = AddStaffAt(200);
    Staff* second = AddStaffAt(300);
    violin->partName = L"Violin";
    second->partName = L"Violin";
    EXPECT_EQ(song.FindStaffByPartName(L"Violin"), violin);
    EXPECT_EQ(song.FindStaffByPartName(L"Cello"), staff);
    // An unnamed staff is never the match of an empty name; the first staff is the answer anyway.
    EXPECT_EQ(song.FindStaffByPartName(L""), staff);
    Song empty;
    EXPECT_EQ(empty.FindStaffByPartName(L"Violin"), nullptr);
}

namespace {

// The user's default instruments: bass clef (number 6) and the chord symbols.
struct DefaultInstrumentHub : TestSupport::RecordingHub {
    std::map<int32_t, int32_t> defaults;
    int32_t GetDefaultInstrument(int32_t index) override
    {
        RecordingHub::GetDefaultInstrument(index);
        const auto found = defaults.find(index);
        return found == defaults.end() ? 0 : found->second;
    }
};

} // namespace

TEST(KeyEditingDefaults, StavesTakeTheDefaultInstrumentOfTheirClef)
{
    DefaultInstrumentHub hub;
    ScopedBridgeHub installed{&hub};
    Song song;
    auto* treble = new Staff(&song);
    auto* bass = new Staff(&song);
    song.AppendStaff(treble);
    song.AppendStaff(bass);
    TestSupport::WriteScore(*treble, "clef key 4/4 q |");
    bass->AppendItem(bass->CreateItem(kStaffItemClef, 6, 0));
    TestSupport::WriteScore(*bass, "key 4/4 q |");
    treble->Reformat();
    bass->Reformat();
    treble->instrument = 41;
    bass->instrument = 41;
    song.chords.chordInstrument = 12;

    song.ApplyDefaultInstruments();
    EXPECT_EQ(treble->instrument, 41);   // no default for the treble clef
    EXPECT_EQ(bass->instrument, 41);
    EXPECT_EQ(song.chords.chordInstrument, 12);

    hub.defaults = {{6, 33}, {0, 25}};
    song.ApplyDefaultInstruments();
    EXPECT_EQ(treble->instrument, 41);
    EXPECT_EQ(bass->instrument, 33);
    EXPECT_EQ(song.chords.chordInstrument, 25);
}

TEST_F(KeyEditing, ANumberKeyOnATupletNoteKeepsTheTupletsSpan)
{
    // Measure 1 opens with a triplet of eighths (three in the time of two:
    // 5040 ticks each, a quarter 15120); the rest of the measure as written.
    struct Case {
        const char* what;
        const char* before;
        int selected; // item index
        int key;
        const char* ticks; // measure 1's values, "t" for those of the triplet, "r" for a rest
        bool refused;
    };
    const Case cases[] = {
        {"the middle eighth made a sixteenth", "clef key 4/4 e e e -q -h | q q q q |", 4, 5,
         "5040t 2520t 2520tr 5040t 15120r 30240r", false},
        {"an eighth made a quarter takes the triplet's rests", "clef key 4/4 e -e -e -q -h | q q q q |", 3, 3,
         "10080t 5040tr 15120r 30240r", false},
        // The rests after the triplet are not the triplet's to give.
        {"a quarter with no triplet rest after it", "clef key 4/4 e e e -q -h | q q q q |", 4, 3,
         "5040t 5040t 5040t 15120r 30240r", true},
    };
    AddStaffAt(300, "clef:bass key 4/4 h h | h h |");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<StaffItem*> items = WriteTimed(c.before);
        for (size_t i : {3u, 4u, 5u})
            items[i]->SetTupletRatio(RhythmWord{3, 2});
        staff->Reformat();
        song.DeselectAll();
        items[static_cast<size_t>(c.selected)]->Select();
        staff->hasSelection = 1;
        bridge.ClearCalls();
        song.ChangeSelectedDurationByNumberKey(c.key, 0);
        std::string ticks;
        int32_t measure = 0;
        for (StaffItem* item = staff->firstItem; item && item->kind != kStaffItemBar; item = item->GetNext())
            if (item->IsNoteOrRest()) {
                ticks += (ticks.empty() ? "" : " ") + std::to_string(item->GetMeasuredTicks()) +
                         (item->HasTupletRatio() ? "t" : "") + (item->kind == kStaffItemRest ? "r" : "");
                measure += item->GetMeasuredTicks();
            }
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_EQ(measure, 4 * 15120);
        EXPECT_EQ(ChainFault(*staff), "");
        EXPECT_EQ(bridge.CountOf("ShowSmallMessage"), c.refused ? 1u : 0u);
        song.Undo();
        staff = song.staves[0];
    }
}
