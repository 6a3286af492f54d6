// Editing the score with the mouse, against the recording bridge: what a
// press with each tool enters and on which staff, what a refused click leaves
// (tools unselected, undo snapshots), selecting, dragging and the rubber band
// with no tool, the entry sound until the release, double and right clicks,
// and a gesture that outlives the items it holds.

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/LoggingSampler.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct NotationMouse : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    TestSupport::LoggingSampler sampler;
    Activity activity; // owns the song
    Notation notation;
    Song* song = nullptr;

    NotationMouse()
    {
        bridge.SetCurrentActivity(&activity);
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler));
        song = new Song;
        activity.songs.song = song;
        AddStaff("clef key 4/4 q q q q | q q q q |");
    }
    ~NotationMouse() override
    {
        for (Staff* staff : song->staves)
            EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        notation.ClearSong();
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }

    Staff* AddStaff(const std::string& script)
    {
        auto* staff = new Staff(song);
        song->AppendStaff(staff);
        TestSupport::WriteScore(*staff, script);
        staff->Reformat();
        return staff;
    }
    // Lays the song out in one system at the top and shows it, the first
    // staff active: a staff at line position 100 has its lines at y 6 to 54.
    void Show()
    {
        song->layout.systemHeights = {0};
        song->SetActiveStaff(song->staves.front());
        song->RelayoutAll();
        notation.SetSong(song);
        Draw();
        bridge.ClearCalls();
    }
    // A drawing pass gives the items their drawn frames, which hit tests use.
    void Draw()
    {
        Platform::RecordingContext context;
        Platform::ScopedCurrentContext current(&context);
        notation.Draw({{0, 0}, {4000, 2000}});
    }
    void Tool(ToolID tool, ToolSetID set)
    {
        bridge.Script("GetSelectedTool", int32_t{tool});
        bridge.Script("GetSelectedToolSet", int32_t{set});
        // As the main view answers: the tool, when it is of the chord palette.
        bridge.Script("GetSelectedChordTool", int32_t{set == kToolSetChord ? tool : 0});
    }
    // Where the nearest-staff search measures a staff from.
    static double Reference(const Staff* staff) { return staff->yPosition - 67; }
    static double MiddleLine(const Staff* staff) { return staff->yPosition - 70; }
    // Right of the staff's last item: an empty place in the score.
    double EndX(const Staff* staff) { return staff->lastItem->Marks().frameRect.origin.x + 40; }
    void Press(double x, double y)
    {
        notation.MouseDown({static_cast<float>(x), static_cast<float>(y)});
    }
    void Release(double x, double y) { notation.MouseUp({static_cast<float>(x), static_cast<float>(y)}); }
    void Click(double x, double y)
    {
        Press(x, y);
        Release(x, y);
    }
    int Snapshots() const { return song->undo.undoCount; }
    static int CountKind(const Staff* staff, int16_t kind)
    {
        int n = 0;
        for (const StaffItem* item = staff->firstItem; item; item = item->next)
            n += item->kind == kind;
        return n;
    }
    // The layout x of each bar line of the staff.
    static std::vector<int32_t> BarXs(const Staff* staff)
    {
        std::vector<int32_t> xs;
        for (const StaffItem* item = staff->firstItem; item; item = item->next)
            if (item->kind == kStaffItemBar)
                xs.push_back(item->layoutX);
        return xs;
    }
    // Clicks on the staff's middle line with the tool chosen: the first at
    // x, each next one just right of the item entered before.
    void ClickInTurn(const Staff* staff, double x, int clicks)
    {
        for (int click = 1; click <= clicks; ++click) {
            Click(x, MiddleLine(staff));
            if (!notation.enteredItem) {
                ADD_FAILURE() << "click " << click << " entered nothing";
                return;
            }
            Draw();
            const Platform::CGRect frame = notation.enteredItem->Marks().frameRect;
            x = frame.origin.x + frame.size.width + 12;
        }
    }
    StaffItem* FirstOfKind(const Staff* staff, int16_t kind)
    {
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            if (item->kind == kind)
                return item;
        return nullptr;
    }
};

} // namespace


// ---- the staff that receives a tool's click ----------------------------------------------------------

TEST_F(NotationMouse, ClefsAndBarLinesGoInOnlyWithin47OfTheNearestStaff)
{
    Show();
    Staff* staff = song->staves.front();
    struct Case {
        ToolID tool;
        ToolSetID set;
        int16_t kind;
        double dy;
        bool entered;
    } cases[] = {
        {kToolBassClef, kToolSetClef, kStaffItemClef, 47, true},
        {kToolBassClef, kToolSetClef, kStaffItemClef, 48, false},
        {kToolBassClef, kToolSetClef, kStaffItemClef, -47, true},
        {kToolBassClef, kToolSetClef, kStaffItemClef, -48, false},
        {kToolThinDoubleBar, kToolSetBarline, kStaffItemBar, 47, true},
        {kToolThinDoubleBar, kToolSetBarline, kStaffItemBar, 48, false},
    };
    for (const Case& c : cases) {
        Tool(c.tool, c.set);
        bridge.ClearCalls();
        const int before = CountKind(staff, c.kind);
        const int snapshots = Snapshots();
        // Between the second and third notes of the first measure.
        const double x = (staff->firstItem->next->next->next->next->Marks().frameRect.origin.x +
                          staff->firstItem->next->next->next->next->next->Marks().frameRect.origin.x) / 2;
        Click(x, Reference(staff) + c.dy);
        const bool entered = CountKind(staff, c.kind) == before + 1;
        EXPECT_EQ(entered, c.entered) << c.tool << " at " << c.dy;
        EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), c.entered ? 0u : 1u) << c.tool << " at " << c.dy;
        EXPECT_EQ(Snapshots(), snapshots + (c.entered ? 1 : 0)) << c.tool << " at " << c.dy;
        if (entered) {
            song->Undo();
            Draw();
        }
    }
}

