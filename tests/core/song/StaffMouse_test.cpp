// Presses, shift extension, rubber band, drags and nudges on a staff. Probe
// items answer presses as a test tells them and log what they are asked.

#include "activity/engine/Activity.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// An item that accepts every press (or none) and logs its calls.
class Probe : public StaffItem {
public:
    // The log is borrowed, not owned. Probes of one test share it, so its entries stand in the
    // order the staff asked them. Setting the kind changes only what the item reports itself to
    // be: a probe of kind kStaffItemNote is still no StaffItemNote and must not be cast to one.
    Probe(int16_t itemKind, bool accepts, std::vector<std::string>* log, std::string name)
        : m_accepts(accepts), m_log(log), m_name(std::move(name))
    {
        kind = itemKind;
        width = 10;
    }
    bool MouseDown(double, double) override
    {
        // Logged before the answer is given, so a refusing probe leaves an entry too. This lets a
        // test tell an item that was asked and refused from one the walk never reached.
        m_log->push_back(m_name + " down");
        return m_accepts;
    }
    void MouseDragged(double dx, double dy) override
    {
        // The casts drop fractions, so a drag of 0.5 would be logged as 0. The tests here expect
        // whole numbers.
        m_log->push_back(m_name + " drag " + std::to_string(static_cast<int>(dx)) + "," +
                         std::to_string(static_cast<int>(dy)));
    }
    void MouseUp() override { m_log->push_back(m_name + " up"); }
    bool IsHandleGrabbed() override { return grabbed; }
    int GetVoice() override { return voice; }

    bool grabbed = false;
    int voice = 1;

private:
    bool m_accepts;
    std::vector<std::string>* m_log;
    std::string m_name;
};

// Accepts a press at any point, so a test using it depends only on whether the staff gets as far
// as asking the text item.
class AcceptingText : public TextItem {
public:
    explicit AcceptingText(Staff* owner) : TextItem(owner) {}
    bool MouseDown(double, double) override { return true; }
};

class StaffMouseTest : public ::testing::Test {
protected:
    // One system of height 0 and a staff at y 100. Tests that need page view set viewMode 2 and
    // replace the heights themselves. The staff is handed to the song, and the fixture never
    // deletes it.
    void SetUp() override
    {
        staff = new Staff;
        staff->yPosition = 100;
        song.AppendStaff(staff);
        song.layout.systemHeights = {0};
    }
    // Checks the item chain after every test of this fixture, while the song and its staff still
    // exist.
    void TearDown() override { EXPECT_EQ(TestSupport::ChainFault(*staff), ""); }

    // Gives each item a 12 by 12 frame from y 80 to 92, so a press at y 86 is level with its
    // middle. Chain order is the order of the calls, not of the x values: an item placed last at x
    // 30 still follows one at x 150.
    template <class Item>
    Item* Place(Item* item, double left, int32_t system = 0)
    {
        item->SetFrame(left, 80, 12, 12);
        item->layoutX = static_cast<int32_t>(left);
        item->systemIndex = system;
        staff->AppendItem(item);
        // Only the first item placed becomes the start of the drawn items; later calls leave it
        // alone.
        if (!staff->firstDrawnItem)
            staff->firstDrawnItem = item;
        return item;
    }
    Probe* AddProbe(const std::string& name, double left, bool accepts = false, int16_t kind = kStaffItemSymbol)
    {
        return Place(new Probe(kind, accepts, &log, name), left);
    }
    // Names the selected items by their position in the chain, counted from 0. Unselected items
    // count as well, and chord members hanging from a head are not visited.
    std::vector<std::string> Selected() const
    {
        std::vector<std::string> names;
        int index = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext(), ++index)
            if (item->flags & kItemSelected)
                names.push_back(std::to_string(index));
        return names;
    }

    RecordingHub bridge;
    // Members are built in this order and destroyed in reverse, so the hub is installed before the
    // song is constructed and is still there when the song goes. Moving the song above it would
    // break both.
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = nullptr;
    std::vector<std::string> log;
};

} // namespace

