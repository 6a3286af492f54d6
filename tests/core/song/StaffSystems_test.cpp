// System breaking on the longest staff: breaks fall at bar lines once one
// was met, fixed breaks hold, page view opens each system with courtesy
// items (and a start repeat after a repeat bar), panorama inserts nothing,
// and the automatic items go again without a pointer left on them.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/items/text/TextItem.h"
#include "core/music/Duration.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;

namespace {

constexpr int kMiddleC = 180;
constexpr uint32_t kBreakAfter = 1u << 16;
constexpr uint32_t kFixedBreak = 1u << 17;
constexpr uint32_t kPageBreakAfter = 1u << 18;
constexpr uint32_t kFixedPageBreak = 1u << 19;
constexpr uint32_t kAutomatic = 1u << 26;

// One staff of quarter notes in 4/4 in page view on a 612-point page:
// systems are 1224 - 72 - 72 = 1080 wide, beats 100 apart.
struct BrokenStaff : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = new Staff;
    std::vector<StaffItem*> bars;

    BrokenStaff()
    {
        song.AppendStaff(staff);
        song.longestStaff = staff;
        song.layout.viewMode = 2;
        song.layout.pageLayoutPending = 0;
        staff->AppendItem(new StaffItemClef);
        staff->AppendItem(new StaffItemKeySignature(KeyDefinition{1, 1, 0, 0}, staff));
        staff->AppendItem(new StaffItemTimeSignature);
    }
    StaffItem* Note()
    {
        auto* note = new StaffItemNote(kQuarter, kMiddleC, kQuarter, staff);
        staff->AppendItem(note);
        return note;
    }
    StaffItem* Bar(uint16_t code = kBarSingle)
    {
        auto* bar = new StaffItemBar(code);
        staff->AppendItem(bar);
        bars.push_back(bar);
        return bar;
    }
    // Measures of four quarters, each closed by a bar line.
    void Measures(int count)
    {
        for (int m = 0; m < count; ++m) {
            for (int i = 0; i < 4; ++i)
                Note();
            Bar();
        }
    }
    void Break(int first = 0, int last = INT_MAX)
    {
        song.RecalculateTimingAll();
        song.beatTable->EnsureBeats(staff->beatCount + 2);
        for (size_t beat = 1; beat < song.beatTable->records.size(); ++beat)
            song.beatTable->records[beat].x = static_cast<int>(beat - 1) * 100;
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            item->CalculateWidth();
        song.ResetSystemLists();
        staff->timingStart = staff->firstItem;
        staff->BreakIntoSystems(first, last);
    }
    std::vector<StaffItem*> Breaks() const
    {
        std::vector<StaffItem*> found;
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            if ((item->flags & kBreakAfter) && item != staff->lastItem)
                found.push_back(item);
        return found;
    }
    // The number of systems on each page, from the breaks' flags.
    std::vector<int> SystemsOnPages() const
    {
        std::vector<int> systems{1};
        for (StaffItem* item : Breaks()) {
            if (item->flags & kPageBreakAfter)
                systems.push_back(1);
            else
                ++systems.back();
        }
        return systems;
    }
    int CountAutomatic() const
    {
        int count = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            if (item->flags & kAutomatic)
                ++count;
        return count;
    }
};

} // namespace

