// The song's systems and pages: lookups on the system and page lists, the
// vertical placement with its 40 rule, margins and extents, locating a point,
// the free space of a beat against the plain walk over every staff, and the
// propagation of a break to the other staves.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/Duration.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::RecordingHub;

namespace {

constexpr int kMiddleC = 180;
constexpr uint32_t kBreakAfter = 1u << 16;
constexpr uint32_t kPageBreakAfter = 1u << 18;
constexpr uint32_t kAutomatic = 1u << 26;

struct SystemsTest : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
};

// A staff of the song: clef, key, meter, then what the test adds.
struct StaffBuilder {
    Staff* staff;
    explicit StaffBuilder(Song& song, KeyDefinition key = {}) : staff(new Staff)
    {
        song.AppendStaff(staff);
        staff->AppendItem(new StaffItemClef);
        staff->AppendItem(new StaffItemKeySignature(key, staff));
        staff->AppendItem(new StaffItemTimeSignature);
    }
    StaffItem* Note(int type = kQuarter)
    {
        auto* note = new StaffItemNote(type, kMiddleC, static_cast<uint16_t>(type), staff);
        staff->AppendItem(note);
        return note;
    }
    StaffItem* Rest(int type = kQuarter)
    {
        auto* rest = new StaffItemRest(type, false, staff);
        staff->AppendItem(rest);
        return rest;
    }
    StaffItem* Bar(uint16_t code = kBarSingle)
    {
        auto* bar = new StaffItemBar(code);
        staff->AppendItem(bar);
        return bar;
    }
};

// Beat positions 100 apart from beat 1 at 0, and every item's width.
void SpaceBeats(Song& song, int beats, int step = 100)
{
    song.beatTable->EnsureBeats(beats + 2);
    for (int beat = 1; beat < static_cast<int>(song.beatTable->records.size()); ++beat)
        song.beatTable->records[static_cast<size_t>(beat)].x = (beat - 1) * step;
    for (Staff* staff : song.staves)
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            item->CalculateWidth();
}

// Every item's width, as the layout would leave it.
void Widths(Song& song)
{
    for (Staff* staff : song.staves)
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            item->CalculateWidth();
}

} // namespace

// ---- lookups -----------------------------------------------------------------------------

TEST_F(SystemsTest, BothFindNamesAreOneOperation)
{
    struct Case {
        std::vector<int32_t> starts;
        int32_t x;
        int32_t system;
    } cases[] = {
        {{0, 500, 300}, 0, 0},     {{0, 500, 300}, 499, 0},  {{0, 500, 300}, 500, 1},
        {{0, 500, 300}, 600, 1},   {{0, 500, 1000}, 700, 1}, {{0, 500, 1000}, 1200, 1},
        {{0, 500, 1000}, 1000, 1}, {{0}, 900, 0},            {{}, 900, 0},
        {{0, 500}, -1, 0},         {{-5, 500}, 600, 0},
    };
    for (const Case& c : cases) {
        song.layout.systemStarts = c.starts;
        EXPECT_EQ(song.FindSystemForPosition(c.x), c.system) << c.x << " of " << c.starts.size();
        EXPECT_EQ(song.FindSystemInFirstRunForPosition(c.x), c.system) << c.x << " of " << c.starts.size();
    }
    song.layout.systemStarts = {0, 400, 800};
    EXPECT_EQ(song.GetSystemStartForPosition(450), 400);
    EXPECT_EQ(song.GetSystemStartForPosition(5000), 400) << "past the music: the last system";
}

// The lookups against a plain walk written here, on lists made by the
// breaking pass (reset, then one start appended at a time) and by
// assignment, with and without a start below the one before it.
TEST_F(SystemsTest, LookupsMatchAWalkOverTheStarts)
{
    const auto walkSystem = [](const std::vector<int32_t>& starts, int32_t x) {
        if (x < 0 || starts.empty() || starts[0] < 0)
            return 0;
        for (size_t i = 0; i + 1 < starts.size(); ++i) {
            if (starts[i + 1] < starts[i] || (starts[i] <= x && x < starts[i + 1]))
                return static_cast<int>(i);
        }
        return starts.size() >= 2 ? static_cast<int>(starts.size() - 2) : 0;
    };
    const auto walkStart = [](const std::vector<int32_t>& starts, int32_t x) {
        if (x < 0 || starts.size() < 2)
            return 0;
        for (size_t i = 0; i + 1 < starts.size(); ++i)
            if (starts[i] <= x && x < starts[i + 1])
                return starts[i];
        return starts[starts.size() - 2];
    };
    std::mt19937 random(2026);
    for (int list = 0; list < 300; ++list) {
        const int count = static_cast<int>(random() % 12);
        std::vector<int32_t> starts;
        int32_t at = 0;
        for (int k = 0; k < count; ++k) {
            // Mostly rising, sometimes equal, sometimes falling back.
            const int step = static_cast<int>(random() % 10);
            at += step < 6 ? 100 * step : step < 8 ? 0 : -250;
            starts.push_back(k == 0 ? 0 : at);
        }
        if (list % 2 == 0) {
            song.ResetSystemLists();
            for (size_t k = 1; k < starts.size(); ++k)
                song.AppendSystemStart(static_cast<float>(starts[k]));
            if (starts.empty())
                starts.push_back(0);
        } else {
            song.layout.systemStarts = starts;
        }
        ASSERT_EQ(song.layout.systemStarts, starts);
        for (int32_t x = -50; x <= 3000; x += 50) {
            EXPECT_EQ(song.FindSystemForPosition(x), walkSystem(starts, x)) << "list " << list << " at " << x;
            EXPECT_EQ(song.GetSystemStartForPosition(x), walkStart(starts, x)) << "list " << list << " at " << x;
        }
    }
}

