// The song's chain of chord symbols: adding with replacement, the palette
// tools at a click, the caret beat from a click, lookups, hit testing,
// deletion, commands on the selected ones, the row's drawing rule, and the
// fitting of play patterns.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

class SongChords : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Beat b at x = 100 b, starting at tick 15120 b.
        BeatTable& table = *song.beatTable;
        table.records.assign(12, BeatRecord{});
        for (size_t b = 0; b < table.records.size(); ++b) {
            table.records[b].x = static_cast<int32_t>(b) * 100;
            table.records[b].startTick = static_cast<uint32_t>(b) * 15120;
        }
        song.changed = 0;
    }

    ChordObject* AddAt(int beat, int type = 1)
    {
        auto* chord = new ChordObject(type);
        song.chords.currentBeat = beat;
        song.AddChord(chord);
        return chord;
    }

    std::vector<int> Beats() const
    {
        std::vector<int> beats;
        for (const ChordObject* c = song.chords.firstChord; c; c = c->next)
            beats.push_back(c->beat);
        return beats;
    }

    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
};

} // namespace

TEST_F(SongChords, AddingKeepsTheChainInBeatOrderAndReplacesAtABeat)
{
    song.chords.chordLineShown = 0;
    // The generation counter is shared by the whole process: take its
    // present value rather than the new song's 0.
    const uint64_t generation = Song::NextUndoGeneration();
    ChordObject* five = AddAt(5);
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), 1u); // the first chord symbol
    ChordObject* one = AddAt(1);
    ChordObject* three = AddAt(3);
    EXPECT_EQ(Beats(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(song.chords.firstChord, one);
    EXPECT_EQ(song.chords.lastChord, five);
    EXPECT_EQ(one->next, three);
    EXPECT_EQ(song.chords.chordLineShown, 1);
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(song.undo.chordGeneration, generation + 3);
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), 1u); // not for the second and third
    EXPECT_EQ(five->owner, &song);

    ChordObject* newThree = AddAt(3, 2);
    EXPECT_EQ(song.CountChords(), 3);
    EXPECT_EQ(song.FindChordAt(3), newThree);
    ChordObject* newFive = AddAt(5, 2);
    EXPECT_EQ(song.chords.lastChord, newFive);
    ChordObject* newOne = AddAt(1, 2);
    EXPECT_EQ(song.chords.firstChord, newOne);
    EXPECT_EQ(Beats(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(song.CountChords(), 3);

    // A lone chord symbol that is replaced configures the header again.
    Song lone;
    lone.chords.currentBeat = 2;
    lone.AddChord(new ChordObject(1));
    lone.AddChord(new ChordObject(2));
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), 3u);
    EXPECT_EQ(lone.CountChords(), 1);
}

TEST_F(SongChords, Lookups)
{
    EXPECT_EQ(song.FindChordAt(1), nullptr);
    EXPECT_EQ(song.FindChordAfter(0), nullptr);
    EXPECT_EQ(song.FindChordAtOrBefore(5), nullptr);
    EXPECT_EQ(song.GetLastChordBeat(), 0);
    EXPECT_EQ(song.FindLastChord(), nullptr);
    EXPECT_EQ(song.CountChords(), 0);
    EXPECT_EQ(song.GetSelectedChord(), nullptr);

    ChordObject* two = AddAt(2);
    ChordObject* four = AddAt(4);
    ChordObject* seven = AddAt(7);
    struct Case {
        int beat;
        ChordObject* at;
        ChordObject* after;
        ChordObject* atOrBefore;
    } cases[] = {
        {0, nullptr, two, two}, // before the first: the first
        {2, two, four, two},
        {3, nullptr, four, two},
        {4, four, seven, four},
        {7, seven, nullptr, seven},
        {9, nullptr, nullptr, seven},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(song.FindChordAt(c.beat), c.at) << c.beat;
        EXPECT_EQ(song.FindChordAfter(c.beat), c.after) << c.beat;
        EXPECT_EQ(song.FindChordAtOrBefore(c.beat), c.atOrBefore) << c.beat;
    }
    EXPECT_EQ(song.GetLastChordBeat(), 7);
    EXPECT_EQ(song.CountChords(), 3);
    four->Select();
    seven->Select();
    EXPECT_EQ(song.GetSelectedChord(), four);

    song.chords.lastChord = nullptr;
    EXPECT_EQ(song.FindLastChord(), seven);
    EXPECT_EQ(song.chords.lastChord, seven);
}

