// The bottom panel: its tool bar at start, the slides open and closed with
// the score resized above it, requests made during a slide, the tab bar
// raising the panel, clicks in the tool bar, and the palette buttons with
// the main view's calls recorded.

#include "app/panes/PanelView.h"

#include "app/panes/TitleTabScrollView.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/Eventually.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/PanelAnimator.h"

#include <QApplication>
#include <QResizeEvent>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using TestSupport::BridgeCall;
using TestSupport::RecordingHub;

namespace {

constexpr int kW = 1000;
constexpr int kM = 1000; // tall enough for the keyboard's full height

// Members are destroyed in reverse order of declaration, so the bridge, declared first, outlives
// the headless set-up that was given a reference to it. The score and the panel are children of
// the window and go with it.
struct PanelFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QWidget* score = new QWidget(window.get());
    PanelView* panel = nullptr;
    // Made without a parent. The constructor hands it to the panel, and no test deletes it by
    // itself.
    QWidget* keyboard = new QWidget;

    PanelFixture()
    {
        // With instant slides, a request has reached its end frame when the call returns, so a
        // test can check geometry on the next line. Tests about the slide's course turn this off
        // again.
        PanelAnimator::setInstant(true);
        window->resize(kW, kM);
        // The score starts 842 high and ends at 96 + 842 = 938, which is 22 above the closed
        // panel's top at 960. A later match of the two edges therefore comes from the panel
        // resizing the score, not from this set-up.
        score->setGeometry(100, 96, kW - 140, kM - 158);
        Cantavo::cantavo()->setNotationScrollView(score);
        // The panel is 300 high but starts 40 above the window's lower edge, so its top 40 points
        // lie inside the window and the other 260 below it. Open, its top is at 1000 - 300 = 700.
        panel = new PanelView(QRect(0, kM - 40, kW, 300), window.get());
        keyboard->resize(kW, 260);
        panel->setKeyboardView(keyboard);
    }
    ~PanelFixture() override
    {
        // The score is about to be deleted with the window, and the shared Cantavo object outlives
        // this fixture, so its pointer is cleared first.
        Cantavo::cantavo()->setNotationScrollView(nullptr);
        // Reset by hand so that the panel goes while the bridge and the headless set-up still
        // exist.
        window.reset();
        // The flag is static and would otherwise carry over into the next test.
        PanelAnimator::setInstant(false);
    }

    // The first row below the score, in window coordinates. It can be compared with panel->y()
    // because both widgets are children of the window. QRect::bottom() would give one less.
    int ScoreBottom() const { return score->y() + score->height(); }
    // The main view's palette calls, as "Name args".
    std::vector<std::string> PaletteCalls() const
    {
        std::vector<std::string> out;
        for (const BridgeCall& call : bridge.Calls()) {
            // Other bridge calls are dropped so that a test can compare the whole list, order and
            // repeats included, without naming unrelated traffic.
            if (call.name != "CreateToolsPalette" && call.name != "RemoveToolsPalette" &&
                call.name != "UnselectToolForPalette" && call.name != "UnselectCurrentTool")
                continue;
            std::string line = call.name;
            for (const std::string& arg : call.args)
                line += " " + arg;
            out.push_back(line);
        }
        return out;
    }
};

} // namespace

