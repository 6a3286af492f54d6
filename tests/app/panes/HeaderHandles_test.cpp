// The header's handles, driven by the pointer: a drag moves the staff, its
// guide staff, its lyric lines or the chord row by the pointer's movement
// over the zoom; a staff stops at the top; a staff below the first system
// opens it; a press makes the staff active unless it is locked; a drag that
// moved something marks the song unsaved when it ends, a plain press does
// not; a drag cut short ends as a release would.

#include "app/panes/HeaderHandles.h"

#include "app/panes/HeaderView.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct HandleFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Song song;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    HeaderView* header = nullptr;
    Staff* upper = nullptr;
    Staff* lower = nullptr;

    HandleFixture()
    {
        song.layout.onScreen = 0;
        song.layout.systemHeights = {100, 400};
        upper = song.AddStaff(0);
        upper->SetYPosition(150);
        upper->lyricBaseline = 10;
        lower = song.AddStaff(0);
        lower->SetYPosition(300);
        song.SetActiveStaff(upper);
        bridge.SetCurrentSong(&song);
        Zoom(1.0f);
        bridge.Script("DocumentVisibleRect", Platform::CGRect{{0, 0}, {800, 600}});
        window->resize(400, 900);
        header = new HeaderView(QRect(0, 0, 100, 900), window.get());
        window->show();
        header->configure(&song);
        header->requestRedraw();
    }
    ~HandleFixture() override
    {
        window.reset();
        bridge.SetCurrentSong(nullptr);
    }

    void Zoom(float zoom) { bridge.Script("GetZoomFactor", zoom); }

    // The pointer pressed on the handle and moved down by each step in turn,
    // the window standing still while the handle moves under it. Released
    // unless told otherwise.
    static void Drag(QWidget* handle, std::initializer_list<int> steps, bool release = true)
    {
        QPoint at = handle->mapToParent(QPoint(5, 5));
        QTest::mousePress(handle, Qt::LeftButton, {}, handle->mapFromParent(at));
        for (int step : steps) {
            at.ry() += step;
            QTest::mouseMove(handle, handle->mapFromParent(at));
        }
        if (release)
            QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFromParent(at));
    }
};

} // namespace

TEST_F(HandleFixture, AtZoomTwoTenPointsMoveWhatEachHandleMovesByFiveUnits)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> handle;
        std::function<double()> value;
        double moved;
    };
    const Case cases[] = {
        {"staff", [&] { return static_cast<QWidget*>(header->staffHandle(upper->staffId)); },
         [&] { return double(upper->yPosition); }, 5},
        {"lyric lines", [&] { return static_cast<QWidget*>(header->lyricHandle(upper->staffId)); },
         [&] { return double(upper->lyricBaseline); }, -5},
        {"chord row", [&] { return static_cast<QWidget*>(header->chordHandle()); },
         [&] { return double(song.chords.chordLineY); }, 5},
    };
    Zoom(2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = c.value();
        Drag(c.handle(), {4, 6});
        EXPECT_EQ(c.value(), before + c.moved);
    }
    EXPECT_EQ(song.chords.chordDrag, 0) << "the chord drag ends with the release";
    EXPECT_FALSE(song.layout.textPlacementMode);
}

TEST_F(HandleFixture, AStaffDraggedAboveTheTopStaysAt29AndTheRedrawPutsItsHandleBack)
{
    StaffHandleView* handle = header->staffHandle(upper->staffId);
    Drag(handle, {-100, -100});
    EXPECT_EQ(upper->yPosition, 29);
    // yh = ((29 - 79) + P - V) x Z + 40 with P 100.
    EXPECT_EQ(handle->y(), (29 - 79 + 100) + 40);
}

TEST_F(HandleFixture, TheGuideStaffMovesByTheSameAmountFromItsOwnPlace)
{
    upper->flags |= kStaffGuided;   // the upper staff guided by the lower one
    upper->guideStaff = lower;
    Drag(header->staffHandle(upper->staffId), {7, 5});
    EXPECT_EQ(upper->yPosition, 162);
    EXPECT_EQ(lower->yPosition, 312);
}