TEST_F(SystemsTest, ListMaintenanceAndPageLookups)
{
    song.layout.systemStarts = {7, 8};
    song.ResetSystemLists();
    song.AppendSystemStart(412.9f);
    song.AppendSystemOffset(44);
    EXPECT_EQ(song.layout.systemStarts, (std::vector<int32_t>{0, 412}));
    EXPECT_EQ(song.layout.systemOffsets, (std::vector<int32_t>{0, 44}));

    song.ResetPageList();
    song.SetPageFirstSystem(2, 3);
    song.SetPageFirstSystem(0, 0);
    song.SetPageFirstSystem(2, 4);  // an entry the list holds is replaced
    EXPECT_EQ(song.layout.pageFirstSystems, (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(song.GetPageFirstSystem(2), 4);
    EXPECT_EQ(song.GetPageFirstSystem(-3), 0);
    EXPECT_EQ(song.GetPageFirstSystem(3), 0x7FFFFFFF);
    song.layout.currentPage = 2;
    song.UpdateCurrentPageFirstSystem();
    EXPECT_EQ(song.layout.pageStartSystem, 4);
    // Only the song on screen tells the header its count.
    const size_t told = bridge.CountOf("SetPageCount");
    song.StorePageCount(3);
    EXPECT_EQ(song.layout.pageCount, 3);
    EXPECT_EQ(bridge.CountOf("SetPageCount"), told);
    bridge.SetCurrentSong(&song);
    song.StorePageCount(2);
    bridge.SetCurrentSong(nullptr);
    EXPECT_EQ(song.layout.pageCount, 2);
    ASSERT_EQ(bridge.CountOf("SetPageCount"), told + 1);
    EXPECT_EQ(bridge.CallsTo("SetPageCount").back().args, (std::vector<std::string>{"2"}));

    auto* a = new Staff;
    auto* b = new Staff;
    song.AppendStaff(a);
    song.AppendStaff(b);
    song.IncrementStaffSystemCounters();
    song.IncrementStaffSystemCounters();
    b->systemBreakCount = 0;
    song.DecrementStaffSystemCounters();
    EXPECT_EQ(a->systemBreakCount, 1u);
    EXPECT_EQ(b->systemBreakCount, 0u) << "never below 0";
    song.ClearStaffSystemCounters();
    EXPECT_EQ(a->systemBreakCount, 0u);
}

TEST_F(SystemsTest, PageFirstBeatFromTheLongestStaffsPageBreaks)
{
    EXPECT_EQ(song.GetPageFirstBeat(3), 1) << "no longest staff";
    StaffBuilder built(song);
    StaffItem* n1 = built.Note();
    StaffItem* n2 = built.Note();
    song.RecalculateTimingAll();
    song.longestStaff = built.staff;
    built.staff->pageBreaks = {nullptr, n1};
    EXPECT_EQ(song.GetPageFirstBeat(1), 1);
    EXPECT_EQ(song.GetPageFirstBeat(2), n1->beatNumber + 1);
    EXPECT_EQ(song.GetPageFirstBeat(3), n2->beatNumber + 1) << "past the list: after the last item";
    n1->beatNumber = -4;
    EXPECT_EQ(song.GetPageFirstBeat(2), 1);
    EXPECT_EQ(n1->beatNumber, 0);
}

// ---- vertical placement ------------------------------------------------------------------

TEST_F(SystemsTest, SystemTopRaisesASystemThatStartsTooHighAndKeepsIt)
{
    song.layout.systemHeights = {10, 20, 300};
    EXPECT_EQ(song.GetSystemTop(1), 40);
    EXPECT_EQ(song.layout.systemHeights, (std::vector<int32_t>{10, 30, 300})) << "the raised advance stays";
    EXPECT_EQ(song.GetSystemTop(1), 40);
    EXPECT_EQ(song.GetSystemTop(0), 10) << "one advance alone is not raised";
    EXPECT_EQ(song.GetSystemTop(2), 340);
    EXPECT_EQ(song.GetSystemTop(9), 340) << "past the list: every advance";
    EXPECT_EQ(song.GetSystemTop(-1), 0);
    EXPECT_EQ(song.GetSystemHeight(3), 250);

    // On page 2 the page's first system stands where page 1's does, at
    // system 0's advance, whatever the advances of the systems before.
    song.layout.pageHeight = 100;  // 200 view units
    song.layout.systemHeights = {100, 100, 230, 90};
    song.layout.pageFirstSystems = {0, 2};
    song.layout.currentPage = 2;
    EXPECT_EQ(song.GetSystemTop(2), 100);
    EXPECT_EQ(song.GetSystemTop(3), 190);
    EXPECT_EQ(song.GetSystemYOnPage(2), 100);
    EXPECT_EQ(song.GetSystemYOnPage(3), 190);
    EXPECT_EQ(song.GetSystemYOnPage(1), 0) << "before the page: the pages above taken away, no 40 rule";
    EXPECT_FLOAT_EQ(song.GetCurrentPageTop(), 100);
    EXPECT_EQ(song.GetPublishedPageTop(), 100);
    song.layout.viewMode = 2;
    song.layout.pageStartSystem = 2;
    EXPECT_EQ(song.SystemAtY(99), 2) << "above the page's first system";
    EXPECT_EQ(song.SystemAtY(189), 2);
    EXPECT_EQ(song.SystemAtY(190), 3);
    EXPECT_EQ(song.SystemAtY(320), 3);
    EXPECT_EQ(song.SystemAtY(5000), 3) << "at most the last system";
    song.layout.viewMode = 1;
    EXPECT_EQ(song.SystemAtY(320), 0);
}

TEST_F(SystemsTest, SettingAndAdjustingAdvances)
{
    song.layout.systemHeights = {100, 100};
    song.layout.systemStarts = {0, 300, 600, 900};
    song.SetSystemHeight(1, 120.7f);
    EXPECT_EQ(song.layout.systemHeights[1], 120);
    song.SetSystemHeight(1, -1);
    EXPECT_EQ(song.layout.systemHeights[1], 120) << "a negative advance is ignored";
    song.layout.defaultSystemHeight = 77;
    song.SetSystemHeight(3, 90);
    EXPECT_EQ(song.layout.systemHeights, (std::vector<int32_t>{100, 120, 77, 90})) << "the drawing appends up to the system";
    song.SetSystemHeight(50000, 90);
    EXPECT_EQ(song.layout.systemHeights.size(), 4u) << "a system that does not exist is refused";
    song.SetSystemHeight(5, 90);
    EXPECT_EQ(song.layout.systemHeights.size(), 4u) << "nor one past the next";
    song.SetSystemHeight(4, 95);
    EXPECT_EQ(song.layout.systemHeights, (std::vector<int32_t>{100, 120, 77, 90, 95})) << "the next system opens";

    song.AdjustSystemHeight(0, -150);
    EXPECT_EQ(song.layout.systemHeights[0], 100) << "an adjustment below 0 is ignored";
    song.AdjustSystemHeight(0, 5000);
    EXPECT_EQ(song.layout.systemHeights[0], song.GetPageHeight()) << "capped at the page height";
    song.AdjustSystemHeight(9, 10);
    EXPECT_EQ(song.layout.systemHeights.size(), 5u);
}

TEST_F(SystemsTest, LowestYOfASystem)
{
    EXPECT_EQ(song.GetSystemLowestY(1), 0) << "no staves";
    auto* upper = new Staff;
    auto* lower = new Staff;
    song.AppendStaff(upper);
    song.AppendStaff(lower);
    upper->SetYPosition(100);
    lower->SetYPosition(300);
    upper->systemBreakCount = 2;
    lower->systemBreakCount = 1;
    EXPECT_EQ(song.GetSystemLowestY(0), 0);
    EXPECT_EQ(song.GetSystemLowestY(-1), 100);
    EXPECT_EQ(song.GetSystemLowestY(1), 300);
    EXPECT_EQ(song.GetSystemLowestY(2), 100);
    EXPECT_EQ(song.GetSystemLowestY(3), 57) << "no staff takes part: the top staff's bottom line";
}

// ---- margins and extents -------------------------------------------------------------------

TEST_F(SystemsTest, MarginsAndExtents)
{
    song.layout.scoreScale = 144;
    song.layout.firstSystemLeftMargin = 500;  // 72
    song.layout.systemLeftMargin = 250;       // 36
    song.layout.rightMargin = 1000;           // 144
    song.layout.pageWidth = 612;
    EXPECT_EQ(song.GetSystemLeftMargin(-2), 72);
    EXPECT_EQ(song.GetSystemLeftMargin(1), 36);
    EXPECT_FLOAT_EQ(song.GetRightMarginInView(), 0) << "panorama";
    EXPECT_EQ(song.GetSystemExtent(0), 1224 - 72);
    song.layout.viewMode = 2;
    EXPECT_FLOAT_EQ(song.GetRightMarginInView(), 144);
    EXPECT_EQ(song.GetSystemExtent(0), 1224 - 144 - 72);
    EXPECT_EQ(song.GetSystemExtent(1), 1224 - 144 - 36);
    song.layout.scaling = 200;
    EXPECT_EQ(song.GetPageHeight(), 792);
    EXPECT_EQ(song.GetPageHeightAndZoom().zoom, 2.0f);

    song.SetFirstSystemLeftMarginFromOffset(-10);
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 0);
    EXPECT_EQ(song.layout.leftMarginAdjusted, 1);
    song.layout.leftMarginAdjusted = 0;
    song.options = 1u << 7;
    song.SetSystemLeftMarginFromOffset(72);
    EXPECT_EQ(song.layout.systemLeftMargin, 500);
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 500) << "example layout drags both";
    song.layout.leftMarginAdjusted = 0;
    song.SetRightMarginFromOffset(36);
    EXPECT_EQ(song.layout.rightMargin, 250);
    EXPECT_EQ(song.layout.leftMarginAdjusted, 0);
}

// ---- locating a point -------------------------------------------------------------------------

TEST_F(SystemsTest, LocatePointInBothViews)
{
    StaffBuilder built(song);
    built.staff->SetYPosition(120);
    SpaceBeats(song, 40);
    song.layout.firstSystemLeftMargin = 500;  // m = 72
    song.layout.systemHeights = {150, 200};
    int32_t beat = 0, system = 0, x = 0, xFromBeat = 0, yFromStaff = 0;
    bridge.Script("GetLeftHidden", int32_t{300});
    EXPECT_EQ(song.LocatePoint(&beat, &system, &x, &xFromBeat, &yFromStaff, 122.5, 290), built.staff);
    EXPECT_EQ(x, 350);
    EXPECT_EQ(beat, 4);
    EXPECT_EQ(xFromBeat, 50);
    EXPECT_EQ(system, 0);
    EXPECT_EQ(yFromStaff, 290 - (150 + 120));

    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 1000};
    song.layout.systemOffsets = {0, 40};
    song.LocatePoint(&beat, &system, &x, &xFromBeat, &yFromStaff, 72 + 40 + 260, 360);
    EXPECT_EQ(system, 1);
    EXPECT_EQ(x, 1260);
    EXPECT_EQ(beat, 14) << "the nearest beat: 1300 is nearer than 1200";
    EXPECT_EQ(xFromBeat, -40);
    EXPECT_EQ(yFromStaff, 360 - (350 + 120));
    song.LocatePoint(&beat, &system, &x, &xFromBeat, &yFromStaff, 20, 360);
    EXPECT_EQ(x, 1000) << "left of the system's music: its start";

    // The heights list more systems than there are starts: the last system
    // with a start counts, never the start past the list.
    song.layout.systemHeights = {150, 200, 200};
    song.LocatePoint(&beat, &system, &x, &xFromBeat, &yFromStaff, 72 + 40 + 10, 600);
    EXPECT_EQ(system, 2);
    EXPECT_EQ(x, 1010);
    EXPECT_GT(beat, 0);
}