TEST_F(PanelFixture, AtStartOnlyTheToolBarWithItsControlShows)
{
    EXPECT_EQ(panel->percentOpen(), 0.0f);
    EXPECT_EQ(panel->toolBar()->geometry(), QRect(0, 0, kW, 40));
    // The control is 30 wide and flush with the right edge, x = 1000 - 30 = 970, with one point
    // free above and below it in the 40-point bar.
    EXPECT_EQ(panel->upDownButton()->geometry(), QRect(kW - 30, 1, 30, 38));
    EXPECT_EQ(panel->upDownButton()->tag(), 1207);
    EXPECT_EQ(panel->upDownButton()->toolTip(), "Bottom panel open/close control");
    EXPECT_EQ(panel->settingsButton()->tag(), 1155);
    EXPECT_FALSE(panel->settingsButton()->isHidden());
    EXPECT_EQ(panel->zoomText()->text(), "1.00");
    EXPECT_FALSE(panel->zoomText()->isHidden());
    EXPECT_TRUE(panel->zoomSlider()->isHidden());
    // The slider counts in hundredths, so 25 to 400 covers zooms from 0.25 to 4.00.
    EXPECT_EQ(panel->zoomSlider()->minimum(), 25);
    EXPECT_EQ(panel->zoomSlider()->maximum(), 400);
    EXPECT_TRUE(panel->octaveStepper()->isHidden());
    EXPECT_TRUE(panel->octaveLabel()->isHidden());
    EXPECT_EQ(panel->octaveLabel()->text(), "C4");
    for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetText; ++toolSet) {
        // An ASSERT, because the next two lines dereference the button. The loop also relies on
        // the tool set ids from clef to text being consecutive.
        ASSERT_NE(panel->toolButton(toolSet), nullptr) << toolSet;
        EXPECT_TRUE(panel->toolButton(toolSet)->isHidden()) << toolSet;
        EXPECT_FALSE(panel->toolButton(toolSet)->selected()) << toolSet;
    }
    // The keyboard fills what the tool bar leaves: 40 + 260 = 300, the panel's height.
    EXPECT_EQ(panel->keyboardView()->geometry(), QRect(0, 40, kW, 260));
    EXPECT_TRUE(panel->closeSongsBeforeQuitting()) << "no tab bar: the quit may go on";
    EXPECT_EQ(panel->getTitleTabCount(), 0);
    EXPECT_FALSE(panel->hasTitleTabBar());
}

TEST_F(PanelFixture, TheControlOpensAndClosesThePanelAndTheScoreEndsAtItsTop)
{
    panel->upDownButton()->click();
    EXPECT_EQ(panel->percentOpen(), 1.0f);
    // Opening moves the panel up by 260, from 960 to 700, and leaves its size alone. The slide is
    // a move, not a growth.
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 300, kW, 300));
    EXPECT_EQ(ScoreBottom(), panel->y());
    EXPECT_EQ(score->y(), 96) << "only the height changes";
    panel->upDownButton()->click();
    EXPECT_EQ(panel->percentOpen(), 0.0f);
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 40, kW, 300));
    EXPECT_EQ(ScoreBottom(), panel->y());
    // Each move is one slide; a request for the state the panel is in is none.
    const int slides = panel->completedSlides();
    panel->closeWithAnimation();
    // This records the open state without sliding, so the open request below finds the panel
    // already at 1 and does nothing. The close request above it is dropped in the same way, the
    // panel being closed.
    panel->setPercentOpen(1.0f);
    panel->openWithAnimation();
    EXPECT_EQ(panel->completedSlides(), slides);
}

TEST_F(PanelFixture, PercentOpenChangesWhenASlideStarts)
{
    // Slides now take real time and advance as events are processed, which lets the test look at
    // the state between the start and the end.
    PanelAnimator::setInstant(false);
    panel->openWithAnimation();
    EXPECT_EQ(panel->percentOpen(), 1.0f) << "at once, not at the end of the slide";
    // An open request during an open does nothing: the score keeps what it has.
    score->resize(score->width(), 1);
    panel->openWithAnimation();
    // A height of 1 is a marker. Had the repeated request started the slide again and resized the
    // score, the marker would be gone.
    EXPECT_EQ(score->height(), 1);
    // A close request during the open runs.
    panel->closeWithAnimation();
    EXPECT_EQ(panel->percentOpen(), 0.0f);
    // The slide needs the event loop, so the condition pumps events before it looks. The count
    // reaches 1, not 2, because the open that was cut short never completes.
    ASSERT_TRUE(TestSupport::Eventually([&] {
        QApplication::processEvents();
        return panel->completedSlides() == 1;
    }));
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 40, kW, 300));
    EXPECT_EQ(ScoreBottom(), panel->y());
}

