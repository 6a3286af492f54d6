// Following the play position: the scroll requests of the play, record and
// resume ticks in both view modes, and the page turns of page view, as
// tables of hand-worked cases.

#include "notation/PlayFollow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Checks when the follow functions ask for a scroll or a page turn as the play position moves.
// View packs a case's numbers into a FollowView, the follow function returns an optional request,
// and Describe turns it and the expected one into text to compare. Panorama calls take all they
// need as arguments, while PageFollow also reads a SystemSnapshot and writes to a PageFollowState,
// so where one state serves several calls their order matters.
FollowView View(double width, float zoom, double cx = 0, double cy = 0, double leftHidden = 0, double unscaled = 0,
                double height = 400)
{
    FollowView view;
    view.width = width;
    view.height = height;
    view.zoom = zoom;
    view.cx = cx;
    view.cy = cy;
    view.leftHidden = leftHidden;
    view.unscaledX = unscaled;
    return view;
}

// Comparing text puts readable values in a failure message and keeps "none" apart from a real
// request. std::to_string prints six decimals, so smaller differences do not show.
std::string Describe(const std::optional<ScrollRequest>& request)
{
    if (!request)
        return "none";
    return "(" + std::to_string(request->x) + ", " + std::to_string(request->y) + ", " +
           std::to_string(request->duration) + ")";
}

std::optional<ScrollRequest> Req(double x, double y, float duration) { return ScrollRequest{x, y, duration}; }

} // namespace

TEST(PlayFollow, RightLimitTruncatesEachStep)
{
    // 800 wide at zoom 1: 133 + 533 = 666, less k.
    EXPECT_EQ(RightLimit(View(800, 1), 100, 0), 566);
    EXPECT_EQ(RightLimit(View(800, 1), 150, 0), 516);
    // Zoom 2, cx 100, hidden 50, margin 72 / 2: trunc(50 + 233.33 / 2) = 166,
    // trunc(166 + 266.67) = 432, - 150 = 282, - 36 = 246.
    EXPECT_EQ(RightLimit(View(800, 2, 100, 0, 50), 150, 36), 246);
}

