// Panorama and page view: the switch and what it asks of the view, the
// centring of a short example, the drawing clip, page turning and the
// scroll to the play start.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/Duration.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Members are built in declaration order, so the recording hub is installed before the song is
// constructed and stays installed until after the song is destroyed. Whatever the song asks of the
// view at any point of its life therefore lands in the recorder, and a second Song made inside a
// test reports to the same one.
struct ViewModes : ::testing::Test {
    RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;

    // Gives the arguments of the latest call only, so earlier calls to the same operation do not
    // disturb a check. An operation that was not called gives an empty list, which makes a
    // comparison with expected arguments fail instead of reading past the end.
    std::vector<std::string> Args(const std::string& operation) const
    {
        const auto calls = bridge.CallsTo(operation);
        return calls.empty() ? std::vector<std::string>{} : calls.back().args;
    }
};

} // namespace

TEST_F(ViewModes, PageViewSizesTheViewAndShowsItsControls)
{
    // Bit 18 lets the switch overwrite both left margins with the saved one. The saved margin and
    // the page get unusual values here, so that 321 and page 1 below can only come from the
    // switch.
    song.options = 1u << 18;
    song.layout.savedLeftMargin = 321;
    song.layout.currentPage = 4;
    song.SetViewMode(2);
    EXPECT_EQ(song.layout.viewMode, 2);
    EXPECT_EQ(Args("ChangeViewSize"), (std::vector<std::string>{"1468.8", "2376"}));
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 321);
    EXPECT_EQ(song.layout.systemLeftMargin, 321);
    EXPECT_EQ(song.layout.currentPage, 1);
    EXPECT_EQ(Args("SetPageControlHidden"), (std::vector<std::string>{"false"}));
    EXPECT_EQ(Args("SetScrollControlsHidden"), (std::vector<std::string>{"true"}));
    EXPECT_EQ(Args("SetRightMarginControlHidden"), (std::vector<std::string>{"false"}));
    EXPECT_EQ(song.layout.relayoutAgain, 0) << "the relayout that ends the switch has taken the request";
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(bridge.CountOf("ResetScroll"), 1u);

    // Without bit 18 the margins stay.
    Song plain;
    // This song keeps bit 18 clear, and 700 has to survive the same switch that gave the first
    // song 321.
    plain.layout.firstSystemLeftMargin = 700;
    plain.SetViewMode(2);
    EXPECT_EQ(plain.layout.firstSystemLeftMargin, 700);
}

// Any mode other than 2 that is tried here counts as panorama: 7 is stored as 1, and asking for it
// while already in panorama is no change at all.
TEST_F(ViewModes, SameModeChangesNothingAndOtherModesArePanorama)
{
    // Drops what the setup may have recorded, so that the empty list below speaks only for the two
    // switches.
    bridge.ClearCalls();
    song.SetViewMode(1);
    song.SetViewMode(7);
    EXPECT_TRUE(bridge.Calls().empty()) << "panorama already: not even the scroll";
    song.SetViewMode(2);
    bridge.ClearCalls();
    song.SetViewMode(7);
    EXPECT_EQ(song.layout.viewMode, 1);
    EXPECT_EQ(Args("SetRightMarginControlHidden"), (std::vector<std::string>{"true"}));
    EXPECT_EQ(song.layout.pageLayoutPending, 1);
}

// Bit 26 of the flags marks an item as automatic. Of the two bars only the one carrying it is
// removed on the way to panorama, so one item stays.
TEST_F(ViewModes, LeavingPageViewRemovesTheAutomaticItems)
{
    auto* staff = new Staff;
    song.AppendStaff(staff);
    staff->AppendItem(new StaffItemBar(kBarSingle));
    auto* automatic = new StaffItemBar(kBarStartRepeat);
    automatic->flags |= 1u << 26;
    staff->AppendItem(automatic);
    // The mode is written directly, without the work of a switch, so that SetViewMode(1) is a real
    // change and finds the automatic bar still in place.
    song.layout.viewMode = 2;
    song.SetViewMode(1);
    EXPECT_EQ(staff->itemCount, 1u);
    // A switch to panorama leaves this flag at 1, so it is cleared to show that the next switch
    // raises it by itself.
    song.layout.pageLayoutPending = 0;
    song.SetViewMode(2);
    EXPECT_EQ(song.layout.pageLayoutPending, 1) << "leaving panorama lays the pages out again";
}