TEST_F(PanelFixture, AnOpenHalfwayThroughACloseEndsAtTheOpenFrameInRealTime)
{
    // This open is still instant and gives a settled starting frame at y = 700. Its completion is
    // part of the count taken on the next line, so later checks compare against that number.
    panel->openWithAnimation();
    const int before = panel->completedSlides();
    PanelAnimator::setInstant(false);
    panel->closeWithAnimation();
    // Partway down, the user opens it again.
    ASSERT_TRUE(TestSupport::Eventually([&] {
        QApplication::processEvents();
        // The wait ends when the panel is more than 60 points below its open frame, at y above
        // 760, so the close is clearly under way.
        return panel->y() > kM - 300 + 60;
    }));
    // The panel must not have reached its closed place at 960 yet, or the open below would start
    // from rest and the test would not cover the interrupted case.
    ASSERT_LT(panel->y(), kM - 40);
    panel->openWithAnimation();
    ASSERT_TRUE(TestSupport::Eventually([&] {
        QApplication::processEvents();
        return panel->completedSlides() > before;
    }));
    // Twenty rounds of 30 ms give about 600 ms more after the first completion. A leftover step of
    // the interrupted close would show in that time, as a wrong frame or a second count.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(30);
    }
    // The target has to be worked out from the window, not from the present position. Moving 260
    // up from, say, y = 800 would end at 540 instead of 700.
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 300, kW, 300)) << "the open frame, not 260 above where it was";
    EXPECT_EQ(panel->completedSlides(), before + 1) << "only the last request's completion step runs";
    EXPECT_EQ(ScoreBottom(), panel->y());
}

TEST_F(PanelFixture, TheFirstTabRaisesThePanelAndMovesTheToolBarAndKeyboardDown)
{
    CantavoCore::Song song;
    panel->addTitleTab(&song);
    EXPECT_TRUE(panel->hasTitleTabBar());
    EXPECT_EQ(panel->getTitleTabCount(), 1);
    // The strip adds its 38 points to the panel's 300.
    EXPECT_EQ(panel->panelHeight(), 338);
    // Closed, the strip and the tool bar both stay in view, so the top is at 1000 - 40 - 38 = 922
    // and the keyboard still begins at the window's lower edge.
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 40 - 38, kW, 338));
    EXPECT_EQ(panel->toolBar()->y(), 38);
    // Strip and tool bar lie above the keyboard: 38 + 40 = 78.
    EXPECT_EQ(panel->keyboardView()->y(), 78);
    EXPECT_EQ(panel->getTitleTabBar()->geometry(), QRect(0, 0, kW, 38));
    // A second tab changes no height.
    CantavoCore::Song second;
    panel->addTitleTab(&second);
    EXPECT_EQ(panel->panelHeight(), 338);
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 78, kW, 338));
    panel->openWithAnimation();
    // Open with the strip, the top is at 1000 - 338 = 662. The slide is still 260 long, the
    // keyboard's height.
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 338, kW, 338));
    EXPECT_EQ(ScoreBottom(), panel->y());
    panel->closeWithAnimation();
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 78, kW, 338));
    EXPECT_EQ(ScoreBottom(), panel->y());
    // Hidden, the strip is no part of the panel: the panel is 300 high on the
    // bottom edge, and the start screen under the strip's place shows.
    panel->hideTitleTabView();
    EXPECT_EQ(panel->panelHeight(), 300);
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 40, kW, 300));
    EXPECT_EQ(panel->toolBar()->y(), 0);
    EXPECT_EQ(ScoreBottom(), panel->y());
    // A layout while it is hidden puts the tool bar at the top; shown again,
    // the strip has the bars and the keyboard below it, not under it.
    QResizeEvent resized(panel->size(), panel->size());
    // sendEvent delivers at once, so the panel's layout has run before the next line. The old and
    // new sizes are equal, which leaves the layout as the sole effect.
    QApplication::sendEvent(panel, &resized);
    panel->unhideTitleTabView();
    EXPECT_EQ(panel->panelHeight(), 338);
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 78, kW, 338));
    EXPECT_EQ(panel->toolBar()->y(), TitleTabScrollView::kHeight);
    EXPECT_EQ(panel->keyboardView()->y(), TitleTabScrollView::kHeight + panel->toolBar()->height());
    // Removed while showing, the strip gives its 38 points back, and the panel returns to the
    // frame it had before the first tab.
    panel->removeTitleTabBar();
    EXPECT_FALSE(panel->hasTitleTabBar());
    EXPECT_EQ(panel->height(), 300);
    EXPECT_EQ(panel->geometry(), QRect(0, kM - 40, kW, 300));
    EXPECT_EQ(panel->toolBar()->y(), 0);
    EXPECT_EQ(panel->keyboardView()->y(), 40);
}