TEST_F(BrokenStaff, ThreePageWidthsBreakAtBarLinesOnly)
{
    Measures(8);  // 32 beats, 3200 units
    Break();
    const std::vector<StaffItem*> breaks = Breaks();
    // Quarters 25 wide on beats 100 apart: system 0 overflows at beat 12
    // (1125 > 1080) and breaks at the bar line after beat 8; the next limit
    // is 1080 - 46 (clef and key) + 800, so beat 20 overflows, and so on.
    EXPECT_EQ(breaks, (std::vector<StaffItem*>{bars[1], bars[3], bars[5]}));
    for (StaffItem* item : breaks)
        EXPECT_EQ(item->kind, kStaffItemBar) << "a break inside a measure";
    EXPECT_TRUE(staff->lastItem->flags & kBreakAfter) << "the music ends a system";
    // Every item lies in the system counted by the breaks before it.
    int system = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->next) {
        if (item->HasWidth() && !(item->flags & kAutomatic)) {
            EXPECT_EQ(item->systemIndex, system) << "beat " << item->beatNumber;
        }
        if ((item->flags & kBreakAfter) && !(item->flags & kAutomatic))
            ++system;
    }
    EXPECT_EQ(song.layout.systemOffsets.size(), breaks.size() + 1) << "one header width per new system";
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(BrokenStaff, BeforeAnyBarLineAWideMeasureBreaksAtABeatEnd)
{
    for (int i = 0; i < 20; ++i)
        Note();
    Break();
    const std::vector<StaffItem*> breaks = Breaks();
    ASSERT_FALSE(breaks.empty());
    for (StaffItem* item : breaks)
        EXPECT_EQ(item->kind, kStaffItemNote);
}

TEST_F(BrokenStaff, AfterABreakAtABarLineTheNextBreakWaitsForTheNextBarLine)
{
    Measures(2);
    for (int i = 0; i < 16; ++i)
        Note();  // one long measure, wider than a system
    Bar();
    Measures(1);
    Break();
    for (StaffItem* item : Breaks())
        EXPECT_EQ(item->kind, kStaffItemBar) << "beat " << item->beatNumber;
    EXPECT_TRUE(bars[2]->flags & kBreakAfter) << "the bar line after the long measure";
}

TEST_F(BrokenStaff, FixedBreakHoldsAndAnEarlierAutomaticBreakMoves)
{
    Measures(4);
    bars[0]->flags |= kFixedBreak;
    bars[1]->flags |= kBreakAfter;  // left by an earlier pass; the music now fits
    Break();
    EXPECT_TRUE(bars[0]->flags & kBreakAfter) << "a fixed break always ends a system";
    EXPECT_FALSE(bars[1]->flags & kBreakAfter);
    EXPECT_EQ(bars[0]->next->kind, kStaffItemClef);
    EXPECT_TRUE(bars[0]->next->flags & kAutomatic);
}