TEST_F(StaffMouseTest, ShiftClickExtendsTheSelectionBothWays)
{
    AddProbe("clef", 20);
    for (double left : {100.0, 150.0, 200.0, 250.0})
        AddProbe("n", left);
    // Presses below the notes name no item; they move the insertion point.
    EXPECT_EQ(staff->MouseDown(120, 300), nullptr);
    EXPECT_EQ(staff->insertionItem, staff->GetItemAtIndex(1));
    EXPECT_TRUE(Selected().empty()) << "no shift, no selection";
    bridge.Script("GetShiftState", true);
    // The first press left the insertion point at index 1 (x 100); x 230 falls after index 3 (x
    // 200). The range leaves out the earlier point and takes in the later one, giving 2 and 3.
    EXPECT_EQ(staff->MouseDown(230, 300), nullptr);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"2", "3"})) << "after the first click up to the second";

    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        item->Deselect();
    bridge.Script("GetShiftState", false);
    staff->MouseDown(260, 300);
    bridge.Script("GetShiftState", true);
    // The same rule backwards: the press at 260 set index 4 (x 250) and this one goes back to
    // index 1. The earlier point is again left out, so 2, 3 and 4 are selected.
    staff->MouseDown(120, 300);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"2", "3", "4"})) << "the earlier point's successors";

    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        item->Deselect();
    staff->MouseDown(120, 300);
    EXPECT_TRUE(Selected().empty()) << "the same place selects nothing";
}

TEST_F(StaffMouseTest, PanoramaSearchStopsFarRightOfThePress)
{
    Probe* near = AddProbe("near", 250, true);
    EXPECT_EQ(staff->MouseDown(0, 86), near) << "250 right of the press is still asked";

    // The probe accepts any press, so only the search limit can make the next one fail. One unit
    // is enough: a frame at 250 is within reach of a press at x 0, one at 251 is not.
    near->SetFrame(251, 80, 12, 12);
    log.clear();
    EXPECT_EQ(staff->MouseDown(0, 86), nullptr);
    EXPECT_TRUE(log.empty()) << "251 right ends the search before the item is asked";

    auto* text = new AcceptingText(staff);
    staff->firstTextItem = text;
    EXPECT_EQ(staff->MouseDown(0, 86), text) << "only a text item can answer then";
    staff->DeleteTextItems();
}

TEST_F(StaffMouseTest, CourtesyClefMovesTheInsertionPointOnly)
{
    // Systems from y 0 and 100 (their tops 100 and 300): a press at 350 lies in system 1.
    song.layout.viewMode = 2;
    song.layout.systemHeights = {100, 200};
    song.layout.pageFirstSystems = {0};
    StaffItem* bar = Place(new StaffItemBar(kBarSingle), 90);
    bar->width = 10;
    auto* clef = Place(new StaffItemClef(ClefDefinition{14, 1}), 100, 1);
    clef->SetFrame(100, 340, 20, 20);
    clef->flags |= kItemSystemHeader;
    clef->width = 20;
    // This probe refuses, so it cannot become the hit, but its log entry proves that the walk
    // passed the clef. It is moved to system 1 below because AddProbe places items in system 0.
    Probe* after = AddProbe("after", 300);
    after->systemIndex = 1;

    EXPECT_EQ(staff->MouseDown(105, 350), nullptr) << "an automatic clef is no hit";
    EXPECT_EQ(staff->insertionItem, bar) << "the spaced item before the clef";
    EXPECT_EQ(log, (std::vector<std::string>{"after down"})) << "the walk went on";
    // The chain is bar 0, clef 1, probe 2. The index lies past the clef although insertionItem
    // stays on the bar before it, so the two need not name the same place.
    EXPECT_EQ(staff->insertionIndex, 2u);
    EXPECT_EQ(song.chords.currentBeat, bar->beatNumber + 1);

    clef->flags &= ~kItemSystemHeader;
    // Set to 1 beforehand so that the 0 below can only come from the press.
    song.chords.chordLineHit = 1;
    EXPECT_EQ(staff->MouseDown(105, 350), clef);
    EXPECT_EQ(song.chords.chordLineHit, 0);
}