TEST_F(SongChords, TheNextChordTimeIsTheStartOfTheNextChordsBeat)
{
    EXPECT_EQ(song.GetNextChordTime(3 * 15120), 0u); // no chord symbols
    AddAt(2);
    AddAt(5);
    struct Case {
        uint32_t tick;
        uint32_t next;
    } cases[] = {
        {15120 + 10, 2 * 15120},     // in beat 1: beat 2's chord
        {2 * 15120, 5 * 15120},      // in beat 2: its own chord does not count
        {4 * 15120 + 15119, 5 * 15120},
        {5 * 15120, 0},              // nothing after beat 5
        {100, 0},                    // in no beat
    };
    for (const Case& c : cases)
        EXPECT_EQ(song.GetNextChordTime(c.tick), c.next) << c.tick;

    Song bare;
    delete bare.beatTable;
    bare.beatTable = nullptr;
    bare.AddChord(new ChordObject(1));
    EXPECT_EQ(bare.GetNextChordTime(20000), 0u);
}

TEST_F(SongChords, PaletteToolsPlaceACopyOfThePaletteChordAtTheClickedBeat)
{
    Activity activity;
    std::vector<ChordObject*> palette = {new ChordObject(1), new ChordObject(2)};
    palette[0]->SetChord(4 * 54 + 26, 1); // D
    palette[1]->SetChord(4 * 54 + 49, 2); // G minor
    palette[0]->SetPlayPattern(301);
    palette[1]->SetPlayPattern(302);
    activity.playBar.chordPalette = palette;
    bridge.Script("GetCurrentActivity", &activity);
    bridge.Script("GetLeftHidden", int32_t{100});
    song.layout.systemHeights = {76};
    song.chords.chordLineY = 14; // the row at 90
    song.chords.currentBeat = 9;

    // Only 572 to 578 are palette tools.
    song.AddActivityChordAtClick(571, 250, 90);
    song.AddActivityChordAtClick(579, 250, 90);
    EXPECT_EQ(song.CountChords(), 0);
    EXPECT_EQ(song.chords.currentBeat, 9);
    EXPECT_EQ(bridge.CountOf("GetLeftHidden"), 0u);

    song.AddActivityChordAtClick(572, 250, 90); // scrolled by 100: x 350, beat 3
    ASSERT_NE(song.FindChordAt(3), nullptr);
    EXPECT_NE(song.FindChordAt(3), palette[0]); // a copy
    EXPECT_EQ(song.FindChordAt(3)->GetPlayPattern(), 301);
    EXPECT_EQ(song.FindChordAt(3)->GetRoot(), palette[0]->GetRoot());
    EXPECT_EQ(song.FindChordAt(3)->GetType(), 1);

    song.AddActivityChordAtClick(573, 450, 90 + 80); // at the reach: placed
    ASSERT_NE(song.FindChordAt(5), nullptr);
    EXPECT_EQ(song.FindChordAt(5)->GetPlayPattern(), 302);
    EXPECT_EQ(song.FindChordAt(5)->GetRoot(), palette[1]->GetRoot());
    EXPECT_NE(palette[0]->GetRoot(), palette[1]->GetRoot());

    song.AddActivityChordAtClick(573, 550, 90 + 81); // 81 below the row
    EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 1u);
    EXPECT_EQ(song.chords.currentBeat, 6); // the beat still moves
    EXPECT_EQ(song.FindChordAt(6), nullptr);
    song.AddActivityChordAtClick(573, 550, 90 - 81);
    EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 2u);

    // A palette without that chord adds nothing.
    song.AddActivityChordAtClick(578, 650, 90);
    EXPECT_EQ(song.chords.currentBeat, 7);
    EXPECT_EQ(song.CountChords(), 2);

    for (ChordObject* chord : palette)
        delete chord;
    activity.playBar.chordPalette.clear();
}

