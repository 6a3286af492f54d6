// The panel animator: a slide ends at its target frame, a request made during
// a slide ends at the new target, and only the last request's completion step
// runs, in real time and in instant mode.

#include "ui/widgets/PanelAnimator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until done says so or five seconds pass.
bool PumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct PanelAnimatorTest : ::testing::Test {
    QWidget window;
    QWidget* panel = new QWidget(&window);
    PanelAnimator animator{panel};
    const QRect open{0, 400, 1000, 300};
    const QRect closed{0, 660, 1000, 300};

    PanelAnimatorTest()
    {
        window.resize(1000, 700);
        panel->setGeometry(closed);
    }
    ~PanelAnimatorTest() override { PanelAnimator::setInstant(false); }
};

} // namespace

TEST_F(PanelAnimatorTest, InstantModeEndsInsideTheCallAndRunsTheStep)
{
    PanelAnimator::setInstant(true);
    int steps = 0;
    animator.slideTo(open, 500, [&] { ++steps; });
    EXPECT_EQ(panel->geometry(), open);
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(animator.running());
}

TEST_F(PanelAnimatorTest, AnOpenHalfwayThroughACloseEndsOpenAndOnlyItsStepRuns)
{
    panel->setGeometry(open);
    std::vector<char> steps;
    animator.slideTo(closed, 400, [&] { steps.push_back('c'); });
    ASSERT_TRUE(animator.running());
    ASSERT_TRUE(PumpUntil([&] { return panel->geometry().y() > open.y() + 40; }));
    animator.slideTo(open, 200, [&] { steps.push_back('o'); });
    EXPECT_EQ(animator.target(), open);
    ASSERT_TRUE(PumpUntil([&] { return !animator.running(); }));
    // Give a dropped completion step the chance to run, had it been kept.
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->geometry(), open);
    EXPECT_EQ(steps, std::vector<char>{'o'});
}

TEST_F(PanelAnimatorTest, StopLeavesThePanelWhereItIsWithoutItsStep)
{
    int steps = 0;
    animator.slideTo(open, 400, [&] { ++steps; });
    ASSERT_TRUE(PumpUntil([&] { return panel->geometry().y() < closed.y() - 20; }));
    animator.stop();
    const QRect stopped = panel->geometry();
    QCoreApplication::processEvents();
    EXPECT_EQ(panel->geometry(), stopped);
    EXPECT_EQ(steps, 0);
    EXPECT_FALSE(animator.running());
}
