// The insertion caret on the offscreen platform: its size, where it starts
// and moves, its blinking on the hub's blink timer and its alpha, and the
// staves and songs it does not show on.

#include "notation/ui/markers/InsertionPointView.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ui/NotationView.h"
#include "tests/support/GeometryCompare.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct CaretFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {800, 600}});
    Song song;
    Staff* staff = nullptr;

    CaretFixture()
    {
        staff = song.AddStaff(0);
        staff->flags |= kStaffEditable;
        staff->SetYPosition(120);
        song.layout.systemHeights = {200};
        bridge.SetCurrentSong(&song);
    }
    ~CaretFixture() override
    {
        if (AppEngine::Timer* timer = ::GetBlinkTimer())
            timer->Stop();
        bridge.SetCurrentSong(nullptr);
        view.reset();
    }
    InsertionPointView& caret() { return *view->insertionPoint(); }
    AppEngine::Timer& blinkTimer() { return *::GetBlinkTimer(); }
};

} // namespace

TEST_F(CaretFixture, TheCaretIsTwoWideAnd72HighAndStartsHidden)
{
    EXPECT_EQ(caret().frame().size, (Platform::CGSize{2, 72}));
    EXPECT_FALSE(caret().shown());
    InsertionPointView wide(nullptr, {{5, 6}, {30, 40}});
    EXPECT_EQ(wide.frame(), (Platform::CGRect{{5, 6}, {2, 40}}));
}

TEST_F(CaretFixture, StartingShowsTheCaretAndBlinksEveryThreeQuartersOfASecond)
{
    ::StartInsertionBlinker(&song, staff->staffId);
    EXPECT_TRUE(caret().shown());
    // No insertion item: x 0 in system 0, 200 + 120 - 103.
    EXPECT_EQ(caret().frame().origin, (Platform::CGPoint{0, 217}));
    EXPECT_TRUE(blinkTimer().IsRunning());
    EXPECT_EQ(blinkTimer().interval, 750'000'000u);
    EXPECT_TRUE(blinkTimer().repeat.load());

    // A tick posts the blink; it flips the state on the main thread. The
    // timer's own first tick is let through and drained first.
    blinkTimer().Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    headless.mainQueue().Pump();
    const bool before = caret().blinkState();
    blinkTimer().listener.Get()->Fire();
    EXPECT_EQ(caret().blinkState(), before);
    headless.mainQueue().Pump();
    EXPECT_NE(caret().blinkState(), before);

    // Hiding leaves the timer running.
    blinkTimer().Start();
    ::HideInsertionBlinker();
    EXPECT_FALSE(caret().shown());
    EXPECT_TRUE(blinkTimer().IsRunning());
    ::ShowInsertionBlinker();
    EXPECT_TRUE(caret().shown());
}

TEST_F(CaretFixture, SuccessiveBlinksAlternateTheAlpha)
{
    ::StartInsertionBlinker(&song, staff->staffId);
    std::vector<double> alphas;
    for (int i = 0; i < 4; ++i) {
        caret().blink();
        alphas.push_back(caret().drawColour()->alphaF());
    }
    EXPECT_NEAR(alphas[0], alphas[2], 1e-6);
    EXPECT_NEAR(alphas[1], alphas[3], 1e-6);
    EXPECT_NEAR(std::min(alphas[0], alphas[1]), 0.2, 0.01);
    EXPECT_NEAR(std::max(alphas[0], alphas[1]), 0.7, 0.01);
    const QColor colour = *caret().drawColour();
    EXPECT_NEAR(colour.greenF(), 0.8, 0.01);

    // While printing a blink changes nothing and nothing is drawn.
    song.layout.printing = 1;
    const bool state = caret().blinkState();
    caret().blink();
    EXPECT_EQ(caret().blinkState(), state);
    EXPECT_FALSE(caret().drawColour());
}

TEST_F(CaretFixture, TheCaretStaysOffHiddenAndLockedStaves)
{
    for (const uint32_t change : {0u, 1u}) {
        SCOPED_TRACE(change);
        Song other;
        Staff* locked = other.AddStaff(0);
        locked->flags |= kStaffEditable;
        if (change == 0)
            locked->options |= Staff::kOptionHidden;
        else
            locked->flags |= kStaffEditLocked;
        caret().hide();
        blinkTimer().Start();
        ::StartInsertionBlinker(&other, locked->staffId);
        EXPECT_FALSE(caret().shown());
        EXPECT_FALSE(blinkTimer().IsRunning()) << "the timer stays stopped";
        caret().show();
        EXPECT_FALSE(caret().shown());
    }
}

TEST_F(CaretFixture, APaintHidesTheCaretWhenItsStaffIsLockedAfterwards)
{
    ::StartInsertionBlinker(&song, staff->staffId);
    ASSERT_TRUE(caret().drawColour());
    EXPECT_TRUE(caret().shown());
    staff->flags |= kStaffEditLocked;
    EXPECT_FALSE(caret().drawColour());
    EXPECT_FALSE(caret().shown());
    // The paint takes the hub's current song: without one nothing is drawn.
    staff->flags &= ~uint32_t{kStaffEditLocked};
    bridge.SetCurrentSong(nullptr);
    EXPECT_FALSE(caret().drawColour());
    EXPECT_EQ(caret().song(), nullptr);
}

TEST_F(CaretFixture, MovingKeepsTheCaretsSongAndStaff)
{
    ::StartInsertionBlinker(&song, staff->staffId);
    Staff* second = song.AddStaff(0);
    second->SetYPosition(300);
    ::MoveInsertionBlinker(&song, second->staffId);
    EXPECT_EQ(caret().staffIdentifier(), staff->staffId);
    EXPECT_EQ(caret().song(), &song);
    // No items: the left margin of system 0 (72), at the current page's top.
    EXPECT_EQ(caret().frame().origin, (Platform::CGPoint{72, song.GetCurrentPageTop() + 300 - 103}));

    // A song that suppresses the caret keeps it where it is.
    song.options.fetch_or(kSongExampleLayout);
    const Platform::CGPoint before = caret().frame().origin;
    ::MoveInsertionBlinker(&song, staff->staffId);
    EXPECT_EQ(caret().frame().origin, before);
}