TEST_F(NotationMouse, TwoStavesAtEqualDistanceGiveTheClickToTheEarlierOne)
{
    Staff* upper = song->staves.front();
    Staff* lower = AddStaff("clef key 4/4 q q q q |");
    lower->yPosition = 300;
    Show();
    lower->MakeActive();
    Tool(kToolSingleBar, kToolSetBarline);
    // Halfway between the references 33 and 233: 100 from each, too far for a
    // bar line, so only the choice of staff shows.
    Click(EndX(upper), 133);
    EXPECT_EQ(song->GetActiveStaff(), upper);
    Click(EndX(upper), 134);
    EXPECT_EQ(song->GetActiveStaff(), lower);
}

TEST_F(NotationMouse, WithShiftTheSearchStartsAtTheActiveStaff)
{
    Staff* upper = song->staves.front();
    Staff* lower = AddStaff("clef key 4/4 q q q q |");
    lower->yPosition = 300;
    Show();
    lower->MakeActive();
    bridge.Script("GetShiftState", true);
    Tool(kToolSingleBar, kToolSetBarline);
    const int before = CountKind(upper, kStaffItemBar);
    Click(EndX(upper), Reference(upper) + 10);
    EXPECT_EQ(CountKind(upper, kStaffItemBar), before) << "the upper staff was not searched";
    EXPECT_EQ(song->GetActiveStaff(), lower);
}

// ---- notes and their entry sound ------------------------------------------------------------------------

TEST_F(NotationMouse, ANoteSoundsFromThePressUntilTheRelease)
{
    Show();
    Staff* staff = song->staves.front();
    Tool(kToolQuarterNote, kToolSetNoteRest);
    const int before = CountKind(staff, kStaffItemNote);
    Press(EndX(staff), MiddleLine(staff));
    ASSERT_EQ(CountKind(staff, kStaffItemNote), before + 1);
    StaffItem* entered = notation.enteredItem;
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->GetPitch(), 227) << "B4 on the treble staff's middle line";
    EXPECT_EQ(notation.currentItem, entered);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 71 #1"}));
    EXPECT_EQ(bridge.CountOf("AutoScrollIfNeeded"), 1u);
    Release(EndX(staff), MiddleLine(staff));
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 71 #1", "stop #1"}));
    EXPECT_EQ(notation.enteredItem, entered) << "kept until the next press";
    EXPECT_EQ(notation.currentItem, nullptr);
}

TEST_F(NotationMouse, ThreeLedgerLinesAreAcceptedAndFourRefused)
{
    Show();
    Staff* staff = song->staves.front();
    Tool(kToolQuarterNote, kToolSetNoteRest);
    // The treble staff's lines lie from y 6 (F5) to 54 (E4), 6 a step.
    struct Case {
        double y;
        int pitch; // 0: refused
    } cases[] = {
        {96, 142},  // G3, three ledger lines below
        {102, 0},   // F3, four
        {-30, 304}, // E6, three above
        {-42, 0},   // G6, four
    };
    for (const Case& c : cases) {
        bridge.ClearCalls();
        const int before = CountKind(staff, kStaffItemNote);
        const int snapshots = Snapshots();
        Click(EndX(staff), c.y);
        const bool accepted = c.pitch != 0;
        EXPECT_EQ(CountKind(staff, kStaffItemNote), before + (accepted ? 1 : 0)) << c.y;
        EXPECT_EQ(Snapshots(), snapshots + (accepted ? 1 : 0)) << c.y;
        if (accepted) {
            ASSERT_NE(notation.enteredItem, nullptr) << c.y;
            EXPECT_EQ(notation.enteredItem->GetPitch(), c.pitch) << c.y;
        } else {
            EXPECT_EQ(notation.enteredItem, nullptr) << c.y;
            ASSERT_EQ(bridge.CallsTo("UnselectToolForPalette").size(), 1u) << c.y;
            EXPECT_EQ(bridge.CallsTo("UnselectToolForPalette")[0].args[0], "2004");
            EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 1u) << c.y;
        }
        Draw();
    }
}

TEST_F(NotationMouse, ANoteDroppedOnANoteJoinsItsChordInAVoiceOfItsOwnAndSounds)
{
    Show();
    Staff* staff = song->staves.front();
    StaffItem* target = FirstOfKind(staff, kStaffItemNote);
    Tool(kToolQuarterNote, kToolSetNoteRest);
    const double x = target->Marks().frameRect.origin.x + 4;
    Press(x, MiddleLine(staff) - 12); // D5
    StaffItem* entered = notation.enteredItem;
    ASSERT_NE(entered, nullptr);
    bool inChord = false;
    for (StaffItem* member = target->GetNextInChord(); member; member = member->GetNextInChord())
        inChord |= member == entered;
    EXPECT_TRUE(inChord);
    EXPECT_EQ(staff->currentVoice, entered->GetVoice());
    EXPECT_EQ(sampler.log.size(), 1u);
    Release(x, MiddleLine(staff) - 12);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 74 #1", "stop #1"}));
}