// Every order of the strip's requests and the slides, as an exercise and
// the editor give them: after each step the panel stands on the bottom edge
// (open, its whole height above it; closed, the tool bar and a showing
// strip), the bars lie under a showing strip only, and the score ends at the
// panel's top. A show straight after a hide once raised the panel by the
// strip again, leaving an empty band under the keyboard.
TEST_F(PanelFixture, EveryOrderOfTheStripsRequestsKeepsThePanelOnTheBottomEdgeAndTheScoreOnIt)
{
    // One value for each request a case can make. kShow adds a tab for the same song each time, so
    // a repeated kShow tests a strip that already exists. kResize shrinks the window and restores
    // it.
    enum Step { kShow, kHide, kUnhide, kRemove, kOpen, kClose, kResize };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"hide then show, closed", {kShow, kHide, kShow}},
        {"hide then show, open", {kOpen, kShow, kHide, kShow}},
        {"hide, open, show", {kShow, kHide, kOpen, kShow}},
        {"hide twice, show twice", {kShow, kHide, kHide, kShow, kShow}},
        {"hide, resize, unhide", {kShow, kOpen, kHide, kResize, kUnhide, kClose}},
        {"an exercise's removal, then the editor's show",
         {kShow, kOpen, kHide, kRemove, kHide, kShow, kHide, kUnhide, kShow}},
        {"removed while hidden, closed", {kShow, kHide, kRemove, kShow, kClose, kOpen}},
        {"unhide without a strip", {kUnhide, kHide, kOpen, kShow, kRemove, kUnhide}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh panel each case: closed, no strip.
        delete panel;
        // The new panel gets a keyboard of its own, not the pointer that was given to the deleted
        // panel.
        keyboard = new QWidget;
        panel = new PanelView(QRect(0, kM - 40, kW, 300), window.get());
        keyboard->resize(kW, 260);
        panel->setKeyboardView(keyboard);
        // As the main view lays its panes out.
        panel->windowResized();
        // The model: whether a strip exists and shows, and whether the panel is open.
        bool exists = false;
        bool shows = false;
        bool open = false;
        CantavoCore::Song song;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            // With the case name from the outer trace, a failure tells which step of which
            // sequence broke the layout.
            SCOPED_TRACE(i);
            switch (c.steps[i]) {
            case kShow:
                panel->addTitleTab(&song);
                // Showing both creates a missing strip and reveals a hidden one, so both flags are
                // set whatever came before.
                exists = shows = true;
                break;
            case kHide:
                panel->hideTitleTabView();
                shows = false;
                break;
            case kUnhide:
                panel->unhideTitleTabView();
                // Unhiding brings back a strip that exists but creates none, as in the case that
                // begins with kUnhide.
                shows = exists;
                break;
            case kRemove:
                panel->removeTitleTabBar();
                // Removal also ends the hidden state. A later show starts with a new, visible
                // strip.
                exists = shows = false;
                break;
            case kOpen:
                panel->openWithAnimation();
                open = true;
                break;
            case kClose:
                panel->closeWithAnimation();
                open = false;
                break;
            case kResize:
                // The window goes to 900 and back to 1000, and the checks run after the second
                // layout. The panel must come back to the full-size frame without drift, also when
                // its strip is hidden during the change.
                window->resize(kW, kM - 100);
                panel->windowResized();
                window->resize(kW, kM);
                panel->windowResized();
                break;
            }
            const int strip = shows ? 38 : 0;
            // 300 without a strip and 338 with one.
            const int full = 260 + 40 + strip;
            // With a showing strip the top is at 1000 - 338 = 662 when open and at 1000 - 78 = 922
            // when closed. Without one it is at 700 or 960. The height is the same open or closed.
            EXPECT_EQ(panel->geometry(), QRect(0, open ? kM - full : kM - 40 - strip, kW, full));
            EXPECT_EQ(panel->panelHeight(), full);
            EXPECT_EQ(panel->toolBar()->geometry(), QRect(0, strip, kW, 40));
            EXPECT_EQ(panel->keyboardView()->geometry(), QRect(0, strip + 40, kW, 260));
            EXPECT_EQ(ScoreBottom(), panel->y()) << "the score ends at the panel's top";
            EXPECT_EQ(score->y(), 96);
            EXPECT_EQ(panel->hasTitleTabBar(), exists);
            // The tab bar is asked for only when the model says there is one.
            if (exists) {
                EXPECT_EQ(panel->getTitleTabBar()->isHidden(), !shows);
            }
        }
    }
}