// Margins are stored in thousandths of 144 units. The view is 800 wide and the header takes 100;
// the expected values work with 660, so another 40 stays free. A staff of 300 leaves 360, half of
// it is 180, and 180 / 144 x 1000 is 1250.
TEST_F(ViewModes, CentringAShortExample)
{
    auto* staff = new Staff;
    song.AppendStaff(staff);
    staff->layoutWidth = 300;
    song.options = (1u << 0) | (1u << 18);
    bridge.Script("GetZoomFactor", 1.0f);
    bridge.Script("NotationScrollViewFrame", Platform::CGSize{800, 500});
    bridge.Script("HeaderViewFrame", Platform::CGSize{100, 500});
    song.CenterMusicInPanorama();
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 1250);  // trunc((660 - 300) x 0.5 / 1 / 144 x 1000)
    EXPECT_EQ(song.layout.systemLeftMargin, 1250);
    EXPECT_EQ(Args("SetLeftMarginControlHidden"), (std::vector<std::string>{"true"}));

    // The first-system margin query centres until a margin was dragged.
    staff->layoutWidth = 500;
    // Half of 160 is 80, which makes 555.55 thousandths and is cut to 555. The query thus returns
    // 79.92 and not 80, because it goes through the stored whole number.
    EXPECT_FLOAT_EQ(song.GetFirstSystemLeftMargin(), 144 * 555 / 1000.0f);  // (660 - 500) x 0.5 / 144 x 1000
    // With the flag set, the query no longer centres: a width of 300 would give 1250 again, yet
    // the margin stays at 555.
    song.layout.leftMarginAdjusted = 1;
    staff->layoutWidth = 300;
    EXPECT_FLOAT_EQ(song.GetFirstSystemLeftMargin(), 144 * 555 / 1000.0f);

    // Music wider than the room takes the saved margin.
    song.layout.savedLeftMargin = 444;
    // The adjusted flag is still 1 here, so it holds back the query but not this direct call,
    // which still writes the margin.
    staff->layoutWidth = 700;
    song.CenterMusicInPanorama();
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 444);
}

// Three conditions must hold together: at least 300 items, panorama, and no playback. Each step
// changes one of them, and playback is switched off again before the mode changes so that page
// view alone explains the last result.
TEST_F(ViewModes, ClipOnlyLongSongsInPanoramaWhileNotPlaying)
{
    song.layout.totalItemCount = 299;
    EXPECT_FALSE(song.ShouldClipDrawingToView());
    song.layout.totalItemCount = 300;
    EXPECT_TRUE(song.ShouldClipDrawingToView());
    bridge.Script("IsNotationPlaying", true);
    EXPECT_FALSE(song.ShouldClipDrawingToView());
    bridge.Script("IsNotationPlaying", false);
    song.layout.viewMode = 2;
    EXPECT_FALSE(song.ShouldClipDrawingToView());
}

TEST_F(ViewModes, GoToPageRaisesAFirstSystemThatStartsTooHigh)
{
    song.layout.viewMode = 2;
    song.layout.pageHeight = 100;  // 200 view units
    song.layout.pageCount = 3;
    song.layout.pageFirstSystems = {0, 1, 2};
    song.layout.systemHeights = {45, 125, 300};
    // The recorded relayout range is made to run from beat 1 to the end of the song.
    song.layout.lastRelayoutFirstBeat = 1;
    song.layout.lastRelayoutLastBeat = song.timing.songLengthBeats = 9;
    song.GoToPage(2);
    EXPECT_EQ(song.layout.currentPage, 2);
    EXPECT_EQ(song.layout.pageStartSystem, 1);
    // Every page's first system stands at system 0's advance.
    EXPECT_EQ(song.layout.systemHeights, (std::vector<int32_t>{50, 125, 300})) << "a top of 45 becomes 50";
    EXPECT_EQ(song.GetSystemTop(1), 50);
    EXPECT_EQ(song.GetPublishedPageTop(), 50);
    EXPECT_EQ(Args("SetPageNumber"), (std::vector<std::string>{"2"}));

    // Page 2 is already the current one, 4 lies past the page count of 3, and 0 lies before the
    // first page. Each request is dropped before anything reaches the view.
    bridge.ClearCalls();
    song.GoToPage(2);
    song.GoToPage(4);
    song.GoToPage(0);
    EXPECT_TRUE(bridge.Calls().empty());
    EXPECT_EQ(song.layout.currentPage, 2);
}

