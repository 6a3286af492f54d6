// The page-view system handle: a drag step moves the system, not the handle,
// by the pointer's movement over the zoom; an upward drag of the first handle
// stops at the top; the header, the page images and the score hear of every
// step that is not stopped; the release lays the song out again. The pointer
// drives it as it drives every draggable view.

#include "notation/ui/markers/StaffSystemControlView.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "tests/support/GeometryCompare.h"
#include "tests/support/RecordingHub.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>

#include <utility>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct HandleFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    Song song;

    HandleFixture()
    {
        song.AddStaff(0);
        song.layout.viewMode = 2;
        song.layout.systemHeights = {150, 200, 250, 300};
        song.layout.pageFirstSystems = {0, 2};
        bridge.SetCurrentSong(&song);
        bridge.setNotation(&notation);
        bridge.Script("GetZoomFactor", 1.0f);
    }
    ~HandleFixture() override
    {
        bridge.setNotation(nullptr);
        bridge.SetCurrentSong(nullptr);
    }
};

} // namespace

TEST_F(HandleFixture, ADownwardStepMovesTheSystemAndKeepsTheHandle)
{
    StaffSystemControlView handle({{0, 100}, {28, 18}});
    handle.setTag(1);
    notation.pageImagesStale = false;
    handle.offsetLocationByX(3, -5);   // 5 down
    EXPECT_EQ(handle.geometry(), QRect(0, 100, 28, 18)) << "held to y and put back";
    EXPECT_EQ(song.layout.systemHeights[1], 205);
    EXPECT_EQ(song.unsaved, 1);
    EXPECT_TRUE(notation.pageImagesStale);
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 1u);
}

TEST_F(HandleFixture, TheSystemMovesByThePointerOverTheZoom)
{
    bridge.Script("GetZoomFactor", 2.0f);
    StaffSystemControlView handle({{0, 100}, {28, 18}});
    std::vector<std::pair<int32_t, float>> moves;
    handle.setMoveStaffSystem([&](int32_t system, float amount) { moves.emplace_back(system, amount); });
    handle.setTag(1);
    song.layout.currentPage = 2;   // page 2 starts at system 2
    handle.offsetLocationByX(0, -8);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (std::pair<int32_t, float>{3, 4.0f}));
    EXPECT_EQ(song.layout.systemHeights[3], 300) << "the header's move alone changes the song";
}

TEST_F(HandleFixture, TheFirstHandleDraggedUpStopsAboveTheTop)
{
    StaffSystemControlView handle({{0, 42}, {28, 18}});
    handle.setTag(0);
    notation.pageImagesStale = false;
    handle.offsetLocationByX(0, 5);    // 5 up: its top was 42, becomes 47 by the drag's own move
    EXPECT_EQ(song.layout.systemHeights[0], 145);
    EXPECT_EQ(handle.geometry().y(), 42);

    // From 38 an upward step stops: nothing is told and the system stays.
    StaffSystemControlView high({{0, 33}, {28, 18}});
    high.setTag(0);
    notation.pageImagesStale = false;
    const size_t redraws = bridge.CountOf("HeaderViewRequestRedraw");
    high.offsetLocationByX(0, 5);
    EXPECT_EQ(song.layout.systemHeights[0], 145);
    EXPECT_FALSE(notation.pageImagesStale);
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), redraws);
}

TEST_F(HandleFixture, AStepThatDoesNotApplyStillRedrawsAndLeavesTheHandleMoved)
{
    // Handle 1 on page 1 may not rise above system 0's place (150).
    StaffSystemControlView handle({{0, 189}, {28, 18}});
    handle.setTag(1);
    notation.pageImagesStale = false;
    handle.offsetLocationByX(0, 1);
    EXPECT_EQ(song.layout.systemHeights[1], 200);
    EXPECT_EQ(handle.geometry().y(), 190);
    EXPECT_TRUE(notation.pageImagesStale);
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 1u);
}