TEST_F(SongChords, PaletteToolsInPageViewTakeTheBeatOfTheNoteNearestTheClick)
{
    // Beats 100 apart; a beat's heads start at its place, their middle 6
    // right of it. Pages 300 wide at zoom 1 without a right margin: every
    // system after the first adds an extent of 600 (the page's two sides).
    Activity activity;
    auto* chord = new ChordObject(1);
    activity.playBar.chordPalette = {chord};
    bridge.Script("GetCurrentActivity", &activity);
    BeatTable& table = *song.beatTable;
    table.records.resize(20);
    for (size_t b = 0; b < table.records.size(); ++b)
        table.records[b].x = static_cast<int32_t>(b) * 100;
    song.layout.viewMode = 2;
    song.layout.systemHeights = {100, 100, 100};
    song.layout.pageWidth = 300;
    song.layout.rightMargin = 0;

    const int32_t margin = 144 * 500 / 1000;
    struct Case {
        double x, y;
        int beat;
    } firstSystem[] = {
        {margin + 206, 50, 2},      // on beat 2's heads
        {margin + 206 + 34, 50, 2}, //
        {margin + 206 + 49, 50, 2}, // short of half-way to beat 3's
        {margin + 206 + 51, 50, 3}, // past it
        {margin + 206 - 49, 50, 2},
        {margin + 206 - 51, 50, 1},
    };
    for (const Case& c : firstSystem) {
        song.AddActivityChordAtClick(572, c.x, c.y);
        EXPECT_EQ(song.chords.currentBeat, c.beat) << c.x;
        EXPECT_NE(song.FindChordAt(c.beat), nullptr) << c.x;
    }

    // Lower systems without a margin, and a click below every system (it
    // counts in the last one): 600 further for each system down. A system
    // runs from its top (the sum of the heights up to it: 100, 200, 300) to
    // the next one's, its chord row just below its top.
    song.layout.firstSystemLeftMargin = song.layout.systemLeftMargin = 0;
    ASSERT_EQ(song.GetSystemExtent(1), 600);
    const Case lower[] = {
        {153, 250, 7},  // beat 7's heads start at 600 + 100: 47 right of their middle
        {157, 250, 8},  // 51 right
        {153, 205, 7},  // the second system's chord row
        {153, 195, 1},  // still the first system, low in it
        {153, 350, 13}, // the third system
        {153, 100000, 13},
    };
    for (const Case& c : lower) {
        song.AddActivityChordAtClick(572, c.x, c.y);
        EXPECT_EQ(song.chords.currentBeat, c.beat) << c.x << ", " << c.y;
    }

    // A page of one system far taller than the page's others: a click low
    // in it stays in it, not in the next page's system.
    song.layout.systemHeights = {100, 3000, 100, 100};
    song.layout.pageFirstSystems = {0, 1, 2};
    song.layout.pageCount = 3;
    song.layout.currentPage = 2;
    song.AddActivityChordAtClick(572, 153, 50);
    const int32_t atTop = song.chords.currentBeat;
    song.AddActivityChordAtClick(572, 153, 3050);
    EXPECT_EQ(song.chords.currentBeat, atTop) << "the page's own system";

    delete chord;
    activity.playBar.chordPalette.clear();
}

