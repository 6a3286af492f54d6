// The staff's text chain: appending, lyric line geometry, anchor notes by
// x and by time, the layout pass over a beat range (which deletes emptied
// items), re-anchoring, clamping lyric lines, drawing by page and hiding.

#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/text/TextItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

class StaffText : public ::testing::Test {
protected:
    void SetUp() override
    {
        staff = new Staff;
        staff->yPosition = 100;
        song.AppendStaff(staff);
    }

    StaffItem* AddNote(int32_t x, int32_t time, int16_t beat = 1)
    {
        auto* note = new StaffItemNote(4, 180, 4, staff);
        note->layoutX = x;
        note->time = time;
        note->beatNumber = beat;
        staff->AppendItem(note);
        return note;
    }

    StaffItem* AddRest(int32_t x, int32_t time)
    {
        auto* rest = new StaffItemRest(4, false, staff);
        rest->layoutX = x;
        rest->time = time;
        staff->AppendItem(rest);
        return rest;
    }

    TextItem* AddText(const std::wstring& text, int32_t line, int16_t beat = 1, int32_t x = 0)
    {
        auto* item = new TextItem(staff);
        item->SetText(text);
        item->line = line;
        item->beatNumber = beat;
        item->layoutX = x;
        staff->AppendTextItem(item);
        return item;
    }

    std::vector<TextItem*> Texts() const
    {
        std::vector<TextItem*> items;
        const StaffItem* previous = nullptr;
        for (StaffItem* t = staff->firstTextItem; t; t = t->GetNext()) {
            EXPECT_EQ(t->previous, previous);
            previous = t;
            items.push_back(static_cast<TextItem*>(t));
        }
        return items;
    }

    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = nullptr;
};

} // namespace