TEST_F(PanelFixture, InAShortWindowTheKeyboardMakesRoomForHalfTheHeight)
{
    CantavoCore::Song song;
    panel->addTitleTab(&song);
    panel->openWithAnimation();
    // The window heights of a 1024 x 700 screen and smaller: the score, from
    // 96 down to the open panel, keeps half the main view.
    for (const int height : {1000, 722, 600, 422}) {
        SCOPED_TRACE(height);
        window->resize(kW, height);
        // The window here is a plain QWidget, so the test tells the panel about the new size
        // itself.
        panel->windowResized();
        // This bounds the keyboard. At height 722 the score must keep 361, so the panel's top is
        // at 457 or lower and the panel has at most 265. Less the 78 for strip and tool bar, the
        // keyboard gets at most 187. At 1000 the limit is 404, and the full 338 fits.
        EXPECT_GE(ScoreBottom() - 96, height / 2);
        EXPECT_EQ(ScoreBottom(), panel->y());
        EXPECT_EQ(panel->y() + panel->height(), height) << "the open panel stands on the bottom edge";
        // The shortening comes out of the keyboard itself: it still ends at the panel's lower edge
        // and is not cut off below it.
        EXPECT_EQ(panel->keyboardView()->y() + panel->keyboardView()->height(), panel->height());
        EXPECT_GE(panel->keyboardView()->height(), PanelView::kLeastKeyboardHeight);
        EXPECT_LE(panel->keyboardView()->height(), PanelView::kKeyboardHeight);
    }
    // Tall again, the keyboard has its full height back.
    window->resize(kW, kM);
    panel->windowResized();
    // The earlier short windows must not leave a reduced height behind.
    EXPECT_EQ(panel->keyboardView()->height(), PanelView::kKeyboardHeight);
    EXPECT_EQ(panel->panelHeight(), 338);
}

TEST_F(PanelFixture, AClickInTheTopFortyPointsBringsTheKeyboardForward)
{
    window->show();
    panel->openWithAnimation();
    // 40 and 41 are the two sides of the limit, and 40 itself still counts.
    for (int y : {40, 41, 10, 200}) {
        bridge.ClearCalls();
        // mouseClick sends the event to the panel itself, even where a child such as the tool bar
        // covers that point, so this tests the panel's own handler.
        QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(600, y));
        EXPECT_EQ(bridge.CountOf("BringKeyboardPanelForward"), y <= 40 ? 1u : 0u) << y;
    }
}

// The global functions take no panel argument. Reading the fixture's panel after a call shows that
// the request arrived there.
TEST_F(PanelFixture, BridgeRequestsReachThePanel)
{
    ::BottomPanelOpenWithAnimation();
    EXPECT_EQ(panel->percentOpen(), 1.0f);
    // The bridge answers with a code and not a fraction: 1 for open and, as checked below, 2 for
    // closed, where the panel's own percentOpen() gives 1 and 0.
    EXPECT_EQ(PercentOpen(), 1);
    ::BottomPanelCloseWithAnimation();
    EXPECT_EQ(panel->percentOpen(), 0.0f);
    EXPECT_EQ(PercentOpen(), 2);
    ::SetZoom(0.333f);
    // 0.333 becomes 33 on the slider, which holds whole hundredths, and "0.33" in the text, which
    // shows two decimals.
    EXPECT_EQ(panel->zoomSlider()->value(), 33);
    EXPECT_EQ(panel->zoomText()->text(), "0.33");
    ::SetZoomSliderHidden(false);
    EXPECT_FALSE(panel->zoomSlider()->isHidden());
    SetKeyboardOctaveControlHidden(false);
    EXPECT_FALSE(panel->octaveLabel()->isHidden());
    SetKeyboardOctaveControlHidden(true);
    EXPECT_TRUE(panel->octaveLabel()->isHidden()) << "the label goes with the stepper";
    EXPECT_TRUE(panel->octaveStepper()->isHidden());
    // The core's octave offset moves neither the stepper nor the label.
    ::SetOctaveOffset(3);
    EXPECT_EQ(panel->octaveStepper()->value(), 2);
    EXPECT_EQ(panel->octaveLabel()->text(), "C4");
    EXPECT_TRUE(::CloseSongsBeforeQuitting());
    EXPECT_FALSE(::HasTitleTabBar());
}