// ---- keys and meters ---------------------------------------------------------------------------------------

TEST_F(NotationMouse, KeyToolsEnterTheirKey)
{
    Show();
    Staff* staff = song->staves.front();
    struct Case {
        ToolID tool;
        uint8_t scale;
        uint8_t signature;
    } cases[] = {{689, 1, 6}, {702, 3, 0}, {712, 3, 13}};
    for (const Case& c : cases) {
        Tool(c.tool, kToolSetKey);
        Click(EndX(staff), MiddleLine(staff));
        ASSERT_NE(notation.enteredItem, nullptr) << c.tool;
        ASSERT_EQ(notation.enteredItem->kind, kStaffItemKeySignature) << c.tool;
        KeyDefinition key;
        notation.enteredItem->GetKey(&key);
        EXPECT_EQ(key.scale, c.scale) << c.tool;
        EXPECT_EQ(key.keySignature, c.signature) << c.tool;
        // Each case on the staff as it was: a key next to one without
        // sharps or flats would change that one instead.
        song->Undo();
        Draw();
    }
}

TEST_F(NotationMouse, Meter673GivesSixFourAndALockedStaffKeepsItsMeter)
{
    Show();
    Staff* staff = song->staves.front();
    Tool(kToolSixFourMeter, kToolSetMeter);

    staff->flags |= kStaffEditLocked;
    const MeterDefinition kept = staff->meter;
    const int snapshots = Snapshots();
    Click(EndX(staff), MiddleLine(staff));
    EXPECT_EQ(staff->meter.numerator, kept.numerator) << "a refused click changes no meter";
    EXPECT_EQ(staff->meter.beatsPerMeasure, kept.beatsPerMeasure);
    EXPECT_EQ(Snapshots(), snapshots);
    EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 1u);
    EXPECT_EQ(notation.enteredItem, nullptr);

    staff->flags &= ~kStaffEditLocked;
    Click(EndX(staff), MiddleLine(staff));
    ASSERT_NE(notation.enteredItem, nullptr);
    ASSERT_EQ(notation.enteredItem->kind, kStaffItemTimeSignature);
    const MeterDefinition& entered = notation.enteredItem->meterInForce;
    EXPECT_EQ(entered.numerator, 6);
    EXPECT_EQ(entered.denominator, 4);
    EXPECT_EQ(entered.beatsPerMeasure, 6);
    EXPECT_EQ(entered.beatValueIn64ths, 16);
    EXPECT_EQ(staff->meter.numerator, 6);
    EXPECT_EQ(staff->meter.beatsPerMeasure, 6);
    EXPECT_EQ(staff->meter.beatValueIn64ths, 16);
    EXPECT_EQ(Snapshots(), snapshots + 1);
}

// ---- chord tool, range mode, measure fitting, refusals ----------------------------------------------------------

TEST_F(NotationMouse, ChordTool574AddsAChordSymbolAndEntersNothingOnAStaff)
{
    Show();
    Staff* staff = song->staves.front();
    const int items = static_cast<int>(staff->ReindexItems());
    std::vector<std::unique_ptr<ChordObject>> palette;
    for (int type = 1; type <= 4; ++type) {
        palette.push_back(std::make_unique<ChordObject>(type));
        activity.playBar.chordPalette.push_back(palette.back().get());
    }
    Tool(kToolChordIII, kToolSetChord);
    const int snapshots = Snapshots();
    Click(EndX(staff) - 100, song->chords.chordLineY);
    activity.playBar.chordPalette.clear();
    ASSERT_NE(song->chords.firstChord, nullptr);
    EXPECT_EQ(song->chords.firstChord->GetType(), 3) << "the palette's third chord";
    EXPECT_EQ(static_cast<int>(staff->ReindexItems()), items);
    EXPECT_EQ(notation.enteredItem, nullptr);
    EXPECT_GE(bridge.CountOf("UnselectCurrentTool"), 1u);
    EXPECT_EQ(Snapshots(), snapshots + 1);
}

TEST_F(NotationMouse, AChordSymbolGoesOnTheBeatOfTheNoteClickedAboveOrJustLeftOf)
{
    Show();
    Staff* staff = song->staves.front();
    ChordObject palette(1);
    activity.playBar.chordPalette = {&palette};
    Tool(kToolChordI, kToolSetChord);
    const double row = song->GetSystemHeight(0) + song->chords.chordLineY;
    // Each note where it is drawn: on its head, and a little left of it.
    int notes = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote)
            continue;
        ++notes;
        const double left = item->Marks().frameRect.origin.x;
        for (const double x : {left + 3, left - 4}) {
            song->DeleteAllChords();
            Click(x, row);
            ASSERT_NE(song->chords.firstChord, nullptr) << "note " << notes << " at x " << x;
            EXPECT_EQ(song->chords.firstChord->GetBeat(), item->beatNumber) << "note " << notes << " at x " << x;
        }
    }
    EXPECT_EQ(notes, 8);
    activity.playBar.chordPalette.clear();
    song->DeleteAllChords();
}