// ---- free space in a beat ---------------------------------------------------------------

namespace {

// The walk over every staff from its first item, as the free space of a
// beat is defined.
StaffItem* PlainSpacedItemAfterTime(Staff* staff, int32_t ticks)
{
    const int32_t beatTicks = (staff->meter.beatValueIn64ths > 0 ? staff->meter.beatValueIn64ths : 16) * 945;
    const int32_t beat = ticks / beatTicks + 1;
    for (StaffItem* item = staff->firstItem; item; item = item->next) {
        if (item->beatNumber > beat)
            return item->IsGrace() ? item : nullptr;
        if (item->HasWidth() && item->GetTime() > ticks && (!IsNoteOrRestKind(item->kind) || item->IsGrace()))
            return item;
    }
    return nullptr;
}

int32_t PlainFreeSpace(Song& song, StaffItem* item)
{
    const int beat = std::max<int>(item->beatNumber, 0);
    const int room = song.GetBeatPosition(beat + 1) - song.GetBeatPosition(beat);
    if (room <= 0)
        return 35;
    const int32_t time = item->GetTime();
    int greatest = 0;
    for (Staff* staff : song.staves) {
        if (staff->options & (1u << 7))
            continue;
        StaffItem* walked = staff == item->staff ? item->NextItemOnSameBeat() : PlainSpacedItemAfterTime(staff, time);
        int total = 0;
        while (walked) {
            if (walked != item && walked->GetTime() >= time && time > 0) {
                total += walked->CalculateWidth();
                total += walked->GetDurationCode() != 0 ? song.GetKeyedValue(walked->GetTime()) : walked->GetX();
                if (walked->kind == kStaffItemBar)
                    total += song.GetKeyedValue(walked->GetTime());
                if (walked->IsGrace())
                    total += 3;
            }
            walked = walked->NextSpacedItem();
            if (walked && ((walked->flags & kAutomatic) || walked->beatNumber > beat))
                break;
        }
        greatest = std::max(greatest, total);
    }
    return room - greatest;
}

} // namespace

TEST_F(SystemsTest, FreeSpaceInBeatMatchesThePlainWalk)
{
    std::mt19937 random(7);
    for (int staves = 0; staves < 3; ++staves) {
        StaffBuilder built(song);
        for (int i = 0; i < 60; ++i) {
            switch (random() % 6) {
            case 0: built.Note(kEighth); break;
            case 1: built.Rest(kSixteenth); break;
            case 2: built.Bar(); break;
            case 3: {
                auto* key = new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, built.staff);
                built.staff->AppendItem(key);
                break;
            }
            default: built.Note(kQuarter); break;
            }
        }
    }
    song.staves[1]->options |= 1u << 7;  // a hidden staff does not count
    song.RecalculateTimingAll();
    SpaceBeats(song, 80, 90);
    song.SetKeyedValue(945 * 8, 6);
    std::vector<StaffItem*> items;
    for (Staff* staff : song.staves)
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            items.push_back(item);
    // In time order, as the layout asks, and in any order.
    std::stable_sort(items.begin(), items.end(), [](StaffItem* a, StaffItem* b) { return a->GetTime() < b->GetTime(); });
    for (StaffItem* item : items)
        ASSERT_EQ(song.GetFreeSpaceInBeat(item), PlainFreeSpace(song, item)) << "time " << item->GetTime();
    std::shuffle(items.begin(), items.end(), random);
    for (StaffItem* item : items)
        ASSERT_EQ(song.GetFreeSpaceInBeat(item), PlainFreeSpace(song, item)) << "time " << item->GetTime();
    // Items deleted, added and moved between two questions in time order;
    // a move keeps the count and the times.
    Staff* other = song.staves[2];
    for (int round = 0; round < 30; ++round) {
        std::vector<StaffItem*> asked;
        for (StaffItem* item = song.staves[0]->firstItem; item; item = item->next)
            asked.push_back(item);
        const size_t half = asked.size() / 2;
        for (size_t i = 0; i < half; ++i)
            ASSERT_EQ(song.GetFreeSpaceInBeat(asked[i]), PlainFreeSpace(song, asked[i])) << "round " << round;
        const auto pick = [&] { return other->GetItemAtIndex(static_cast<uint32_t>(random() % other->itemCount)); };
        switch (round % 3) {
        case 0:
            if (other->firstItem && other->firstItem->next)
                other->DeleteItem(pick());
            break;
        case 1:
            other->LinkItemAfter(pick(), new StaffItemBar(kBarSingle));
            break;
        default:
            if (StaffItem* moved = other->lastItem; moved && moved->previous) {
                other->UnlinkItem(moved);
                other->LinkItemAfter(other->firstItem, moved);
            }
            break;
        }
        for (size_t i = half; i < asked.size(); ++i)
            ASSERT_EQ(song.GetFreeSpaceInBeat(asked[i]), PlainFreeSpace(song, asked[i])) << "round " << round;
        ASSERT_EQ(ChainFault(*other), "");
        if (round % 4 == 3)
            song.RecalculateTimingAll();
    }
    EXPECT_EQ(song.GetFreeSpaceInBeat(nullptr), 35);
}

namespace {

// Staves of random quarters, eighths and sixteenth rests, bar lines, bass
// clefs and key signatures of up to five sharps or flats.
void AddVariedStaves(Song& song, std::mt19937& random, int staves, int items)
{
    for (int k = 0; k < staves; ++k) {
        StaffBuilder built(song);
        for (int i = 0; i < items; ++i) {
            switch (random() % 8) {
            case 0: built.Bar(); break;
            case 1: {
                const auto count = static_cast<uint8_t>(random() % 6 + (random() % 2 ? 8 : 0));
                built.staff->AppendItem(new StaffItemKeySignature(KeyDefinition{1, count, 0, 0}, built.staff));
                break;
            }
            case 2: built.staff->AppendItem(new StaffItemClef(ClefDefinition{2, 2})); break;
            case 3: built.Rest(kSixteenth); break;
            case 4: built.Note(kEighth); break;
            default: built.Note(kQuarter); break;
            }
        }
    }
}

} // namespace

// Within a placement pass of ten staves (a sweep and a memo, so the kept
// maxima answer): each staff in turn placed, its signs moved meanwhile,
// asked by its own items during its placement and by every item after all;
// each answer against the plain walk over all staves. A staff whose
// placement began and ended since a beat and time was last asked is walked
// again for it, once.
TEST_F(SystemsTest, FreeSpaceFromTheKeptMaximaFollowsEachPlacement)
{
    std::mt19937 random(11);
    AddVariedStaves(song, random, 10, 40);
    song.RecalculateTimingAll();
    SpaceBeats(song, 80, 90);
    const auto inTimeOrder = [](std::vector<StaffItem*> items) {
        std::stable_sort(items.begin(), items.end(), [](StaffItem* a, StaffItem* b) { return a->GetTime() < b->GetTime(); });
        return items;
    };
    std::vector<StaffItem*> all;
    for (Staff* staff : song.staves)
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            all.push_back(item);
    all = inTimeOrder(all);
    const Song::FreeSpaceSweep sweep(song);
    const Song::FreeSpaceMemo memo(song);
    for (StaffItem* item : all)
        ASSERT_EQ(song.GetFreeSpaceInBeat(item), PlainFreeSpace(song, item)) << "before, time " << item->GetTime();
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < song.staves.size(); ++k) {
            Staff* placed = song.staves[k];
            song.FreeSpacePlacing(placed, true);
            std::vector<StaffItem*> own;
            for (StaffItem* item = placed->firstItem; item; item = item->next)
                own.push_back(item);
            for (StaffItem* item : inTimeOrder(own))
                ASSERT_EQ(song.GetFreeSpaceInBeat(item), PlainFreeSpace(song, item))
                    << "pass " << pass << " staff " << k << " time " << item->GetTime();
            // The placement moves the staff's signs.
            for (StaffItem* item = placed->firstItem; item; item = item->next)
                if (item->kind == kStaffItemKeySignature || item->kind == kStaffItemClef)
                    item->horizontalOffset += static_cast<float>(3 + k);
            song.FreeSpacePlacing(placed, false);
        }
        for (StaffItem* item : all)
            ASSERT_EQ(song.GetFreeSpaceInBeat(item), PlainFreeSpace(song, item))
                << "after pass " << pass << ", time " << item->GetTime();
    }
}

