// The answer boxes panel: a box's press, release and drag, sticky mode, the
// arrow keys, a click on the panel's background, the close button, the
// titles from the core's texts and the drawing of the boxes.

#include "activity/questions/ui/ChoiceBoxesView.h"

#include "activity/engine/Activity.h"
#include "activity/engine/Circumstances.h"
#include "hub/HeadlessSetUp.h"
#include "ui/widgets/OSXButton.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// A single bit of the choice state: it is also combined with kIncorrect below, while 0 is a box at
// rest.
constexpr int D = OSXChoiceButton::kDepressed;

// Each test builds a panel with Make, drives it with synthetic mouse events or direct calls, and
// then reads the result in two places that have to agree: the panel's own choice and the
// activity's answerBoxes.chosenBox. The bridge links the two, so the activity must be its current
// one before a panel is used.
struct ChoiceBoxes : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Activity activity;
    std::unique_ptr<ChoiceBoxesView> boxes;

    ChoiceBoxes() { bridge.SetCurrentActivity(&activity); }
    ~ChoiceBoxes() override
    {
        // The panel goes first, while the activity is still the bridge's current one. No event
        // loop runs here, so objects handed to deleteLater are only freed by sending the deferred
        // deletes by hand.
        boxes.reset();
        bridge.SetCurrentActivity(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The width of 574 holds exactly four columns: a margin of 10 and four steps of 141, each a
    // box of 131 and a gap of 10. A second call replaces the panel, so box pointers from the
    // earlier one must not be kept.
    ChoiceBoxesView& Make(int count, int height = 300)
    {
        QStringList labels;
        for (int i = 0; i < count; ++i)
            labels << QStringLiteral("Box %1").arg(i + 1);
        boxes = std::make_unique<ChoiceBoxesView>(QRect(0, 0, 574, height));
        boxes->initLabels(labels);
        boxes->show();
        return *boxes;
    }
    // Box numbers start at 1, and a number without a box gives null, so the mouse helpers below
    // need a box that exists.
    OSXChoiceButton* Box(int n) { return boxes->box(n); }
    void Press(int n) { QTest::mousePress(Box(n), Qt::LeftButton, {}, QPoint(10, 10)); }
    // The point is in the box's own coordinates: a box is 131 by 30, so (10, 10) is inside and
    // (300, 10) is outside.
    void Release(int n, QPoint at = QPoint(10, 10)) { QTest::mouseRelease(Box(n), Qt::LeftButton, {}, at); }
    void Click(int n)
    {
        Press(n);
        Release(n);
    }
    // A move with the button held, as a drag sends it.
    void DragTo(int n, QPoint at)
    {
        // The event names no button as its cause but lists the left one as held, which is how Qt
        // reports a move during a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), Box(n)->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Box(n), &move);
    }
    // Index 0 is box 1, so {0, D, 0} means that the second of three boxes is down.
    std::vector<int> States(int count)
    {
        std::vector<int> states;
        for (int n = 1; n <= count; ++n)
            states.push_back(Box(n)->choiceState());
        return states;
    }
};

TEST_F(ChoiceBoxes, PressAndReleaseChooseABox)
{
    // A plain click makes the choice and lets the box come up again, while a sticky one leaves it
    // down. In the last two rows the press is abandoned: nothing is chosen, yet the box keeps the
    // pressed state that the press gave it.
    struct Case {
        const char* what;
        bool sticky;
        bool releaseOutside;
        bool dragOutside;
        int chosen;           // the panel's and the activity's choice
        std::vector<int> states;
    } cases[] = {
        {"a click", false, false, false, 2, {0, 0, 0}},
        {"a sticky click", true, false, false, 2, {0, D, 0}},
        {"released outside", false, true, false, 0, {0, D, 0}},
        {"dragged out, released inside", false, false, true, 0, {0, D, 0}},
    };
    for (const Case& c : cases) {
        Make(3);
        // The activity outlives the panels of the loop. Without this reset the 2 chosen by the
        // sticky row would still stand in the next row, which expects 0.
        activity.answerBoxes.chosenBox = 0;
        boxes->setStickyState(c.sticky);
        Press(2);
        EXPECT_EQ(Box(2)->choiceState(), D) << c.what;
        // Leaving the box already gives up the press, so the release back at (10, 10) must not
        // choose it.
        if (c.dragOutside)
            DragTo(2, QPoint(300, 10));
        Release(2, c.releaseOutside ? QPoint(300, 10) : QPoint(10, 10));
        EXPECT_EQ(boxes->getChosenBox(), c.chosen) << c.what;
        EXPECT_EQ(activity.answerBoxes.chosenBox, static_cast<uint32_t>(c.chosen)) << c.what;
        EXPECT_EQ(States(3), c.states) << c.what;
    }
}

TEST_F(ChoiceBoxes, ASecondStickyClickTakesTheChoiceBack)
{
    Make(4);
    boxes->setStickyState(true);
    Click(3);
    ASSERT_EQ(boxes->getChosenBox(), 3);
    Click(3);
    EXPECT_EQ(boxes->getChosenBox(), 0);
    EXPECT_EQ(activity.answerBoxes.chosenBox, 0u);
    EXPECT_EQ(States(4), (std::vector<int>{0, 0, 0, 0}));
    // Another box afterwards is chosen as usual, and a third moves the choice.
    Click(1);
    // Box 1 has to come up as box 4 goes down: at most one box is down in sticky mode.
    Click(4);
    EXPECT_EQ(boxes->getChosenBox(), 4);
    EXPECT_EQ(activity.answerBoxes.chosenBox, 4u);
    EXPECT_EQ(States(4), (std::vector<int>{0, 0, 0, D}));
    // Outside sticky mode a second click chooses the box again.
    boxes->setStickyState(false);
    Make(2);
    Click(1);
    Click(1);
    EXPECT_EQ(boxes->getChosenBox(), 1);
    EXPECT_EQ(activity.answerBoxes.chosenBox, 1u);
}

TEST_F(ChoiceBoxes, ArrowKeysMoveTheChoiceInStickyMode)
{
    // Key 28 goes one box back, 29 one forward, 30 four back and 31 four forward, four being the
    // boxes in a row. A step past the last title is refused: 6 + 4 = 10 with nine titles. With 20
    // titles, 9 + 4 = 13 and 13 - 4 = 9 are refused as well, although both boxes exist: a vertical
    // step does not cross from the twelfth box to the thirteenth.
    struct Case {
        int titles;
        int from;
        int key;
        int to; // 0: nothing happens
    } cases[] = {
        {9, 6, 31, 0}, {9, 5, 31, 9}, {9, 1, 28, 0}, {9, 2, 28, 1}, {9, 9, 29, 0}, {9, 8, 29, 9},
        {9, 4, 30, 0}, {9, 5, 30, 1}, {20, 12, 30, 8}, {20, 13, 30, 0}, {20, 9, 31, 0}, {20, 8, 31, 12},
        {9, 5, 27, 0},
    };
    for (const Case& c : cases) {
        Make(c.titles);
        boxes->setStickyState(true);
        boxes->selectBox(c.from);
        // The activity's choice is set by hand to a nonzero value, so that the 0 expected after a
        // move shows a real change.
        activity.answerBoxes.chosenBox = static_cast<uint32_t>(c.from);
        // Only calls made by the key itself may count below.
        bridge.ClearCalls();
        EXPECT_EQ(boxes->handleArrowKey(c.key), c.to != 0) << c.from << " " << c.key;
        EXPECT_EQ(boxes->getChosenBox(), c.to ? c.to : c.from) << c.from << " " << c.key;
        if (c.to) {
            EXPECT_EQ(Box(c.to)->choiceState(), D);
            EXPECT_EQ(Box(c.from)->choiceState(), 0);
            // The activity hears nothing: its choice is cleared.
            EXPECT_EQ(activity.answerBoxes.chosenBox, 0u);
            ASSERT_EQ(bridge.CountOf("SetSelectedTool"), 1u);
            EXPECT_EQ(bridge.CallsTo("SetSelectedTool")[0].args,
                      (std::vector<std::string>{std::to_string(c.to), "2012"}));
        }
    }
    // Outside sticky mode, or without a chosen box, the arrows are not the panel's.
    Make(9);
    // From box 5 key 31 would reach box 9, which exists, so the first refusal comes from sticky
    // mode being off and the second from the missing choice.
    boxes->selectBox(5);
    EXPECT_FALSE(boxes->handleArrowKey(31));
    boxes->setStickyState(true);
    boxes->unselectChosenBox();
    EXPECT_FALSE(boxes->handleArrowKey(31));
}

TEST_F(ChoiceBoxes, ABackgroundClickUnchoosesAndContinuesAWaitingActivity)
{
    Make(4);
    boxes->setStickyState(true);
    Click(2);
    activity.exercise.messageC3 = kC3WaitingForClick | kC3LevelPassed;
    bridge.ClearCalls();
    // Four boxes fill the row from x = 10, so x = 5 lies in the left margin and hits the panel
    // itself at any height.
    QTest::mouseClick(boxes.get(), Qt::LeftButton, {}, QPoint(5, 100));
    EXPECT_EQ(boxes->getChosenBox(), 0);
    EXPECT_EQ(Box(2)->choiceState(), 0);
    EXPECT_EQ(activity.answerBoxes.chosenBox, 0u);
    ASSERT_EQ(bridge.CountOf("SetSelectedTool"), 1u);
    EXPECT_EQ(bridge.CallsTo("SetSelectedTool")[0].args, (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(bridge.CountOf("SetAppropriateCursor"), 1u);
    // The activity went on to its next question.
    EXPECT_EQ(activity.exercise.exampleResultState, 1);
    EXPECT_EQ(bridge.CountOf("ClearCurrentMessage"), 1u);
}

TEST_F(ChoiceBoxes, TheCloseButtonWaitsWhileTheActivityWaitsForAClick)
{
    Make(2);
    activity.exercise.messageC3 = kC3WaitingForClick;
    boxes->choseDismiss();
    EXPECT_TRUE(boxes->isVisible());
    // The flag is all that changes between the two calls, so it alone decides whether the panel
    // hides.
    activity.exercise.messageC3 = 0;
    boxes->choseDismiss();
    EXPECT_FALSE(boxes->isVisible());
}

TEST_F(ChoiceBoxes, TitlesFromTheCoresTexts)
{
    boxes = std::make_unique<ChoiceBoxesView>(QRect(0, 0, 574, 300));
    // An empty text takes no box and no number: "Minor" is third in the list but becomes box 2.
    boxes->initStandardLabels({L"Major", L"", L"Minor"});
    EXPECT_EQ(boxes->getBoxCount(), 2);
    ASSERT_NE(Box(1), nullptr);
    ASSERT_NE(Box(2), nullptr);
    EXPECT_EQ(Box(3), nullptr);
    EXPECT_EQ(Box(1)->text(), "Major");
    EXPECT_EQ(Box(2)->text(), "Minor");
    // Two boxes centred: (574 - (262 + 10)) / 2.
    EXPECT_EQ(Box(1)->geometry(), QRect(151, 120, 131, 30));
    // One step of 141 to the right of the first box: 151 + 141 = 292.
    EXPECT_EQ(Box(2)->geometry(), QRect(292, 120, 131, 30));
    EXPECT_EQ(boxes->height(), 300);

    // No titles: no box, the frame stays.
    boxes = std::make_unique<ChoiceBoxesView>(QRect(0, 0, 574, 300));
    boxes->initStandardLabels({L""});
    EXPECT_EQ(boxes->getBoxCount(), 0);
    EXPECT_EQ(Box(1), nullptr);
    EXPECT_EQ(boxes->height(), 300);

    // The panel has room for five rows of four. With 25 titles the count still reports 25, but
    // boxes 21 to 25 are not made, and so T21 matches no box and gives 0.
    for (int count : {20, 25}) {
        std::vector<std::wstring> labels;
        for (int i = 0; i < count; ++i)
            labels.push_back(L"T" + std::to_wstring(i + 1));
        boxes = std::make_unique<ChoiceBoxesView>(QRect(0, 0, 574, 300));
        boxes->initStandardLabels(labels);
        EXPECT_EQ(boxes->getBoxCount(), count);
        ASSERT_NE(Box(20), nullptr) << count;
        EXPECT_EQ(Box(21), nullptr) << count;
        // The last column starts at 10 + 3 * 141 = 433 and the fifth row at 120 + 4 * 40 = 280.
        // The panel grows from 300 to 280 + 30 + 10 = 320 to hold it.
        EXPECT_EQ(Box(20)->geometry(), QRect(10 + 141 * 3, 280, 131, 30)) << count;
        EXPECT_EQ(boxes->size(), QSize(574, 320)) << count;
        EXPECT_EQ(boxes->getNumberOfMatchingBox(L"T20"), 20);
        EXPECT_EQ(boxes->getNumberOfMatchingBox(L"T21"), 0);
    }
}

TEST_F(ChoiceBoxes, BoxesBeyondTheTwelfthAnswer)
{
    Make(20, 420);
    ASSERT_NE(Box(13), nullptr);
    ASSERT_NE(Box(20), nullptr);
    // Box 13 opens the fourth row: 120 + 3 * 40 = 240. The taller frame does not shift the rows.
    EXPECT_EQ(Box(13)->geometry(), QRect(10, 240, 131, 30));
    Click(20);
    EXPECT_EQ(activity.answerBoxes.chosenBox, 20u);
    Click(13);
    EXPECT_EQ(activity.answerBoxes.chosenBox, 13u);
}

namespace {

// Relative luminance as WCAG 2 defines it, from 8-bit sRGB.
double RelativeLuminance(const QColor& colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black 0.
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The lighter colour goes on top whatever the argument order, so the ratio is at least 1.
    // White and black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pure green and pure red have the hue asked for: only their own channel.
bool IsGreen(const QColor& c) { return c.red() == 0 && c.blue() == 0 && c.green() > 0; }
// Any brightness of the hue passes, but black fails for lack of red and white for its other
// channels.
bool IsRed(const QColor& c) { return c.green() == 0 && c.blue() == 0 && c.red() > 0; }

} // namespace

TEST(ContrastFormula, GivesTheKnownRatios)
{
    // The figures WCAG's own examples give.
    EXPECT_NEAR(ContrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    // Green's luminance is its weight alone: 1.05 / (0.7152 + 0.05) = 1.37.
    EXPECT_NEAR(ContrastRatio(Qt::white, QColor(0, 255, 0)), 1.37, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::white, QColor(255, 0, 0)), 4.00, 0.01);
    EXPECT_NEAR(ContrastRatio(Qt::white, QColor(118, 118, 118)), 4.54, 0.01);
}

TEST_F(ChoiceBoxes, BoxesAreDrawnByTheirState)
{
    // The panel's background is dark: the white edges show against it.
    struct Case {
        // When both marks are set, correct wins and the fill is green. The pressed bit leaves the
        // colour alone and widens the stroke from 2 to 6.
        int state;
        bool green;   // else red, at the centre, away from the title
        int edge;     // the white stroke's width
    } cases[] = {
        {OSXChoiceButton::kCorrect, true, 2},
        {OSXChoiceButton::kIncorrect, false, 2},
        {OSXChoiceButton::kCorrect | OSXChoiceButton::kIncorrect, true, 2},
        {OSXChoiceButton::kIncorrect | D, false, 6},
    };
    Make(1);
    OSXChoiceButton* box = Box(1);
    box->setTitle(QString());
    for (const Case& c : cases) {
        box->setChoiceState(c.state);
        const QImage image = box->grab().toImage();
        const QColor fill = image.pixelColor(65, 15);
        EXPECT_TRUE(c.green ? IsGreen(fill) : IsRed(fill)) << c.state << " " << fill.name().toStdString();
        // Together with the check after the loop this fixes the exact width: for an edge of 2,
        // pixels 0 and 1 are white and pixel 2 is already fill.
        for (int x = 0; x < c.edge; ++x)
            EXPECT_EQ(image.pixelColor(x, 15), QColor(Qt::white)) << c.state << " x " << x;
        EXPECT_EQ(image.pixelColor(c.edge, 15), fill) << c.state;
        EXPECT_EQ(image.pixelColor(65, c.edge - 1), QColor(Qt::white)) << c.state;
    }
    // A normal box has no fill: the panel shows through.
    box->markAsNormal();
    const QImage normal = box->grab().toImage();
    EXPECT_FALSE(IsGreen(normal.pixelColor(65, 15)));
    EXPECT_FALSE(IsRed(normal.pixelColor(65, 15)));
    EXPECT_EQ(normal.pixelColor(1, 15), QColor(Qt::white));
}

TEST_F(ChoiceBoxes, AMarkedBoxsTitleReadsAgainstItsFill)
{
    Make(1);
    OSXChoiceButton* box = Box(1);
    box->setTitle(QStringLiteral("major 3rd"));
    for (const int state : {OSXChoiceButton::kCorrect, OSXChoiceButton::kIncorrect}) {
        box->setChoiceState(state);
        const QImage image = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The fill inside the stroke, and the title's colour: the pixel
        // inside that differs most from the fill (the title's full-strength
        // strokes, not its smoothed edges).
        const QColor fill = image.pixelColor(4, image.height() / 2);
        // The search starts from the fill itself, at ratio 1, and stays 4 pixels inside the box.
        // The white stroke is 2 wide in these states, and if it were searched it could be taken
        // for the title.
        QColor title = fill;
        for (int y = 4; y < image.height() - 4; ++y)
            for (int x = 4; x < image.width() - 4; ++x)
                if (ContrastRatio(image.pixelColor(x, y), fill) > ContrastRatio(title, fill))
                    title = image.pixelColor(x, y);
        ASSERT_NE(title, fill) << state << ": the title is drawn";
        // 4.5 is the least contrast WCAG asks of normal-sized text at level AA.
        EXPECT_GE(ContrastRatio(title, fill), 4.5)
            << state << ": " << title.name().toStdString() << " on " << fill.name().toStdString();
    }
}

TEST_F(ChoiceBoxes, TheMessageStripHasItsOwnCloseButton)
{
    auto strip = std::make_unique<SmallMessageView>(QRect(0, 0, 400, 40));
    strip->setTitle(QStringLiteral("Saved."));
    // The test never calls show, so the strip has to be visible by the time it has its title.
    EXPECT_TRUE(strip->isVisible());
    ASSERT_NE(strip->dismissButton(), nullptr);
    EXPECT_EQ(strip->dismissButton()->geometry(), QRect(1, 1, 12, 12));
    EXPECT_TRUE(strip->dismissButton()->isVisibleTo(strip.get()));
    QTest::mouseClick(strip->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(strip->isVisible());
}

} // namespace