TEST_F(StaffMouseTest, PageViewWalkEndsAtTheNextSystem)
{
    song.layout.viewMode = 2;
    song.layout.systemHeights = {100, 200};
    song.layout.pageFirstSystems = {0};
    AddProbe("a", 100);
    // Accepts any press and shares its x with the first probe, so only its system index can keep
    // it from being the hit.
    Probe* b = AddProbe("b", 100, true);
    b->systemIndex = 1;
    EXPECT_EQ(staff->MouseDown(105, 50), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a down"})) << "b's system lies below the press";
    EXPECT_EQ(staff->insertionIndex, 0u);
}

TEST_F(StaffMouseTest, HiddenItemsPassUnlessLabelled)
{
    // Stands first in the chain with the same frame as the shown probe and would accept, so the
    // flag alone decides which one answers.
    Probe* hidden = AddProbe("hidden", 100, true);
    hidden->flags |= kItemHidden;
    Probe* shown = AddProbe("shown", 100, true);
    EXPECT_EQ(staff->MouseDown(105, 86), shown);
    EXPECT_EQ(log, (std::vector<std::string>{"shown down"}));
}

TEST_F(StaffMouseTest, RefusedPresses)
{
    Probe* item = AddProbe("item", 100, true);
    staff->flags |= kStaffEditLocked;
    EXPECT_EQ(staff->MouseDown(105, 86), nullptr);
    bridge.Script("GetSelectedToolSet", int32_t{2012});
    EXPECT_EQ(staff->MouseDown(105, 86), item) << "the chord-line palette still examines a locked staff";

    staff->flags &= ~kStaffEditLocked;
    // The tool set scripted above is still in force, so this refusal comes from the chord tool
    // even with the palette that got past the lock.
    bridge.Script("GetSelectedChordTool", int32_t{3});
    staff->insertionItem = item;
    EXPECT_EQ(staff->MouseDown(105, 86), nullptr);
    EXPECT_EQ(staff->previousInsertionItem, item) << "taken before the chord tool refuses";
    song.layout.viewMode = 2;
    // The press before left the item in previousInsertionItem. Null here shows that page view also
    // takes a fresh copy before it refuses.
    staff->insertionItem = nullptr;
    EXPECT_EQ(staff->MouseDown(105, 86), nullptr);
    EXPECT_EQ(staff->previousInsertionItem, nullptr);
}

TEST_F(StaffMouseTest, TheActivitysStaffMouseLockRefusesPressesButWithTheChordLinePalette)
{
    song.layout.systemHeights = {100, 200};
    song.layout.pageFirstSystems = {0};
    Probe* item = AddProbe("item", 100, true);
    Activity activity;
    bridge.SetCurrentActivity(&activity);
    struct Case {
        const char* what;
        int32_t viewMode;
        uint8_t lock;
        int32_t toolSet;
        bool examined;
    } cases[] = {
        {"panorama", 1, 0, 0, true},
        {"panorama, locked", 1, 1, 0, false},
        {"panorama, locked, chord-line palette", 1, 1, 2012, true},
        {"page", 2, 0, 0, true},
        {"page, locked", 2, 1, 0, false},
        {"page, locked, chord-line palette", 2, 1, 2012, true},
    };
    for (const Case& c : cases) {
        song.layout.viewMode = c.viewMode;
        activity.playBar.staffMouseLock = c.lock;
        // Scripted in every round, since an answer stays in force until it is replaced and would
        // leak into the next case.
        bridge.Script("GetSelectedToolSet", c.toolSet);
        log.clear();
        EXPECT_EQ(staff->MouseDown(105, 86), c.examined ? item : nullptr) << c.what;
        // A refused press must not even ask the item; a null result alone would not show that.
        EXPECT_EQ(log.empty(), !c.examined) << c.what;
    }
    // The activity is local to this test while the hub lives on through TearDown, so the pointer
    // is taken back before the activity is destroyed.
    bridge.SetCurrentActivity(nullptr);
}

TEST(StaffMouse, ArrowsUpAndDownMoveEverySelectedNoteOneStep)
{
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Activity activity;
    Song song;
    Staff* upper = TestSupport::AppendScoredStaff(song, "clef key 4/4 q@180 q@188 q@196 q |", 0);
    Staff* lower = TestSupport::AppendScoredStaff(song, "clef key 4/4 q@196 q q q |", 150);
    song.RelayoutAll();
    activity.songs.song = &song;
    bridge.SetCurrentActivity(&activity);
    auto notes = [](Staff* staff) {
        std::vector<StaffItem*> found;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                found.push_back(item);
        return found;
    };
    // Two notes on one staff and one on the other show that the nudge spans staves. The upper
    // staff's third note stays unselected and must keep 196 throughout.
    for (StaffItem* note : {notes(upper)[0], notes(upper)[1], notes(lower)[0]})
        note->SelectChord();
    // Staff positions come from drawing, which follows every change.
    auto draw = [&] {
        for (Staff* staff : {upper, lower})
            for (StaffItem* note : notes(staff))
                note->ComputeStaffPosition();
    };
    auto pitches = [&] {
        return std::vector<int>{notes(upper)[0]->GetPitch(), notes(upper)[1]->GetPitch(), notes(upper)[2]->GetPitch(),
                                notes(lower)[0]->GetPitch()};
    };
    // The cases run in sequence, each starting from the pitches the one before left. A negative dy
    // raises. A step is not a fixed amount: 180 goes to 188, but 196 goes to 203.
    struct Case {
        const char* what;
        int dx, dy;
        std::vector<int> pitches;
    } cases[] = {
        {"up", 0, -1, {188, 196, 196, 203}},
        {"up again", 0, -1, {196, 203, 196, 211}},
        {"down", 0, 1, {188, 196, 196, 203}},
        {"sideways only", 3, 0, {188, 196, 196, 203}},
    };
    for (const Case& c : cases) {
        draw();
        song.NudgeSelection(c.dx, c.dy);
        EXPECT_EQ(pitches(), c.pitches) << c.what;
    }
    // The song is declared after the activity and so is destroyed first; without this the activity
    // would be left holding a dead pointer.
    activity.songs.song = nullptr; // the test's song, not the activity's
    bridge.SetCurrentActivity(nullptr);
}

TEST_F(StaffMouseTest, PressFollowsKeyAndVoice)
{
    auto* note = Place(new StaffItemNote(3, 180, 0, staff), 100);
    note->keyInForce = KeyDefinition{1, 1, 0, 0};
    note->width = 10;
    Probe* probe = AddProbe("probe", 200, true);
    probe->voice = 3;
    // Drops whatever setting up the items has told the hub, so the counts below cover the presses
    // alone.
    bridge.ClearCalls();
    EXPECT_EQ(staff->MouseDown(205, 86), probe);
    EXPECT_EQ(staff->insertionItem, note) << "input goes after the spaced item before the hit";
    EXPECT_EQ(staff->currentVoice, 3);
    EXPECT_EQ(staff->key.keySignature, 1) << "the key in force at the insertion point";
    EXPECT_EQ(bridge.CountOf("SetKeyboardKeyContext"), 1u);
    staff->MouseDown(205, 86);
    EXPECT_EQ(bridge.CountOf("SetKeyboardKeyContext"), 1u) << "the same key is not told again";
    note->keyInForce = KeyDefinition{1, 0, 0, 0};
    staff->MouseDown(205, 86);
    EXPECT_EQ(staff->key.keySignature, 0);
    EXPECT_EQ(bridge.CountOf("SetKeyboardKeyContext"), 2u);
}

TEST_F(StaffMouseTest, RubberBandSelectsOverlappingChordMembers)
{
    auto* head = Place(new StaffItemNote(3, 180, 0, staff), 100);
    auto* member = new StaffItemNote(3, 196, 0, staff);
    head->AddToChord(member);
    member->SetFrame(100, 40, 12, 12);
    Place(new StaffItemNote(3, 180, 0, staff), 200);

    // The band covers x 90 to 120 and y 30 to 50. The member's frame starts at y 40 and overlaps
    // it; the head's starts at 80 and does not. Chord members are thus tested one by one, not
    // through their head.
    staff->SelectInRect(90, 30, 30, 20);
    EXPECT_FALSE(head->flags & kItemSelected);
    EXPECT_TRUE(member->flags & kItemSelected);
    EXPECT_TRUE(staff->hasSelection);
    EXPECT_EQ(staff->insertionIndex, 0u);
    EXPECT_EQ(bridge.CountOf("EnableSwipeLeftRecognizer"), 1u);

    staff->SelectInRect(150, 0, 10, 10);
    EXPECT_EQ(staff->insertionIndex, 1u) << "the first item right of the band's left edge";
    staff->SelectInRect(500, 0, 10, 10);
    EXPECT_EQ(staff->insertionIndex, 2u) << "nothing right of it: the end";

    staff->flags |= kStaffEditLocked;
    // With two items no band would give 9, so an unchanged 9 proves the index was not written.
    // Unlocked, this band would cover both heads and set 0.
    staff->insertionIndex = 9;
    staff->SelectInRect(90, 70, 200, 30);
    EXPECT_EQ(staff->insertionIndex, 9u) << "a locked staff is left alone";
    EXPECT_EQ(bridge.CountOf("EnableSwipeLeftRecognizer"), 4u) << "but the selection it holds keeps the swipe";
}

TEST_F(StaffMouseTest, DragsAndDragEnd)
{
    Probe* a = AddProbe("a", 100, false, kStaffItemNote);
    Probe* b = AddProbe("b", 150, false, kStaffItemRest);
    Probe* symbol = AddProbe("symbol", 200);
    a->flags |= kItemSelected;
    b->flags |= kItemSelected;
    symbol->flags |= kItemSelected;

    staff->DragSelectedItems(Point2D{5, -3});
    EXPECT_EQ(log, (std::vector<std::string>{"a drag 5,-3", "b drag 5,-3"})) << "selected notes and rests";
    log.clear();
    symbol->grabbed = true;
    staff->DragSelectedItems(Point2D{2, 1});
    EXPECT_EQ(log, (std::vector<std::string>{"symbol drag 2,1"})) << "the grabbed item moves alone";
    log.clear();
    // Only the selected note is told. The rest gets no call although it was dragged, nor does the
    // symbol, which is still grabbed.
    staff->EndDragOfSelectedNotes();
    EXPECT_EQ(log, (std::vector<std::string>{"a up"}));
}

TEST_F(StaffMouseTest, NudgeStopsAtTheFirstSelectedNote)
{
    Probe* before = AddProbe("before", 50);
    Probe* note = AddProbe("note", 100, false, kStaffItemNote);
    Probe* after = AddProbe("after", 150);
    // Leftmost by x but last in the chain, so the first nudge, which ends at the note, does not
    // reach it.
    StaffItem* bar = Place(new StaffItemBar(kBarSingle), 30);
    for (StaffItem* item : {static_cast<StaffItem*>(before), static_cast<StaffItem*>(note),
                            static_cast<StaffItem*>(after), bar})
        item->flags |= kItemSelected;

    staff->NudgeSelection(4, -2);
    EXPECT_EQ(before->GetX(), 4);
    EXPECT_EQ(before->Marks().verticalOffset, -2);
    // The note gets the sideways part only: the -2 that moved the symbol before it arrives as 0.
    EXPECT_EQ(log, (std::vector<std::string>{"note drag 4,0"}));
    EXPECT_EQ(after->GetX(), 0) << "the walk ended at the note";
    EXPECT_EQ(after->Marks().verticalOffset, 0);

    note->flags &= ~kItemSelected;
    staff->NudgeSelection(3, 5);
    EXPECT_EQ(after->GetX(), 3);
    EXPECT_EQ(after->Marks().verticalOffset, 5);
    EXPECT_EQ(bar->GetX(), 3) << "other items move sideways only";
}

TEST_F(StaffMouseTest, TextItemsOfThePage)
{
    song.layout.viewMode = 2;
    song.layout.pageFirstSystems = {0, 2};
    auto* onPage2 = new AcceptingText(staff);
    onPage2->systemIndex = 2;
    staff->firstTextItem = onPage2;
    song.activeStaff = nullptr;
    auto* other = new Staff;
    song.AppendStaff(other);
    // Another staff is made active first, so that the change to this one after the hit can be
    // seen.
    song.activeStaff = other;
    EXPECT_EQ(staff->FindTextItemAtPoint(0, 0), nullptr) << "page 1 holds systems 0 and 1";
    song.layout.currentPage = 2;
    EXPECT_EQ(staff->FindTextItemAtPoint(0, 0), onPage2);
    EXPECT_EQ(song.activeStaff, staff) << "a hit makes the staff active";
    staff->DeleteTextItems();
}

TEST_F(StaffMouseTest, RandomPressesKeepThePointersInTheChain)
{
    for (unsigned seed = 1; seed <= 30; ++seed) {
        // The generator's sequence is fixed by the standard, so a seed named in a failure brings
        // back the same numbers.
        std::mt19937 random(seed);
        staff->ClearItems();
        // These are plain pointers to the items just cleared, so they have to go with them.
        staff->pageBreaks.clear();
        song.layout.viewMode = 1 + static_cast<int>(random() % 2);
        song.layout.currentPage = 1 + static_cast<int>(random() % 3);
        // Between 0 and 3 systems, while items carry system indices up to 2 and the page may be 3
        // with only two pages listed. Indices past both lists are therefore part of the test.
        song.layout.systemHeights.assign(random() % 4, 120);
        song.layout.pageFirstSystems = {0, 2};
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            StaffItem* item = random() % 3 == 0 ? static_cast<StaffItem*>(new StaffItemBar(kBarSingle))
                                                : new StaffItemNote(3, 150 + static_cast<int>(random() % 80), 0, staff);
            Place(item, 20.0 + 40 * i, i / 4);
            item->width = static_cast<int32_t>(random() % 2) * 20;
            if (random() % 5 == 0)
                staff->pageBreaks.push_back(item);
        }
        staff->firstDrawnItem = staff->firstItem;
        for (int press = 0; press < 20; ++press) {
            const double x = static_cast<double>(random() % 600) - 50;
            const double y = static_cast<double>(random() % 700) - 100;
            bridge.Script("GetShiftState", random() % 2 == 0);
            // Results are ignored from here on: the calls are made for what they do to the staff's
            // pointers. Presses range over x -50 to 549 and y -100 to 599, so many miss the items
            // on every side.
            staff->MouseDown(x, y);
            staff->ItemAtPoint(x, y);
            staff->FindNoteNearLine(static_cast<int>(x));
            staff->ItemBeforePoint(x, y);
            staff->SelectInRect(x, y, 80, 80);
            staff->ContainsY(x, y);
            // Stops at the first fault, because later presses would walk a broken chain and hide
            // where it began.
            ASSERT_EQ(TestSupport::ChainFault(*staff), "") << "seed " << seed << " press " << press;
            EXPECT_LE(staff->insertionIndex, staff->itemCount + 1);
        }
    }
}
