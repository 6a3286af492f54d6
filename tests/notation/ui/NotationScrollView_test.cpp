// The notation scroll view on the offscreen platform: its getters against the
// widgets and from a worker thread, the zoom limits, auto-scroll while notes
// are entered, the scroll goal and its posted update, the content size, the
// zoom's scroll back, user scrolls against animated ones and the cursors.

#include "notation/ui/NotationScrollView.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "notation/ui/markers/BeatMarkerView.h"
#include "tests/support/GeometryCompare.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct ScrollViewFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Song song;
    std::unique_ptr<NotationScrollView> view;

    ScrollViewFixture()
    {
        bridge.SetCurrentSong(&song);
        view = std::make_unique<NotationScrollView>(Platform::CGRect{{0, 0}, {800, 600}});
        view->notationView()->resize(20000, 3000);
        // Shown, so that the viewport has its laid-out size.
        view->show();
    }
    ~ScrollViewFixture() override
    {
        view.reset();
        headless.mainQueue().Pump();
        bridge.SetCurrentSong(nullptr);
    }
    double VisibleWidth() const { return view->getBoundsRect().size.width; }
};

int DarkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++count;
    return count;
}

int DifferingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++count;
    return count;
}

// How wide the ink of a sign is, in viewport pixels: the columns of the
// document rectangle that hold dark pixels off the staff lines (rows dark
// across most of the rectangle).
int InkWidth(const QImage& image, const QRect& area)
{
    const QRect inside = area.intersected(image.rect());
    std::vector<bool> lineRow(static_cast<size_t>(std::max(0, inside.height())), false);
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int dark = 0;
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
        lineRow[static_cast<size_t>(y - inside.top())] = dark * 10 >= inside.width() * 9;
    }
    int width = 0;
    for (int x = inside.left(); x <= inside.right(); ++x) {
        bool ink = false;
        for (int y = inside.top(); y <= inside.bottom() && !ink; ++y)
            ink = !lineRow[static_cast<size_t>(y - inside.top())] && qGray(image.pixel(x, y)) < 128;
        width += ink;
    }
    return width;
}

} // namespace

TEST_F(ScrollViewFixture, GettersOnTheMainThreadEqualTheWidgets)
{
    view->setZoomFactor(2);
    ScrollDocumentToPoint(100.75, 50.5);
    EXPECT_EQ(view->horizontalScrollBar()->value(), 202);
    EXPECT_EQ(GetContentXOffset(), 201);
    EXPECT_EQ(GetUnscaledContentXOffset(), 100);
    EXPECT_EQ(GetContentYOffset(), 101);
    EXPECT_EQ(GetZoomFactor(), 2.0f);
    const Platform::CGRect bounds = GetBoundsRect();
    EXPECT_DOUBLE_EQ(bounds.origin.x, 100.75);
    EXPECT_DOUBLE_EQ(bounds.size.width, view->viewport()->width() / 2.0);
    EXPECT_DOUBLE_EQ(GetNotationContentSize().width, 20000);
    EXPECT_DOUBLE_EQ(NotationScrollViewFrame().width, 800);
    // A scaled offset set from the core is divided by the zoom.
    SetContentXOffset(600.0f);
    EXPECT_DOUBLE_EQ(view->getBoundsRect().origin.x, 300);
    // The left hidden amount stays 0 whatever is asked.
    SetLeftHidden(40);
    EXPECT_EQ(view->getLeftHidden(), 0);
}

TEST_F(ScrollViewFixture, ZoomIsHeldToAQuarterAndFour)
{
    SetNotationZoom(10);
    EXPECT_EQ(view->getZoomFactor(), 4.0f);
    SetNotationZoom(0.1f);
    EXPECT_EQ(view->getZoomFactor(), 0.25f);
    // The bridge's zoom also scrolls back to the start.
    EXPECT_EQ(view->getContentXOffset(), 0);
}

