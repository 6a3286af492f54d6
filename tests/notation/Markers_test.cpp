// Where the markers over the score go, worked by hand from the song's
// numbers: the beat rectangles in panorama and page view, the rectangle a
// play takes at its beat, the insertion caret's conditions and places, and
// the drag steps of a page-view system handle.

#include "notation/Markers.h"

#include "core/items/StaffItem.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayRecord.h"
#include "tests/support/GeometryCompare.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct MarkersFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Song song;
    Staff* upper = nullptr;
    Staff* lower = nullptr;

    MarkersFixture()
    {
        upper = song.AddStaff(0);
        lower = song.AddStaff(0);
        upper->SetYPosition(100);
        lower->SetYPosition(180);
        song.timing.songLengthBeats = 4;
        // Beats 1 to 5 at 0, 100, ... 400.
        for (int beat = 1; beat <= 5; ++beat)
            song.beatTable->records[static_cast<size_t>(beat)].x = 100 * (beat - 1);
        song.layout.systemHeights = {150, 200, 250};
    }
};

Platform::CGRect CGRectOf(double x, double y, double w, double h) { return {{x, y}, {w, h}}; }

} // namespace

// ---- beat rectangles ----------------------------------------------------------------------------

TEST_F(MarkersFixture, PanoramaRectanglesSpanTheStavesFromBeatOneToOnePastTheEnd)
{
    song.layout.viewMode = 1;
    // The first system's margin: 144 x 500 / 1000 = 72; y = 100 + 150 - 91; h = 180 - 100 + 48.
    const std::vector<Platform::CGRect> rects = FillBeatMarkerRects(&song, nullptr);
    ASSERT_EQ(rects.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rects[static_cast<size_t>(i)], CGRectOf(72 + 100 * i, 159, 8, 128)) << "beat " << i + 1;
    EXPECT_EQ(BeatMarkerRectAt(rects, 4), CGRectOf(472, 159, 8, 128));
    EXPECT_EQ(BeatMarkerRectAt(rects, 5), Platform::CGRect{});
    EXPECT_EQ(BeatMarkerRectAt(rects, -1), Platform::CGRect{});

    // Limited to the lower staff: 48 high at that staff.
    const std::vector<Platform::CGRect> limited = FillBeatMarkerRects(&song, lower);
    ASSERT_EQ(limited.size(), 5u);
    for (const Platform::CGRect& rect : limited) {
        EXPECT_EQ(rect.size.height, 48);
        EXPECT_EQ(rect.origin.y, 180 + 150 - 91);
    }
}

TEST_F(MarkersFixture, LengthsAndMissingPartsGiveTheirCounts)
{
    song.timing.songLengthBeats = 0;
    EXPECT_EQ(FillBeatMarkerRects(&song, nullptr).size(), 1u);
    song.timing.songLengthBeats = -1;
    EXPECT_TRUE(FillBeatMarkerRects(&song, nullptr).empty());
    // The length is a 16-bit count: 65535 reads as -1.
    song.timing.songLengthBeats = 65535;
    EXPECT_TRUE(FillBeatMarkerRects(&song, nullptr).empty());
    EXPECT_TRUE(FillBeatMarkerRects(nullptr, nullptr).empty());
    Song empty;
    EXPECT_TRUE(FillBeatMarkerRects(&empty, nullptr).empty());
}

TEST_F(MarkersFixture, PageViewRectanglesStandInTheirSystemsOnThePage)
{
    song.layout.viewMode = 2;
    song.layout.systemLeftMargin = 250;              // 144 x 250 / 1000 = 36 after the first system
    song.layout.systemStarts = {0, 200, 400};        // two systems, the music ends at 400
    song.layout.pageFirstSystems = {0};
    for (int beat = 1; beat <= 5; ++beat)
        song.beatTable->records[static_cast<size_t>(beat)].systemIndex = beat < 3 ? 0 : 1;
    const std::vector<Platform::CGRect> rects = FillBeatMarkerRects(&song, nullptr);
    ASSERT_EQ(rects.size(), 5u);
    // System 0 lies 150 down the page, system 1 another 200: y = 100 - 91 + 150 and + 350.
    EXPECT_EQ(rects[0], CGRectOf(72, 159, 8, 128));
    EXPECT_EQ(rects[1], CGRectOf(172, 159, 8, 128));
    // Later systems start at their own margin and add the clef and key area.
    EXPECT_EQ(rects[2], CGRectOf(36 + 0 + song.GetSystemHeaderWidth(3), 359, 8, 128));
    EXPECT_EQ(rects[3], CGRectOf(36 + 100 + song.GetSystemHeaderWidth(4), 359, 8, 128));
    // The end of the music counts into the last system.
    EXPECT_EQ(rects[4], CGRectOf(36 + 200 + song.GetSystemHeaderWidth(5), 359, 8, 128));
}