TEST_F(BrokenStaff, StartRepeatFollowsTheCourtesyItems)
{
    Measures(1);
    bars[0]->SetItemType(kBarStartRepeat);
    Measures(1);
    bars[0]->flags |= kFixedBreak;
    Break();
    std::vector<int> opened;
    for (StaffItem* item = bars[0]->next; item && (item->flags & kAutomatic); item = item->next)
        opened.push_back(item->kind == kStaffItemBar ? item->itemCode : item->kind);
    EXPECT_EQ(opened, (std::vector<int>{kStaffItemClef, kStaffItemKeySignature, kBarStartRepeat}));
    StaffItem* key = bars[0]->next->next;
    KeyDefinition courtesy;
    key->GetKey(&courtesy);
    EXPECT_EQ(courtesy.keySignature, 1) << "the key in force";
    EXPECT_EQ(bars[0]->next->systemIndex, 1);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(BrokenStaff, PanoramaKeepsBreaksAndInsertsNothing)
{
    song.layout.viewMode = 1;
    Measures(10);
    Break();
    EXPECT_FALSE(Breaks().empty());
    EXPECT_EQ(CountAutomatic(), 0);
    EXPECT_GT(staff->lastItem->systemIndex, 0);
}

TEST_F(BrokenStaff, RemovingTheSystemStartItemsLeavesNoneAndNoPointerOnThem)
{
    Measures(8);
    Break();
    ASSERT_GT(CountAutomatic(), 0);
    StaffItem* automatic = Breaks().front()->next;
    ASSERT_TRUE(automatic->flags & kAutomatic);
    StaffItem* breakItem = automatic->previous;
    staff->previousInsertionItem = automatic;
    staff->currentPageItem = automatic;
    staff->firstDrawnItem = automatic->next;  // the courtesy key
    staff->insertionItem = automatic;
    // A text may be anchored to any item: the removal takes every anchor on
    // a removed item away at once, and leaves the others.
    auto* onAutomatic = new TextItem(staff);
    onAutomatic->anchorNote = automatic->next;
    staff->AppendTextItem(onAutomatic);
    auto* onBreak = new TextItem(staff);
    onBreak->anchorNote = breakItem;
    staff->AppendTextItem(onBreak);
    staff->RemoveSystemStartItems(0, INT_MAX);
    EXPECT_EQ(CountAutomatic(), 0);
    EXPECT_EQ(onAutomatic->anchorNote, nullptr);
    EXPECT_EQ(onBreak->anchorNote, breakItem);
    EXPECT_EQ(staff->previousInsertionItem, nullptr) << "the closing re-index clears it";
    EXPECT_EQ(staff->currentPageItem, breakItem);
    EXPECT_EQ(staff->firstDrawnItem, breakItem);
    EXPECT_EQ(staff->insertionItem, breakItem);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(BrokenStaff, RemovalWithinARangeKeepsTheOthers)
{
    Measures(8);
    Break();
    const int before = CountAutomatic();
    const std::vector<StaffItem*> breaks = Breaks();
    ASSERT_GE(breaks.size(), 2u);
    // From the second break on: the first system start stays.
    staff->RemoveSystemStartItems(breaks[1]->beatNumber, INT_MAX);
    EXPECT_GT(CountAutomatic(), 0);
    EXPECT_LT(CountAutomatic(), before);
    EXPECT_TRUE(breaks[0]->next->flags & kAutomatic);
}

TEST_F(BrokenStaff, PagesFollowThePageHeight)
{
    // 740 view units. Every page's first system stands at 250, the next
    // one at 500; the staff at y 100 with 120 below it for its notes ends
    // at 720 in the second system and at 970 in a third: two systems a page.
    song.layout.pageHeight = 370;
    Measures(24);
    staff->SetYPosition(100);
    bars[2]->flags |= kFixedPageBreak | kFixedBreak;
    Break();
    std::vector<StaffItem*> pageBreaks;
    for (StaffItem* item : Breaks())
        if (item->flags & kPageBreakAfter)
            pageBreaks.push_back(item);
    ASSERT_FALSE(pageBreaks.empty());
    EXPECT_EQ(pageBreaks.front(), bars[2]) << "a fixed page break breaks the page";
    for (StaffItem* item : pageBreaks)
        EXPECT_TRUE(item->flags & kBreakAfter) << "a page break is a system break";
    const std::vector<int> systemsOnPages = SystemsOnPages();
    ASSERT_GE(systemsOnPages.size(), 4u);
    for (size_t page = 1; page + 1 < systemsOnPages.size(); ++page)
        EXPECT_EQ(systemsOnPages[page], 2) << "page " << page + 1;
    EXPECT_LE(systemsOnPages.back(), 2);

    // What the re-indexing of the longest staff keeps from the flags, and
    // the song's queries agree with it.
    song.ResetPageList();
    staff->pageBreaks = {nullptr};
    int system = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->next) {
        if (!(item->flags & kBreakAfter) || (item->flags & kAutomatic))
            continue;
        ++system;
        if (item->flags & kPageBreakAfter) {
            staff->pageBreaks.push_back(item);
            song.SetPageFirstSystem(static_cast<int>(staff->pageBreaks.size()), system);
        }
    }
    song.layout.systemHeights.assign(static_cast<size_t>(system + 1), 250);
    song.StorePageCount(static_cast<int>(staff->pageBreaks.size()));
    song.AssignBeatSystems();
    for (int page = 2; page <= song.layout.pageCount; ++page) {
        const int firstBeat = song.GetPageFirstBeat(page);
        EXPECT_EQ(song.beatTable->GetBeatSystem(firstBeat), song.GetPageFirstSystem(page)) << "page " << page;
        EXPECT_EQ(song.beatTable->GetBeatSystem(firstBeat - 1), song.GetPageFirstSystem(page) - 1) << "page " << page;
    }
    for (StaffItem* item = staff->firstItem; item; item = item->next)
        if (item->HasWidth() && !(item->flags & kAutomatic) && item->beatNumber > 0) {
            EXPECT_EQ(song.beatTable->GetBeatSystem(item->beatNumber), item->systemIndex) << "beat " << item->beatNumber;
        }
}

TEST_F(BrokenStaff, ABreakingFromInsideAPageCountsTheSystemsAboveOnIt)
{
    // Two systems a page, as above.
    song.layout.pageHeight = 370;
    Measures(24);
    staff->SetYPosition(100);
    Break();
    ASSERT_GE(SystemsOnPages().size(), 3u);
    ASSERT_EQ(SystemsOnPages()[1], 2);
    staff->ReindexItems();
    // The walk starts again at the first note of page 2's second system,
    // one advance below the page's first system.
    std::vector<StaffItem*> breaks = Breaks();
    const auto pageEnd = std::find_if(breaks.begin(), breaks.end(),
                                      [](StaffItem* item) { return (item->flags & kPageBreakAfter) != 0; });
    ASSERT_TRUE(pageEnd != breaks.end() && pageEnd + 1 != breaks.end());
    StaffItem* start = (*(pageEnd + 1))->next;
    while (start && start->kind != kStaffItemNote)
        start = start->next;
    ASSERT_TRUE(start);
    ASSERT_EQ(start->systemIndex, (*pageEnd)->systemIndex + 2);
    staff->RemoveSystemStartItems(start->beatNumber, INT_MAX);
    staff->timingStart = start;
    staff->BreakIntoSystems(start->beatNumber, INT_MAX);
    const std::vector<int> systemsOnPages = SystemsOnPages();
    ASSERT_GE(systemsOnPages.size(), 3u);
    for (size_t page = 1; page + 1 < systemsOnPages.size(); ++page)
        EXPECT_EQ(systemsOnPages[page], 2) << "page " << page + 1;
}

TEST_F(BrokenStaff, JustifiedSystemsEndAtTheLimit)
{
    song.layout.pageLayoutPending = 1;
    Measures(8);
    Break();
    const std::vector<StaffItem*> breaks = Breaks();
    ASSERT_FALSE(breaks.empty());
    // The first system's break bar line stands at the system's right edge.
    EXPECT_EQ(breaks.front()->layoutX, song.GetSystemExtent(0) - breaks.front()->GetDrawWidth());
    for (size_t beat = 2; beat < song.beatTable->records.size(); ++beat)
        EXPECT_GE(song.beatTable->records[beat].x, song.beatTable->records[beat - 1].x) << "beat " << beat;
}

TEST_F(BrokenStaff, NothingWithoutATimingStartOrRoomBesideTheMargin)
{
    Measures(8);
    song.RecalculateTimingAll();
    staff->timingStart = nullptr;
    staff->BreakIntoSystems(0, INT_MAX);
    EXPECT_TRUE(Breaks().empty());
    song.layout.firstSystemLeftMargin = 8000;  // 1152 units: less than 200 left
    Break();
    EXPECT_TRUE(Breaks().empty());
}

TEST_F(BrokenStaff, TimingContextAndPageItem)
{
    Measures(3);
    song.RecalculateTimingAll();
    staff->clef = ClefDefinition{};
    staff->key = KeyDefinition{};
    const int beat = bars[1]->next->beatNumber;
    staff->SetTimingContextAt(beat);
    EXPECT_EQ(staff->timingStart, bars[1]->next->PreviousBar());
    EXPECT_EQ(staff->key.keySignature, 1) << "the key signature before the item";
    staff->SetTimingContextAt(0);
    EXPECT_EQ(staff->timingStart, staff->firstItem);
    // The song's timing pass starts each staff there.
    song.RecalculateTiming(beat, INT_MAX);
    EXPECT_EQ(staff->timingStart, bars[1]->next->PreviousBar());

    staff->pageBreaks = {nullptr, bars[0], bars[1]};
    staff->SetCurrentPageItem(0);
    EXPECT_EQ(staff->currentPageItem, nullptr);
    staff->SetCurrentPageItem(3);
    EXPECT_EQ(staff->currentPageItem, bars[1]);
    staff->SetCurrentPageItem(4);
    EXPECT_EQ(staff->currentPageItem, nullptr);
}