TEST_F(SongChords, PaletteToolsPutTheSymbolOnTheBeatDrawnNearestTheClick)
{
    // Beats 100 apart behind a left margin of 144: the heads of beat b are
    // drawn from 144 + 100 b, their middle 6 further. A click on a head, a
    // little left or right of it, up to half-way to the next, names its beat.
    Activity activity;
    auto* chord = new ChordObject(1);
    activity.playBar.chordPalette = {chord};
    bridge.Script("GetCurrentActivity", &activity);
    song.layout.systemHeights = {76};
    song.chords.chordLineY = 14;
    song.layout.systemLeftMargin = 1000;
    const double beat1 = 144 + 100 + 6;
    const double beat3 = 144 + 300 + 6;
    struct Case {
        double x;
        int beat;
    } cases[] = {
        {beat1, 1},      {beat1 - 20, 1}, {beat1 + 21, 1}, {beat1 + 40, 1}, {beat3, 3},
        {beat3 - 45, 3}, {beat3 + 45, 3}, {beat3 + 49, 3}, {beat3 + 51, 4}, {beat3 - 51, 2},
        {144 + 560, 6},
    };
    for (const Case& c : cases) {
        song.DeleteAllChords();
        song.AddActivityChordAtClick(572, c.x, 90);
        EXPECT_EQ(song.chords.currentBeat, c.beat) << c.x;
        EXPECT_NE(song.FindChordAt(c.beat), nullptr) << c.x;
    }
    delete chord;
    activity.playBar.chordPalette.clear();
}

TEST_F(SongChords, TheCaretBeatFromAClick)
{
    // Panorama: the nearest beat after the system's left margin (72).
    song.layout.systemLeftMargin = 500;
    EXPECT_EQ(song.SetCurrentBeatAtPoint(72 + 340, 0), 3);
    EXPECT_EQ(song.chords.currentBeat, 3);
    EXPECT_EQ(song.SetCurrentBeatAtPoint(72 + 360, 0), 4);

    // Page view: from the current page's first system (page 0 counts as 1);
    // the result is the header width at the beat (none without clefs).
    auto* staff = new Staff;
    song.AppendStaff(staff);
    song.layout.viewMode = 2;
    song.layout.currentPage = 0;
    song.layout.systemStarts = {0, 500, 1000};
    song.layout.systemOffsets = {0, 40};
    song.layout.systemHeights = {100, 100};
    EXPECT_EQ(song.SetCurrentBeatAtPoint(72 + 310, 50), 0);
    EXPECT_EQ(song.layout.currentPage, 1);
    EXPECT_EQ(song.chords.currentBeat, 3);
    song.layout.systemLeftMargin = 0;
    const int32_t into = song.GetSystemExtent(1) - 40;
    // The second system runs from its top at 200 (the heights summed).
    song.SetCurrentBeatAtPoint(100, 150);
    EXPECT_EQ(song.chords.currentBeat, song.beatTable->FindNearestBeat(100));
    song.SetCurrentBeatAtPoint(100, 250);
    EXPECT_EQ(song.chords.currentBeat, song.beatTable->FindNearestBeat(100 + into));
    song.SetCurrentBeatAtPoint(100, 1e9); // stops at the last system
    EXPECT_EQ(song.chords.currentBeat, song.beatTable->FindNearestBeat(100 + into));
}

TEST_F(SongChords, HittingAChordSymbolActivatesTheChordHandle)
{
    ChordObject* two = AddAt(2);
    ChordObject* four = AddAt(4);
    two->hitRect = Platform::MakeCGRect(200, 10, 40, 20);
    four->hitRect = Platform::MakeCGRect(400, 10, 40, 20);
    EXPECT_EQ(song.HitChordAt(100, 20), nullptr);
    EXPECT_EQ(bridge.CountOf("SetChordHandleActive"), 0u);
    EXPECT_EQ(song.chords.chordLineHit, 0);
    EXPECT_EQ(song.HitChordAt(410, 20), four);
    ASSERT_EQ(bridge.CallsTo("SetChordHandleActive").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("SetChordHandleActive")[0].args, (std::vector<std::string>{"true"}));
    EXPECT_EQ(song.chords.chordLineHit, 1);
}