TEST(PlayFollow, PanoramaRequestsByTick)
{
    struct Case {
        const char* what;
        FollowTick tick;
        FollowView view;
        int32_t x;
        int32_t previousX;
        // Play and resume drop a goal close to this point: 600 against 550 and 516 against 450
        // give no request, while record still asks for 50 against 40.
        double scrollPointX;
        double margin;
        std::optional<ScrollRequest> expected;
    };
    // The play limit at zoom 1 is 800 * 3 / 4 = 600 and must be exceeded: 600 stays, 601 asks for
    // 600. At zoom 2 it is 200 + 600 / 2 = 500. An x below previousX is a jump back, where the
    // goal is x itself. Record at zoom 2 has the limit 432 - 100 - 36 = 296, so x 300 passes it
    // and the request is 296 * 2 = 592.
    const std::vector<Case> cases = {
        {"play passes three quarters of 800", FollowTick::Play, View(800, 1, 0, 12), 601, 599, 0, 0, Req(600, 12, 0.8f)},
        {"play at the limit stays", FollowTick::Play, View(800, 1), 600, 599, 0, 0, std::nullopt},
        {"play jumps back with a repeat", FollowTick::Play, View(800, 1, 0, 5), 300, 900, 0, 0, Req(300, 5, 0.8f)},
        {"play jumps back near the start point", FollowTick::Play, View(800, 1), 150, 900, 100, 0, std::nullopt},
        {"play jumps back to the left edge", FollowTick::Play, View(800, 1), 90, 500, 0, 0, std::nullopt},
        {"play limit counts the unscaled offset at zoom 2", FollowTick::Play, View(800, 2, 0, 0, 0, 200), 501, 400, 0,
         0, Req(500, 0, 0.8f)},
        {"play goal near where the play started", FollowTick::Play, View(800, 1), 601, 599, 550, 0, std::nullopt},
        {"record passes R(100)", FollowTick::Record, View(800, 1, 0, 7), 567, 560, 0, 0, Req(566, 7, 1.0f)},
        {"record at zoom 2 asks in view units", FollowTick::Record, View(800, 2, 100, 0, 50), 300, 290, 0, 36,
         Req(592, 0, 1.0f)},
        {"record jumps back without the near test", FollowTick::Record, View(800, 1), 50, 400, 40, 0,
         Req(50, 0, 1.0f)},
        {"record inside the limit", FollowTick::Record, View(800, 1), 400, 390, 0, 0, std::nullopt},
        {"resume passes R(150)", FollowTick::Resume, View(800, 1, 0, 3), 517, 517, 0, 0, Req(516, 3, 0.8f)},
        {"resume goal near the start point", FollowTick::Resume, View(800, 1), 517, 517, 450, 0, std::nullopt},
        {"resume never follows back", FollowTick::Resume, View(800, 1), 200, 900, 0, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(PanoramaFollow(c.tick, c.view, c.x, c.previousX, c.scrollPointX, c.margin)),
                  Describe(c.expected))
            << c.what;
}

namespace {

// Three pages of 20 beats each, ten beats a system, systems 200 apart.
SystemSnapshot ThreePages()
{
    SystemSnapshot s;
    s.viewMode = 2;
    s.pageCount = 3;
    s.currentPage = 1;
    s.pageWidth = 600;
    s.pageHeight = 1000;
    s.drawingSystemHeight = 180;
    // Index p holds the first beat of page p, so beats 20 to 39 lie on page 2. The 60 after page
    // 3's entry ends that page and gives a lookup of page + 1 a value there.
    s.pageFirstBeats = {1, 1, 20, 40, 60, 60};
    for (int beat = 0; beat <= 62; ++beat)
        s.beatSystems.push_back(beat / 10);
    for (int system = 0; system < 7; ++system) {
        s.systemTops.push_back(100 + 200 * system);
        s.systemHeights.push_back(200);
    }
    return s;
}

} // namespace

TEST(PlayFollow, PageTurnsForwardOnceAndGrowsTheLimitOnTheLastPage)
{
    const SystemSnapshot systems = ThreePages();
    PageFollowState state{1, 0, 0};
    // Beat 20 is the first beat of page 2, so reaching it is enough to turn. The next limit
    // becomes page 3's first beat, 40, and the system height is the snapshot's 180 times the zoom
    // of 2.
    PageFollowResult turned = PageFollow(FollowTick::Play, View(800, 2), systems, state, 20, 0, 0, 0);
    EXPECT_TRUE(turned.nextPage);
    EXPECT_EQ(state.page, 2);
    EXPECT_EQ(state.nextPageFirstBeat, 40);
    EXPECT_EQ(state.systemHeight, 360);

    // The last page turns no further: each tick that reaches its limit adds 100.
    state.page = 3;
    for (int tick = 0; tick < 2; ++tick) {
        PageFollowResult last = PageFollow(FollowTick::Play, View(800, 1), systems, state, 60, 0, 0, 0);
        EXPECT_FALSE(last.nextPage);
        EXPECT_EQ(state.page, 3);
        // The list's 60 plus 100 gives 160 after both ticks, not 260 after the second.
        EXPECT_EQ(state.nextPageFirstBeat, 160);
    }
}

TEST(PlayFollow, AJumpBackGoesToThePageThatHoldsTheBeat)
{
    const SystemSnapshot systems = ThreePages();
    PageFollowState state{3, 0, 0};
    // Beat 25 lies between page 2's first beat, 20, and page 3's, 40. The call stores page 2 in
    // the state, and the second call below starts from there.
    PageFollowResult back = PageFollow(FollowTick::Play, View(800, 1), systems, state, 25, 0, 0, 0);
    ASSERT_TRUE(back.goToPage.has_value());
    EXPECT_EQ(*back.goToPage, 2);
    EXPECT_EQ(state.page, 2);
    PageFollowResult toStart = PageFollow(FollowTick::Play, View(800, 1), systems, state, 1, 0, 0, 0);
    EXPECT_EQ(toStart.goToPage.value_or(-1), 1);
    EXPECT_FALSE(toStart.nextPage);
}

TEST(PlayFollow, PageViewRequestsByTickAndWidth)
{
    // At 800 wide the 600 wide page fits and the vertical position decides. Play asks for the
    // system's top, 100, when cy is 200, for 100 - 30 = 70 when cy is -50, and for nothing when cy
    // is 50. Record and resume also look at the bottom: 100 + 200 = 300 passes a height of 250 but
    // not 400. On the wide page x 183 passes 182 and asks for 183 - 40 = 143, keeping y.
    struct Case {
        const char* what;
        FollowTick tick;
        FollowView view;
        int32_t currentPage;
        int32_t beat;
        int32_t x;
        int32_t previousX;
        // On the wide page a nextX behind x sends the view to x 0 and the system's top even while
        // x still moves forward, as with x 200, previousX 190 and nextX 100.
        int32_t nextX;
        std::optional<ScrollRequest> expected;
    };
    // Beat 5 lies in system 0 (top 100, height 200); beat 15 in system 1 (top 300).
    const std::vector<Case> cases = {
        {"play: system above the view", FollowTick::Play, View(800, 1, 9, 200), 1, 5, 0, 0, 0, Req(9, 100, 0.1f)},
        {"play: system well below the top", FollowTick::Play, View(800, 1, 9, -50), 1, 5, 0, 0, 0,
         Req(9, 70, 0.5f)},
        {"play: system near the top", FollowTick::Play, View(800, 1, 9, 50), 1, 5, 0, 0, 0, std::nullopt},
        {"play: another page shown", FollowTick::Play, View(800, 1, 9, 200), 2, 5, 0, 0, 0, std::nullopt},
        {"record: system wholly in view", FollowTick::Record, View(800, 1, 0, 0, 0, 0, 400), 1, 5, 0, 0, 0,
         std::nullopt},
        {"record: system cut off below", FollowTick::Record, View(800, 1, 4, 0, 0, 0, 250), 1, 5, 0, 0, 0,
         Req(4, 100, 0.5f)},
        {"resume: system above the view", FollowTick::Resume, View(800, 1, 0, 150), 1, 5, 0, 0, 0,
         Req(0, 100, 0.1f)},
        {"resume: system cut off below at zoom 2", FollowTick::Resume, View(1600, 2, 0, 0, 0, 0, 250), 1, 5, 0, 0,
         0, Req(0, 200, 0.5f)},
        {"resume: system in view", FollowTick::Resume, View(800, 1, 0, 0, 0, 0, 400), 1, 5, 0, 0, 0, std::nullopt},
        // 400 wide: the page is wider than the view; R(150) = 182, R(100) = 232.
        {"play: wide page, jumped back", FollowTick::Play, View(400, 1, 0, 30), 1, 15, 100, 300, 120,
         Req(0, 300, 0.7f)},
        {"play: wide page, next x behind", FollowTick::Play, View(400, 1, 0, 30), 1, 15, 200, 190, 100,
         Req(0, 300, 0.7f)},
        {"play: wide page, past R(150)", FollowTick::Play, View(400, 1, 0, 30), 1, 15, 183, 180, 200,
         Req(143, 30, 0.7f)},
        {"record: wide page, past R(100)", FollowTick::Record, View(400, 1, 0, 30), 1, 15, 233, 230, 240,
         Req(193, 30, 0.5f)},
        {"record: wide page, inside R(100)", FollowTick::Record, View(400, 1, 0, 30), 1, 15, 232, 230, 240,
         std::nullopt},
        {"resume: wide page, past R(150)", FollowTick::Resume, View(400, 1, 0, 30), 1, 15, 183, 183, 200,
         Req(143, 30, 0.7f)},
    };
    for (const Case& c : cases) {
        SystemSnapshot systems = ThreePages();
        systems.currentPage = c.currentPage;
        // PageFollow writes to the state, so each case needs a fresh one to stay independent of
        // the cases before it.
        PageFollowState state{1, 0, 0};
        EXPECT_EQ(Describe(PageFollow(c.tick, c.view, systems, state, c.beat, c.x, c.previousX, c.nextX).request),
                  Describe(c.expected))
            << c.what;
    }
}

TEST(PlayFollow, SnapshotLookupsStayInsideTheirLists)
{
    SystemSnapshot empty;
    EXPECT_EQ(empty.PageFirstBeat(3), 1);
    EXPECT_EQ(empty.BeatSystem(12), 0);
    EXPECT_EQ(empty.SystemHeight(2), 250);
    const SystemSnapshot systems = ThreePages();
    // An index outside the list takes its nearest end: beat 500 gets the last entry, 6, and system
    // 99 the last top, 100 + 200 * 6 = 1300.
    EXPECT_EQ(systems.BeatSystem(-4), 0);
    EXPECT_EQ(systems.BeatSystem(500), 6);
    EXPECT_EQ(systems.SystemTop(99), 1300);
}