// Page 3 reached from page 1, the systems of page 2 and 3 not drawn yet:
// they stand where drawing the pages in turn puts them, each with the
// default advance of 250, not a page further down.
TEST_F(ViewModes, APageReachedByAJumpPlacesItsSystemsAsThePagesDrawnInTurnDo)
{
    song.layout.viewMode = 2;
    song.layout.pageHeight = 500;  // 1000 view units: four systems a page
    song.layout.pageCount = 3;
    song.layout.pageFirstSystems = {0, 4, 8};
    song.layout.systemStarts = std::vector<int32_t>(12, 0);
    // Only four of the twelve systems have an advance; the other eight must be filled in before
    // page 3 can be placed.
    song.layout.systemHeights = {100, 250, 250, 250};  // page 1 drawn
    song.layout.lastRelayoutFirstBeat = 1;
    song.layout.lastRelayoutLastBeat = song.timing.songLengthBeats = 9;
    song.GoToPage(3);
    // The two full pages cancel the eight advances: 100 + 2000 - 2000 is 100, the same top as on
    // page 1. System 11 stands three advances lower, at 850.
    EXPECT_EQ(song.GetSystemTop(8), 100 + 8 * 250 - 2 * 1000);
    EXPECT_EQ(song.GetSystemTop(11), 100 + 11 * 250 - 2 * 1000);
    EXPECT_EQ(song.GetPublishedPageTop(), 100);
    // Going back must give page 2 the same places, 100 for its first system and 850 for its last.
    song.GoToPage(2);
    EXPECT_EQ(song.GetSystemTop(4), 100 + 4 * 250 - 1000);
    EXPECT_EQ(song.GetSystemTop(7), 100 + 7 * 250 - 1000);
}

TEST_F(ViewModes, ScrollToPlayStartTurnsToThePageOfThePlayFromBeat)
{
    auto* staff = new Staff;
    song.AppendStaff(staff);
    song.longestStaff = staff;
    std::vector<StaffItem*> notes;
    for (int i = 0; i < 12; ++i) {
        auto* note = new StaffItemNote(kQuarter, 180, kQuarter, staff);
        staff->AppendItem(note);
        notes.push_back(note);
    }
    // Timing comes first, because the song length and the beat of the tenth note are read from its
    // results further down.
    song.RecalculateTimingAll();
    song.layout.viewMode = 2;
    song.layout.pageCount = 3;
    song.layout.pageFirstSystems = {0, 1, 2};
    song.layout.systemHeights = {300, 300, 300};
    // Fixed page breaks, which the page layout keeps and the re-index reads.
    for (StaffItem* at : {notes[3], notes[7]})
        at->flags |= 0xfu << 16;
    staff->ReindexItems();
    song.layout.lastRelayoutFirstBeat = 1;
    song.layout.lastRelayoutLastBeat = song.timing.songLengthBeats;
    // The tenth note comes after both page breaks, so its beat belongs to the third page.
    song.playback.playFromBeat = static_cast<uint16_t>(notes[9]->beatNumber);
    song.ScrollToPlayStart();
    EXPECT_EQ(song.layout.currentPage, 3);

    // A play-from beat past the music stays on the last page.
    song.layout.currentPage = 1;
    // The page was put back to 1, so ending on 3 shows that a beat far beyond the twelve notes
    // still turns the page.
    song.playback.playFromBeat = 30000;
    song.ScrollToPlayStart();
    EXPECT_EQ(song.layout.currentPage, 3);
}

