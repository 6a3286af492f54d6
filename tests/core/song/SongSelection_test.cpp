// The song's selection across staves and chord symbols: deselection, the
// select-all family, the three clipboards, Delete and Cut.

#include "activity/engine/Activity.h"
#include "activity/engine/EditionActivity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

constexpr int kTempoMarkCode = StaffItemPerformanceDirection::kTempoChange;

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
    // Pasting again puts a second copy after the first; the measure is then
    // full, and the copy's eighth opens the next one, as a click there would.
    song->PasteClipboard();
    EXPECT_EQ(Describe(*top), "clef key 4/4 q h e h | e q");
}

TEST_F(SongSelection, PastedMusicTakesTheRestsPlacesAndFillsTheMeasuresInTurn)
{
    const char* const bass = "clef:bass key 4/4 -w | -w | -w | -w |";
    struct Case {
        const char* what;
        const char* treble;
        size_t firstCopied, lastCopied; // chain positions of the copied items
        size_t caret;                   // and of the insertion item
        int pastes;
        const char* expected;
        std::vector<int> pitches;
    } cases[] = {
        {"a measure's notes", "clef key 4/4 q@180 q@188 q@196 q@203 | -w | -w | -w |", 3, 6, 6, 3,
         "clef key 4/4 q q q q | q q q q | q q q q | q q q q |",
         {180, 188, 196, 203, 180, 188, 196, 203, 180, 188, 196, 203, 180, 188, 196, 203}},
        {"a measure with its bar line", "clef key 4/4 q@180 q@188 q@196 q@203 | -w | -w | -w |", 3, 7, 6, 3,
         "clef key 4/4 q q q q | q q q q | q q q q | q q q q |",
         {180, 188, 196, 203, 180, 188, 196, 203, 180, 188, 196, 203, 180, 188, 196, 203}},
        {"two quarters into the measure's rest", "clef key 4/4 q@180 q@188 -h | -w | -w | -w |", 3, 4, 4, 3,
         "clef key 4/4 q q q q | q q q q | -w | -w |", {180, 188, 180, 188, 180, 188, 180, 188}},
        {"measure 2 after measure 4's last note",
         "clef key 4/4 q@180 q@180 q@180 q@180 | q@188 q@196 q@203 q@211 | q@180 q@180 q@180 q@180 | "
         "q@180 q@180 q@180 q@180 |",
         8, 12, 21, 1, "clef key 4/4 q q q q | q q q q | q q q q | q q q q | q q q q |",
         {180, 180, 180, 180, 188, 196, 203, 211, 180, 180, 180, 180, 180, 180, 180, 180, 188, 196, 203, 211}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song twoStaves;
        Staff* treble = TestSupport::AppendScoredStaff(twoStaves, c.treble, 100);
        Staff* under = TestSupport::AppendScoredStaff(twoStaves, bass, 250);
        for (size_t at = c.firstCopied; at <= c.lastCopied; ++at)
            treble->GetItemAtIndex(static_cast<uint32_t>(at))->Select();
        twoStaves.CopySelection();
        twoStaves.DeselectAll();
        twoStaves.SetActiveStaff(treble);
        treble->insertionItem = treble->GetItemAtIndex(static_cast<uint32_t>(c.caret));
        for (int paste = 0; paste < c.pastes; ++paste)
            twoStaves.PasteClipboard();
        EXPECT_EQ(Describe(*treble), c.expected);
        EXPECT_EQ(TestSupport::NotePitches(*treble), c.pitches);
        EXPECT_EQ(ChainFault(*treble), "");
        // The bar lines the staves share stand in line.
        std::vector<int32_t> trebleBars, bassBars;
        for (const StaffItem* item = treble->firstItem; item; item = item->next)
            if (item->kind == kStaffItemBar)
                trebleBars.push_back(item->layoutX);
        for (const StaffItem* item = under->firstItem; item; item = item->next)
            if (item->kind == kStaffItemBar)
                bassBars.push_back(item->layoutX);
        ASSERT_GE(trebleBars.size(), bassBars.size());
        trebleBars.resize(bassBars.size());
        EXPECT_EQ(trebleBars, bassBars);
    }
}

TEST_F(SongSelection, MusicPastedIntoANewSongOpensMeasureOneAndAfterUndoGoesWhereItWas)
{
    Song source;
    Staff* from = TestSupport::AppendScoredStaff(source, "clef key 4/4 q@188 q@196 |", 100);
    from->GetItemAtIndex(3)->Select();
    from->GetItemAtIndex(4)->Select();
    source.CopySelection();
    Song blank;
    BuildBlankGrandStaffSong(blank);
    Staff* treble = blank.staves.front();
    const std::string bass = Describe(*blank.staves.back());
    // As Edit, Paste does: a step to undo, then the clipboard.
    const auto paste = [&blank] {
        blank.SaveUndoState();
        blank.PasteClipboard();
    };
    paste();
    EXPECT_EQ(Describe(*treble), "clef key 4/4 q q -h | -w | -w | -w |");
    paste();
    EXPECT_EQ(Describe(*treble), "clef key 4/4 q q q q | -w | -w | -w |");
    blank.Undo();
    treble = blank.staves.front();
    EXPECT_EQ(Describe(*treble), "clef key 4/4 q q -h | -w | -w | -w |");
    paste();
    EXPECT_EQ(Describe(*treble), "clef key 4/4 q q q q | -w | -w | -w |");
    EXPECT_EQ(TestSupport::NotePitches(*treble), (std::vector<int>{188, 196, 188, 196}));
    EXPECT_EQ(ChainFault(*treble), "");
    EXPECT_EQ(Describe(*blank.staves.back()), bass);
}

TEST_F(SongSelection, PastedMusicGoesInAsClicksWouldEnterItAndUndoesExactly)
{
    // Each expected score is worked out by hand from the entry rules: a
    // note past a measure's last note when notes fill it opens the next
    // measure; the measure's rests give up the note's time, those after it
    // first; a measure's lone rest gives way and the rest of the measure
    // after the note becomes rests of the largest values that start on a
    // multiple of themselves; the staff's bar lines stand while rests give
    // way, and a pasted bar line goes in only past the last of them, or
    // where notes pasted from a measure's start have over-filled it; a
    // leading clef, key and time signature go where the first note would.
    struct Case {
        const char* what;
        const char* target;
        const char* source;
        int caret; // chain position of the insertion item; -1 the last item
        const char* expected;
        std::vector<int> pitches;
        int markAfter = -1; // chain position of the source item a tempo mark follows
        int copyFrom = 3;   // chain position of the first copied item: 0 for Select All
    } cases[] = {
        {"two measures into measures of rests", "clef key 4/4 -w | -w | -w |",
         "clef key 4/4 q@180 h@188 q@196 | h@203 -h |", 3, "clef key 4/4 q h q | h -h | -w |", {180, 188, 196, 203}},
        {"over the end", "clef key 4/4 q q q q |", "clef key 4/4 h@188 h@196 | w@203 |", -1,
         "clef key 4/4 q q q q | h h | w |", {180, 180, 180, 180, 188, 196, 203}},
        {"into the middle of a full measure", "clef key 4/4 q@180 q@180 q@180 q@180 | -w |", "clef key 4/4 e@188 e@196 |", 4,
         "clef key 4/4 q q e e q q | -w |", {180, 180, 188, 196, 180, 180}},
        {"a meter change and the measures after it", "clef key 4/4 -w | -w | -w |",
         "clef key 4/4 3/4 h.@180 | q@188 q@196 q@203 |", 2, "clef key 4/4 3/4 h. | q q q | -w |", {180, 188, 196, 203}},
        {"a time signature at the end of a measure", "clef key 4/4 -w | -w | -w |",
         "clef key 4/4 q@180 q@188 q@196 q@203 | 3/4 h.@211 |", 3, "clef key 4/4 q q q q 3/4 h. | -w | -w |",
         {180, 188, 196, 203, 211}},
        // The mark is neither note nor rest: the half after it fills the
        // measure it follows.
        {"a tempo mark", "clef key 4/4 -w | -w |", "clef key 4/4 q@180 q@188 h@196 | q@203 q@211 h@219 |", 3,
         "clef key 4/4 q q kind14 h | q q h |", {180, 188, 196, 203, 211, 219}, 4},
        // Whole measures in front of measures that notes fill: each pasted
        // measure closes with its bar line, and the old ones follow as they were.
        {"Select All at the end of a full measure", "clef key 4/4 q@180 q@180 q@180 q@180 | q@220 q@220 q@220 q@220 |",
         "clef key 4/4 q@188 q@196 q@203 q@211 | h@188 h@196 |", 6,
         "clef key 4/4 q q q q | clef key 4/4 q q q q | h h | q q q q |",
         {180, 180, 180, 180, 188, 196, 203, 211, 188, 196, 220, 220, 220, 220}, -1, 0},
        {"whole measures at a bar line", "clef key 4/4 q@180 q@180 q@180 q@180 | q@220 q@220 q@220 q@220 | h@230 h@230 |",
         "clef key 4/4 q@188 q@196 q@203 q@211 | h@188 h@196 |", 7,
         "clef key 4/4 q q q q | q q q q | h h | q q q q | h h |",
         {180, 180, 180, 180, 188, 196, 203, 211, 188, 196, 220, 220, 220, 220, 230, 230}},
        {"whole measures in front of a measure notes do not fill", "clef key 4/4 q@180 q@180 q@180 q@180 | h@220 |",
         "clef key 4/4 q@188 q@196 q@203 q@211 | h@188 h@196 |", 7, "clef key 4/4 q q q q | q q q q | h h | h |",
         {180, 180, 180, 180, 188, 196, 203, 211, 188, 196, 220}},
        {"Select All on the last note", "clef key 4/4 q@180 q@180 q@180 q@180 |", "clef key 4/4 h@188 h@196 | w@203 |", 6,
         "clef key 4/4 q q q q | clef key 4/4 h h | w |", {180, 180, 180, 180, 188, 196, 203}, -1, 0},
        {"Select All on the final bar line", "clef key 4/4 q@180 q@180 q@180 q@180 |", "clef key 4/4 h@188 h@196 | w@203 |",
         -1, "clef key 4/4 q q q q | clef key 4/4 h h | w |", {180, 180, 180, 180, 188, 196, 203}, -1, 0},
        // In the middle of a measure the notes go in as clicks there would
        // enter them, the pasted bar lines with them.
        {"whole measures into the middle of a full measure",
         "clef key 4/4 q@180 q@180 q@180 q@180 | q@220 q@220 q@220 q@220 |",
         "clef key 4/4 q@188 q@196 q@203 q@211 | h@188 h@196 |", 4, "clef key 4/4 q q q q q q h h q q | q q q q |",
         {180, 180, 188, 196, 203, 211, 188, 196, 180, 180, 220, 220, 220, 220}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Song twoStaves;
        Staff* target = TestSupport::AppendScoredStaff(twoStaves, c.target, 100);
        Staff* from = TestSupport::AppendScoredStaff(twoStaves, c.source, 250);
        if (c.markAfter >= 0) {
            from->LinkItemAfter(from->GetItemAtIndex(static_cast<uint32_t>(c.markAfter)),
                                from->CreateItem(kStaffItemPerformanceDirection, kTempoMarkCode, 0));
            from->ReindexItems();
        }
        twoStaves.RelayoutAll();
        // The source's music, after its leading clef, key and time signature
        // unless all of it.
        for (StaffItem* item = from->GetItemAtIndex(static_cast<uint32_t>(c.copyFrom)); item; item = item->GetNext())
            item->Select();
        twoStaves.CopySelection();
        twoStaves.DeselectAll();
        twoStaves.SetActiveStaff(target);
        target->insertionItem = c.caret < 0 ? target->lastItem : target->GetItemAtIndex(static_cast<uint32_t>(c.caret));
        // The music of both staves, voices, ties and pitches.
        const auto music = [&twoStaves] {
            std::string out;
            for (const Staff* staff : twoStaves.staves) {
                out += TestSupport::DescribeVoices(*staff) + " /";
                for (int pitch : TestSupport::NotePitches(*staff))
                    out += ' ' + std::to_string(pitch);
                out += '\n';
            }
            return out;
        };
        const std::string before = music();
        twoStaves.SaveUndoState();
        twoStaves.PasteClipboard();
        EXPECT_EQ(Describe(*twoStaves.staves.front()), c.expected);
        EXPECT_EQ(TestSupport::NotePitches(*twoStaves.staves.front()), c.pitches);
        EXPECT_EQ(ChainFault(*twoStaves.staves.front()), "");
        const std::string after = music();
        twoStaves.Undo();
        EXPECT_EQ(music(), before);
        twoStaves.Redo();
        EXPECT_EQ(music(), after);
        for (const Staff* staff : twoStaves.staves)
            EXPECT_EQ(ChainFault(*staff), "");
    }
}

namespace {

// Seconds to paste a copy of a whole tune of `bars` measures of
// sixty-fourths (many items to few beats, which are counted in 16 bits):
// at the end of the tune itself (Select All, Copy, Paste), or into the
// measures of rests that follow a tune with a syllable on each note.
constexpr uint32_t kNotesInABar = 64;
constexpr int kSixtyFourth = 7;

// With `marks`, a tempo mark after every fourth bar line.
Staff* AppendTune(Song& song, int bars, int rests, int32_t y, bool marks = false)
{
    Staff* staff = TestSupport::AppendScoredStaff(song, "clef key 4/4", y);
    for (int bar = 0; bar < bars; ++bar) {
        for (uint32_t note = 0; note < kNotesInABar; ++note)
            TestSupport::AppendNote(staff, kSixtyFourth, 180 + static_cast<int>(8 * (note % 8)));
        TestSupport::AppendBar(staff);
        if (marks && bar % 4 == 3)
            staff->AppendItem(staff->CreateItem(kStaffItemPerformanceDirection, kTempoMarkCode, 0));
    }
    for (int bar = 0; bar < rests; ++bar) {
        TestSupport::AppendRest(staff, 1);
        TestSupport::AppendBar(staff);
    }
    staff->Reformat();
    return staff;
}

double PasteSeconds(int bars, bool intoRests, bool marks)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = AppendTune(song, bars, 0, 100, marks);
    Staff* target = staff;
    if (intoRests) {
        target = AppendTune(song, bars, bars, 250);
        for (StaffItem* item = target->firstItem; item; item = item->GetNext()) {
            if (item->kind != kStaffItemNote)
                continue;
            auto* syllable = new TextItem(target);
            syllable->SetText(L"la");
            syllable->line = 1;
            syllable->anchorNote = item;
            syllable->time = item->GetTime();
            target->AppendTextItem(syllable);
        }
    }
    song.SetActiveStaff(staff);
    song.SelectAll();
    song.CopySelection();
    song.DeselectAll();
    song.SetActiveStaff(target);
    // At the end, or on the first measure of rests.
    const uint32_t tuneItems = 3 + (kNotesInABar + 1) * static_cast<uint32_t>(bars);
    target->insertionItem = intoRests ? target->GetItemAtIndex(tuneItems) : target->lastItem;
    const uint32_t items = target->itemCount;
    const auto began = std::chrono::steady_clock::now();
    song.PasteClipboard();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // Every item went in, the leading clef, key and time signature too; into
    // the rests, past the staff's own bar lines, whose measures' rests gave way.
    EXPECT_EQ(target->itemCount, intoRests ? items + tuneItems - 2 * static_cast<uint32_t>(bars) : 2 * items);
    EXPECT_EQ(ChainFault(*target), "");
    return seconds;
}

} // namespace

TEST(PastingALongTune, TakesTimeInProportionToIt)
{
    // Each pasted item reindexed and timed the whole staff: 48 s for a
    // tune of 1,000 bars. A mark, whose beat is counted from the item
    // before it, had the staff timed for it.
    const struct {
        const char* what;
        bool intoRests;
        bool marks;
        int bars;
    } cases[] = {{"at the end", false, false, 500},
                 {"into rests after syllables", true, false, 200},
                 {"with a tempo mark every four bars", false, true, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [base, four] = TestSupport::SecondsAtNAndFourN(
            c.bars, [&c](int bars) { return PasteSeconds(bars, c.intoRests, c.marks); });
        EXPECT_LE(four, 8 * base) << base << " s at " << c.bars << " bars, " << four << " s at " << 4 * c.bars;
    }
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

// Panorama: with no system list the first advance is 250, so the top staff
// (y 100) spans 259 to 307, the lower one (y 300) 459 to 507, and the chord
// row lies at 250 + 14 = 264.
TEST_F(SongSelection, PressTakesTheStaffUnderItOrTheChordRow)
{
    top->yPosition = 100;
    lower->yPosition = 300;
    song->SetActiveStaff(top);
    song->chords.chordLineHit = 1;
    song->HandleMouseDown(10, 480);
    EXPECT_EQ(song->activeStaff, lower);
    EXPECT_TRUE(lower->flags & kStaffActive);
    EXPECT_FALSE(top->flags & kStaffActive);
    EXPECT_EQ(song->chords.chordLineHit, 0);

    // Off the staves without chord input ready, the row is not asked.
    song->chords.chordLineHit = 1;
    song->HandleMouseDown(10, 240);
    EXPECT_EQ(song->chords.chordLineHit, 1);
    EXPECT_EQ(song->activeStaff, lower);

    // With the chord tools chosen: strictly within 40 of the row.
    bridge.Script("GetSelectedToolSet", int32_t{2010});
    const struct {
        double y;
        int hit;
    } rows[] = {{240, 1}, {225, 1}, {224, 0}, {330, 0}, {420, 0}};
    for (const auto& row : rows) {
        song->chords.chordLineHit = 1 - row.hit;
        song->HandleMouseDown(10, row.y);
        EXPECT_EQ(song->chords.chordLineHit, row.hit) << "y " << row.y;
    }
}

// Page view, page height 2 x 400 / 1 = 800: the rows of the page's systems
// lie at 14 + 100, 14 + 300 and 14 + 600; the next advance (250, past the
// list) reaches 850, below the page's foot.
TEST_F(SongSelection, PressInPageViewFindsTheRowOfEachSystem)
{
    song->layout.viewMode = 2;
    song->layout.scaling = 100;
    song->layout.pageHeight = 400;
    song->layout.systemHeights = {100, 200, 300};
    song->layout.pageFirstSystems = {0};
    song->layout.currentPage = 1;
    // Staves below the page take no press.
    top->yPosition = lower->yPosition = 900;
    bridge.Script("GetSelectedChordTool", int32_t{3});
    const struct {
        double y;
        int hit;
    } rows[] = {{120, 1}, {300, 1}, {360, 0}, {640, 1}, {655, 0}, {860, 0}};
    for (const auto& row : rows) {
        song->chords.chordLineHit = 1 - row.hit;
        song->HandleMouseDown(10, row.y);
        EXPECT_EQ(song->chords.chordLineHit, row.hit) << "y " << row.y;
    }
}

TEST_F(SongSelection, RubberBandFallsBackToTheChordSymbols)
{
    ChordObject* inside = AddChordAt(1);
    ChordObject* outside = AddChordAt(3);
    inside->hitRect = Platform::MakeCGRect(50, 20, 30, 18);
    outside->hitRect = Platform::MakeCGRect(400, 20, 30, 18);
    for (Staff* staff : {top, lower})
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            item->SetFrame(1000, 1000, 5, 5);
    // A band far from every staff item catches only the chord symbol.
    song->SelectInRect(40, 10, 100, 40);
    EXPECT_TRUE(inside->IsSelected());
    EXPECT_FALSE(outside->IsSelected());
    EXPECT_EQ(song->GetFirstSelectedItem(), nullptr);

    // Once a staff item is caught, the chord symbols are left alone.
    inside->Deselect();
    StaffItem* quarter = top->firstItem->next->next->next;
    quarter->SetFrame(60, 30, 10, 10);
    song->SelectInRect(40, 10, 100, 40);
    EXPECT_EQ(song->GetFirstSelectedItem(), quarter);
    EXPECT_FALSE(inside->IsSelected());
}

TEST_F(SongSelection, ArrowKeysMoveTheActiveStaffsInsertionPoint)
{
    song->activeStaff = nullptr;
    song->MoveInsertionPoint(1);
    EXPECT_FALSE(Called("MoveInsertionBlinker")) << "no active staff";
    song->SetActiveStaff(top);
    top->staffId = 4;
    StaffItem* start = top->firstItem->next->next;
    top->insertionItem = start;
    top->insertionIndex = 3;
    bridge.ClearCalls();
    // One item whatever the number of steps; the index takes them all.
    song->MoveInsertionPoint(-3);
    EXPECT_EQ(top->insertionItem, start->previous);
    EXPECT_EQ(top->insertionIndex, 0u);
    song->MoveInsertionPoint(2);
    EXPECT_EQ(top->insertionItem, start);
    EXPECT_EQ(top->insertionIndex, 2u);
    EXPECT_EQ(bridge.CountOf("MoveInsertionBlinker"), 2u);
}

TEST_F(SongSelection, DragsOnTheStavesRenewEveryStaffsStamp)
{
    for (Staff* staff : {top, lower})
        staff->modifiedTime = 0;
    song->MouseDraggedOnStaves(Point2D{5, 0});
    EXPECT_NE(top->modifiedTime, 0u);
    EXPECT_NE(lower->modifiedTime, 0u);
    for (Staff* staff : {top, lower})
        staff->modifiedTime = 0;
    song->MouseUpOnStaves(Point2D{5, 0});
    EXPECT_NE(top->modifiedTime, 0u);
    EXPECT_NE(lower->modifiedTime, 0u);
}