TEST_F(HandleFixture, AStaffDraggedBelowTheFirstSystemOpensIt)
{
    struct Case {
        const char* name;
        std::vector<int32_t> heights;
        std::vector<int32_t> after;
    };
    // The lower staff at 300 dragged to 460: system 1 (400 high, or 250
    // when the song lists only system 0) takes the staff's position.
    const Case cases[] = {
        {"two system heights", {100, 400}, {100, 460}},
        {"one system height", {100}, {100, 460}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        song.layout.systemHeights = c.heights;
        song.layout.systemStarts.clear();
        lower->SetYPosition(300);
        lower->lyricBaseline = 10;   // its lyric offset (290) stays above the staff
        header->requestRedraw();
        Drag(header->staffHandle(lower->staffId), {160});
        EXPECT_EQ(lower->yPosition, 460);
        EXPECT_EQ(song.layout.systemHeights, c.after);
    }
    // Lyrics reaching further down than the staff open the system to them.
    song.layout.systemHeights = {100, 400};
    lower->SetYPosition(300);
    lower->lyricBaseline = -200;   // lyric line 1 at 500
    header->requestRedraw();
    Drag(header->staffHandle(lower->staffId), {10});
    EXPECT_EQ(song.layout.systemHeights[1], 510);
}

TEST_F(HandleFixture, APressMakesTheStaffActiveUnlessItIsLocked)
{
    Drag(header->staffHandle(lower->staffId), {});
    EXPECT_EQ(song.activeStaff, lower);
    EXPECT_EQ(header->getActiveStaffHandle(), header->staffHandle(lower->staffId));

    upper->flags |= kStaffEditLocked;
    header->requestRedraw();
    StaffHandleView* locked = header->staffHandle(upper->staffId);
    QTest::mousePress(locked, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(locked->activeState()) << "shown active";
    EXPECT_EQ(song.activeStaff, lower) << "the active staff stays";
    QTest::mouseRelease(locked, Qt::LeftButton, {}, QPoint(5, 5));

    Drag(header->lyricHandle(upper->staffId), {});
    EXPECT_EQ(song.activeStaff, lower);
    EXPECT_EQ(header->getActiveStaffHandle(), locked) << "the lyric handle selects its staff handle";
}

TEST_F(HandleFixture, ADragThatMovedSomethingMarksTheSongUnsavedAndAPlainPressDoesNot)
{
    struct Case {
        const char* name;
        std::function<QWidget*()> handle;
        std::initializer_list<int> steps;
        bool unsaved;
    };
    const Case cases[] = {
        {"staff, press only", [&] { return static_cast<QWidget*>(header->staffHandle(upper->staffId)); }, {}, false},
        {"staff, moved", [&] { return static_cast<QWidget*>(header->staffHandle(upper->staffId)); }, {8}, true},
        {"lyric, press only", [&] { return static_cast<QWidget*>(header->lyricHandle(upper->staffId)); }, {}, false},
        {"lyric, moved", [&] { return static_cast<QWidget*>(header->lyricHandle(upper->staffId)); }, {8}, true},
        {"chord, press only", [&] { return static_cast<QWidget*>(header->chordHandle()); }, {}, false},
        {"chord, moved", [&] { return static_cast<QWidget*>(header->chordHandle()); }, {8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        song.unsaved = 0;
        Drag(c.handle(), c.steps, false);
        EXPECT_EQ(song.unsaved, 0) << "not before the drag ends";
        QTest::mouseRelease(c.handle(), Qt::LeftButton);
        EXPECT_EQ(song.unsaved, c.unsaved ? 1 : 0);
    }
}

TEST_F(HandleFixture, ALyricHandleHiddenMidDragEndsItsDrag)
{
    LyricHandleView* lyric = header->lyricHandle(upper->staffId);
    song.unsaved = 0;
    Drag(lyric, {6}, false);
    EXPECT_TRUE(song.layout.textPlacementMode);
    EXPECT_TRUE(lyric->testAttribute(Qt::WA_SetCursor));
    upper->hideTextControls = 1;
    header->requestRedraw();   // hides it
    EXPECT_FALSE(lyric->isVisibleTo(header));
    EXPECT_FALSE(lyric->pressed());
    EXPECT_FALSE(song.layout.textPlacementMode);
    EXPECT_EQ(song.unsaved, 1);
    EXPECT_FALSE(lyric->testAttribute(Qt::WA_SetCursor)) << "the drag cursor is gone";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(HandleFixture, HandlesRebuiltOrDestroyedMidDragEndTheirDrag)
{
    ChordHandleView* chord = header->chordHandle();
    Drag(chord, {6}, false);
    EXPECT_EQ(song.chords.chordDrag, 1);
    delete chord;
    EXPECT_EQ(song.chords.chordDrag, 0);
    EXPECT_EQ(song.unsaved, 1);

    song.unsaved = 0;
    Drag(header->lyricHandle(lower->staffId), {3}, false);
    header->configure(&song);   // the old handles go
    EXPECT_FALSE(song.layout.textPlacementMode);
    EXPECT_EQ(song.unsaved, 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(HandleFixture, AHandleWhoseStaffLeftTheSongDoesNothing)
{
    StaffHandleView* handle = header->staffHandle(lower->staffId);
    LyricHandleView* lyric = header->lyricHandle(lower->staffId);
    song.SetActiveStaff(lower);
    song.RemoveActiveStaff();
    lower = nullptr;
    song.unsaved = 0;
    Drag(handle, {10});
    Drag(lyric, {10});
    EXPECT_EQ(song.unsaved, 0);
    EXPECT_FALSE(song.layout.textPlacementMode);
    handle->showInfoPanel();
    handle->showLyricOptionsPanel();
}