TEST_F(StaffText, AppendedItemsFollowInOrder)
{
    TextItem* a = AddText(L"a", 0);
    TextItem* b = AddText(L"b", 1);
    TextItem* c = AddText(L"c", 2);
    EXPECT_EQ(Texts(), (std::vector<TextItem*>{a, b, c}));
    EXPECT_EQ(c->staff, staff);
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

// The staff appends after the item it appended last without a walk; every
// other change of the text chain in between still gives an append at its
// real end.
TEST_F(StaffText, AppendsFollowTheRealEndAfterEveryOtherChange)
{
    TextItem* a = AddText(L"a", 0);
    TextItem* b = AddText(L"b", 0);
    // Taken out: the last appended item no longer ends the chain.
    staff->UnlinkTextItem(b);
    delete b;
    TextItem* c = AddText(L"c", 0);
    EXPECT_EQ(Texts(), (std::vector<TextItem*>{a, c}));
    // Linked after the last one by another way.
    auto* d = new TextItem(staff);
    d->SetText(L"d");
    staff->InsertTextItemAfter(c, d);
    TextItem* e = AddText(L"e", 0);
    EXPECT_EQ(Texts(), (std::vector<TextItem*>{a, c, d, e}));
    // A new head of the chain, as a copy of another staff's texts makes.
    auto* head = new TextItem(staff);
    head->SetText(L"head");
    head->next = staff->firstTextItem;
    staff->firstTextItem->previous = head;
    staff->firstTextItem = head;
    TextItem* f = AddText(L"f", 0);
    EXPECT_EQ(Texts(), (std::vector<TextItem*>{head, a, c, d, e, f}));
    // The whole chain gone, then started again.
    staff->DeleteTextItems();
    TextItem* g = AddText(L"g", 0);
    TextItem* h = AddText(L"h", 0);
    EXPECT_EQ(Texts(), (std::vector<TextItem*>{g, h}));
    // A chain set from outside.
    auto* other = new TextItem(staff);
    other->SetText(L"other");
    staff->DeleteTextItems();
    staff->SetFirstTextItem(other);
    TextItem* i = AddText(L"i", 0);
    EXPECT_EQ(Texts(), (std::vector<TextItem*>{other, i}));
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

TEST_F(StaffText, LyricLineGeometryWithTheDefaults)
{
    // Panorama with the system top at 0: line 1's band is (74, 90), line 2's
    // (90, 106), line 4's (122, 138).
    song.layout.systemHeights = {0};
    ASSERT_EQ(staff->lyricBaseline, 10.0f);
    ASSERT_EQ(staff->lyricLineSpacing, 16);
    ASSERT_EQ(staff->lyricLineCount, 4);
    struct Case {
        float y;
        int32_t line;
    } cases[] = {{74, 0}, {80, 1}, {90, 0}, {100, 2}, {130, 4}, {140, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(staff->LyricLineAtY(c.y), c.line) << c.y;

    EXPECT_EQ(staff->GetLyricLineY(3), -22);
    EXPECT_EQ(staff->GetLyricLineOffset(3), 122);
    EXPECT_EQ(staff->GetLyricLineOffset(1), 90);
    staff->lyricBaseline = 10.6f;
    EXPECT_EQ(staff->GetLyricLineOffset(1), 89); // 89.4 cut
    EXPECT_EQ(staff->GetLyricLineY(1), 10);
}

TEST_F(StaffText, HasLyricsAndClampingLines)
{
    EXPECT_FALSE(staff->HasLyrics());
    EXPECT_EQ(staff->ClampLyricLines(), 0);
    AddText(L"free", 0);
    EXPECT_FALSE(staff->HasLyrics());
    EXPECT_EQ(staff->ClampLyricLines(), 0);
    TextItem* six = AddText(L"la", 6);
    TextItem* two = AddText(L"li", 2);
    EXPECT_TRUE(staff->HasLyrics());
    EXPECT_EQ(staff->ClampLyricLines(), 4); // four lines on the staff
    EXPECT_EQ(six->line, 4);
    EXPECT_EQ(two->line, 2);
}

TEST_F(StaffText, AnchorNotesByPositionAndByTime)
{
    // note 100 | note 200 | rest 300 | syllable between | note 400 | tied 500
    StaffItem* first = AddNote(100, 0);
    StaffItem* second = AddNote(200, 3780);
    AddRest(300, 7560);
    StaffItem* third = AddNote(400, 11340);
    StaffItem* tied = AddNote(500, 15120);
    tied->SetTiedBackward(true);
    struct Case {
        uint32_t x;
        int32_t time;
        StaffItem* note;
    } cases[] = {
        {50, -100, first},       // before every note: the first
        {100, 0, first},
        {150, 1000, first},      // the last note at or left of it
        {250, 5000, second},     // the rest lies right of it
        {350, 9000, third},      // a rest between: the first note after it
        {550, 16000, third},     // the second note of a tie takes no syllable
    };
    for (const Case& c : cases) {
        EXPECT_EQ(staff->FindAnchorNoteAt(c.x), c.note) << c.x;
        EXPECT_EQ(staff->FindAnchorNoteAtTime(c.time), c.note) << c.time;
    }
    Staff empty;
    EXPECT_EQ(empty.FindAnchorNoteAtTime(10), nullptr);
}

TEST_F(StaffText, SyllablesMoveToTheirAnchorNotes)
{
    StaffItem* note = AddNote(340, 7560, 3);
    TextItem* syllable = AddText(L"la", 1, 1, 10);
    TextItem* free = AddText(L"text", 0, 1, 10);
    free->anchorNote = note;
    TextItem* loose = AddText(L"lo", 2, 1, 10);
    syllable->anchorNote = note;
    staff->ReanchorTextItems();
    EXPECT_EQ(syllable->time, 7560);
    EXPECT_EQ(syllable->layoutX, 340);
    EXPECT_EQ(syllable->beatNumber, 3);
    EXPECT_EQ(free->layoutX, 10); // free text stays
    EXPECT_EQ(loose->layoutX, 10);

    note->beatNumber = 0;
    staff->ReanchorTextItems();
    EXPECT_EQ(syllable->beatNumber, 1); // at least 1

    // The removal path clears the anchor and the song's position marker.
    song.playback.positionMarkerItem = note;
    song.playback.positionMarkerTarget = note;
    staff->DeleteItem(note);
    EXPECT_EQ(syllable->anchorNote, nullptr);
    EXPECT_EQ(free->anchorNote, nullptr);
    EXPECT_EQ(song.playback.positionMarkerItem, nullptr);
    EXPECT_EQ(song.playback.positionMarkerTarget, nullptr);
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

TEST_F(StaffText, TheLayoutPassDeletesEmptiedItemsAndKeepsToItsRange)
{
    // Beat b at 100 b.
    BeatTable& table = *song.beatTable;
    table.records.assign(20, BeatRecord{});
    for (size_t b = 0; b < table.records.size(); ++b)
        table.records[b].x = static_cast<int32_t>(b) * 100;
    song.layout.drawnOnce = 1;

    TextItem* emptied = AddText(L"gone", 0, 2, 200);
    TextItem* before = AddText(L"before", 0, 2, 200);
    before->EditMarks().frameRect.size.width = 50;   // ends at 250, before beat 3
    TextItem* straddling = AddText(L"over", 0, 2, 280);
    straddling->EditMarks().frameRect.size.width = 50; // 280 to 330 holds beat 3's 300
    TextItem* inside = AddText(L"in", 0, 4, 400);
    TextItem* negative = AddText(L"neg", 0, -3, 350);
    TextItem* after = AddText(L"after", 0, 9, 900);
    emptied->SetText(L"");
    for (TextItem* t : Texts())
        t->flags |= TextItem::kTextNeedsLayout;

    staff->LayoutTextItems(3, 5);
    EXPECT_EQ(Texts(), (std::vector<TextItem*>{before, straddling, inside, negative, after}));
    auto laidOut = [](TextItem* t) { return (t->flags & TextItem::kTextNeedsLayout) == 0; };
    EXPECT_FALSE(laidOut(before));
    EXPECT_TRUE(laidOut(straddling));
    EXPECT_TRUE(laidOut(inside));
    EXPECT_TRUE(laidOut(negative)); // its beat counts as 0, its x is in range
    EXPECT_FALSE(laidOut(after));   // the pass ended at its beat

    // An emptied last item ends the pass after its deletion.
    after->SetText(L"");
    staff->LayoutTextItemsAll();
    EXPECT_EQ(Texts(), (std::vector<TextItem*>{before, straddling, inside, negative}));
    EXPECT_TRUE(laidOut(before));

    // Page view goes by beats only.
    song.layout.viewMode = 2;
    for (TextItem* t : Texts())
        t->flags |= TextItem::kTextNeedsLayout;
    // The layout above may have moved the items to other beats.
    before->beatNumber = straddling->beatNumber = 2;
    inside->beatNumber = 4;
    negative->beatNumber = -3;
    staff->LayoutTextItems(3, 5);
    EXPECT_FALSE(laidOut(before));
    EXPECT_FALSE(laidOut(straddling));
    EXPECT_TRUE(laidOut(inside));
    EXPECT_FALSE(laidOut(negative));
}

TEST_F(StaffText, ItemsAreDrawnOnThePageOfTheirAnchorNote)
{
    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 1000, 2000, 3000};
    song.layout.pageFirstSystems = {0, 2};
    song.layout.firstSystemLeftMargin = 0;
    StaffItem* pageTwoNote = AddNote(2100, 0);
    TextItem* single = AddText(L"x", 0, 1, 100);
    // Learn how many times one drawing asks for the scroll offset.
    bridge.ClearCalls();
    single->Draw();
    const size_t perItem = bridge.CountOf("GetLeftHidden");
    ASSERT_GT(perItem, 0u);

    TextItem* syllable = AddText(L"la", 1, 1, 100); // placed on page 1
    syllable->anchorNote = pageTwoNote;
    AddText(L"far", 0, 1, 2500);
    auto drawnOn = [&](int32_t page) {
        bridge.ClearCalls();
        staff->DrawTextItemsForPage(page);
        return bridge.CountOf("GetLeftHidden") / perItem;
    };
    EXPECT_EQ(drawnOn(1), 1u); // the free text at 100 only
    syllable->anchorNote = pageTwoNote; // drawing may re-anchor; put it back
    EXPECT_EQ(drawnOn(2), 2u); // the syllable by its note, and the far text
}

TEST_F(StaffText, HidingAndShowingEveryTextItem)
{
    TextItem* a = AddText(L"a", 0);
    TextItem* b = AddText(L"b", 1);
    staff->HideTextItems();
    EXPECT_NE(a->flags & kItemHidden, 0u);
    EXPECT_NE(b->flags & kItemHidden, 0u);
    staff->ShowTextItems();
    EXPECT_EQ(a->flags & kItemHidden, 0u);
    EXPECT_EQ(b->flags & kItemHidden, 0u);
}