TEST_F(PanelFixture, PaletteButtonsOpenAndCloseTheirPalettesThroughTheMainView)
{
    const std::vector<int32_t> clefs{kToolTrebleClef, kToolBassClef};
    // A step acts on the panel, then its exact list of palette calls and a condition on the panel
    // are checked. The steps share one panel and build on each other: lists, lit buttons and the
    // key palette's id carry over, so reordering or removing one changes what the later ones
    // should expect.
    struct Step {
        std::string what;
        std::function<void(PanelView&)> act;
        std::vector<std::string> calls;
        std::function<bool(PanelView&)> after;
    };
    // The returned lambda holds toolSet by value, since it runs in the loop below, long after this
    // call has ended.
    auto selected = [](int32_t toolSet) { return [toolSet](PanelView& p) { return p.toolButton(toolSet)->selected(); }; };
    auto notSelected = [](int32_t toolSet) {
        return [toolSet](PanelView& p) { return !p.toolButton(toolSet)->selected(); };
    };
    const std::string clefFrame = "(50,160,200,300)";
    const std::vector<Step> steps{
        {"the clef button with an empty list closes any clef palette and stays off",
         [](PanelView& p) { p.toolButton(kToolSetClef)->click(); },
         {"UnselectCurrentTool", "RemoveToolsPalette 2001"}, notSelected(kToolSetClef)},
        {"the first click with a list opens the palette",
         [&](PanelView& p) {
             p.setToolsList(clefs, kToolSetClef);
             // click() is called in code, so it works although the palette buttons are still
             // hidden at this point.
             p.toolButton(kToolSetClef)->click();
         },
         {"UnselectCurrentTool", "RemoveToolsPalette 2001", "CreateToolsPalette [647|648] 2001 " + clefFrame},
         selected(kToolSetClef)},
        {"the second click closes it", [](PanelView& p) { p.toolButton(kToolSetClef)->click(); },
         {"UnselectToolForPalette 2001", "RemoveToolsPalette 2001"}, notSelected(kToolSetClef)},
        {"showToolPalette 2001 opens it, and again closes it",
         [](PanelView& p) {
             // The first call opens and the second closes, with the same bridge calls as two
             // clicks on the button. The request is a toggle.
             p.showToolPalette(kToolSetClef);
             p.showToolPalette(kToolSetClef);
         },
         {"UnselectCurrentTool", "RemoveToolsPalette 2001", "CreateToolsPalette [647|648] 2001 " + clefFrame,
          "UnselectToolForPalette 2001", "RemoveToolsPalette 2001"},
         notSelected(kToolSetClef)},
        {"accidentals open without putting the armed note tool down",
         [](PanelView& p) {
             p.setToolsList({kToolSharp}, kToolSetAccidentals);
             // The list lacks UnselectCurrentTool, unlike that of the clef button. The removal
             // before the creation is there as for the clefs.
             p.toolButton(kToolSetAccidentals)->click();
         },
         {"RemoveToolsPalette 2007", "CreateToolsPalette [" + std::to_string(kToolSharp) + "] 2007 (100,300,400,300)"},
         selected(kToolSetAccidentals)},
        {"the action palette closes without putting its tool down",
         [](PanelView& p) {
             p.setToolsList({kToolStemUp}, kToolSetAction);
             p.toolButton(kToolSetAction)->click();
             // The close sends RemoveToolsPalette alone. The clef palette's close also sends
             // UnselectToolForPalette.
             p.toolButton(kToolSetAction)->click();
         },
         {"UnselectCurrentTool", "RemoveToolsPalette 2008",
          "CreateToolsPalette [" + std::to_string(kToolStemUp) + "] 2008 (50,200,200,300)", "RemoveToolsPalette 2008"},
         notSelected(kToolSetAction)},
        {"the articulation palette touches no tool either way",
         [](PanelView& p) {
             p.setToolsList({kToolStaccato}, kToolSetArticulation);
             p.toolButton(kToolSetArticulation)->click();
             p.toolButton(kToolSetArticulation)->click();
         },
         {"RemoveToolsPalette 2009",
          "CreateToolsPalette [" + std::to_string(kToolStaccato) + "] 2009 (50,200,200,300)",
          "RemoveToolsPalette 2009"},
         notSelected(kToolSetArticulation)},
        {"2013 fills the key list that 2002 uses; 2011, 2012, 2014 fill nothing",
         [](PanelView& p) {
             // The tools are stored under 2013, yet the key button below opens them as palette
             // 2002. The two sets share one list, and the palette's id is chosen separately by
             // setKeyToolsID.
             p.setToolsList({kToolCMajor}, kToolSetKeySignature);
             p.setToolsList({1}, kToolSetText);
             p.setToolsList({1}, kToolSetLabel);
             p.setToolsList({1}, kToolSetKeyBuilding);
             p.toolButton(kToolSetKey)->click();
         },
         {"UnselectCurrentTool", "RemoveToolsPalette 2002",
          "CreateToolsPalette [" + std::to_string(kToolCMajor) + "] 2002 (0,300,200,400)"},
         [](PanelView& p) { return p.toolList(kToolSetKeyBuilding)->empty() && p.toolButton(kToolSetKey)->selected(); }},
        {"switching the key palette to 2013 closes the 2002 one and the button goes off",
         [](PanelView& p) { p.setKeyToolsID(kToolSetKeySignature); },
         {"UnselectToolForPalette 2002", "RemoveToolsPalette 2002"},
         [](PanelView& p) { return !p.toolButton(kToolSetKey)->selected() && p.keyToolsID() == kToolSetKeySignature; }},
        {"the key button then opens the key signature palette from the same list",
         [](PanelView& p) { p.toolButton(kToolSetKey)->click(); },
         {"UnselectCurrentTool", "RemoveToolsPalette 2013",
          "CreateToolsPalette [" + std::to_string(kToolCMajor) + "] 2013 (0,300,200,400)"},
         selected(kToolSetKey)},
        {"hiding 2013's button does nothing; showing 2014's opens the sharp and flat tools",
         [](PanelView& p) {
             // Neither call makes the ordinary key button visible, as the condition at the end of
             // this step checks. The 2014 palette opens although an earlier step found its list
             // empty, so its two tools do not come from setToolsList.
             p.setToolButtonHidden(kToolSetKeySignature, false);
             p.setToolButtonHidden(kToolSetKeyBuilding, false);
         },
         {"UnselectCurrentTool", "RemoveToolsPalette 2014", "CreateToolsPalette [640|641] 2014 (0,300,200,400)"},
         [](PanelView& p) { return p.toolButton(kToolSetKey)->isHidden(); }},
        {"hiding 2014's button closes its palette",
         [](PanelView& p) { p.setToolButtonHidden(kToolSetKeyBuilding, true); },
         {"UnselectCurrentTool", "RemoveToolsPalette 2014"}, [](PanelView&) { return true; }},
        {"showToolPalette of 2011, 2012 and 2014 sends nothing",
         [](PanelView& p) {
             // 2015 lies past the highest set id used in these steps and shows that an unknown id
             // is ignored too.
             for (int32_t toolSet : std::vector<int32_t>{kToolSetText, kToolSetLabel, kToolSetKeyBuilding, 2015})
                 p.showToolPalette(toolSet);
         },
         {}, [](PanelView&) { return true; }},
    };
    for (const Step& step : steps) {
        // Cleared before each step, so the comparison sees that step's calls alone.
        bridge.ClearCalls();
        step.act(*panel);
        // EXPECT and not ASSERT, so the later steps still run after a mismatch. The step's text
        // tells which one failed.
        EXPECT_EQ(PaletteCalls(), step.calls) << step.what;
        EXPECT_TRUE(step.after(*panel)) << step.what;
    }
}