TEST_F(SongChords, DeletingSelectedAndAllChordSymbols)
{
    ChordObject* one = AddAt(1);
    ChordObject* three = AddAt(3);
    ChordObject* five = AddAt(5);
    song.changed = 0;
    uint64_t generation = song.undo.chordGeneration;
    song.DeleteSelectedChords(); // none selected
    EXPECT_EQ(song.changed, 0);
    EXPECT_EQ(song.undo.chordGeneration, generation);

    one->Select();
    five->Select();
    song.DeleteSelectedChords();
    EXPECT_EQ(Beats(), (std::vector<int>{3}));
    EXPECT_EQ(song.chords.firstChord, three);
    EXPECT_EQ(song.chords.lastChord, nullptr); // the deleted last one's successor
    EXPECT_EQ(song.changed, 1);
    EXPECT_GT(song.undo.chordGeneration, generation);

    const size_t configured = bridge.CountOf("HeaderViewConfigure");
    generation = song.undo.chordGeneration;
    song.DeleteAllChords();
    EXPECT_EQ(song.chords.firstChord, nullptr);
    EXPECT_EQ(song.chords.lastChord, nullptr);
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), configured + 1);
    EXPECT_GT(song.undo.chordGeneration, generation);
    song.DeleteAllChords(); // an empty chain: nothing to configure
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), configured + 1);
}

TEST_F(SongChords, CommandsReachOnlyTheSelectedChordSymbols)
{
    ChordObject* one = AddAt(1);
    ChordObject* three = AddAt(3);
    one->SetPlayPattern(200);
    three->SetPlayPattern(200);
    song.changed = 0;
    song.ApplyChordToolToSelection(3, 250); // nothing selected
    EXPECT_EQ(song.changed, 0);
    EXPECT_EQ(one->GetPlayPattern(), 200);

    three->Select();
    const uint64_t generation = song.undo.chordGeneration;
    song.ApplyChordToolToSelection(3, 250);
    EXPECT_EQ(one->GetPlayPattern(), 200);
    EXPECT_EQ(three->GetPlayPattern(), 250);
    EXPECT_EQ(song.changed, 1);
    EXPECT_GT(song.undo.chordGeneration, generation);

    ChordObject model(1);
    model.SetChord(4 * 54 + 26, 2);
    song.AlterSelectedChordsToMatch(model);
    uint16_t modelPitches[6] = {};
    uint16_t altered[6] = {};
    uint16_t untouched[6] = {};
    model.GetPitches(modelPitches);
    three->GetPitches(altered);
    one->GetPitches(untouched);
    EXPECT_EQ(std::vector<uint16_t>(altered, altered + 6), std::vector<uint16_t>(modelPitches, modelPitches + 6));
    EXPECT_NE(std::vector<uint16_t>(untouched, untouched + 6), std::vector<uint16_t>(modelPitches, modelPitches + 6));
}

TEST_F(SongChords, EveryChordSymbolTakesThePatternTheFirstChooses)
{
    song.FitChordPatternsToMeter(); // nothing without chord symbols
    EXPECT_EQ(song.changed, 0);
    ChordObject* one = AddAt(1);
    ChordObject* three = AddAt(3);
    ChordObject* five = AddAt(5);
    one->SetPlayPattern(1);
    three->SetPlayPattern(2);
    five->SetPlayPattern(3);
    song.changed = 0;
    song.FitChordPatternsToMeter();
    EXPECT_EQ(three->GetPlayPattern(), one->GetPlayPattern());
    EXPECT_EQ(five->GetPlayPattern(), one->GetPlayPattern());
    EXPECT_EQ(song.changed, 1);
}