// Ten staves, one of which has an item whose beat lies below 0 (its index
// cannot answer): met by a reading before the kept maxima start, so the
// first tree made stops at that staff, after the staves before it were
// searched and walked, and every later question takes the staves one by
// one; met by a reading while a tree is made, so that tree still answers
// and the next do not. Each answer, in time order and with the staves
// placed in turn, against the plain walk. The staff itself is never asked
// by its own items, whose walks would set the beat to 0.
TEST_F(SystemsTest, FreeSpaceFromTheKeptMaximaMeetsABeatBelowZero)
{
    constexpr size_t kBelowZero = 6;
    for (const bool readBefore : {true, false}) {
        SCOPED_TRACE(testing::Message() << "read before the maxima " << readBefore);
        Song varied;
        std::mt19937 random(19);
        AddVariedStaves(varied, random, 10, 40);
        varied.RecalculateTimingAll();
        SpaceBeats(varied, 80, 90);
        StaffItem* low = varied.staves[kBelowZero]->firstItem;
        for (int k = 0; k < 12 && low->next; ++k)
            low = low->next;
        low->beatNumber = -1;
        std::vector<StaffItem*> asked;
        for (size_t k = 0; k < varied.staves.size(); ++k)
            if (k != kBelowZero)
                for (StaffItem* item = varied.staves[k]->firstItem; item; item = item->next)
                    asked.push_back(item);
        std::stable_sort(asked.begin(), asked.end(), [](StaffItem* a, StaffItem* b) { return a->GetTime() < b->GetTime(); });
        const Song::FreeSpaceSweep sweep(varied);
        if (readBefore) {
            ASSERT_EQ(varied.GetFreeSpaceInBeat(asked.back()), PlainFreeSpace(varied, asked.back()));
        }
        const Song::FreeSpaceMemo memo(varied);
        for (StaffItem* item : asked)
            ASSERT_EQ(varied.GetFreeSpaceInBeat(item), PlainFreeSpace(varied, item)) << "time " << item->GetTime();
        for (size_t k = 0; k < varied.staves.size(); ++k) {
            if (k == kBelowZero)
                continue;
            Staff* placed = varied.staves[k];
            varied.FreeSpacePlacing(placed, true);
            for (StaffItem* item : asked) {
                if (item->staff == placed) {
                    ASSERT_EQ(varied.GetFreeSpaceInBeat(item), PlainFreeSpace(varied, item))
                        << "staff " << k << " time " << item->GetTime();
                }
            }
            varied.FreeSpacePlacing(placed, false);
        }
        EXPECT_EQ(low->beatNumber, -1) << "no walk of another staff sets a beat";
    }
}

// As above, with each staff's latest sign times read by its reindexing in
// the sweep, as the relayout reads them: a query whose time lies after every
// other staff's signs in its beat walks no other staff. Each answer against
// the plain walk over all staves, after each twist: a placement that moves a
// sign to the beat before (its table stops serving and its index is read
// again, as the placement leaves them, so the walks taken again search it
// anew), a clef linked inside a placed staff's beat, a hidden staff with
// signs, a staff whose beats are eighths.
TEST_F(SystemsTest, FreeSpaceFromTheStavesLatestSignsFollowsEachPlacementAndChange)
{
    enum Twist { kNone, kSignMovedBack, kClefLinked, kHiddenStaff, kEighthBeats };
    for (Twist twist : {kNone, kSignMovedBack, kClefLinked, kHiddenStaff, kEighthBeats}) {
        SCOPED_TRACE(testing::Message() << "twist " << twist);
        Song varied;
        std::mt19937 random(13 + twist);
        if (twist == kSignMovedBack || twist == kClefLinked) {
            // Only staff 4 has signs past its header: a table of it that
            // went stale unnoticed would let the others' queries pass it by.
            for (int k = 0; k < 9; ++k) {
                StaffBuilder built(varied);
                for (int i = 0; i < 40; ++i) {
                    if (k == 4 && i % 7 == 3)
                        built.staff->AppendItem(new StaffItemClef(ClefDefinition{2, 2}));
                    else if (random() % 3 == 0)
                        built.Rest(kSixteenth);
                    else
                        built.Note(random() % 2 ? kEighth : kQuarter);
                }
            }
        } else {
            AddVariedStaves(varied, random, 9, 40);
        }
        varied.RecalculateTimingAll();
        SpaceBeats(varied, 80, 90);
        if (twist == kHiddenStaff)
            varied.staves[2]->options |= 1u << 7;
        if (twist == kEighthBeats)
            varied.staves[6]->meter.beatValueIn64ths = 8;
        std::vector<StaffItem*> all;
        for (Staff* staff : varied.staves)
            for (StaffItem* item = staff->firstItem; item; item = item->next)
                all.push_back(item);
        std::stable_sort(all.begin(), all.end(), [](StaffItem* a, StaffItem* b) { return a->GetTime() < b->GetTime(); });
        const Song::FreeSpaceSweep sweep(varied);
        for (Staff* staff : varied.staves)
            staff->ReindexItems();
        ASSERT_NE(varied.staves[0]->CurrentLatestSignTimes(), nullptr);
        const Song::FreeSpaceMemo memo(varied);
        for (StaffItem* item : all)
            ASSERT_EQ(varied.GetFreeSpaceInBeat(item), PlainFreeSpace(varied, item)) << "before, time " << item->GetTime();
        for (size_t k = 0; k < varied.staves.size(); ++k) {
            Staff* placed = varied.staves[k];
            varied.FreeSpacePlacing(placed, true);
            for (StaffItem* item = placed->firstItem; item; item = item->next)
                ASSERT_EQ(varied.GetFreeSpaceInBeat(item), PlainFreeSpace(varied, item))
                    << "staff " << k << " time " << item->GetTime();
            if (k == 4 && twist == kSignMovedBack) {
                for (StaffItem* item = placed->firstItem; item; item = item->next)
                    if ((item->kind == kStaffItemClef || item->kind == kStaffItemKeySignature) && item->beatNumber > 2)
                        item->SetBeatNumberUnchecked(static_cast<int16_t>(item->beatNumber - 1));
                // What the placement leaves when it moved a beat.
                placed->freeSpaceIndex.built = false;
                placed->latestSignTimes.usable = false;
            }
            if (k == 4 && twist == kClefLinked) {
                for (StaffItem* item = placed->firstItem; item; item = item->next)
                    if (item->kind == kStaffItemNote && item->next && item->next->kind == kStaffItemNote &&
                        item->next->beatNumber == item->beatNumber && item->next->GetTime() > item->GetTime()) {
                        auto* clef = new StaffItemClef(ClefDefinition{2, 2});
                        placed->LinkItemAfter(item, clef);
                        clef->SetTime(clef->next->GetTime());
                        clef->SetBeatNumberUnchecked(item->beatNumber);
                        clef->CalculateWidth();
                        item = clef;
                    }
            }
            varied.FreeSpacePlacing(placed, false);
        }
        for (StaffItem* item : all)
            ASSERT_EQ(varied.GetFreeSpaceInBeat(item), PlainFreeSpace(varied, item)) << "after, time " << item->GetTime();
    }
}