TEST_F(PanelFixture, ToolsShowingAnswersFromTheButtons)
{
    // The lists come first, because a button with an empty list stays off when clicked.
    panel->setToolsList({kToolSharp}, kToolSetMiscSymbol);
    panel->setToolsList({kToolStaccato}, kToolSetArticulation);
    panel->toolButton(kToolSetMiscSymbol)->click();
    panel->toolButton(kToolSetArticulation)->click();
    ASSERT_TRUE(panel->toolButton(kToolSetArticulation)->selected());
    // Accidentals and symbols are reported together, so one lit button answers for both ids.
    EXPECT_TRUE(::ToolsShowing(kToolSetAccidentals)) << "2007 while only the symbols button is on";
    EXPECT_TRUE(::ToolsShowing(kToolSetMiscSymbol));
    EXPECT_FALSE(::ToolsShowing(kToolSetArticulation)) << "2009 is never reported open";
    EXPECT_FALSE(::ToolsShowing(kToolSetText));
    EXPECT_FALSE(::ToolsShowing(kToolSetClef));
    // Deselecting all lets the articulation button open its palette again,
    // and leaves none lit.
    ::UnselectToolButtons();
    EXPECT_FALSE(panel->toolButton(kToolSetArticulation)->selected());
    // selected() and state() are checked separately. The first decides whether a click opens or
    // closes, the second is the button's own on/off state, and both must be reset.
    EXPECT_EQ(panel->toolButton(kToolSetArticulation)->state(), OSXButton::kStateOff);
    EXPECT_EQ(panel->toolButton(kToolSetMiscSymbol)->state(), OSXButton::kStateOff);
    bridge.ClearCalls();
    panel->toolButton(kToolSetArticulation)->click();
    // Had the button still counted as selected, this click would have closed a palette and created
    // none.
    EXPECT_EQ(bridge.CountOf("CreateToolsPalette"), 1u);
    // The palette's own dismiss control turns its button off.
    ::UnselectToolButton(kToolSetArticulation);
    EXPECT_FALSE(panel->toolButton(kToolSetArticulation)->selected());
    EXPECT_EQ(panel->toolButton(kToolSetArticulation)->state(), OSXButton::kStateOff);
    // With every palette closed at once (an activity's end), no button stays lit.
    panel->toolButton(kToolSetMiscSymbol)->click();
    panel->toolButton(kToolSetArticulation)->click();
    ASSERT_TRUE(::ToolsShowing(kToolSetMiscSymbol));
    ::RemoveAllToolPalettes();
    for (int32_t toolSet : {kToolSetMiscSymbol, kToolSetArticulation}) {
        EXPECT_FALSE(panel->toolButton(toolSet)->selected()) << toolSet;
        EXPECT_EQ(panel->toolButton(toolSet)->state(), OSXButton::kStateOff) << toolSet;
    }
    EXPECT_FALSE(::ToolsShowing(kToolSetMiscSymbol));
}