TEST_F(SongChords, WhenTheChordRowIsDrawn)
{
    // This edition: a selected chord tool, or the chord clipboard after a row hit.
    EXPECT_FALSE(song.ShouldDrawChordLine());
    bridge.Script("GetSelectedChordTool", int32_t{2});
    EXPECT_TRUE(song.ShouldDrawChordLine());
    bridge.Script("GetSelectedChordTool", int32_t{0});
    ChordObject clipboard(1);
    bridge.Script("GetChordItemClipboard", &clipboard);
    EXPECT_FALSE(song.ShouldDrawChordLine());
    song.chords.chordLineHit = 1;
    EXPECT_TRUE(song.ShouldDrawChordLine());

    // The hub's edition: option bit 4 hides it, a chord tool or bit 3 shows it.
    bridge.Script("GetEditionCode", int32_t{60});
    EXPECT_FALSE(song.ShouldDrawChordLine());
    song.options = kSongShowBeatMarkers;
    EXPECT_TRUE(song.ShouldDrawChordLine());
    song.options = kSongShowBeatMarkers | (1u << 4);
    EXPECT_FALSE(song.ShouldDrawChordLine());
    song.options = 0;
    bridge.Script("GetSelectedChordTool", int32_t{2});
    EXPECT_TRUE(song.ShouldDrawChordLine());

    const Platform::CGRect dirty = Platform::MakeCGRect(0, 0, 10, 10);
    song.DrawChordSymbols(dirty);
    song.chords.chordSymbolsHidden = 1;
    song.DrawChordSymbols(dirty);
    song.layout.viewMode = 2;
    song.DrawChordSymbols(dirty);
    EXPECT_EQ(bridge.CountOf("DrawChords"), 1u);
    EXPECT_EQ(bridge.CountOf("DrawChordsForPage"), 1u);
}

TEST_F(SongChords, ADroppedSymbolMovesByTheAddingRules)
{
    // The chain 2, 4, 7; one symbol is dragged by dx (100 a beat) and dropped.
    struct Case {
        const char* what;
        int from;
        double dx;
        std::vector<int> beats;
        int lastBeat;
        bool replaced;
    } cases[] = {
        {"forward past another", 2, 300, {4, 5, 7}, 7, false},
        {"the last before the first", 7, -600, {1, 2, 4}, 4, false},
        {"the first after the last", 2, 700, {4, 7, 9}, 9, false},
        {"onto another's beat", 2, 200, {4, 7}, 7, true},
        {"the last onto the first's beat", 7, -500, {2, 4}, 4, true},
        {"less than half a beat", 4, 40, {2, 4, 7}, 7, false},
    };
    for (const Case& c : cases) {
        song.DeleteAllChords();
        for (int beat : {2, 4, 7})
            AddAt(beat);
        ChordObject* moved = song.FindChordAt(c.from);
        moved->hitRect = {{100.0 * c.from - 20, 40}, {40, 20}};
        moved->DragBy(c.dx);
        bridge.ClearCalls();
        moved->DropAt();
        EXPECT_EQ(Beats(), c.beats) << c.what;
        EXPECT_EQ(song.FindChordAt(moved->GetBeat()), moved) << c.what;
        EXPECT_EQ(song.FindChordAfter(moved->GetBeat() - 1), moved) << c.what;
        ASSERT_NE(song.chords.lastChord, nullptr) << c.what;
        EXPECT_EQ(song.chords.lastChord->GetBeat(), c.lastBeat) << c.what;
        EXPECT_EQ(song.chords.lastChord->next, nullptr) << c.what;
        // The symbol it replaced is gone, and the notation let go of it first.
        EXPECT_EQ(bridge.CountOf("NotationForgetChord"), c.replaced ? 1u : 0u) << c.what;
        EXPECT_EQ(song.changed, 1) << c.what;
    }
}

TEST_F(SongChords, EveryRemovalTellsTheNotation)
{
    struct Case {
        const char* what;
        void (*remove)(Song&);
        size_t forgotten;
    } cases[] = {
        {"the selected ones", [](Song& s) { s.FindChordAt(4)->Select(); s.DeleteSelectedChords(); }, 1},
        {"all of them", [](Song& s) { s.DeleteAllChords(); }, 3},
        {"a replacement", [](Song& s) { s.chords.currentBeat = 7; s.AddChord(new ChordObject(2)); }, 1},
        {"a restored copy", [](Song& s) { Song other; s.CopyChordsFrom(other); }, 3},
    };
    for (const Case& c : cases) {
        song.DeleteAllChords();
        for (int beat : {2, 4, 7})
            AddAt(beat);
        bridge.ClearCalls();
        c.remove(song);
        EXPECT_EQ(bridge.CountOf("NotationForgetChord"), c.forgotten) << c.what;
    }
}
