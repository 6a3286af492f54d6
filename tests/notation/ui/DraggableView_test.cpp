// Dragging a view: it follows the pointer, along one axis when constrained;
// a drag is told from a click by more than 2 points across or 3 up or down;
// the activity keeps the position under the view's tag on release.

#include "notation/ui/DraggableView.h"

#include "activity/engine/Activity.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/RecordingHub.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using TestSupport::RecordingHub;

namespace {

// A press, moves and a release at window positions, as the window delivers them.
void Send(QWidget* view, QEvent::Type type, QPointF windowPoint)
{
    // Worked out anew for each event because the view moves in between. With the view at (100,
    // 100), window point (110, 110) is local (10, 10); once it has moved by 5 each way, (115, 115)
    // is local (10, 10) again.
    const QPointF local = view->mapFrom(view->window(), windowPoint);
    // A mouse event carries the buttons still down after it, so a release has none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, windowPoint, view->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

// Releases at the last point moved to, or at the press point when no moves are given.
void Drag(QWidget* view, QPointF from, std::initializer_list<QPointF> through)
{
    Send(view, QEvent::MouseButtonPress, from);
    QPointF last = from;
    for (QPointF p : through) {
        Send(view, QEvent::MouseMove, p);
        last = p;
    }
    Send(view, QEvent::MouseButtonRelease, last);
}

struct DraggableFixture : ::testing::Test {
    RecordingHub bridge;
    // Takes the bridge by reference, so the bridge has to be declared first and is destroyed last.
    HeadlessSetUp headless{bridge};
    QWidget window;
    // The window is its parent and deletes it; the fixture must not.
    DraggableView* view = new DraggableView(QRect(100, 100, 60, 40), &window);

    DraggableFixture() { window.resize(800, 600); }
};

} // namespace

TEST_F(DraggableFixture, FollowsThePointerDownAndRight)
{
    Drag(view, {110, 110}, {{115, 115}, {120, 120}});
    EXPECT_EQ(view->pos(), QPoint(110, 110));
    // The change is counted from the press, not from the last step, which was only (5, 5).
    EXPECT_EQ(view->change(), QPointF(10, 10));
    EXPECT_FALSE(view->dragging());
}

TEST_F(DraggableFixture, TellsADragFromAClickByTheMovement)
{
    // Exactly 2 across and 3 down is still a click; half a point more on either axis is a drag.
    // Negative movement counts by its size.
    const struct {
        QPointF to;
        bool dragged;
    } cases[] = {{{112, 113}, false}, {{112.5, 110}, true}, {{110, 113.5}, true}, {{108, 107}, false},
                 {{107.5, 110}, true}};
    for (const auto& c : cases) {
        // One view serves all cases, so a press has to clear the earlier result: the fourth case
        // expects false right after a true.
        Send(view, QEvent::MouseButtonPress, {110, 110});
        Send(view, QEvent::MouseMove, c.to);
        EXPECT_EQ(view->didDrag(), c.dragged) << c.to.x() << "," << c.to.y();
        Send(view, QEvent::MouseButtonRelease, c.to);
        // Puts the view back under the next case's press point.
        view->move(100, 100);
    }
}

TEST_F(DraggableFixture, ConstrainedViewsMoveAlongTheirAxisOnly)
{
    view->constrainToXMovement(true);
    Drag(view, {110, 110}, {{140, 150}});
    EXPECT_EQ(view->pos(), QPoint(130, 100));
    // The first constraint is lifted before the other is set. The second drag then moves by (-40,
    // 20), of which only the 20 down counts.
    view->constrainToXMovement(false);
    view->constrainToYMovement(true);
    Drag(view, {140, 110}, {{100, 130}});
    EXPECT_EQ(view->pos(), QPoint(130, 120));
}

TEST_F(DraggableFixture, MovesOnlyWhileAPressLasts)
{
    // This move reports the left button as held, so the view has to remember a press itself rather
    // than trust the event's buttons.
    Send(view, QEvent::MouseMove, {150, 150});
    EXPECT_EQ(view->pos(), QPoint(100, 100));
}

TEST_F(DraggableFixture, TheActivityKeepsThePositionUnderTheTag)
{
    CantavoCore::Activity activity;
    bridge.SetCurrentActivity(&activity);
    view->setTag(2005);
    Drag(view, {110, 110}, {{130, 125}});
    // The activity is local to this test and the bridge outlives it, so the pointer is taken back
    // first.
    bridge.SetCurrentActivity(nullptr);
    ASSERT_EQ(activity.playBar.viewPositions.size(), 1u);
    EXPECT_EQ(activity.playBar.viewPositions[0].viewId, 2005);
    EXPECT_EQ(activity.playBar.viewPositions[0].x, 120);
    EXPECT_EQ(activity.playBar.viewPositions[0].y, 115);
}

TEST_F(DraggableFixture, DrawsItsHalfTransparentBlueGround)
{
    EXPECT_EQ(view->backgroundColor(), QColor(0, 64, 205, 128));
    const QImage image = view->grab().toImage();
    const QColor pixel = image.pixelColor(30, 20);
    // Half transparent blue mixes with what lies beneath, so only the balance of the channels is
    // checked, not an exact colour.
    EXPECT_GT(pixel.blue(), pixel.red());
    view->setBackgroundColor(Qt::red);
    EXPECT_EQ(view->backgroundColor(), QColor(Qt::red));
}