TEST_F(ViewModes, ScrollToPlayStartInPanorama)
{
    // A margin of 0 keeps the left margin out of the numbers below.
    song.layout.firstSystemLeftMargin = 0;
    song.playback.playFromBeat = 2;
    // The table must reach beat 2 before its record can be written.
    song.beatTable->EnsureBeats(4);
    song.beatTable->records[2].x = 50;
    song.ScrollToPlayStart();
    EXPECT_EQ(bridge.CountOf("ScrollContentViewToPoint"), 0u) << "the start is in sight";
    EXPECT_EQ(bridge.CountOf("SetLeftHidden"), 0u);

    bridge.ClearCalls();
    song.beatTable->records[2].x = 500;
    song.ScrollToPlayStart();
    // The scroll stops 60 short of the beat, 500 - 60 = 440, which leaves some room to the left of
    // the play start.
    EXPECT_EQ(Args("ScrollContentViewToPoint"), (std::vector<std::string>{"440", "0"}));
    EXPECT_EQ(Args("SetNotationPlayStartPoint"), (std::vector<std::string>{"440", "0"}));

    // A start already in sight does not scroll.
    bridge.ClearCalls();
    // With the content already scrolled to 450, the beat at 500 lies inside the view.
    bridge.Script("GetContentXOffset", int32_t{450});
    song.ScrollToPlayStart();
    EXPECT_EQ(bridge.CountOf("ScrollContentViewToPoint"), 0u);
}

// A change of orientation swaps width and height, so 500 by 700 becomes 700 by 500. Asking for
// landscape twice must not swap them back.
TEST_F(ViewModes, PageSizeAndOrientation)
{
    song.SetPageSize(500, 700);
    EXPECT_EQ(Args("ChangeViewSize"), (std::vector<std::string>{"500", "700"}));
    song.SetPageOrientation(true);
    EXPECT_EQ(song.layout.pageWidth, 700);
    EXPECT_EQ(song.layout.pageHeight, 500);
    EXPECT_EQ(song.layout.landscape, 1);
    song.SetPageOrientation(true);
    EXPECT_EQ(song.layout.pageWidth, 700) << "the same orientation changes nothing";
    song.SetPageOrientation(false);
    EXPECT_EQ(song.layout.pageWidth, 500);
}

// Configuring fits the view to the mode the song is already in. In panorama it also returns to
// page 1, while in page view it leaves page and margins alone, unlike SetViewMode.
TEST_F(ViewModes, ConfigureSizesWithoutSwitching)
{
    auto* staff = new Staff;
    song.AppendStaff(staff);
    staff->SetYPosition(600);
    staff->layoutWidth = 900;
    song.layout.zoom = 2.0f;
    song.layout.currentPage = 3;
    bridge.Script("GetBoundsRect", Platform::CGRect{{0, 0}, {400, 250}});
    song.ConfigureViewForViewMode();
    EXPECT_EQ(Args("ChangeViewSize"), (std::vector<std::string>{"1100", "300"})) << "lowest y 600 at zoom 2";
    EXPECT_EQ(song.layout.currentPage, 1);
    EXPECT_EQ(Args("SetPageControlHidden"), (std::vector<std::string>{"true"}));
    EXPECT_EQ(Args("SetScrollControlsHidden"), (std::vector<std::string>{"false"}));

    // Writing the mode directly avoids the switch and its resets. Bit 18 is set below because it
    // is what permits a margin reset, so 123 surviving means that configuring does not attempt
    // one.
    song.layout.viewMode = 2;
    song.layout.currentPage = 3;
    song.layout.firstSystemLeftMargin = 123;
    song.options = 1u << 18;
    song.ConfigureViewForViewMode();
    EXPECT_EQ(Args("ChangeViewSize"), (std::vector<std::string>{"1468.8", "2376"}));
    EXPECT_EQ(song.layout.currentPage, 3) << "no page reset";
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 123) << "no margin reset";
}
