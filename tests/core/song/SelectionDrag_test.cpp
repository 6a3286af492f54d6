// Dragging the selected notes with the mouse: the pitches and places a move
// gives them, and the cost of a move over a long selection.

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/geometry/Geometry.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace CantavoCore;

namespace {

std::vector<StaffItem*> Notes(const Staff& staff)
{
    std::vector<StaffItem*> notes;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            notes.push_back(item);
    return notes;
}

// The heads where drawing puts them, as between two mouse moves: the top at
// the system's and staff's y + 29, six points up a staff step.
void PlaceHeadsAsDrawn(Staff& staff)
{
    for (StaffItem* item : Notes(staff)) {
        auto* note = static_cast<StaffItemNote*>(item);
        note->ComputeStaffPosition();
        note->SetFrame(note->layoutX, note->systemHeight + staff.yPosition + 29 - 6.0 * note->staffPosition, 12, 12);
    }
}

// Seconds for `moves` sideways mouse moves, back and forth, of every item
// of a one-staff song of `measures` measures, all selected.
double SecondsToDragAll(int measures, int moves)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    song.layout.onScreen = 0;
    TestSupport::FillGeneratedScore(song, 1, measures);
    song.RelayoutAll();
    Staff* staff = song.staves[0];
    staff->SelectAll();
    const auto began = std::chrono::steady_clock::now();
    for (int k = 0; k < moves; ++k)
        song.MouseDraggedOnStaves(Point2D{k % 2 ? -3.0f : 3.0f, 0});
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

} // namespace

TEST(SelectionDrag, VerticalMoveStepsEverySelectedNoteAndNoOther)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    song.layout.onScreen = 0;
    Staff* top = TestSupport::AppendScoredStaff(song, "clef key 4/4 q@180 q@196 q@211 q@219 |", 100);
    Staff* lower = TestSupport::AppendScoredStaff(song, "clef key 4/4 h@203 h@227 |", 250);
    song.RelayoutAll();
    // The first, third and fourth notes above and the second below.
    const std::vector<StaffItem*> above = Notes(*top), below = Notes(*lower);
    for (StaffItem* note : {above[0], above[2], above[3], below[1]})
        note->Select();

    const struct {
        const char* what;
        float dy;
        std::vector<int> top, lower;
    } cases[] = {
        // A step is six points: seven take each selected note a letter up or
        // down in C major (C4 180, D 188, E 196, F 203, G 211, A 219, B 227,
        // C5 234; B3 173).
        {"a step up", -7, {188, 196, 219, 227}, {203, 234}},
        {"back down", 7, {180, 196, 211, 219}, {203, 227}},
        {"a step down", 7, {173, 196, 203, 211}, {203, 219}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (Staff* staff : {top, lower})
            PlaceHeadsAsDrawn(*staff);
        song.MouseDraggedOnStaves(Point2D{0, c.dy});
        EXPECT_EQ(TestSupport::NotePitches(*top), c.top);
        EXPECT_EQ(TestSupport::NotePitches(*lower), c.lower);
    }
    song.MouseUpOnStaves(Point2D{0, 0});
}

TEST(SelectionDrag, SidewaysMoveShiftsTheSelectedNotesBeatsOnly)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    song.layout.onScreen = 0;
    Staff* staff = TestSupport::AppendScoredStaff(song, "clef key 4/4 q q q q | q q h |", 100);
    song.RelayoutAll();
    const std::vector<StaffItem*> notes = Notes(*staff);
    for (size_t k : {1u, 4u, 6u})
        notes[k]->Select();
    // Two moves of four points right: each selected note's beat keeps an
    // offset of eight, the others none.
    song.MouseDraggedOnStaves(Point2D{4, 0});
    song.MouseDraggedOnStaves(Point2D{4, 0});
    song.MouseUpOnStaves(Point2D{0, 0});
    const int expected[] = {0, 8, 0, 0, 8, 0, 8};
    for (size_t k = 0; k < notes.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(song.GetKeyedValue(notes[k]->GetTime()), expected[k]);
        EXPECT_EQ(notes[k]->GetX(), expected[k]);
    }
}

TEST(SelectionDrag, AMoveOfALongSelectionTakesTimeInProportionToIt)
{
    // Each selected note laid the whole song out again: one move of a
    // Select All of 800 measures took 4.8 s.
    constexpr int kMoves = 40;
    const auto [base, four] =
        TestSupport::SecondsAtNAndFourN(1000, [](int measures) { return SecondsToDragAll(measures, kMoves); });
    EXPECT_LE(four, 8 * base) << base << " s at 1000 measures, " << four << " s at 4000";
}