// Walks that begin at a bar line, as most at a measure's last beat do,
// against the plain walk over all staves: bar lines of every kind, with
// offsets and keyed values at their times, followed by a note of the next
// beat, a key signature (without width or automatic at times), a clef in
// the bar line's beat, or both. While each staff is placed its bar lines change what the
// walks read (kind, offset, keyed value, the item after them); asked by
// every item, bar lines too, with the kept maxima (ten staves in a memo)
// and with the staves walked one by one (three, a sweep only). The layout
// sets keyed values before the placement, never during it: only the walks
// one by one meet them changed between questions.
TEST_F(SystemsTest, FreeSpaceWalksFromBarLinesFollowWhatTheyRead)
{
    enum Twist { kNone, kOffset, kKind, kKeyed, kAfterBar };
    const uint16_t codes[] = {kBarSingle,   kBarStartDouble, kBarEndDouble,   kBarStartRepeat,
                              kBarEndRepeat, kBarThinDouble,  kBarDoubleRepeat};
    for (const int staves : {10, 3})
        for (Twist twist : {kNone, kOffset, kKind, kKeyed, kAfterBar}) {
            if (twist == kKeyed && staves >= 8)
                continue;
            SCOPED_TRACE(testing::Message() << "staves " << staves << " twist " << twist);
            Song barred;
            std::mt19937 random(17 + twist + staves);
            std::vector<StaffItem*> bars;
            for (int k = 0; k < staves; ++k) {
                StaffBuilder built(barred);
                for (int measure = 0; measure < 12; ++measure) {
                    built.Note(kQuarter);
                    built.Note(kQuarter);
                    built.Note(kQuarter);
                    built.Note(kEighth);
                    built.Note(kEighth);
                    bars.push_back(built.Bar(codes[random() % std::size(codes)]));
                    const unsigned after = random() % 4;
                    if (after == 0 || after == 2)
                        built.staff->AppendItem(new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, built.staff));
                    if (after == 1 || after == 2)
                        built.staff->AppendItem(new StaffItemClef(ClefDefinition{2, 2}));
                }
            }
            barred.RecalculateTimingAll();
            SpaceBeats(barred, 60, 90);
            for (StaffItem* bar : bars) {
                bar->horizontalOffset = static_cast<float>(random() % 5);
                if (random() % 3 == 0)
                    barred.SetKeyedValue(bar->GetTime(), static_cast<int32_t>(random() % 7) + 1);
                if (StaffItem* after = bar->next) {
                    if (after->kind == kStaffItemKeySignature && random() % 2)
                        after->width = 0;
                    if (random() % 5 == 0)
                        after->flags |= kAutomatic;
                }
            }
            std::vector<StaffItem*> all;
            for (Staff* staff : barred.staves)
                for (StaffItem* item = staff->firstItem; item; item = item->next)
                    all.push_back(item);
            std::stable_sort(all.begin(), all.end(),
                             [](StaffItem* a, StaffItem* b) { return a->GetTime() < b->GetTime(); });
            const Song::FreeSpaceSweep sweep(barred);
            std::optional<Song::FreeSpaceMemo> memo;
            if (staves >= 8)
                memo.emplace(barred);
            for (StaffItem* item : all)
                ASSERT_EQ(barred.GetFreeSpaceInBeat(item), PlainFreeSpace(barred, item)) << "before, time " << item->GetTime();
            for (size_t k = 0; k < barred.staves.size(); ++k) {
                Staff* placed = barred.staves[k];
                barred.FreeSpacePlacing(placed, true);
                for (StaffItem* item = placed->firstItem; item; item = item->next)
                    ASSERT_EQ(barred.GetFreeSpaceInBeat(item), PlainFreeSpace(barred, item))
                        << "staff " << k << " time " << item->GetTime();
                for (StaffItem* bar = placed->firstItem; bar; bar = bar->next) {
                    if (bar->kind != kStaffItemBar || random() % 2)
                        continue;
                    switch (twist) {
                    case kOffset: bar->horizontalOffset += static_cast<float>(2 + k); break;
                    case kKind: bar->SetItemType(codes[random() % std::size(codes)]); break;
                    case kKeyed: barred.SetKeyedValue(bar->GetTime(), barred.GetKeyedValue(bar->GetTime()) + 4); break;
                    case kAfterBar:
                        if (StaffItem* after = bar->next) {
                            after->flags ^= kAutomatic;
                            if (after->kind == kStaffItemKeySignature)
                                after->width = after->width != 0 ? 0 : 12;
                        }
                        break;
                    case kNone: break;
                    }
                }
                barred.FreeSpacePlacing(placed, false);
            }
            for (StaffItem* item : all)
                ASSERT_EQ(barred.GetFreeSpaceInBeat(item), PlainFreeSpace(barred, item)) << "after, time " << item->GetTime();
        }
}

namespace {

// Every item of the song, the staves' in turn, in rising time.
std::vector<StaffItem*> ItemsInTimeOrder(Song& song)
{
    std::vector<StaffItem*> items;
    for (Staff* staff : song.staves)
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            items.push_back(item);
    std::stable_sort(items.begin(), items.end(), [](StaffItem* a, StaffItem* b) { return a->GetTime() < b->GetTime(); });
    return items;
}

} // namespace

// A walk from a bar line to the note, rest or automatic sign after it is
// kept across its staff's placement when the placement says it kept such
// walks, and taken again otherwise. Ten staves (a memo, so the kept maxima
// answer) of measures whose last beat holds two eighths (or a rest and an
// eighth), bar lines of every kind followed by the next measure's note or
// rest, a key signature or clef (automatic at times), or a time signature
// in the bar line's beat (whose width takes in the accidental of the note
// after it). Each staff is placed in turn, writing
// what the placement writes (every item's x, the bar lines' measured
// widths, the rests' centring mark, the accidental shown by the note after
// a time signature, the last item's system start) and saying so. The bar
// lines of every
// other staff stand far right of their places, so that their walks are the
// greatest, and there a twist: bar lines' beats moved (the index read
// again, as the placement leaves it, which then keeps nothing), clefs
// standing far right linked after bar lines in their beats (the chain
// changed), or a placement that keeps nothing
// while it changes bar lines' offsets and kinds, marks the items after them
// automatic or not and takes a key signature's width away or gives it one. Asked by every item while each staff is placed and after
// each of two passes; every answer against the plain walk over all staves.
TEST_F(SystemsTest, WalksFromBarLinesToFirmItemsStandAcrossPlacementsThatKeepThem)
{
    enum Twist { kNone, kBeatMoved, kClefLinked, kNotKept };
    const uint16_t codes[] = {kBarSingle,   kBarStartDouble, kBarEndDouble,   kBarStartRepeat,
                              kBarEndRepeat, kBarThinDouble,  kBarDoubleRepeat};
    for (Twist twist : {kNone, kBeatMoved, kClefLinked, kNotKept}) {
        SCOPED_TRACE(testing::Message() << "twist " << twist);
        Song barred;
        std::mt19937 random(29 + twist);
        for (int k = 0; k < 10; ++k) {
            StaffBuilder built(barred);
            for (int measure = 0; measure < 12; ++measure) {
                if (random() % 4 == 0)
                    built.Rest(kQuarter);
                else
                    built.Note(kQuarter);
                built.Note(kQuarter);
                built.Note(kQuarter);
                if (random() % 3 == 0)
                    built.Rest(kEighth);
                else
                    built.Note(kEighth);
                built.Note(kEighth);
                built.Bar(codes[random() % std::size(codes)])->horizontalOffset =
                    static_cast<float>(random() % 5 + (k % 2 == 1 ? 30 : 0));
                switch (random() % 5) {
                case 0: built.staff->AppendItem(new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, built.staff)); break;
                case 1: built.staff->AppendItem(new StaffItemClef(ClefDefinition{2, 2})); break;
                case 2: built.staff->AppendItem(new StaffItemTimeSignature); break;
                default: break;
                }
            }
        }
        barred.RecalculateTimingAll();
        for (Staff* staff : barred.staves)
            for (StaffItem* bar = staff->firstItem; bar; bar = bar->next)
                if (StaffItem* meter = bar->next; bar->kind == kStaffItemBar && meter && meter->kind == kStaffItemTimeSignature) {
                    meter->SetBeatNumberUnchecked(bar->beatNumber);
                    meter->SetTime(bar->GetTime());
                }
        SpaceBeats(barred, 60, 90);
        for (Staff* staff : barred.staves)
            for (StaffItem* bar = staff->firstItem; bar; bar = bar->next)
                if (StaffItem* sign = bar->next; bar->kind == kStaffItemBar && sign &&
                                                 (sign->kind == kStaffItemKeySignature || sign->kind == kStaffItemClef) &&
                                                 random() % 2)
                    sign->flags |= kAutomatic;
        const std::vector<StaffItem*> all = ItemsInTimeOrder(barred);
        const Song::FreeSpaceSweep sweep(barred);
        const Song::FreeSpaceMemo memo(barred);
        for (StaffItem* item : all)
            ASSERT_EQ(barred.GetFreeSpaceInBeat(item), PlainFreeSpace(barred, item)) << "before, time " << item->GetTime();
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t k = 0; k < barred.staves.size(); ++k) {
                Staff* placed = barred.staves[k];
                barred.FreeSpacePlacing(placed, true);
                for (StaffItem* item = placed->firstItem; item; item = item->next)
                    ASSERT_EQ(barred.GetFreeSpaceInBeat(item), PlainFreeSpace(barred, item))
                        << "pass " << pass << " staff " << k << " time " << item->GetTime();
                int32_t x = 0;
                for (StaffItem* item = placed->firstItem; item; item = item->next) {
                    x += 7 + static_cast<int32_t>(k) + pass;
                    item->SetLayoutX(x);
                    if (item->kind == kStaffItemBar)
                        item->CalculateWidth();
                    if (item->kind == kStaffItemRest)
                        item->flags ^= 1u << 1;
                    if (item->kind == kStaffItemNote && item->previous && item->previous->kind == kStaffItemTimeSignature)
                        static_cast<StaffItemNote*>(item)->accidental = static_cast<StaffItemNote*>(item)->accidental ? 0 : 1;
                }
                placed->lastItem->SetFlag16();
                bool kept = true;
                for (StaffItem* bar = placed->firstItem; bar && k % 2 == 1; bar = bar->next) {
                    StaffItem* after = bar->next;
                    if (bar->kind != kStaffItemBar || !after || random() % 4 == 0)
                        continue;
                    if (twist == kBeatMoved && bar->beatNumber > 2) {
                        bar->SetBeatNumberUnchecked(static_cast<int16_t>(bar->beatNumber - 1));
                        placed->freeSpaceIndex.built = false;
                        placed->latestSignTimes.usable = false;
                        kept = false;
                    } else if (twist == kClefLinked && after->kind == kStaffItemNote) {
                        auto* clef = new StaffItemClef(ClefDefinition{2, 2});
                        placed->LinkItemAfter(bar, clef);
                        clef->SetTime(bar->GetTime());
                        clef->SetBeatNumberUnchecked(bar->beatNumber);
                        clef->horizontalOffset = 40;
                        clef->CalculateWidth();
                        bar = clef;
                    } else if (twist == kNotKept) {
                        bar->horizontalOffset += static_cast<float>(40 + k);
                        bar->SetItemType(codes[random() % std::size(codes)]);
                        after->flags ^= kAutomatic;
                        if (after->kind == kStaffItemKeySignature)
                            after->width = after->width != 0 ? 0 : 12;
                        kept = false;
                    }
                }
                barred.FreeSpacePlacing(placed, false, kept);
            }
            for (StaffItem* item : all)
                ASSERT_EQ(barred.GetFreeSpaceInBeat(item), PlainFreeSpace(barred, item))
                    << "after pass " << pass << ", time " << item->GetTime();
        }
        ASSERT_EQ(ChainFault(*barred.staves[1]), "");
    }
}