TEST_F(MarkersFixture, APlayTakesTheRectangleBeforeItsBeatAndNeverTheLast)
{
    song.layout.viewMode = 1;
    const std::vector<Platform::CGRect> rects = FillBeatMarkerRects(&song, nullptr);
    PlayRecord record;
    struct Case {
        int32_t mode;
        int32_t beat;
        std::optional<double> x;
    };
    const Case cases[] = {
        {1, 1, 72}, {1, 4, 372}, {7, 2, 172},
        {1, 5, std::nullopt},   // beat L + 1: the last rectangle stays unused
        {1, 0, std::nullopt}, {1, -3, std::nullopt}, {8, 2, std::nullopt}, {9, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        record.playMode = c.mode;
        record.currentBeat = c.beat;
        const std::optional<Platform::CGRect> rect = BeatMarkerRectForPlay(rects, &record);
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " beat " + std::to_string(c.beat));
        ASSERT_EQ(rect.has_value(), c.x.has_value());
        if (rect) {
            EXPECT_EQ(rect->origin.x, *c.x);
        }
    }
    EXPECT_FALSE(BeatMarkerRectForPlay(rects, nullptr));
    EXPECT_FALSE(BeatMarkerRectForPlay({}, &record));
}

TEST_F(MarkersFixture, AMarkerLimitedToAStaffStandsAtItInSystemZero)
{
    EXPECT_EQ(BeatMarkerTargetY(*upper), 100 - 91 + 150);
    song.layout.systemHeights.clear();   // 250 past the list
    EXPECT_EQ(BeatMarkerTargetY(*lower), 180 - 91 + 250);
}

// ---- insertion caret ----------------------------------------------------------------------------

