// The song and staff services that text items and lyrics read: systems and
// beats at a position, the page width, the text font, the scroll offset, the
// lyric line bands and the notes and beats under a point.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

class SongTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        staff = new Staff;
        staff->yPosition = 100;
        song.AppendStaff(staff);
    }

    // Beat b at (b - 1) x 100, with beats from `firstOfSystem1` on in system 1.
    void HundredPointBeats(int last, int firstOfSystem1)
    {
        BeatTable& table = *song.beatTable;
        table.records.assign(static_cast<size_t>(last) + 1, BeatRecord{});
        for (int beat = 1; beat <= last; ++beat) {
            table.records[static_cast<size_t>(beat)].x = (beat - 1) * 100;
            table.records[static_cast<size_t>(beat)].systemIndex = beat >= firstOfSystem1 ? 1 : 0;
        }
    }

    StaffItemNote* AddNote(int32_t x, int32_t system, double frameLeft)
    {
        auto* note = new StaffItemNote(4, 180, 4, staff);
        note->layoutX = x;
        note->systemIndex = system;
        note->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(frameLeft, 80, 12, 12));
        staff->AppendItem(note);
        return note;
    }

    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    Staff* staff = nullptr;
};

} // namespace

TEST_F(SongTextTest, SystemsAtAPosition)
{
    struct Case {
        std::vector<int32_t> starts;
        int32_t x;
        int32_t startOfSystem;
        int32_t firstRunSystem;
    } cases[] = {
        {{0, 400, 800}, -1, 0, 0},
        {{0, 400, 800}, 0, 0, 0},
        {{0, 400, 800}, 399, 0, 0},
        {{0, 400, 800}, 400, 400, 1},
        {{0, 400, 800}, 5000, 400, 1}, // the last start is the end of the music
        {{300}, 500, 0, 0},           // fewer than two systems
        {{}, 500, 0, 0},              // none
    };
    for (const Case& c : cases) {
        song.layout.systemStarts = c.starts;
        EXPECT_EQ(song.GetSystemStartForPosition(c.x), c.startOfSystem) << c.x << " of " << c.starts.size();
        EXPECT_EQ(song.FindSystemInFirstRunForPosition(c.x), c.firstRunSystem) << c.x << " of " << c.starts.size();
    }
    // Starts that fall again after system 1 end the first run there.
    song.layout.systemStarts = {0, 400, 100, 500};
    EXPECT_EQ(song.FindSystemInFirstRunForPosition(450), 1);
    EXPECT_EQ(song.FindSystemInFirstRunForPosition(50), 0);
}