// The header width at a beat from the staves' free-space indexes (inside
// the sweeps, as the breaking asks) against the plain lookups of the clef
// and key in force outside them: at rising beats, as the breaking asks, then
// falling and in any order, which the search from the last answer must give
// alike.
TEST_F(SystemsTest, HeaderWidthsFromTheIndexAreThePlainLookupsInAnyOrder)
{
    std::mt19937 random(5);
    AddVariedStaves(song, random, 4, 80);
    song.RecalculateTimingAll();
    SpaceBeats(song, 120, 90);
    int lastBeat = 0;
    for (Staff* staff : song.staves)
        lastBeat = std::max<int>(lastBeat, staff->lastItem->beatNumber);
    std::vector<int> beats;
    for (int beat = 0; beat <= lastBeat + 2; ++beat)
        beats.push_back(beat);
    std::vector<int> plain;
    for (int beat : beats)
        plain.push_back(song.GetSystemHeaderWidth(beat));
    ASSERT_GT(std::set<int>(plain.begin(), plain.end()).size(), 2u) << "the widths differ from beat to beat";
    std::vector<size_t> order(beats.size());
    for (size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    const Song::FreeSpaceSweep sweep(song);
    const Song::HeaderWidthSweep headers(song);
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            std::reverse(order.begin(), order.end());
        else if (round == 2)
            std::shuffle(order.begin(), order.end(), random);
        for (size_t k : order)
            ASSERT_EQ(song.GetSystemHeaderWidth(beats[k]), plain[k]) << "round " << round << " beat " << beats[k];
    }
}

namespace {

// The header width at a beat from the staves' plain lookups: the widest clef
// and the widest key in force, and 20 more where a system-start bar line
// follows either.
int32_t ModelHeaderWidth(Song& asked, int beat)
{
    int32_t clefWidth = 0;
    int32_t keyWidth = 0;
    int32_t extra = 0;
    const auto headerBarAfter = [](StaffItem* item) {
        return item && item->next && item->next->kind == kStaffItemBar && (item->next->flags & kItemSystemHeader) != 0;
    };
    for (Staff* staff : asked.staves) {
        StaffItem* clef = staff->FindClefItemAt(beat);
        StaffItem* key = staff->FindKeyItemAt(beat);
        if (clef)
            clefWidth = std::max(clefWidth, clef->CalculateWidth());
        if (key)
            keyWidth = std::max(keyWidth, key->CalculateWidth());
        if (headerBarAfter(clef) || headerBarAfter(key))
            extra = 20;
    }
    return extra + clefWidth + keyWidth;
}

// The header widths at every beat and the next, asked together as the
// breaking asks them at a break, then the beat alone, outside the sweeps and
// inside them at rising beats, against the model; some must change from a
// beat to the next.
void CheckHeaderWidthsAtEveryBeat(Song& asked, const char* label)
{
    int lastBeat = 0;
    for (Staff* staff : asked.staves)
        lastBeat = std::max<int>(lastBeat, staff->lastItem->beatNumber);
    std::vector<int32_t> expected;
    for (int beat = 0; beat <= lastBeat + 2; ++beat)
        expected.push_back(ModelHeaderWidth(asked, beat));
    int changes = 0;
    for (int inSweep = 0; inSweep < 2; ++inSweep) {
        std::optional<Song::FreeSpaceSweep> sweep;
        std::optional<Song::HeaderWidthSweep> headers;
        if (inSweep) {
            sweep.emplace(asked);
            headers.emplace(asked);
        }
        for (int beat = 0; beat + 1 <= lastBeat + 2; ++beat) {
            int32_t here = -1;
            int32_t next = -1;
            asked.GetSystemHeaderWidths(beat, &here, &next);
            ASSERT_EQ(here, expected[beat]) << label << " in sweep " << inSweep << " beat " << beat;
            ASSERT_EQ(next, expected[beat + 1]) << label << " in sweep " << inSweep << " beat " << beat;
            int32_t alone = -1;
            asked.GetSystemHeaderWidths(beat, &alone, nullptr);
            ASSERT_EQ(alone, expected[beat]) << label << " in sweep " << inSweep << " beat " << beat;
            changes += here != next;
        }
    }
    EXPECT_GT(changes, 0) << label << ": some headers change from a beat to the next";
}

} // namespace

// The header widths at a beat and at the next one, asked together as the
// breaking asks them at a break, against a model of the header from the
// staves' plain lookups: the widest clef and the widest key in force, and
// 20 more where a system-start bar line follows either. Asked outside the
// sweeps and inside them at rising beats, on varied staves whose signs
// change from beat to beat and on a generated score laid out in page view,
// whose systems open with courtesy clefs, keys and repeats.
TEST_F(SystemsTest, HeaderWidthsAtABeatAndTheNextAreTheModelsWidths)
{
    const auto checkEveryBeat = CheckHeaderWidthsAtEveryBeat;
    std::mt19937 random(9);
    AddVariedStaves(song, random, 4, 80);
    song.RecalculateTimingAll();
    SpaceBeats(song, 120, 90);
    checkEveryBeat(song, "varied staves");
    Song generated;
    generated.layout.onScreen = 0;
    generated.layout.viewMode = kPageView;
    TestSupport::FillGeneratedScore(generated, 5, 40);
    generated.RelayoutAll();
    checkEveryBeat(generated, "generated, page view");
}

// A clef or key with a system-start bar line right after it, in force from
// a single beat on: the header there is 20 wider than at the beat before, and
// a lookup that kept the beat before's sign for the next beat would miss it.
// Signs alone, one after the other on neighbouring beats, and apart.
TEST_F(SystemsTest, ASignFromTheNextBeatOnIsInTheNextBeatsHeader)
{
    struct Case {
        const char* label;
        std::vector<std::pair<int, int16_t>> signs;  // the note each follows, and its kind
    };
    const Case cases[] = {
        {"a clef", {{3, kStaffItemClef}}},
        {"a key", {{3, kStaffItemKeySignature}}},
        {"a clef, a key a beat later", {{3, kStaffItemClef}, {4, kStaffItemKeySignature}}},
        {"a key, a clef a beat later", {{3, kStaffItemKeySignature}, {4, kStaffItemClef}}},
        {"clefs on three beats in a row", {{3, kStaffItemClef}, {4, kStaffItemClef}, {5, kStaffItemClef}}},
        {"keys two beats apart", {{2, kStaffItemKeySignature}, {4, kStaffItemKeySignature}}},
        {"a clef and a key on one beat", {{6, kStaffItemClef}, {6, kStaffItemKeySignature}}},
    };
    for (const Case& c : cases) {
        Song asked;
        StaffBuilder plain(asked);
        StaffBuilder changing(asked);
        for (int note = 0; note < 10; ++note) {
            plain.Note();
            changing.Note();
            for (const auto& [after, kind] : c.signs) {
                if (after != note)
                    continue;
                StaffItem* sign = kind == kStaffItemClef
                                      ? static_cast<StaffItem*>(new StaffItemClef(ClefDefinition{2, 2}))
                                      : new StaffItemKeySignature(KeyDefinition{1, 3, 0, 0}, changing.staff);
                changing.staff->AppendItem(sign);
                changing.Bar()->flags |= kItemSystemHeader;
            }
        }
        asked.RecalculateTimingAll();
        SpaceBeats(asked, 20, 90);
        CheckHeaderWidthsAtEveryBeat(asked, c.label);
    }
}