TEST_F(NotationMouse, QuartersClickedIntoANewSongTakeTheMeasureRestsPlaces)
{
    // A new song's grand staff: four measures of rests on each staff.
    Staff* treble = song->staves.front();
    treble->ClearItems();
    TestSupport::WriteScore(*treble, "clef key 4/4 -w | -w | -w | -w |");
    treble->Reformat();
    Staff* bass = AddStaff("clef:bass key 4/4 -w | -w | -w | -w |");
    Show();
    Tool(kToolQuarterNote, kToolSetNoteRest);
    // The first click right of measure 1's rest, each next one just right of
    // the note entered before.
    ClickInTurn(treble, FirstOfKind(treble, kStaffItemRest)->Marks().frameRect.origin.x + 30, 5);
    EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 q q q q | q -q -h | -w | -w |");
    // The bar lines of both staves stand at the same places.
    EXPECT_EQ(BarXs(treble), BarXs(bass));
    EXPECT_EQ(BarXs(treble).size(), 4u);
}

TEST_F(NotationMouse, ClickedQuartersKeepTheMeasuresAndTheBeatsOfTheMusicAfter)
{
    // Clicks on the middle line enter B4 (227). Measure 3 of the second
    // and third rows holds D, rest, D, rest.
    struct Case {
        const char* what;
        const char* treble;
        int rest;   // which rest of the staff (from 0) the first click is on
        int clicks; // each next one just right of the note entered before
        const char* expected;
        std::vector<int> pitches;
    } cases[] = {
        {"sixteen quarters from measure 1's rest on", "clef key 4/4 -w | -w | -w | -w |", 0, 16,
         "clef key 4/4 q q q q | q q q q | q q q q | q q q q |", std::vector<int>(16, 227)},
        {"on the rest of beat 2", "clef key 4/4 -w | -w | q@188 -q q@188 -q | -w |", 2, 1,
         "clef key 4/4 -w | -w | q q q -q | -w |", {188, 227, 188}},
        {"on the rest of beat 4", "clef key 4/4 -w | -w | q@188 -q q@188 -q | -w |", 3, 1,
         "clef key 4/4 -w | -w | q -q q q | -w |", {188, 188, 227}},
    };
    Staff* treble = song->staves.front();
    Staff* bass = AddStaff("clef:bass key 4/4 -w | -w | -w | -w |");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        treble->ClearItems();
        TestSupport::WriteScore(*treble, c.treble);
        treble->Reformat();
        Show();
        Tool(kToolQuarterNote, kToolSetNoteRest);
        StaffItem* rest = FirstOfKind(treble, kStaffItemRest);
        for (int skip = 0; rest && skip < c.rest; ++skip)
            do
                rest = rest->next;
            while (rest && rest->kind != kStaffItemRest);
        ASSERT_NE(rest, nullptr);
        ClickInTurn(treble, rest->Marks().frameRect.origin.x + rest->Marks().frameRect.size.width / 2, c.clicks);
        EXPECT_EQ(TestSupport::Describe(*treble), c.expected);
        EXPECT_EQ(TestSupport::NotePitches(*treble), c.pitches);
        EXPECT_EQ(BarXs(treble), BarXs(bass));
    }
}

TEST_F(NotationMouse, AClickOverARestsSpanTakesTheRestsPlaceAtAnyHeight)
{
    // Measure 1 holds E, a quarter rest and a half rest; the clicks go at D4
    // height (five steps of 6 below the middle line's B4), below the rests' glyphs.
    struct Case {
        const char* what;
        int rest;        // which rest (from 0) the click is over
        double fraction; // across the rest's span, from its left
        double below;    // below the middle line
        const char* expected;
        int pitch; // of the new note; 0 for any
    } cases[] = {
        {"the right half of the quarter rest", 0, 0.8, 30, "clef key 4/4 q q -h | -w |", 188},
        {"the quarter rest's span, past its glyph", 0, 1.4, 30, "clef key 4/4 q q -h | -w |", 188},
        {"the centre of the half rest", 1, 0.5, 30, "clef key 4/4 q -q q -q | -w |", 188},
        {"far below the half rest", 1, 0.5, 60, "clef key 4/4 q -q q -q | -w |", 0},
    };
    Staff* treble = song->staves.front();
    Staff* bass = AddStaff("clef:bass key 4/4 -w | -w |");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        treble->ClearItems();
        TestSupport::WriteScore(*treble, "clef key 4/4 q@196 -q -h | -w |");
        treble->Reformat();
        Show();
        Tool(kToolQuarterNote, kToolSetNoteRest);
        StaffItem* rest = FirstOfKind(treble, kStaffItemRest);
        if (c.rest == 1)
            rest = rest->next;
        ASSERT_EQ(rest->kind, kStaffItemRest);
        // The span runs from the rest's left to the next item's left.
        const double left = rest->Marks().frameRect.origin.x;
        const double span = rest->next->Marks().frameRect.origin.x - left;
        const double x = left + std::min(c.fraction * rest->Marks().frameRect.size.width, span - 1);
        ASSERT_LT(x, rest->next->Marks().frameRect.origin.x);
        Click(x, MiddleLine(treble) + c.below);
        EXPECT_EQ(TestSupport::Describe(*treble), c.expected);
        ASSERT_EQ(TestSupport::NotePitches(*treble).size(), 2u);
        EXPECT_EQ(TestSupport::NotePitches(*treble)[0], 196);
        if (c.pitch != 0) {
            EXPECT_EQ(TestSupport::NotePitches(*treble)[1], c.pitch);
        }
        EXPECT_EQ(BarXs(treble), BarXs(bass));
    }
}