TEST_F(ScrollViewFixture, GettersOnAWorkerNeverWaitAndGiveValuesThatBelongTogether)
{
    // The main thread is busy scrolling and zooming and never pumps: a getter
    // that waited for it would hang here.
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0};
    std::thread tick([&] {
        while (!done.load()) {
            const ScrollGeometry g = view->scrollGeometry();
            if (g.ContentXOffset() != static_cast<int32_t>(static_cast<float>(g.origin.x * g.zoom)))
                mixed.fetch_add(1);
            if (g.origin.y * 2 != g.origin.x)
                mixed.fetch_add(1);
            (void)::GetContentXOffset();
            (void)::GetZoomFactor();
        }
    });
    for (int step = 0; step < 400; ++step) {
        view->setZoomFactor(step % 2 ? 2.0f : 1.0f);
        view->scrollPoint({2.0 * (step % 300), 1.0 * (step % 300)});
    }
    done.store(true);
    tick.join();
    EXPECT_EQ(mixed.load(), 0);
}

TEST_F(ScrollViewFixture, AutoScrollAtThreeQuartersOfTheVisibleWidthAtEveryZoom)
{
    for (float zoom : {1.0f, 0.5f, 2.0f}) {
        SCOPED_TRACE(zoom);
        view->setZoomFactor(zoom);
        view->resetScroll();
        const double vw = VisibleWidth();
        AutoScrollIfNeeded(0.74 * vw, 0);
        EXPECT_FALSE(view->animating());
        AutoScrollIfNeeded(0.76 * vw, 0);
        EXPECT_TRUE(view->animating());
        EXPECT_DOUBLE_EQ(view->getScrollGoal().x, 0.5 * vw);
        // After the scroll the rule holds from the new left edge.
        view->scrollPoint(view->getScrollGoal());
        AutoScrollIfNeeded(0.5 * vw + 0.74 * vw, 0);
        EXPECT_DOUBLE_EQ(view->getScrollGoal().x, 0.5 * vw);
        AutoScrollIfNeeded(0.5 * vw + 0.76 * vw, 0);
        EXPECT_DOUBLE_EQ(view->getScrollGoal().x, vw);
        headless.mainQueue().Pump();
    }
    // Page view never scrolls by itself.
    view->resetScroll();
    song.layout.viewMode = 2;
    AutoScrollIfNeeded(0.9 * VisibleWidth(), 0);
    EXPECT_FALSE(view->animating());
}

TEST_F(ScrollViewFixture, TheSameGoalTwicePostsOneVisibleBeatsUpdate)
{
    headless.mainQueue().Pump();
    SetScrollGoal(300, 0, 0.8f);
    SetScrollGoal(300, 0, 0.8f);
    EXPECT_EQ(headless.mainQueue().Pending(), 1u);
    headless.mainQueue().Pump();
    // A negative goal becomes 0, with a redraw posted besides the update.
    SetScrollGoal(-20, 0, 0.8f);
    EXPECT_EQ(view->getScrollGoal().x, 0);
    EXPECT_EQ(headless.mainQueue().Pending(), 2u);
    headless.mainQueue().Pump();
}

TEST_F(ScrollViewFixture, GoalAtTheCurrentOriginStartsNoAnimation)
{
    view->scrollPoint({120, 0});
    view->setScrollGoal(120, 0, 0.8f);
    view->scrollToGoal();
    EXPECT_FALSE(view->animating());
    view->setScrollGoal(400, 0, 0.8f);
    ScrollToGoal();
    headless.mainQueue().Pump();
    EXPECT_TRUE(view->animating());
}

TEST_F(ScrollViewFixture, CheckContentSizeWidensTheDocumentOnly)
{
    view->notationView()->resize(3000, 1000);
    CheckContentSize(2000, 900);
    EXPECT_EQ(view->notationView()->width(), 3000);
    CheckContentSize(2000, 1200);
    EXPECT_EQ(view->notationView()->width(), 2500);
    EXPECT_EQ(view->notationView()->height(), 1000);
    // The scroll range follows the document.
    EXPECT_DOUBLE_EQ(GetNotationContentSize().width, 2500);
}

