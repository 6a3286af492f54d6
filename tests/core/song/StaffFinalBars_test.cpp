// Final bar lines, removing bar lines, splitting composed notes at their
// beat offsets, inserting clicked items into a measure, the sizes activities
// measure, and the order and offsets of a staff's items.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;

namespace {

struct FinalBars : TestSupport::StaffFixture {
    std::vector<StaffItem*> Timed(const std::string& script) { return WriteTimed(script); }
    Staff* AddStaff(int32_t y, const std::string& script) { return AddStaffAt(y, script); }
};

} // namespace

TEST_F(FinalBars, AStaffEndsInAThinDoubleBar)
{
    struct Case {
        const char* script;
        const char* closed;
    };
    const Case cases[] = {
        // A dotted eighth at the start of a beat fills the beat.
        {"clef key 4/4 q q q e.", "clef key 4/4 q q q q |"},
        // An eighth half-way through its beat after another note keeps its length.
        {"clef key 4/4 q q q e e", "clef key 4/4 q q q e e |"},
        // A sixteenth right after a bar line fills its beat, wherever it starts.
        {"clef key 4/4 w | s", "clef key 4/4 w | q |"},
        {"clef key 4/4 w | -s", "clef key 4/4 w | -q |"},
        // A value that already fills its beat stays.
        {"clef key 4/4 w | h", "clef key 4/4 w | h |"},
        // Anything else is followed by the bar line as it is.
        {"clef key 4/4 w | clef", "clef key 4/4 w | clef |"},
        {"clef key 4/4 w | key", "clef key 4/4 w | key |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Timed(c.script);
        const uint32_t count = staff->itemCount;
        staff->AppendFinalBar();
        EXPECT_EQ(Describe(*staff), c.closed);
        EXPECT_EQ(staff->itemCount, count + 1);
        ASSERT_NE(staff->lastItem, nullptr);
        EXPECT_EQ(staff->lastItem->itemCode, kBarThinDouble);
        EXPECT_TRUE(staff->lastItem->flags & kBarSegmentEnd);
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(FinalBars, AStaffEndingInABarLineKeepsIt)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 w |");
    items.back()->SetItemType(kBarEndRepeat);
    staff->AppendFinalBar();
    staff->AppendFinalBar();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 w |");
    EXPECT_EQ(staff->lastItem, items.back());
    EXPECT_EQ(staff->lastItem->itemCode, kBarEndRepeat);
    EXPECT_TRUE(staff->lastItem->flags & kBarSegmentEnd);

    staff->ClearItems();
    staff->AppendFinalBar();
    EXPECT_EQ(staff->firstItem, nullptr);
}

TEST_F(FinalBars, CompleteFinalBarsClosesEveryStaffAndRedraws)
{
    Timed("clef key 4/4 w");
    auto* empty = new Staff(&song);
    song.AppendStaff(empty);
    bridge.ClearCalls();
    song.CompleteFinalBars();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 w |");
    EXPECT_EQ(empty->firstItem, nullptr);
    EXPECT_GE(bridge.CountOf("NotationViewRequestRedraw"), 1u);

    Song bare;
    bare.layout.onScreen = 0;
    bridge.ClearCalls();
    bare.CompleteFinalBars();
    EXPECT_EQ(bridge.CountOf("NotationViewRequestRedraw"), 0u);
}

TEST_F(FinalBars, StudentStavesTakeTheModelsFinalBarType)
{
    Timed("clef key 4/4 w |");
    staff->yPosition = 100;
    staff->flags &= ~static_cast<uint32_t>(kStaffEditable);   // the read-only model
    staff->lastItem->SetItemType(kBarThinDouble);
    Staff* answered = AddStaff(200, "clef key 4/4 w |");
    Staff* goingOn = AddStaff(300, "clef key 4/4 w | q");
    Staff* other = AddStaff(400, "clef key 4/4 w |");
    answered->flags |= kStaffStudent;
    goingOn->flags |= kStaffStudent;

    song.CopyFinalBarTypeToStudentStaves();
    EXPECT_EQ(answered->LastBar()->itemCode, kBarThinDouble);
    EXPECT_EQ(goingOn->LastBar()->itemCode, kBarSingle);
    EXPECT_EQ(other->LastBar()->itemCode, kBarSingle);

    // A model without bar lines gives nothing.
    answered->LastBar()->SetItemType(kBarSingle);
    staff->RemoveBarLines();
    song.CopyFinalBarTypeToStudentStaves();
    EXPECT_EQ(answered->LastBar()->itemCode, kBarSingle);
}

TEST_F(FinalBars, RemoveBarLinesTakesEveryBarLine)
{
    const char* scripts[][2] = {
        {"| q | q |", "q q"},
        {"clef key 4/4 q | q | q", "clef key 4/4 q q q"},
        {"| |", ""},
        {"", ""},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script[0]);
        std::vector<StaffItem*> items = Timed(script[0]);
        staff->insertionItem = items.empty() ? nullptr : items.back();
        staff->RemoveBarLines();
        EXPECT_EQ(Describe(*staff), script[1]);
        EXPECT_EQ(ChainFault(*staff), "");
    }
    // Every staff of the song, in list order.
    Timed("clef key 4/4 w |");
    Staff* second = AddStaff(300, "| w |");
    song.RemoveBarLinesOnAllStaves();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 w");
    EXPECT_EQ(Describe(*second), "w");
}

TEST_F(FinalBars, NotesAreSplitAtTheirBeatOffsets)
{
    struct Case {
        const char* script;
        const char* split;
    };
    const Case cases[] = {
        // A quarter an eighth into its beat: two eighths of its pitch.
        {"clef key 4/4 e q@188 e h", "clef key 4/4 e e e e h"},
        // Notes that start a beat, or end within their beat, stay whole.
        {"clef key 4/4 h e e q", "clef key 4/4 h e e q"},
        // A half seven sixteenths into a half-note beat, an offset no single
        // value has: the first part takes the longest value within it, the
        // second all that is left.
        {"clef key 2/2 q e s h", "clef key 2/2 q e s q. e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Timed(c.script);
        staff->timingStart = nullptr;
        const int32_t before = staff->GetTotalDurationTicks();
        staff->SplitNotesAtMeasureEnds();
        EXPECT_EQ(Describe(*staff), c.split);
        EXPECT_EQ(staff->GetTotalDurationTicks(), before);
        EXPECT_EQ(ChainFault(*staff), "");
    }
    // A tuplet's values hold no part of a tuplet note, and a note that an
    // incomplete tuplet leaves off the grid of sixty-fourths has no second
    // part a written value holds: both stay whole. A grace note takes no time.
    const struct {
        const char* script;
        std::vector<size_t> tuplets;
        std::vector<size_t> graces;
    } whole[] = {
        {"clef key 4/4 s h", {3, 4}, {}},
        {"clef key 4/4 e q q", {3, 4, 5}, {}},
        {"clef key 4/4 e. q q", {3, 4, 5}, {}},
        {"clef key 4/4 e q h", {3}, {}},
        {"clef key 4/4 e q e h", {}, {4}},
    };
    for (const auto& c : whole) {
        SCOPED_TRACE(c.script);
        std::vector<StaffItem*> items = Timed(c.script);
        for (size_t index : c.tuplets)
            items[index]->SetTupletRatio(RhythmWord{5, 4});
        for (size_t index : c.graces)
            items[index]->MakeGrace();
        staff->Reformat();
        const int32_t before = staff->GetTotalDurationTicks();
        staff->SplitNotesAtMeasureEnds();
        EXPECT_EQ(Describe(*staff), c.script);
        EXPECT_EQ(staff->GetTotalDurationTicks(), before);
    }

    // The two parts keep the pitch and are not tied.
    std::vector<StaffItem*> items = Timed("clef key 4/4 e q@188");
    staff->SplitNotesAtMeasureEnds();
    StaffItem* first = items[4];
    StaffItem* second = first->GetNext();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetPitch(), 188);
    EXPECT_EQ(second->GetPitch(), 188);
    EXPECT_FALSE(first->IsTiedForward());
    EXPECT_FALSE(second->IsTiedBackward());
}

TEST_F(FinalBars, ClickedItemsNeverOverflowTheirMeasure)
{
    struct Case {
        const char* script;
        int after;          // index of the item to insert after, -1 for none
        uint32_t code;
        const char* result; // the staff afterwards, empty when nothing is made
    };
    const Case cases[] = {
        // 45360 ticks of music leave a quarter for a clicked half note.
        {"clef key 4/4 h q", 4, 34, "clef key 4/4 h q q"},
        {"clef key 4/4 h q", 4, 0x2000 + 34, "clef key 4/4 h q q"},
        {"clef key 4/4 h q", 4, 35, "clef key 4/4 h q q"},
        {"clef key 4/4 h q", 4, 179, "clef key 4/4 h q -q"},
        // A full measure takes nothing.
        {"clef key 4/4 w", 3, 35, ""},
        {"clef key 4/4 h h", 3, 35, ""},
        // Only the measure that holds the item counts.
        {"clef key 4/4 w | h", 5, 34, "clef key 4/4 w | h h"},
        {"clef key 4/4 w |", 4, 33, "clef key 4/4 w | w"},
        // Pitchless notes are no music.
        {"clef key 4/4 h@0 h", 4, 34, "clef key 4/4 h h h"},
        // Without an item to follow the item goes first and nothing counts.
        {"clef key 4/4 w", -1, 33, "w clef key 4/4 w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.script << " code " << c.code);
        std::vector<StaffItem*> items = Timed(c.script);
        const std::string before = Describe(*staff);
        const int kind = c.code >= 176 && c.code < 192 ? kStaffItemRest : kStaffItemNote;
        StaffItem* made =
            staff->InsertItemIntoMeasure(c.after < 0 ? nullptr : items[static_cast<size_t>(c.after)], kind, c.code, 188);
        if (std::string(c.result).empty()) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(Describe(*staff), before);
        } else {
            ASSERT_NE(made, nullptr);
            EXPECT_TRUE(staff->ContainsItem(made));
            EXPECT_EQ(Describe(*staff), c.result);
        }
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

// A grace note takes its time from the note it leads to: it neither fills
// the measure a clicked note goes into nor counts as a beat.
TEST_F(FinalBars, GraceNotesFillNoTime)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 e h q");
    items[3]->MakeGrace();
    StaffItem* made = staff->InsertItemIntoMeasure(items[5], kStaffItemNote, 34, 188);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDurationTicks(), 15120);

    items = Timed("clef key 4/4 q q q q q");
    items[5]->MakeGrace();
    EXPECT_EQ(staff->CountBeatsOfPitchedMusic(), 4);
}

TEST_F(FinalBars, APlaceholderRestLeavesItsRoomFree)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 h");
    StaffItem* placeholder = staff->CreateItem(kStaffItemRest, 178, 0);
    placeholder->SetFillerLength(30240);
    staff->AppendItem(placeholder);
    StaffItem* made = staff->InsertItemIntoMeasure(placeholder, kStaffItemNote, 34, 188);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDurationTicks(), 30240);
}