TEST_F(NotationMouse, ThreeFourClickedAtMeasure3ThenQuartersGiveMeasuresOfThreeUnderAutobar)
{
    Staff* treble = song->staves.front();
    treble->ClearItems();
    TestSupport::WriteScore(*treble, "clef key 4/4 -w | -w | -w | -w |");
    treble->Reformat();
    AddStaff("clef:bass key 4/4 -w | -w | -w | -w |");
    Show();
    // The meter just right of the second bar line.
    StaffItem* secondBar = FirstOfKind(treble, kStaffItemBar)->next->next;
    ASSERT_EQ(secondBar->kind, kStaffItemBar);
    Tool(kToolThreeFourMeter, kToolSetMeter);
    Click(secondBar->Marks().frameRect.origin.x + secondBar->Marks().frameRect.size.width + 4, MiddleLine(treble));
    EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 -w | -w | 3/4 -w | -w |");
    // Nine quarters from measure 3's rest on.
    Draw();
    Tool(kToolQuarterNote, kToolSetNoteRest);
    StaffItem* rest = secondBar->next->next;
    ASSERT_EQ(rest->kind, kStaffItemRest);
    ClickInTurn(treble, rest->Marks().frameRect.origin.x + rest->Marks().frameRect.size.width / 2, 9);
    EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 -w | -w | 3/4 q q q | q q q | q q q");
    treble->Autobar();
    EXPECT_EQ(TestSupport::Describe(*treble), "clef key 4/4 -w | -w | 3/4 q q q | q q q | q q q");
    // Each quarter at its time: measure 3 starts after two measures of four.
    std::vector<int32_t> onsets;
    int32_t time = 0;
    for (StaffItem* item = treble->firstItem; item; item = item->next) {
        if (item->kind == kStaffItemNote)
            onsets.push_back(time);
        if (IsNoteOrRestKind(item->kind))
            time += item->GetDurationTicks();
    }
    const int32_t quarter = 15120;
    std::vector<int32_t> expected;
    for (int n = 0; n < 9; ++n)
        expected.push_back(8 * quarter + n * quarter);
    EXPECT_EQ(onsets, expected);
}

TEST_F(NotationMouse, ARefusedInsertLeavesItsSnapshotAndARefusedClickNone)
{
    Show();
    Staff* staff = song->staves.front();
    StaffItem* bar = FirstOfKind(staff, kStaffItemBar);
    // A bar line right after a bar line: the staff refuses it.
    Tool(kToolSingleBar, kToolSetBarline);
    int snapshots = Snapshots();
    const int bars = CountKind(staff, kStaffItemBar);
    Click(bar->Marks().frameRect.origin.x + 6, MiddleLine(staff));
    EXPECT_EQ(CountKind(staff, kStaffItemBar), bars);
    EXPECT_EQ(Snapshots(), snapshots + 1);
    EXPECT_EQ(notation.enteredItem, nullptr);

    // A tool that enters nothing is refused before the snapshot.
    Tool(kToolSlur, kToolSetAction);
    snapshots = Snapshots();
    Click(EndX(staff), MiddleLine(staff));
    EXPECT_EQ(Snapshots(), snapshots);
}

TEST_F(NotationMouse, RangeModeGivesTheClickedNoteItsPitch)
{
    Staff* staff = song->staves.front();
    // Fixed rhythms whose pitches the student gives.
    staff->ClearItems();
    TestSupport::WriteScore(*staff, "clef key 4/4 q@0 q@0 h@0 |");
    staff->Reformat();
    Show();
    // Set after the layout, which derives it from a guide staff above.
    staff->rangeMode = 1;
    StaffItem* note = FirstOfKind(staff, kStaffItemNote);
    const int notes = CountKind(staff, kStaffItemNote);
    Tool(kToolQuarterNote, kToolSetNoteRest);
    const int snapshots = Snapshots();
    Press(note->Marks().frameRect.origin.x + 4, MiddleLine(staff));
    EXPECT_EQ(note->GetPitch(), 227);
    EXPECT_EQ(CountKind(staff, kStaffItemNote), notes);
    EXPECT_EQ(notation.currentItem, note);
    EXPECT_EQ(notation.enteredItem, nullptr);
    EXPECT_EQ(Snapshots(), snapshots + 1);
    EXPECT_TRUE(sampler.log.empty()) << "range mode enters silently";
    Release(note->Marks().frameRect.origin.x + 4, MiddleLine(staff));
}

TEST_F(NotationMouse, AMeasureFittingStaffShortensOrRefusesTheNote)
{
    Staff* staff = song->staves.front();
    staff->ClearItems();
    TestSupport::WriteScore(*staff, "clef key 4/4 h q |");
    staff->Reformat();
    staff->flags |= kStaffGuided;
    Show();
    Tool(kToolWholeNote, kToolSetNoteRest);
    const int notes = CountKind(staff, kStaffItemNote);
    StaffItem* last = FirstOfKind(staff, kStaffItemNote)->next;
    Click(last->Marks().frameRect.origin.x + 20, MiddleLine(staff));
    EXPECT_EQ(CountKind(staff, kStaffItemNote), notes + 1);
    int32_t total = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->next)
        if (item->kind == kStaffItemNote)
            total += item->GetDurationTicks();
    EXPECT_EQ(total, 4 * 15120) << "the whole note became the quarter the measure had left";
}