TEST_F(ScrollViewFixture, ZoomKeepsTheTopLeftAndTellsTheSongAndThePanel)
{
    view->scrollPoint({150, 40});
    view->startingZoom();
    view->setZoomFactor(2);
    view->endedZoom();
    EXPECT_DOUBLE_EQ(view->getBoundsRect().origin.x, 150);
    EXPECT_DOUBLE_EQ(view->getBoundsRect().origin.y, 40);
    EXPECT_EQ(song.layout.zoom, 2.0f);
    ASSERT_EQ(bridge.CountOf("SetZoom"), 1u);
}

TEST_F(ScrollViewFixture, OnlyTheUsersScrollsEndAScroll)
{
    bridge.ClearCalls();
    view->scrollPoint({500, 0});
    view->setScrollGoal(900, 0, 0.05f);
    view->scrollToGoal();
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 0u);
    view->horizontalScrollBar()->setValue(50);
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 1u);
    EXPECT_EQ(view->getContentXOffset(), 50);
}

TEST_F(ScrollViewFixture, TheHeaderFollowsEveryScrollUpOrDown)
{
    bridge.ClearCalls();
    // Across: the header's controls stay where they are.
    view->scrollPoint({300, 0});
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 0u);
    // Down and back up, as playback in page view scrolls the score.
    view->scrollPoint({300, 400});
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 1u);
    view->resetScroll();
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 2u);
    EXPECT_EQ(view->getBoundsRect().origin.y, 0);
}

TEST_F(ScrollViewFixture, ADocumentPointUnderAClickAtZoomTwo)
{
    view->setZoomFactor(2);
    view->scrollPoint({300, 50});
    const Platform::CGPoint p = view->scrollGeometry().ViewportToDocument(Platform::CGPoint{200, 100});
    EXPECT_DOUBLE_EQ(p.x, 400);
    EXPECT_DOUBLE_EQ(p.y, 100);
}

TEST_F(ScrollViewFixture, CursorFollowsTheSelectedToolSet)
{
    bridge.Script("GetSelectedTool", int32_t{0});
    bridge.Script("GetSelectedToolSet", int32_t{2011});
    EXPECT_EQ(view->createCursor().shape(), Qt::ArrowCursor);
    bridge.Script("GetSelectedTool", int32_t{7});
    view->setAppropriateCursor();
    EXPECT_EQ(view->currentCursor().shape(), Qt::IBeamCursor);
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::IBeamCursor);
    bridge.Script("GetSelectedToolSet", int32_t{2003});
    // An image cursor, or the arrow when the image is missing.
    const Qt::CursorShape note = view->createCursor().shape();
    EXPECT_TRUE(note == Qt::BitmapCursor || note == Qt::ArrowCursor);
}

TEST_F(ScrollViewFixture, PaintDrawsTheDocumentScaledAndMoved)
{
    view->resize(400, 300);
    view->setZoomFactor(2);
    view->scrollPoint({10, 0});
    const QImage image = view->viewport()->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // A redraw of a document rectangle reaches the viewport at its zoomed place.
    const Platform::CGRect shown = view->scrollGeometry().DocumentToViewport({{20, 5}, {10, 10}});
    EXPECT_DOUBLE_EQ(shown.origin.x, 20);
    EXPECT_DOUBLE_EQ(shown.size.width, 20);
}

