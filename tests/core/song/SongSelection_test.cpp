// The song's selection across staves and chord symbols: deselection, the
// select-all family, the three clipboards, Delete and Cut.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

struct SongSelection : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    Staff* top = AddStaff(*song, "clef key 4/4 q h e | q");
    Staff* lower = AddStaff(*song, "clef key 4/4 w | h h");

    static Staff* AddStaff(Song& into, const char* script)
    {
        auto* staff = new Staff(&into);
        into.AppendStaff(staff);
        WriteScore(*staff, script);
        return staff;
    }

    ChordObject* AddChordAt(int beat)
    {
        auto* chord = new ChordObject(1);
        song->chords.currentBeat = beat;
        song->AddChord(chord);
        return chord;
    }

    std::vector<int> ChordBeats() const
    {
        std::vector<int> beats;
        for (ChordObject* chord = song->chords.firstChord; chord; chord = chord->next)
            beats.push_back(chord->beat);
        return beats;
    }

    bool Called(const std::string& name) const
    {
        const std::vector<std::string> names = bridge.CallNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    ~SongSelection() override { bridge.SetCurrentActivity(nullptr); }
};

} // namespace

TEST_F(SongSelection, ChordSymbolsStayInBeatOrder)
{
    AddChordAt(5);
    AddChordAt(1);
    ChordObject* third = AddChordAt(3);
    EXPECT_EQ(ChordBeats(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(song->chords.firstChord->beat, 1);
    EXPECT_EQ(song->chords.lastChord->beat, 5);
    ChordObject* replacing = AddChordAt(3);
    EXPECT_EQ(ChordBeats(), (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(song->chords.firstChord->next, replacing);
    (void)third; // deleted by the replacement
    ChordObject* last = AddChordAt(5);
    EXPECT_EQ(song->chords.lastChord, last);
}

TEST_F(SongSelection, DeselectionTurnsTheSelectionControlsOff)
{
    top->firstItem->next->Select();
    lower->lastItem->Select();
    song->DeselectStaffItems();
    EXPECT_EQ(top->GetFirstSelectedItem(), nullptr);
    EXPECT_EQ(lower->hasSelection, 0);
    ASSERT_FALSE(bridge.Calls().empty());
    EXPECT_EQ(bridge.Calls().back(), (TestSupport::BridgeCall{"SetControlSelectedState", {"false"}}));

    ChordObject* chord = AddChordAt(2);
    chord->Select();
    top->lastItem->SelectChord();
    auto* text = new TextItem(lower);
    lower->InsertTextItemAfter(nullptr, text);
    text->flags |= kItemSelected;
    song->DeselectAll();
    EXPECT_FALSE(chord->IsSelected());
    EXPECT_EQ(top->hasSelection, 0);
    EXPECT_EQ(lower->FirstSelectedTextItem(), nullptr);
    EXPECT_EQ(bridge.Calls().back(), (TestSupport::BridgeCall{"SetControlSelectedState", {"false"}}));

    StaffItem* keep = top->lastItem;
    keep->Select();
    top->firstItem->Select();
    song->DeselectAllExcept(keep);
    EXPECT_TRUE(keep->flags & kItemSelected);
    EXPECT_FALSE(top->firstItem->flags & kItemSelected);
}

TEST_F(SongSelection, SelectAllFamily)
{
    // With a chord symbol selected: every chord symbol, no staff item.
    ChordObject* first = AddChordAt(1);
    ChordObject* second = AddChordAt(4);
    second->Select();
    song->activeStaff = top;
    song->SelectAll();
    EXPECT_TRUE(first->IsSelected());
    EXPECT_EQ(top->GetFirstSelectedItem(), nullptr);

    song->DeselectAll();
    song->SelectAll();
    EXPECT_EQ(top->GetFirstSelectedItem(), top->firstItem);
    EXPECT_EQ(lower->GetFirstSelectedItem(), nullptr);
    EXPECT_EQ(song->GetFirstSelectedItem(), top->firstItem);

    // Without an active staff the staff commands do nothing.
    song->DeselectAll();
    song->activeStaff = nullptr;
    song->SelectAll();
    song->SelectAllText();
    song->SelectAllForTrack();
    EXPECT_EQ(song->GetFirstSelectedItem(), nullptr);

    // The first selected item: the active staff first, then list order.
    lower->lastItem->Select();
    top->lastItem->Select();
    EXPECT_EQ(song->GetFirstSelectedItem(), top->lastItem);
    song->activeStaff = lower;
    EXPECT_EQ(song->GetFirstSelectedItem(), lower->lastItem);
}

TEST_F(SongSelection, CopyFillsOneClipboard)
{
    // A chord symbol and a note both selected: only the chord symbol.
    ChordObject* chord = AddChordAt(3);
    chord->Select();
    top->lastItem->Select();
    song->CopySelection();
    ASSERT_NE(bridge.GetChordItemClipboard(), nullptr);
    EXPECT_EQ(bridge.GetChordItemClipboard()->owner, nullptr);
    EXPECT_EQ(bridge.GetStaffItemClipboard(), nullptr);

    // Selections on two staves: only the first staff's items.
    song->DeselectAll();
    lower->lastItem->Select();
    top->firstItem->next->next->next->Select();
    song->CopySelection();
    EXPECT_EQ(bridge.GetChordItemClipboard(), nullptr);
    StaffItem* copied = bridge.GetStaffItemClipboard();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->next, nullptr);
    EXPECT_EQ(copied->GetDurationUnits(), 16);

    // Text items when no item is selected; a second copy frees the first.
    song->DeselectAll();
    auto* text = new TextItem(lower);
    lower->InsertTextItemAfter(nullptr, text);
    text->flags |= kItemSelected;
    song->CopySelection();
    song->CopySelection();
    EXPECT_EQ(bridge.GetStaffItemClipboard(), nullptr);
    ASSERT_NE(bridge.GetTextItemClipboard(), nullptr);
    EXPECT_EQ(bridge.GetTextItemClipboard()->staff, nullptr);
}

TEST_F(SongSelection, AClipboardFreesTheChordsOfItsOldChain)
{
    // Under the leak checker: a copied chord's members go with its chain.
    Staff* chords = AddStaff(*song, "clef key 4/4 q@180+188+196 h@180+196");
    chords->SelectEveryItem();
    song->CopySelection();
    song->CopySelection();
    StaffItem* copied = bridge.GetStaffItemClipboard();
    ASSERT_NE(copied, nullptr);
    int members = 0;
    for (StaffItem* item = copied; item; item = item->next)
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            ++members;
    EXPECT_EQ(members, 8);
}

TEST_F(SongSelection, ChordSymbolsPasteAtTheCurrentBeat)
{
    AddChordAt(5)->Select();
    AddChordAt(7)->Select();
    AddChordAt(6);
    song->CopySelection();
    song->chords.currentBeat = 9;
    song->PasteClipboard();
    EXPECT_EQ(ChordBeats(), (std::vector<int>{5, 6, 7, 9, 11}));
    EXPECT_EQ(song->chords.currentBeat, 11);
    for (ChordObject* chord = song->chords.firstChord; chord; chord = chord->next)
        EXPECT_EQ(chord->owner, song.get());
}

TEST_F(SongSelection, DeletingTheOnlyChordSymbol)
{
    ChordObject* chord = AddChordAt(2);
    chord->Select();
    bridge.ClearCalls();
    EXPECT_TRUE(song->DeleteSelection());
    EXPECT_EQ(song->chords.firstChord, nullptr);
    EXPECT_EQ(song->chords.lastChord, nullptr);
    EXPECT_TRUE(Called("HeaderViewConfigure"));
    EXPECT_TRUE(Called("CloseAllInfoPanels"));
    ChordObject* next = AddChordAt(4);
    EXPECT_EQ(song->chords.firstChord, next);
    EXPECT_EQ(song->chords.lastChord, next);

    // The last chord goes while others stay: lastChord never names it.
    AddChordAt(1);
    next->Select();
    EXPECT_TRUE(song->DeleteSelection());
    EXPECT_EQ(song->chords.lastChord, nullptr);
    EXPECT_EQ(ChordBeats(), (std::vector<int>{1}));
}

TEST_F(SongSelection, DeleteTakesEveryStaffsSelection)
{
    top->firstItem->next->next->next->Select();
    lower->lastItem->Select();
    song->activeStaff = nullptr;
    EXPECT_TRUE(song->DeleteSelection());
    EXPECT_EQ(Describe(*top), "clef key 4/4 h e | q");
    EXPECT_EQ(Describe(*lower), "clef key 4/4 w | h");
    EXPECT_EQ(song->activeStaff, lower);
    EXPECT_EQ(ChainFault(*top), "");
    EXPECT_EQ(ChainFault(*lower), "");

    // Nothing selected and no activity: nothing goes.
    EXPECT_FALSE(song->DeleteSelection());

    // With an activity, the item before the caret goes.
    Activity activity;
    bridge.SetCurrentActivity(&activity);
    lower->insertionItem = lower->firstItem->next->next->next;
    EXPECT_TRUE(song->DeleteSelection());
    EXPECT_EQ(Describe(*lower), "clef key 4/4 | h");

    // An activity that forbids deleting the selection keeps it.
    activity.identity.activityId = 0xA3BAACD3;
    top->lastItem->Select();
    EXPECT_FALSE(song->DeleteSelection());
    EXPECT_EQ(Describe(*top), "clef key 4/4 h e | q");
    bridge.SetCurrentActivity(nullptr);
}

TEST_F(SongSelection, CutThenPasteGivesBackTheMusic)
{
    const std::string before = Describe(*top);
    StaffItem* half = top->firstItem->next->next->next->next;
    half->Select();
    half->next->Select();
    song->activeStaff = top;
    song->CopySelection();
    EXPECT_TRUE(song->DeleteSelection());
    EXPECT_EQ(Describe(*top), "clef key 4/4 q | q");
    song->PasteClipboard();
    EXPECT_EQ(Describe(*top), before);
    EXPECT_EQ(ChainFault(*top), "");
    // Pasting again puts a second copy after the first.
    song->PasteClipboard();
    EXPECT_EQ(Describe(*top), "clef key 4/4 q h e h e | q");
}

TEST_F(SongSelection, TheClipboardOutlivesItsSong)
{
    top->SelectEveryItem();
    song->CopySelection();
    song.reset();
    Song other;
    Staff* staff = AddStaff(other, "clef key 4/4 q |");
    other.activeStaff = staff;
    other.PasteClipboard();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q | clef key 4/4 q h e | q");
    EXPECT_EQ(ChainFault(*staff), "");
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        EXPECT_EQ(item->staff, staff);
}

TEST_F(SongSelection, TextItemsPasteOnTheActiveStaff)
{
    auto* text = new TextItem(top);
    text->SetText(L"la");
    top->InsertTextItemAfter(nullptr, text);
    text->flags |= kItemSelected;
    song->CopySelection();
    song->activeStaff = nullptr;
    song->PasteClipboard();
    EXPECT_EQ(text->next, nullptr);
    song->activeStaff = lower;
    song->PasteClipboard();
    ASSERT_NE(lower->firstTextItem, nullptr);
    EXPECT_EQ(lower->firstTextItem->text, L"la");
    EXPECT_EQ(lower->firstTextItem->staff, lower);
}

TEST_F(SongSelection, InsertionBlinkerFollowsTheActiveStaff)
{
    song->activeStaff = top;
    top->staffId = 0;
    song->MoveInsertionBlinkerToActiveStaff();
    EXPECT_FALSE(Called("MoveInsertionBlinker")) << "a staff without an id";
    top->staffId = 7;
    song->StartInsertionBlinker();
    song->MoveInsertionBlinkerToActiveStaff();
    EXPECT_TRUE(Called("StartInsertionBlinker"));
    EXPECT_TRUE(Called("MoveInsertionBlinker"));
}