// ---- no tool: selecting, dragging, the rubber band ---------------------------------------------------------------

TEST_F(NotationMouse, AClickOnANoteSelectsItAndOnNothingStartsABand)
{
    Show();
    Staff* staff = song->staves.front();
    StaffItem* note = FirstOfKind(staff, kStaffItemNote);
    Tool(0, 0);
    const int snapshots = Snapshots();
    song->unsaved = 0;
    Click(note->Marks().frameRect.origin.x + 4, note->Marks().frameRect.origin.y + 6);
    EXPECT_TRUE(note->flags & kItemSelected);
    EXPECT_EQ(Snapshots(), snapshots) << "a click that moves nothing is no undo step";
    EXPECT_EQ(song->unsaved, 0);
    EXPECT_EQ(song->GetActiveStaff(), staff);

    bridge.ClearCalls();
    Press(EndX(staff) + 300, 300);
    EXPECT_EQ(bridge.CountOf("HandleNoHitClick"), 1u);
    EXPECT_TRUE(notation.selectionRectShown);
    EXPECT_FALSE(note->flags & kItemSelected) << "without shift the selection goes";
    Release(EndX(staff) + 300, 300);
    EXPECT_FALSE(notation.selectionRectShown);
}

TEST_F(NotationMouse, TheRubberBandSpansAnchorAndPointerAtEveryStep)
{
    Show();
    Tool(0, 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-400, 1200);
    for (int gesture = 0; gesture < 20; ++gesture) {
        const Point2D anchor{static_cast<float>(coordinate(random)), static_cast<float>(500 + gesture)};
        notation.MouseDown(anchor);
        ASSERT_TRUE(notation.selectionRectShown);
        Point2D previous = anchor;
        for (int step = 0; step < 15; ++step) {
            const Point2D current{static_cast<float>(coordinate(random)), static_cast<float>(coordinate(random))};
            notation.MouseDragged(current, previous);
            const Platform::CGRect& band = notation.selectionRect;
            EXPECT_EQ(band.origin.x, std::min(anchor.x, current.x));
            EXPECT_EQ(band.origin.y, std::min(anchor.y, current.y));
            EXPECT_EQ(band.origin.x + band.size.width, std::max(anchor.x, current.x));
            EXPECT_EQ(band.origin.y + band.size.height, std::max(anchor.y, current.y));
            previous = current;
        }
        notation.MouseUp(previous);
    }
}

TEST_F(NotationMouse, TheBandSelectsWhatItCoversOnRelease)
{
    Show();
    Staff* staff = song->staves.front();
    Tool(0, 0);
    StaffItem* first = FirstOfKind(staff, kStaffItemNote);
    StaffItem* second = first->next;
    const Point2D anchor{static_cast<float>(first->Marks().frameRect.origin.x - 5), 200};
    const Point2D end{static_cast<float>(second->Marks().frameRect.origin.x + 20), -100};
    notation.MouseDown(anchor);
    notation.MouseDragged(end, anchor);
    notation.MouseUp(end);
    EXPECT_TRUE(first->flags & kItemSelected);
    EXPECT_TRUE(second->flags & kItemSelected);
    EXPECT_FALSE(second->next->flags & kItemSelected);
}

TEST_F(NotationMouse, OnlyAPressThatMovesSomethingLeavesAnUndoStep)
{
    Show();
    Staff* staff = song->staves.front();
    StaffItem* note = FirstOfKind(staff, kStaffItemNote);
    Tool(0, 0);
    // An earlier edit undone: its redo step outlives a click that changes nothing.
    song->SaveUndoState();
    song->Undo();
    ASSERT_EQ(song->undo.redoCount, 1);
    song->unsaved = 0;
    const Point2D at{static_cast<float>(note->Marks().frameRect.origin.x + 4), static_cast<float>(note->Marks().frameRect.origin.y + 6)};
    // A double click: two presses, the panel, no drag.
    notation.MouseDown(at);
    notation.MouseUp(at);
    notation.MouseDown(at);
    notation.DoubleClick();
    EXPECT_EQ(Snapshots(), 0);
    EXPECT_EQ(song->undo.redoCount, 1);
    EXPECT_EQ(song->unsaved, 0);
    bridge.ClearCalls();
    // A drag of the selected note moves it: one step, redo gone.
    notation.MouseDown(at);
    const Point2D below{at.x, at.y + 12};
    notation.MouseDragged(below, at);
    notation.MouseUp(below);
    EXPECT_EQ(Snapshots(), 1);
    EXPECT_EQ(song->undo.redoCount, 0);
    EXPECT_EQ(song->unsaved, 1);
    // A press whose release changed the music without a drag keeps its step.
    song->unsaved = 0;
    const int undoBefore = song->undo.undoCount;
    notation.MouseDown(at);
    staff->StampModificationTime();
    notation.MouseUp(at);
    EXPECT_EQ(song->undo.undoCount, std::min(undoBefore + 1, Song::kMaxUndoSteps));
    EXPECT_EQ(song->unsaved, 1);
}

// ---- double and right clicks, text placement ------------------------------------------------------------------------