// The breaking takes an item inside a beat to reach no further right than
// the whole room of its beat would take it, without asking: the free space
// of a beat is never more than its room between its position and the next
// beat's, and 35 where it has none. Every item inside a beat is asked, inside
// a sweep as the breaking asks and outside it, on beats spaced wide, narrower
// than the items and not at all, and on a generated score laid out in both
// views.
TEST_F(SystemsTest, TheFreeSpaceOfABeatIsNeverMoreThanItsRoom)
{
    const auto checkEveryItemInsideABeat = [](Song& checked, const char* label) {
        int asked = 0;
        for (int inSweep = 0; inSweep < 2; ++inSweep) {
            std::optional<Song::FreeSpaceSweep> sweep;
            if (inSweep)
                sweep.emplace(checked);
            for (Staff* staff : checked.staves)
                for (StaffItem* item = staff->firstItem; item; item = item->next) {
                    if (item->GetBeatOffset() <= 0)
                        continue;
                    const int beat = std::max<int>(item->beatNumber, 0);
                    const int64_t room =
                        int64_t{checked.GetBeatPosition(beat + 1)} - checked.GetBeatPosition(beat);
                    const int32_t free = checked.GetFreeSpaceInBeat(item);
                    if (room <= 0)
                        EXPECT_EQ(free, 35) << label << " beat " << beat;
                    else
                        EXPECT_LE(free, room) << label << " beat " << beat << " time " << item->GetTime();
                    ++asked;
                }
        }
        EXPECT_GT(asked, 0) << label << ": some items lie inside their beats";
    };
    for (int step : {90, 7, 0}) {
        Song varied;
        std::mt19937 random(11);
        AddVariedStaves(varied, random, 5, 60);
        varied.RecalculateTimingAll();
        SpaceBeats(varied, 120, step);
        checkEveryItemInsideABeat(varied, step == 90 ? "wide beats" : step == 7 ? "narrow beats" : "no room");
    }
    for (int32_t view : {kPanoramaView, kPageView}) {
        Song generated;
        generated.layout.onScreen = 0;
        generated.layout.viewMode = view;
        TestSupport::FillGeneratedScore(generated, 6, 30);
        generated.RelayoutAll();
        checkEveryItemInsideABeat(generated, view == kPageView ? "generated, page view" : "generated, panorama");
    }
}

// ---- propagation ---------------------------------------------------------------------------

TEST_F(SystemsTest, BreakPassesToAStaffWithARepeatAtTheBreakTime)
{
    song.layout.viewMode = 2;
    StaffBuilder longest(song);
    StaffBuilder other(song);
    for (int i = 0; i < 4; ++i)
        longest.Note();
    StaffItem* breakBar = longest.Bar();
    longest.Note();
    for (int i = 0; i < 4; ++i)
        other.Note();
    StaffItem* repeat = other.Bar(kBarDoubleRepeat);
    other.Note();
    song.RecalculateTimingAll();
    Widths(song);
    ASSERT_EQ(repeat->GetTime(), breakBar->GetTime());
    breakBar->flags |= kPageBreakAfter;
    song.PropagateSystemBreak(longest.staff, breakBar);
    EXPECT_TRUE(repeat->flags & kBreakAfter);
    EXPECT_TRUE(repeat->flags & kPageBreakAfter) << "the page break goes with it";
    std::vector<int> kinds;
    for (StaffItem* item = repeat->next; item && (item->flags & kAutomatic); item = item->next)
        kinds.push_back(item->kind == kStaffItemBar ? item->itemCode : item->kind);
    EXPECT_EQ(kinds, (std::vector<int>{kStaffItemClef, kStaffItemKeySignature, kBarStartRepeat}));
    EXPECT_EQ(ChainFault(*other.staff), "");

    // In panorama the break is marked and nothing is made.
    Song panorama;
    StaffBuilder a(panorama);
    StaffBuilder b(panorama);
    a.Note();
    StaffItem* bar = a.Bar();
    a.Note();
    b.Note();
    StaffItem* otherBar = b.Bar(kBarDoubleRepeat);
    b.Note();
    panorama.RecalculateTimingAll();
    Widths(panorama);
    panorama.PropagateSystemBreak(a.staff, bar);
    EXPECT_TRUE(otherBar->flags & kBreakAfter);
    EXPECT_FALSE(otherBar->next->flags & kAutomatic);
}

TEST_F(SystemsTest, CourtesyKeyDependsOnWhetherANoteStillSounds)
{
    song.layout.viewMode = 2;
    StaffBuilder longest(song);
    StaffBuilder held(song);      // a half note sounds across the break time
    StaffBuilder onTime(song);    // a note starts exactly at the break time
    longest.Note();
    longest.Note();
    StaffItem* breakItem = longest.Note();
    longest.Note();
    held.Note();
    StaffItem* half = held.Note(kHalf);
    held.Note();
    onTime.Note();
    StaffItem* before = onTime.Note();
    StaffItem* atBreak = onTime.Note();
    onTime.Note();
    song.RecalculateTimingAll();
    Widths(song);
    ASSERT_EQ(atBreak->GetTime(), breakItem->GetTime());
    song.PropagateSystemBreak(longest.staff, breakItem);
    // The held staff breaks after its half note (case c), in C major: a
    // clef but no courtesy key signature.
    ASSERT_TRUE(half->flags & kBreakAfter);
    EXPECT_EQ(half->next->kind, kStaffItemClef);
    EXPECT_NE(half->next->next->kind, kStaffItemKeySignature);
    // A note at the break time breaks after the note before (case a) and
    // always gets a key signature.
    ASSERT_TRUE(before->flags & kBreakAfter);
    EXPECT_EQ(before->next->kind, kStaffItemClef);
    EXPECT_EQ(before->next->next->kind, kStaffItemKeySignature);
    EXPECT_EQ(before->next->next->next, atBreak);
    EXPECT_EQ(onTime.staff->systemBreakCount, 1u);
    EXPECT_EQ(onTime.staff->systemBreaks, (std::vector<StaffItem*>{before}));
}

// ---- the page top for the play timer ---------------------------------------------------------

TEST_F(SystemsTest, PublishedPageTopIsReadWithoutTheLists)
{
    song.layout.systemHeights = {300, 400, 500};
    song.layout.pageFirstSystems = {0, 1};
    song.layout.currentPage = 2;
    song.AssignBeatSystems();
    const int32_t expected = static_cast<int32_t>(song.GetCurrentPageTop());
    int32_t seen = -1;
    // The timer thread reads the published value while the main thread
    // changes the lists.
    std::thread timer([&] {
        for (int i = 0; i < 1000; ++i)
            seen = song.GetPublishedPageTop();
    });
    for (int i = 0; i < 1000; ++i)
        song.layout.systemHeights.push_back(10);
    timer.join();
    EXPECT_EQ(seen, expected);
}

// ---- page of a position, play limit, beat markers and the page drawing state -----------