TEST_F(PanelFixture, ShowAndHideToolButtonsFollowTheLists)
{
    panel->setToolsList({kToolTrebleClef}, kToolSetClef);
    panel->setToolsList({kToolStaccato}, kToolSetArticulation);
    panel->showToolButtons();
    EXPECT_FALSE(panel->toolButton(kToolSetClef)->isHidden());
    EXPECT_FALSE(panel->toolButton(kToolSetArticulation)->isHidden());
    EXPECT_FALSE(panel->toolButton(kToolSetText)->isHidden()) << "the text button always";
    // showToolButtons() shows a button whose list has tools and does not hide one whose list is
    // empty. The meter button is hidden here because it started so.
    EXPECT_TRUE(panel->toolButton(kToolSetMeter)->isHidden()) << "an empty list keeps its button as it was";
    EXPECT_FALSE(panel->zoomSlider()->isHidden());
    EXPECT_FALSE(panel->octaveStepper()->isHidden());
    CantavoCore::Song song;
    panel->addTitleTab(&song);
    panel->hideToolButtons();
    for (int32_t toolSet = kToolSetClef; toolSet <= kToolSetText; ++toolSet)
        EXPECT_TRUE(panel->toolButton(toolSet)->isHidden()) << toolSet;
    EXPECT_TRUE(panel->zoomSlider()->isHidden());
    EXPECT_TRUE(panel->zoomText()->isHidden());
    EXPECT_TRUE(panel->octaveLabel()->isHidden());
    EXPECT_TRUE(panel->getTitleTabBar()->isHidden());
    // Hiding the tool buttons also hides the tab strip, so the panel drops from 338 back to 300.
    EXPECT_EQ(panel->panelHeight(), 300);
    // The open/close control and the settings button stay, so the panel can still be opened with
    // its tools hidden.
    EXPECT_FALSE(panel->upDownButton()->isHidden());
    EXPECT_FALSE(panel->settingsButton()->isHidden());
}