TEST_F(NotationMouse, ADoubleClickOpensThePanelAndEndsTheGesture)
{
    Show();
    Staff* staff = song->staves.front();
    Tool(kToolQuarterNote, kToolSetNoteRest);
    const double x = EndX(staff);
    Press(x, MiddleLine(staff));
    Release(x, MiddleLine(staff));
    Press(x, MiddleLine(staff));
    bridge.ClearCalls();
    notation.DoubleClick();
    EXPECT_EQ(bridge.CountOf("ShowNoteInfo"), 1u);
    EXPECT_EQ(sampler.log, (std::vector<std::string>{"start 71 #1", "stop #1", "start 71 #2", "stop #2"}))
        << "the second note stops at the double click";
    EXPECT_EQ(notation.currentItem, nullptr);

    bridge.ClearCalls();
    notation.DoubleClick();
    EXPECT_EQ(bridge.CountOf("ShowScoreInfo"), 1u) << "with nothing in hand: the score's panel";
}

TEST_F(NotationMouse, DoubleClickANoteDeleteItAndPressAgain)
{
    Show();
    Staff* staff = song->staves.front();
    Tool(0, 0);
    StaffItem* note = FirstOfKind(staff, kStaffItemNote);
    const double x = note->Marks().frameRect.origin.x + 4;
    const double y = note->Marks().frameRect.origin.y + 6;
    Click(x, y);
    Press(x, y);
    notation.DoubleClick();
    EXPECT_EQ(bridge.CountOf("ShowNoteInfo"), 1u);
    EXPECT_EQ(notation.currentItem, nullptr);
    ASSERT_TRUE(note->flags & kItemSelected);
    ASSERT_TRUE(song->DeleteSelection());
    // The press reads what the last gesture held: nothing freed (the sanitizer build checks).
    Click(EndX(staff), 300);
    EXPECT_EQ(notation.currentItem, nullptr);
}

TEST_F(NotationMouse, AnItemThatGoesLeavesTheGesture)
{
    Show();
    Staff* staff = song->staves.front();
    Tool(0, 0);
    StaffItem* note = FirstOfKind(staff, kStaffItemNote);
    Press(note->Marks().frameRect.origin.x + 4, note->Marks().frameRect.origin.y + 6);
    ASSERT_EQ(notation.currentItem, note);
    notation.SetSlurHandle(true, static_cast<StaffItemNote*>(note));
    staff->DeleteItem(note);
    EXPECT_EQ(notation.currentItem, nullptr);
    EXPECT_EQ(notation.handleNote, nullptr);
    Release(0, 0);

    // A chord member that goes alone, and undo's restore.
    Tool(kToolQuarterNote, kToolSetNoteRest);
    StaffItem* target = FirstOfKind(staff, kStaffItemNote);
    Press(target->Marks().frameRect.origin.x + 4, MiddleLine(staff) - 12);
    ASSERT_NE(notation.enteredItem, nullptr);
    target->DeleteChordMembers();
    EXPECT_EQ(notation.enteredItem, nullptr);
    EXPECT_EQ(notation.currentItem, nullptr);
    Release(0, 0);

    Press(EndX(staff), MiddleLine(staff));
    ASSERT_NE(notation.enteredItem, nullptr);
    song->Undo();
    EXPECT_EQ(notation.enteredItem, nullptr);
    EXPECT_EQ(notation.currentItem, nullptr);
    Release(0, 0);
}

TEST_F(NotationMouse, AChordSymbolThatGoesLeavesTheGesture)
{
    Show();
    struct Case {
        const char* what;
        void (*remove)(Song&, ChordObject*);
    } cases[] = {
        {"deleted as selected", [](Song& s, ChordObject* c) { c->Select(); s.DeleteSelectedChords(); }},
        {"deleted with all", [](Song& s, ChordObject*) { s.DeleteAllChords(); }},
        {"replaced at its beat", [](Song& s, ChordObject* c) {
             s.chords.currentBeat = c->GetBeat();
             s.AddChord(new ChordObject(2));
         }},
        {"undone", [](Song& s, ChordObject*) { s.Undo(); }},
    };
    Tool(0, 0);
    for (const Case& c : cases) {
        song->DeleteAllChords();
        song->chords.currentBeat = 2;
        auto* chord = new ChordObject(1);
        song->AddChord(chord);
        chord->hitRect = {{1000, -300}, {40, 20}};
        Press(1010, -290);
        ASSERT_EQ(notation.currentChord, chord) << c.what;
        c.remove(*song, chord);
        EXPECT_EQ(notation.currentChord, nullptr) << c.what;
        Release(1060, -290); // drops nothing that is gone
    }
}

TEST_F(NotationMouse, RightClicksOpenTheItemsPanelElseTheHandlesElseTheScores)
{
    Show();
    Staff* staff = song->staves.front();
    StaffItem* note = FirstOfKind(staff, kStaffItemNote);
    notation.RightMouseDown(note->Marks().frameRect.origin.x + 4, note->Marks().frameRect.origin.y + 6);
    EXPECT_EQ(bridge.CountOf("ShowInfoForNoteItem"), 1u);

    bridge.ClearCalls();
    notation.SetTieHandle(true, static_cast<StaffItemNote*>(note));
    notation.RightMouseDown(EndX(staff) + 300, 400);
    EXPECT_EQ(bridge.CountOf("ShowTieInfoForNoteItem"), 1u);
    notation.SetTieHandle(false, static_cast<StaffItemNote*>(note));
    notation.SetSlurHandle(true, static_cast<StaffItemNote*>(note));
    notation.RightMouseDown(EndX(staff) + 300, 400);
    EXPECT_EQ(bridge.CountOf("ShowSlurInfoForNoteItem"), 1u);
    notation.SetSlurHandle(false, nullptr);
    bridge.Script("GetCurrentSong", song);
    notation.RightMouseDown(EndX(staff) + 300, 400);
    EXPECT_EQ(bridge.CountOf("ShowScoreInfo"), 1u);
}