TEST_F(SystemsTest, PageOfAPositionAndThePlayLimit)
{
    StaffBuilder built(song);
    std::vector<StaffItem*> notes;
    for (int i = 0; i < 9; ++i)
        notes.push_back(built.Note());
    song.RecalculateTimingAll();
    SpaceBeats(song, 12);
    song.longestStaff = built.staff;
    song.layout.viewMode = 2;
    // Three systems of three beats, two pages: systems 0-1 and 2.
    for (int beat = 1; beat <= 12; ++beat)
        song.beatTable->SetBeatSystem(beat <= 3 ? 0 : beat <= 6 ? 1 : 2, beat);
    song.layout.systemHeights = {200, 200, 200, 200};
    song.layout.pageFirstSystems = {0, 2};
    built.staff->pageBreaks = {nullptr, notes[5]};
    struct Case {
        int32_t x, page;
    } cases[] = {{-1, 1}, {0, 1}, {250, 1}, {450, 1}, {650, 2}, {850, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(song.GetPageOfPosition(c.x), c.page) << c.x;
    song.layout.systemHeights = {200, 200, 200};
    EXPECT_EQ(song.GetPageOfPosition(650), 0) << "no advance after the system";

    song.layout.currentPage = 1;
    EXPECT_EQ(song.GetPlayLimitBeat(), notes[5]->beatNumber + 1) << "the first beat of page 2";
    song.layout.viewMode = 1;
    song.timing.songLengthBeats = 9;
    EXPECT_EQ(song.GetPlayLimitBeat(), 9);
}

// Systems taller than a page, one to a page: each page's first system
// starts where page 1's does, not lower by what the pages before overran.
TEST_F(SystemsTest, APageAfterSystemsTallerThanAPageStartsWherePageOneDoes)
{
    auto* staff = new Staff;
    song.AppendStaff(staff);
    staff->SetYPosition(200);
    song.layout.viewMode = 2;
    song.layout.pageHeight = 500;  // 1000 view units
    song.layout.pageCount = 4;
    song.layout.systemHeights = {130, 3000, 3000, 3000, 700};
    song.layout.pageFirstSystems = {0, 1, 2, 3};
    struct Row {
        int32_t page, system, top;
    } rows[] = {{1, 0, 130}, {2, 1, 130}, {3, 2, 130}, {4, 3, 130}, {4, 4, 830}};
    for (const Row& row : rows) {
        song.layout.currentPage = row.page;
        song.layout.pageStartSystem = song.GetPageFirstSystem(row.page);
        const std::string where = "page " + std::to_string(row.page) + " system " + std::to_string(row.system);
        EXPECT_EQ(song.GetSystemTop(row.system), row.top) << where;
        EXPECT_EQ(song.GetSystemYOnPage(row.system), row.top) << where;
        EXPECT_EQ(song.GetBeatMarkerSystemY(row.system, row.page), row.top + 200 - 91) << where;
        if (row.system == song.GetPageFirstSystem(row.page)) {
            EXPECT_FLOAT_EQ(song.GetCurrentPageTop(), static_cast<float>(row.top)) << where;
        }
    }
    EXPECT_EQ(song.layout.systemHeights, (std::vector<int32_t>{130, 3000, 3000, 3000, 700})) << "nothing raised";
}

// A page of one system taller than the next page's: a point low in the
// page's system stays in it, the walk ending with the page's last system.
TEST_F(SystemsTest, SystemAtYEndsWithThePagesLastSystem)
{
    song.layout.viewMode = 2;
    song.layout.pageHeight = 500;  // 1000 view units
    song.layout.pageCount = 3;
    song.layout.systemHeights = {130, 3000, 200, 200};
    song.layout.pageFirstSystems = {0, 1, 2};
    struct Row {
        int32_t page;
        double y;
        int32_t system;
    } rows[] = {{1, 129, 0}, {1, 400, 0}, {1, 2000, 0}, {2, 129, 1}, {2, 331, 1}, {2, 2500, 1},
                {3, 129, 2}, {3, 329, 2}, {3, 330, 3}, {3, 5000, 3}};
    for (const Row& row : rows) {
        song.layout.currentPage = row.page;
        song.layout.pageStartSystem = song.GetPageFirstSystem(row.page);
        EXPECT_EQ(song.SystemAtY(row.y), row.system) << "page " << row.page << " y " << row.y;
    }
}

TEST_F(SystemsTest, BeatMarkerSystemYOfAGivenPage)
{
    EXPECT_EQ(song.GetBeatMarkerSystemY(2, 1), 250) << "no staves, no heights: system 0's default advance";
    auto* lower = new Staff;
    auto* upper = new Staff;
    song.AppendStaff(lower);
    song.AppendStaff(upper);
    lower->SetYPosition(300);
    upper->SetYPosition(120);  // the top staff by position: base 120 - 91
    song.layout.pageHeight = 100;     // 200 view units
    song.layout.systemHeights = {100, 100, 230};
    song.layout.pageFirstSystems = {0, 2};
    EXPECT_EQ(song.GetBeatMarkerSystemY(-1, 1), 29);
    EXPECT_EQ(song.GetBeatMarkerSystemY(1, 1), 200 + 29);
    EXPECT_EQ(song.GetBeatMarkerSystemY(2, 2), 100 + 29) << "page 2 starts at system 2, where page 1 starts";
    song.layout.systemHeights = {10, 20, 230};
    EXPECT_EQ(song.GetBeatMarkerSystemY(1, 1), 40 + 29) << "the 40 rule";
    EXPECT_EQ(song.layout.systemHeights[1], 30);
}

TEST_F(SystemsTest, PageDrawingState)
{
    auto* staff = new Staff;
    song.AppendStaff(staff);
    auto* first = new StaffItemBar(kBarSingle);
    auto* second = new StaffItemBar(kBarSingle);
    staff->AppendItem(first);
    staff->AppendItem(second);
    staff->pageBreaks = {nullptr, first};
    staff->startsInSegment = 1;
    staff->drawInSegment = 0;

    song.layout.viewMode = 2;
    song.layout.currentPage = 2;
    song.layout.drawingYOffset = 33;
    song.ResetStaffDrawState();
    EXPECT_EQ(staff->drawInSegment, 0) << "page view after page 1 keeps the drawing state";
    song.SetPageStartItems();
    EXPECT_EQ(staff->currentPageItem, first);
    EXPECT_EQ(song.layout.drawingYOffset, 0);
    song.layout.currentPage = 1;
    song.ResetStaffDrawState();
    EXPECT_EQ(staff->drawInSegment, 1);

    song.layout.systemHeights = {100};
    song.layout.defaultSystemHeight = 180;
    song.layout.drawingSystemIndex = 0;
    EXPECT_EQ(song.GetDrawingSystemOffset(), 100);
    song.AdvanceDrawingSystem();
    song.AdvanceDrawingSystem();
    EXPECT_EQ(song.layout.systemHeights, (std::vector<int32_t>{100, 180}));
    EXPECT_EQ(song.layout.drawingSystemIndex, 2);
    EXPECT_EQ(song.layout.drawingYOffset, 280);
    EXPECT_EQ(song.GetDrawingSystemOffset(), 250 + 280);
    song.layout.viewMode = 1;
    EXPECT_EQ(song.GetDrawingSystemOffset(), 0);

    song.DrawSystemStartBar(1);
    EXPECT_EQ(bridge.CountOf("DrawStartBar"), 0u) << "one staff";
    song.AppendStaff(new Staff);
    song.DrawSystemStartBar(1);
    EXPECT_EQ(bridge.CountOf("DrawStartBar"), 1u);
}

TEST_F(SystemsTest, MusicWidthBetweenBeats)
{
    StaffBuilder wide(song);
    StaffBuilder narrow(song);
    wide.Note();
    StaffItem* bar = wide.Bar();
    wide.staff->AppendItem(new StaffItemKeySignature(KeyDefinition{1, 3, 0, 0}, wide.staff));
    StaffItem* note = wide.Note();
    narrow.Note();
    narrow.Bar();
    narrow.Note();
    song.RecalculateTimingAll();
    SpaceBeats(song, 4);
    ASSERT_EQ(bar->beatNumber, 1);
    note->SetX(4);
    StaffItem* key = bar->next;
    // From the key signature after beat 1 up to the note: its width, then
    // the note's offset and accidental (a natural on C in D major).
    ASSERT_GT(note->GetAccidentalWidth(), 0);
    EXPECT_EQ(song.GetMusicWidthBetweenBeats(0, 3), bar->width + key->width + 4 + note->GetAccidentalWidth());
    EXPECT_EQ(song.GetMusicWidthBetweenBeats(3, 3), 0);
    wide.staff->options |= 1u << 7;
    EXPECT_EQ(song.GetMusicWidthBetweenBeats(0, 3), narrow.staff->firstItem->next->next->next->next->width);
}

TEST_F(SystemsTest, FreeSpaceSeesAnItemMovedBeforeWhereTheLastWalkStopped)
{
    StaffBuilder asked(song);
    StaffBuilder other(song);
    asked.Note();
    StaffItem* item = asked.Note();
    asked.Note();
    StaffItem* first = other.Note();
    StaffItem* second = other.Note();
    other.Note();
    auto* key = new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, other.staff);
    other.staff->AppendItem(key);
    song.RecalculateTimingAll();
    SpaceBeats(song, 6);
    // The key signature stands inside the asked item's beat, after its time,
    // but at the end of the chain: the walk meets the later note first.
    key->beatNumber = item->beatNumber;
    key->SetTime(item->GetTime() + 100);
    const int32_t room = song.GetBeatPosition(item->beatNumber + 1) - song.GetBeatPosition(item->beatNumber);
    EXPECT_EQ(song.GetFreeSpaceInBeat(item), room);
    // Moved before the place the last walk stopped, without a new timing pass.
    other.staff->UnlinkItem(key);
    other.staff->LinkItemAfter(first, key);
    EXPECT_EQ(song.GetFreeSpaceInBeat(item), PlainFreeSpace(song, item));
    // The walk goes on from the key signature to the other staff's note of
    // the same beat and time.
    EXPECT_EQ(song.GetFreeSpaceInBeat(item), room - key->CalculateWidth() - second->CalculateWidth());
}