// A two-staff song in the scroll view at zoom 0.5 and 2, in panorama and page
// view, with the built glyphs: build/contact/scroll_<mode>_<zoom>.png, looked
// at by eye once; each paint covers the viewport, every clef and time
// signature in sight shows ink as wide as the sign at its place, and each
// image is saved.
TEST(NotationScrollViewContactSheet, ASongAtHalfAndDoubleZoomInBothViewModes)
{
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Notation notation;
    Song song;
    bridge.SetCurrentSong(&song);
    // The view first, as in the program: the song's signs measure their text with it.
    auto view = std::make_unique<NotationScrollView>(Platform::CGRect{{0, 0}, {1000, 500}});
    view->notationView()->setNotation(&notation);
    view->show();
    TestSupport::FillGeneratedScore(song, 2, 8);
    song.RelayoutAll();
    notation.SetSong(&song);
    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    for (const int32_t mode : {1, 2}) {
        song.SetViewMode(mode);
        QImage images[2];
        int index = 0;
        for (const float zoom : {0.5f, 2.0f}) {
            view->setZoomFactor(zoom);
            view->resetScroll();
            // Down to the top staff's system, so that the staves are in sight at both zooms.
            const Staff* top = song.GetTopStaff();
            ASSERT_NE(top, nullptr);
            const double systemTop = mode == 1 ? song.GetSystemHeight(0) : song.GetSystemTop(song.GetCurrentPageFirstSystem());
            const double staffTop = systemTop + top->yPosition - 163;
            view->scrollPoint({0, std::max(0.0, staffTop - 40)});
            images[index] = view->viewport()->grab().toImage();
            EXPECT_EQ(images[index].width(), view->viewport()->width());
            const std::string name = folder + "/scroll_" + (mode == 1 ? "panorama" : "page") + "_" +
                                     (zoom < 1 ? "half" : "double") + ".png";
            EXPECT_TRUE(images[index].save(QString::fromStdString(name)));
            // Staff lines and notes leave dark ink at both zooms.
            EXPECT_GT(DarkPixels(images[index]), 500) << name;
            // Each clef and time signature drawn in sight: ink across its
            // place (a figure 4 of the time signature is 17 units wide).
            int signs = 0;
            for (Staff* staff : song.staves)
                for (StaffItem* item = staff->firstItem; item; item = item->next) {
                    if (item->kind != kStaffItemTimeSignature && item->kind != kStaffItemClef)
                        continue;
                    const Platform::CGRect frame = item->Marks().frameRect;
                    const Platform::CGRect shown = view->scrollGeometry().DocumentToViewport(
                        Platform::CGRect{{frame.origin.x - 2, frame.origin.y}, {24, 48}});
                    const QRect area(static_cast<int>(shown.origin.x), static_cast<int>(shown.origin.y),
                                     static_cast<int>(shown.size.width), static_cast<int>(shown.size.height));
                    if (frame.size.height <= 0 || !images[index].rect().contains(area))
                        continue;
                    ++signs;
                    EXPECT_GE(InkWidth(images[index], area), static_cast<int>(12 * zoom))
                        << name << ": kind " << item->kind << " at " << frame.origin.x << ", " << frame.origin.y;
                }
            EXPECT_GE(signs, 2) << name << ": at least the top staff's clef and time signature";
            ++index;
        }
        // Half and double zoom show the score at different sizes.
        ASSERT_EQ(images[0].size(), images[1].size());
        EXPECT_GT(DifferingPixels(images[0], images[1]), 2000) << "mode " << mode;
    }
    notation.ClearSong();
    view.reset();
    headless.mainQueue().Pump();
    bridge.SetCurrentSong(nullptr);
}

TEST_F(ScrollViewFixture, TheMarkersFollowScrollAndZoomOnTheViewport)
{
    BeatMarkerView& marker = *view->notationView()->beatMarker();
    EXPECT_EQ(marker.parentWidget(), view->viewport());
    ::SetBeatMarkerXPosition(300);
    ::SetBeatMarkerPosition(100, 48);
    ::ShowBeatMarker();
    EXPECT_TRUE(marker.isVisible()) << "shown although the document view is not";
    EXPECT_EQ(marker.geometry(), QRect(300, 100, 10, 48));

    // Document units to viewport pixels: (x - origin) x zoom.
    ScrollDocumentToPoint(200, 50);
    EXPECT_EQ(marker.geometry(), QRect(100, 50, 10, 48));
    view->setZoomFactor(2);
    EXPECT_EQ(marker.geometry(), QRect(200, 100, 20, 96));
    view->setZoomFactor(0.5);
    ScrollDocumentToPoint(0, 0);
    EXPECT_EQ(marker.geometry(), QRect(150, 50, 5, 24));
    // The marker keeps its frame in view units.
    EXPECT_EQ(marker.frame(), (Platform::CGRect{{300, 100}, {10, 48}}));
}