TEST_F(SongTextTest, SystemStartsOutsideTheListAreZero)
{
    song.layout.systemStarts = {0, 400, 800};
    const struct {
        int32_t system;
        int32_t start;
    } cases[] = {{0, 0}, {1, 400}, {2, 800}, {3, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(song.GetSystemStartOrZero(c.system), c.start) << c.system;
    EXPECT_EQ(song.GetSystemStartPosition(3), Song::kPastSystemList);
    song.layout.systemStarts.clear();
    EXPECT_EQ(song.GetSystemStartOrZero(0), 0);
}

TEST_F(SongTextTest, BeatsAndSystemsOfPositions)
{
    HundredPointBeats(8, 4);
    struct Case {
        int32_t x;
        int32_t system;
        int32_t beatInSystem;
        int32_t systemOfPosition;
    } cases[] = {
        {0, 0, 1, 0},
        {150, 0, 2, 0},
        {150, 1, 4, 0},   // system 1 starts at beat 4: nothing before it counts
        {650, 1, 7, 1},
        {300, 1, 4, 1},
        {760, 1, 9, 1},
        // past the table at the default width of 35: beat 9 at 735, 10 at 770
        {800, 1, 10, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(song.GetBeatAtPositionInSystem(c.x, c.system), c.beatInSystem) << c.x << " in " << c.system;
        EXPECT_EQ(song.GetSystemOfPosition(c.x), c.systemOfPosition) << c.x;
    }
    song.beatTable->records[1].x = 50;
    EXPECT_EQ(song.GetSystemOfPosition(20), 0) << "before the first beat";

    delete song.beatTable;
    song.beatTable = nullptr;
    EXPECT_EQ(song.GetBeatAtPositionInSystem(500, 1), 1);
    EXPECT_EQ(song.GetSystemOfPosition(500), 0);
}

TEST_F(SongTextTest, TheNearestBeatLooksPastTheTable)
{
    HundredPointBeats(4, 99); // beat 4 at 300; then 335, 370, 405 ...
    song.beatTable->defaultBeatWidth = 35;
    EXPECT_EQ(song.FindNearestBeatAtPosition(400), 7);
    EXPECT_EQ(song.FindNearestBeatAtPosition(340), 5);
    EXPECT_EQ(song.FindNearestBeatAtPosition(140), 2);
}

TEST_F(SongTextTest, PageWidthInViewUnits)
{
    struct Case {
        double pageWidth;
        int32_t scaling;
        int32_t width;
        float zoom;
    } cases[] = {
        {612, 100, 1224, 1.0f},
        {612, 150, 816, 1.5f},
        {595.3, 75, 1587, 0.75f},
        {612, 0, 1224, 1.0f}, // a scaling of 0 (read from a file) counts as 100
        {612, -20, 1224, 1.0f},
    };
    for (const Case& c : cases) {
        song.layout.pageWidth = c.pageWidth;
        song.layout.scaling = c.scaling;
        const Song::PageWidthAndZoom result = song.GetPageWidthAndZoom();
        EXPECT_EQ(result.width, c.width) << c.scaling;
        EXPECT_FLOAT_EQ(result.zoom, c.zoom) << c.scaling;
    }
}

TEST_F(SongTextTest, TheTextFontIsKeptUntilItsNameOrSizeChanges)
{
    song.fonts.textFontName = L"DejaVu Sans";
    song.fonts.textFontSize = 18;
    const FontRef first = song.GetTextFont();
    ASSERT_TRUE(first);
    EXPECT_EQ(ItemServices::FontPointSize(first), 18);
    EXPECT_EQ(song.GetTextFont(), first);
    song.fonts.textFontSize = 20;
    const FontRef bigger = song.GetTextFont();
    EXPECT_NE(bigger, first);
    EXPECT_EQ(ItemServices::FontPointSize(bigger), 20);
    song.fonts.textFontName = L"No Such Font Anywhere";
    const FontRef fallback = song.GetTextFont();
    ASSERT_TRUE(fallback) << "a name that makes no font gives the system font";
    EXPECT_EQ(ItemServices::FontPointSize(fallback), 20);
}

TEST_F(SongTextTest, TheScrollOffsetIsFetchedAndKept)
{
    EXPECT_EQ(song.FetchScrollOffset(), 0u) << "no notation view: nothing scrolled";
    bridge.Script("GetLeftHidden", int32_t{77});
    EXPECT_EQ(song.FetchScrollOffset(), 77u);
    EXPECT_EQ(song.layout.scrollOffset, 77u);
}

TEST_F(SongTextTest, LyricLineBands)
{
    // Panorama: measured from the first system's height (250 with no list):
    // line n lies strictly between 340 + (n - 2) x 16 and 340 + (n - 1) x 16.
    struct Case {
        float y;
        int32_t line;
    } panorama[] = {{324, 0}, {324.5f, 1}, {339.5f, 1}, {340, 0}, {341, 2}, {371, 3}, {387, 4}, {388, 0}, {500, 0}};
    for (const Case& c : panorama)
        EXPECT_EQ(staff->LyricLineAtY(c.y), c.line) << c.y;

    // Page view: from the top of the system that holds y.
    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 400};
    song.layout.systemHeights = {0, 200};  // system 0 at the page top, system 1 200 below
    const Case page[] = {{80, 1}, {95, 2}, {280, 1}, {295, 2}, {273, 0}};
    for (const Case& c : page)
        EXPECT_EQ(staff->LyricLineAtY(c.y), c.line) << c.y;

    staff->lyricLineCount = 0;
    EXPECT_EQ(staff->LyricLineAtY(80), 0);
}

TEST_F(SongTextTest, AnchorNotesNearAnX)
{
    song.layout.systemStarts = {0, 400};
    StaffItemNote* a = AddNote(100, 0, 100);
    StaffItemNote* b = AddNote(200, 0, 200);
    StaffItemNote* c = AddNote(420, 1, 60);
    StaffItemNote* d = AddNote(500, 1, 140.9f);
    StaffItemNote* tied = AddNote(520, 1, 142);
    tied->SetTiedBackward(true);
    struct Case {
        int32_t system;
        float x, offset;
        StaffItem* note;
    } cases[] = {
        {1, 150, 0, d},    // the tied note takes no syllable
        {1, 140, 0, d},    // frame left 140.9 cut to 140
        {1, 100, 0, c},
        {1, 50, 0, nullptr},
        {0, 150, 0, a},
        {0, 1000, 0, b},   // the next system ends the walk
        {0, 1000, 150, b}, // from the first item at 150 on
        {0, 150, 150, nullptr},
        {2, 1000, 0, nullptr}, // a system past the list has no items
    };
    for (const Case& k : cases)
        EXPECT_EQ(staff->FindAnchorNoteNearX(k.system, k.x, k.offset), k.note)
            << k.system << " " << k.x << " " << k.offset;
}

TEST_F(SongTextTest, BeatAndItemUnderAPoint)
{
    HundredPointBeats(10, 6);
    song.layout.firstSystemLeftMargin = 250; // 36 points
    bridge.Script("GetLeftHidden", int32_t{64});
    EXPECT_EQ(staff->BeatAtPoint(172.9, 50), 3) << "panorama: 64 + 172 - 36 = 200";
    EXPECT_EQ(staff->GetBeatPosition(3), 200);

    song.layout.viewMode = 2;
    song.layout.systemStarts = {0, 400};
    song.layout.systemHeights = {0, 200};  // system 0 at the page top, system 1 200 below
    EXPECT_EQ(staff->BeatAtPoint(150.5, 250), 6) << "page: system 1 starts at 400";
    EXPECT_EQ(staff->BeatAtPoint(150.5, 50), 2);

    // System tops sum the advances up to the system: system 0 at 0, 1 at 200.
    song.layout.systemHeights = {0, 200, 220};
    StaffItemNote* first = AddNote(100, 0, 100);
    // A bar line ends system 0's items, so that a point right of the first
    // note still names it.
    auto* bar = new StaffItemBar(kBarSingle);
    bar->SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(150, 80, 4, 48));
    staff->AppendItem(bar);
    StaffItemNote* second = AddNote(500, 1, 100);
    struct Case {
        double x, y;
        StaffItem* item;
    } cases[] = {{99, 50, first}, {109, 50, first}, {98, 50, nullptr}, {110, 50, nullptr},
                 {104, 250, second}, {300, 250, nullptr}};
    for (const Case& c : cases)
        EXPECT_EQ(staff->ItemAtPoint(c.x, c.y), c.item) << c.x << "," << c.y;

    Staff alone;
    EXPECT_EQ(alone.BeatAtPoint(100, 100), 1);
    EXPECT_EQ(alone.GetBeatPosition(3), 0);
}
