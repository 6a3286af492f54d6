// The user position arrow: centred on its x with its top at y, shown by the
// notation view's show and move, hidden by a hide posted to the main thread
// and by the view's size changes.

#include "notation/ui/markers/UserPositionMarkerView.h"

#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ui/NotationView.h"
#include "tests/support/GeometryCompare.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <memory>

using TestSupport::RecordingHub;

namespace {

struct ArrowFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {800, 600}});

    UserPositionMarkerView& arrow() { return *view->userPositionMarker(); }
};

} // namespace

TEST_F(ArrowFixture, TheArrowIsCentredOnItsXWithItsTopAtY)
{
    EXPECT_FALSE(arrow().shown());
    // The image's own size.
    ASSERT_EQ(arrow().frame().size, (Platform::CGSize{16, 20}));
    ::ShowUserPositionMarker(100, 40);
    EXPECT_TRUE(arrow().shown());
    EXPECT_EQ(arrow().frame().origin, (Platform::CGPoint{92, 40}));
    arrow().hide();
    ::MoveUserPositionMarker(200.5, 7);
    EXPECT_TRUE(arrow().shown());
    EXPECT_EQ(arrow().frame().origin, (Platform::CGPoint{192.5, 7}));
}

TEST_F(ArrowFixture, HidingIsPostedAndSizeChangesHideTheArrow)
{
    ::ShowUserPositionMarker(100, 40);
    ::HideUserPositionMarker();
    EXPECT_TRUE(arrow().shown());
    headless.mainQueue().Pump();
    EXPECT_FALSE(arrow().shown());

    ::ShowUserPositionMarker(100, 40);
    view->changeViewWidth(900);
    EXPECT_FALSE(arrow().shown());
    ::ShowUserPositionMarker(100, 40);
    view->changeViewSize({1000, 700});
    EXPECT_FALSE(arrow().shown());

    // A hide posted by a view that is gone finds nothing.
    ::HideUserPositionMarker();
    view.reset();
    headless.mainQueue().Pump();
}