TEST_F(FinalBars, AnItemThatNoValueFitsIsNotMade)
{
    // A measure of one sixty-fourth holding a sixty-fourth in the time of
    // two leaves 473 ticks, less than any written value.
    std::vector<StaffItem*> items = Timed("clef key 4/4 |");
    StaffItem* note = staff->CreateItem(kStaffItemNote, 39, 188);
    note->SetTupletRatio(RhythmWord{2, 1});
    staff->AppendItem(note);
    note->meterInForce = MeterDefinition{1, 64, 1, 1};
    const uint32_t count = staff->itemCount;
    EXPECT_EQ(staff->InsertItemIntoMeasure(note, kStaffItemNote, 35, 188), nullptr);
    EXPECT_EQ(staff->itemCount, count);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(FinalBars, StavesAreMeasured)
{
    Timed("clef key 4/4 q q q q | q q q q@0 |");
    EXPECT_EQ(staff->CountBeatsOfPitchedMusic(), 7);
    // Real rests count, placeholders do not.
    StaffItem* placeholder = staff->CreateItem(kStaffItemRest, 179, 0);
    placeholder->SetFillerLength(15120);
    staff->AppendItem(placeholder);
    staff->AppendItem(staff->CreateItem(kStaffItemRest, 179, 0));
    EXPECT_EQ(staff->CountBeatsOfPitchedMusic(), 8);

    // The beat of the last time signature divides: 12 sixty-fourths.
    staff->ClearItems();
    auto* compound = new StaffItemTimeSignature;
    compound->SetMeter(MeterDefinition{6, 8, 2, 12});
    staff->AppendItem(staff->CreateItem(kStaffItemClef, 1, 0));
    staff->AppendItem(compound);
    TestSupport::WriteScore(*staff, "h.");
    EXPECT_EQ(staff->CountBeatsOfPitchedMusic(), 4);
    staff->ClearItems();
    staff->AppendItem(compound = new StaffItemTimeSignature);
    compound->SetMeter(MeterDefinition{6, 8, 2, 12});
    TestSupport::WriteScore(*staff, "h h");
    EXPECT_EQ(staff->CountBeatsOfPitchedMusic(), 5);
    staff->ClearItems();
    EXPECT_EQ(staff->CountBeatsOfPitchedMusic(), 0);

    struct Case {
        const char* script;
        int shortest;
    };
    const Case cases[] = {
        {"clef key 4/4 w h. |", 45360},
        {"clef key 4/4 w | h -e. q", 11340},
        {"clef key 4/4", 60480},
        {"", 60480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Timed(c.script);
        EXPECT_EQ(staff->GetShortestDuration(), c.shortest);
    }
    // A breve is longer than the whole note the search starts from.
    staff->ClearItems();
    staff->AppendItem(staff->CreateItem(kStaffItemNote, 32, 188));
    EXPECT_EQ(staff->GetShortestDuration(), 60480);
}

TEST_F(FinalBars, ItemsAreSortedByTheirLeftEdges)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q q q");
    const double lefts[] = {20.0, 10.9, 40.0, 10.2, 30.5, 30.0};
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->EditMarks().frameRect.origin.x = lefts[i];
    staff->SortItemsByX();
    // 10.9 and 10.2 share the key 10, 30.5 and 30.0 the key 30: each pair keeps its order.
    const std::vector<StaffItem*> sorted{items[1], items[3], items[0], items[4], items[5], items[2]};
    std::vector<StaffItem*> chain;
    for (StaffItem* item = staff->firstItem; item; item = item->next)
        chain.push_back(item);
    EXPECT_EQ(chain, sorted);
    EXPECT_EQ(staff->firstItem, items[1]);
    EXPECT_EQ(staff->lastItem, items[2]);
    EXPECT_EQ(staff->itemCount, items.size());
    EXPECT_EQ(ChainFault(*staff), "");

    // A sorted chain stays as it is.
    staff->SortItemsByX();
    chain.clear();
    for (StaffItem* item = staff->firstItem; item; item = item->next)
        chain.push_back(item);
    EXPECT_EQ(chain, sorted);
}

TEST_F(FinalBars, OffsetsAreClearedAndKeyedByTime)
{
    std::vector<StaffItem*> items = Timed("clef key 4/4 q q |");
    for (StaffItem* item : items)
        item->SetX(7);
    staff->ResetNoteAndRestX();
    EXPECT_EQ(items[0]->GetX(), 7);
    EXPECT_EQ(items[3]->GetX(), 0);
    staff->ResetItemX();
    for (StaffItem* item : items)
        EXPECT_EQ(item->GetX(), 0);

    // The largest offset at a time wins, with its sign; zeros add nothing.
    Staff* other = AddStaff(300, "clef key 4/4 q q |");
    items[3]->SetX(5);
    items[4]->SetX(4);
    StaffItem* otherFirst = other->firstItem->next->next->next;
    otherFirst->SetX(-9);
    otherFirst->next->SetX(3);
    song.layout.keyedOffsets.clear();
    staff->ContributeKeyedPositions();
    other->ContributeKeyedPositions();
    EXPECT_EQ(song.GetKeyedValue(items[3]->GetTime()), -9);
    EXPECT_EQ(song.GetKeyedValue(items[4]->GetTime()), 4);
    EXPECT_EQ(song.layout.keyedOffsets.size(), 2u);
    song.RebuildKeyedPositions();
    EXPECT_EQ(song.GetKeyedValue(items[3]->GetTime()), -9);
    EXPECT_EQ(song.GetKeyedValue(items[4]->GetTime()), 4);
}