TEST_F(NotationMouse, TheTextToolsClickOpensAnEditorOnTheActiveStaff)
{
    Show();
    bridge.Script("GetCurrentSong", song);
    song->activeStaff->textDragLock = 1;
    notation.PlaceTextAt(120.5, 40.25);
    EXPECT_EQ(song->activeStaff->textDragLock, 0);
    ASSERT_EQ(bridge.CallsTo("CreateTextEditorAt").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("CreateTextEditorAt")[0].args[1], "(120.5,40.25,200,50)");
    EXPECT_EQ(bridge.CountOf("UnselectCurrentTool"), 1u);
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 1u);

    bridge.ClearCalls();
    song->activeStaff = nullptr;
    notation.PlaceTextAt(1, 2);
    EXPECT_EQ(bridge.CallNames(), (std::vector<std::string>{"SetWaitingForTextLocation", "GetCurrentSong"}))
        << "without an active staff only the wait ends";
}

TEST_F(NotationMouse, PageViewFindsTheSystemUnderTheClickAndSurvivesFlatSystems)
{
    Show();
    song->layout.viewMode = 2;
    song->layout.systemHeights = {0, 0, 0};
    Tool(kToolSingleBar, kToolSetBarline);
    // Systems without height must not hold the search for the system.
    Click(100, 5000);
    SUCCEED();
}

// A tempo change stands on the beat it is dropped at, and its panel, which
// names that beat, opens once the mark is there: at the release, after a
// drag too. Measure 3 holds one whole note or a whole rest (drawn centred),
// so the beat under the click is not the beat of the item the mark follows
// (beat 9), and the mark is drawn over the beat it names.
TEST_F(NotationMouse, ANewTempoChangesPanelOpensAtTheReleaseWithTheBeatTheMarkStandsOn)
{
    struct Case {
        const char* name;
        const char* score;
        int clickBeat;   // the beat under the press
        int dragBeats;   // beats dragged right before the release
        int markBeat;    // counted by hand: 4/4, measure 3 is beats 9 to 12
    };
    const char* wholeNote = "clef key 4/4 q q q q | q q q q | w | q q q q |";
    const char* wholeRest = "clef key 4/4 q q q q | q q q q | -w | q q q q |";
    const Case cases[] = {
        {"a click over beat 11 of a whole note", wholeNote, 11, 0, 11},
        {"a click over beat 12 of a whole note", wholeNote, 12, 0, 12},
        {"a click over beat 10 dragged a beat right", wholeNote, 10, 1, 11},
        {"a click over beat 12 of a whole rest", wholeRest, 12, 0, 12},
        {"a click over beat 10 of a whole rest", wholeRest, 10, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Staff* staff = song->staves.front();
        staff->ClearItems();
        TestSupport::WriteScore(*staff, c.score);
        staff->Reformat();
        Show();
        StaffItem* first = FirstOfKind(staff, kStaffItemNote);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->beatNumber, 1);
        // The drawn x of a beat: the first quarter's drawn left moved by the
        // beat's distance from beat 1.
        const auto beatX = [&](int beat) {
            return first->Marks().frameRect.origin.x + song->GetBeatPosition(beat) - song->GetBeatPosition(1) + 2;
        };
        Tool(kToolTempoChange, kToolSetMiscSymbol);
        const double x = beatX(c.clickBeat);
        const double y = staff->yPosition - 110;
        Press(x, y);
        StaffItem* mark = notation.enteredItem;
        ASSERT_NE(mark, nullptr);
        ASSERT_EQ(mark->itemCode, 207);
        EXPECT_EQ(bridge.CountOf("ShowInfoForTempoChangeItem"), 0u) << "no panel before the mark is dropped";
        double releaseX = x;
        if (c.dragBeats != 0) {
            releaseX = beatX(c.clickBeat + c.dragBeats);
            notation.MouseDragged({static_cast<float>(releaseX), static_cast<float>(y)},
                                  {static_cast<float>(x), static_cast<float>(y)});
        }
        Release(releaseX, y);
        ASSERT_EQ(bridge.CountOf("ShowInfoForTempoChangeItem"), 1u);
        EXPECT_EQ(mark->beatNumber, c.markBeat) << "the beat the panel names as it opens";

        // Drawn and opened again without a move, it names the same beat and
        // stands over it, nearer to it than to its neighbours.
        Draw();
        song->RelayoutAll();
        Draw();
        EXPECT_EQ(mark->beatNumber, c.markBeat) << "the beat the panel names when opened again";
        EXPECT_NEAR(mark->Marks().frameRect.origin.x, beatX(c.markBeat), 20);
        bridge.ClearCalls();
        Tool(0, 0);
    }
}