TEST_F(MarkersFixture, TheCaretShowsOnlyOnAShownEditableStaffOfASongNotPrinting)
{
    const int32_t id = upper->staffId;
    upper->flags |= kStaffEditable;
    struct Case {
        const char* name;
        void (*change)(Song&, Staff&);
        bool shown;
    };
    const Case cases[] = {
        {"as it is", [](Song&, Staff&) {}, true},
        {"printing", [](Song& s, Staff&) { s.layout.printing = 1; }, false},
        {"suppressed", [](Song& s, Staff&) { s.options.fetch_or(kSongExampleLayout); }, false},
        {"hidden staff", [](Song&, Staff& t) { t.options |= Staff::kOptionHidden; }, false},
        {"edit-locked staff", [](Song&, Staff& t) { t.flags |= kStaffEditLocked; }, false},
        {"not editable", [](Song&, Staff& t) { t.flags &= ~uint32_t{kStaffEditable}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song fresh;
        Staff* staff = fresh.AddStaff(0);
        staff->flags |= kStaffEditable;
        c.change(fresh, *staff);
        EXPECT_EQ(InsertionPointShown(&fresh, staff->staffId), c.shown);
        EXPECT_EQ(InsertionPointStartPosition(&fresh, staff->staffId).has_value(), c.shown);
    }
    EXPECT_FALSE(InsertionPointShown(nullptr, id));
    EXPECT_FALSE(InsertionPointShown(&song, 999));
    EXPECT_TRUE(InsertionPointShown(&song, id));
}

TEST_F(MarkersFixture, TheCaretStartsAfterTheInsertionItemOrAtSystemZero)
{
    upper->flags |= kStaffEditable;
    // Without an insertion item: x 0, in system 0 (150 high): 150 + 100 - 103.
    upper->insertionItem = nullptr;
    EXPECT_EQ(InsertionPointStartPosition(&song, upper->staffId), (Platform::CGPoint{0, 147}));

    const std::vector<StaffItem*> items = TestSupport::WriteScore(*upper, "clef q q");
    StaffItem* note = items.back();
    note->SetFrame(50.7, 90, 12, 30);
    note->systemHeight = 300;
    upper->insertionItem = note;
    const Platform::CGPoint start = *InsertionPointStartPosition(&song, upper->staffId);
    EXPECT_EQ(start.x, 50 + note->CalculateWidth());
    EXPECT_EQ(start.y, 300 + 100 - 103);

    // Moved: after the drawn width and one more.
    const Platform::CGPoint moved = *InsertionPointMovePosition(&song, upper->staffId);
    EXPECT_EQ(moved.x, 50 + note->GetDrawWidth() + 1);
    EXPECT_EQ(moved.y, 297);
}

TEST_F(MarkersFixture, AMovedCaretWithoutAnItemGoesToTheFirstItemOrTheMargin)
{
    // A locked staff still takes a moved caret; a hidden one does not.
    upper->flags |= kStaffEditLocked;
    upper->insertionItem = nullptr;
    const double pageTop = song.GetCurrentPageTop();
    EXPECT_EQ(InsertionPointMovePosition(&song, upper->staffId), (Platform::CGPoint{72, pageTop + 100 - 103}));

    const std::vector<StaffItem*> items = TestSupport::WriteScore(*upper, "clef q");
    items.front()->SetFrame(20.9, 0, 10, 10);
    // Nothing before the insertion point.
    upper->insertionItem = nullptr;
    upper->insertionIndex = 0;
    EXPECT_EQ(InsertionPointMovePosition(&song, upper->staffId)->x, 20);

    upper->options |= Staff::kOptionHidden;
    EXPECT_FALSE(InsertionPointMovePosition(&song, upper->staffId));
    EXPECT_FALSE(InsertionPointMovePosition(&song, 999));
    EXPECT_FALSE(InsertionPointMovePosition(nullptr, upper->staffId));
}

TEST(Markers, BlinksAlternateTheCaretsAlpha)
{
    EXPECT_FLOAT_EQ(InsertionPointAlpha(true), 0.7f);
    EXPECT_FLOAT_EQ(InsertionPointAlpha(false), 0.2f);
}

// ---- system handles -------------------------------------------------------------------------------

TEST_F(MarkersFixture, HandleStepsFollowTheLimitsOfTheirSystems)
{
    song.layout.viewMode = 2;
    song.layout.pageFirstSystems = {0, 2};
    struct Case {
        const char* name;
        int32_t page;
        SystemHandleStep step;
        bool stopped;
        bool applies;
        int32_t system;
    };
    const Case cases[] = {
        // The first handle dragged up stops once its top (before the step) is above 40.
        {"first, up past 40", 1, {0, 30, -5, 1, 0}, true, false, 0},
        {"first, up to 40", 1, {0, 45, -5, 1, 0}, false, true, 0},
        {"first, still", 1, {0, 20, 0, 1, 0}, true, false, 0},
        {"down always", 1, {1, 10, 7, 1, 0}, false, true, 1},
        // Handle 1 goes no higher than system 0's place on the page (150 at zoom 1).
        {"second, up within", 1, {1, 200, -5, 1, 0}, false, true, 1},
        {"second, up past the limit", 1, {1, 200, -15, 1, 0}, false, false, 1},
        {"second, already at the limit", 1, {1, 190, -1, 1, 0}, false, false, 1},
        {"second, scrolled", 1, {1, 100, -5, 1, 100}, false, true, 1},
        {"second, zoom 2 past the limit", 1, {1, 200, -5, 2, 0}, false, false, 1},
        {"second, zoom 2 within", 1, {1, 400, -50, 2, 0}, false, true, 1},
        // Page 2 starts at system 2: handle 1 is system 3, its limit the page's own first system.
        {"page 2, second, up", 2, {1, 50, -5, 1, 0}, false, true, 3},
        // Every page's first system stands at system 0's advance: the first handle moves that.
        {"page 2, first, down", 2, {0, 50, 5, 1, 0}, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        song.layout.currentPage = c.page;
        const SystemHandleOutcome outcome = DecideSystemHandleStep(&song, c.step);
        EXPECT_EQ(outcome.stopped, c.stopped);
        EXPECT_EQ(outcome.applies, c.applies);
        if (!c.stopped) {
            EXPECT_EQ(outcome.system, c.system);
        }
    }
}