TEST_F(HandleFixture, TheHandleShowsItsSystemNumberAndTheReleaseEndsTheDrag)
{
    StaffSystemControlView handle({{0, 0}, {28, 18}});
    handle.setTag(1);
    handle.setOffsetNumber(77);
    EXPECT_EQ(handle.getOffsetNumber(), 77);
    EXPECT_TRUE(handle.isFlipped());
    EXPECT_EQ(handle.drawnNumber(), 1);
    song.layout.currentPage = 2;
    EXPECT_EQ(handle.drawnNumber(), 3);
    bridge.SetCurrentSong(nullptr);
    EXPECT_FALSE(handle.drawnNumber());
    // Painting without a song draws the image alone.
    handle.grab();

    handle.setDragging(true);
    handle.mouseUp();
    EXPECT_FALSE(handle.dragging());
}

TEST_F(HandleFixture, TheSystemNumberStandsInsideTheHandlesFrame)
{
    // The handle at the header's left edge, at its size there.
    StaffSystemControlView handle({{0, 0}, {41, 30}});
    handle.setTag(0);
    const QImage numbered = handle.grab().toImage();
    bridge.SetCurrentSong(nullptr);
    const QImage plain = handle.grab().toImage();
    bridge.SetCurrentSong(&song);
    // The digit's ink starts clear of the frame's left border.
    int left = numbered.width();
    for (int y = 0; y < numbered.height(); ++y)
        for (int x = 0; x < numbered.width(); ++x)
            if (numbered.pixel(x, y) != plain.pixel(x, y))
                left = std::min(left, x);
    ASSERT_LT(left, numbered.width()) << "the number is drawn";
    EXPECT_GE(left, 3);
}

TEST_F(HandleFixture, ThePointerDragsItAsADraggableViewAndItsReleaseKeepsNoPlace)
{
    Activity activity;
    bridge.SetCurrentActivity(&activity);
    QWidget window;
    window.resize(200, 400);
    auto* handle = new StaffSystemControlView({{0, 100}, {28, 18}}, &window);
    handle->setTag(1);
    auto send = [&](QEvent::Type type, QPointF windowPoint) {
        const QPointF local = handle->mapFrom(&window, windowPoint);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, windowPoint, handle->mapToGlobal(local), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };

    send(QEvent::MouseButtonPress, {10, 110});
    EXPECT_TRUE(handle->dragging());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the drag cursor is the handle's own";
    EXPECT_TRUE(handle->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(handle->cursor().shape(), Qt::ClosedHandCursor);
    // 5 down and 4 across: the system moves by 5, the handle stays put.
    send(QEvent::MouseMove, {14, 115});
    EXPECT_EQ(song.layout.systemHeights[1], 205);
    EXPECT_EQ(handle->geometry(), QRect(0, 100, 28, 18));
    EXPECT_EQ(handle->change(), QPointF(4, 5));

    send(QEvent::MouseButtonRelease, {14, 115});
    EXPECT_FALSE(handle->dragging());
    EXPECT_FALSE(handle->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(activity.playBar.viewPositions.empty()) << "the handle's place is the header's to set";
    bridge.SetCurrentActivity(nullptr);
}

TEST_F(HandleFixture, AHandleHiddenMidDragEndsItsDragAsAReleaseWould)
{
    QWidget window;
    window.resize(200, 400);
    auto* handle = new StaffSystemControlView({{0, 100}, {28, 18}}, &window);
    window.show();
    const QPointF windowPoint(10, 110);
    QMouseEvent press(QEvent::MouseButtonPress, handle->mapFrom(&window, windowPoint), windowPoint,
                      handle->mapToGlobal(handle->mapFrom(&window, windowPoint)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    ASSERT_TRUE(handle->dragging());
    handle->hide();
    EXPECT_FALSE(handle->dragging());
    EXPECT_FALSE(handle->testAttribute(Qt::WA_SetCursor)) << "no drag cursor is left on";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
