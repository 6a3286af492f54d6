// The top header: the page number field and stepper held to the song's
// pages, the short scrolls held to the score, the margin handles placed from
// the margins and dragged back into them (bounded as the song file can keep
// them), the controls each view mode shows, the title test and the
// background that shows only while an activity runs.

#include "app/panes/TopHeaderView.h"

#include "activity/engine/Activity.h"
#include "app/panes/MarginControlView.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ui/NotationScrollView.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Holds a top header in a plain widget over a song whose layout is written by hand, and scripts
// the bridge's replies about zoom and sideways scroll. A test changes the layout or the script,
// calls the header or sends it events, and then reads both the controls and the layout, as the
// header works in both directions. After a change of layout or script the tests call configure or
// repositionButtons, so that the header reads it. The bridge holds a bare pointer to the song, so
// the window goes first and that pointer is cleared while the song still exists.
struct TopHeaderFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    Song song;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TopHeaderView* header = nullptr;

    TopHeaderFixture()
    {
        song.layout.onScreen = 0;
        song.AddStaff(0);
        // View mode 2 is the one with the page controls; view mode 1 hides them and brings the
        // scroll buttons.
        song.layout.viewMode = 2;
        song.layout.pageCount = 3;
        // The pages start at systems 0, 2 and 4, so the six heights below make two systems to a
        // page.
        song.layout.pageFirstSystems = {0, 2, 4};
        song.layout.systemHeights = {100, 300, 300, 300, 300, 300};
        bridge.SetCurrentSong(&song);
        // Scripted before the header is made, so that a question asked during its construction
        // already has an answer.
        View(1.0f, 0);
        window->resize(1400, 200);
        header = new TopHeaderView(QRect(100, 56, 1260, 40), window.get());
        window->show();
    }
    ~TopHeaderFixture() override
    {
        window.reset();
        bridge.SetCurrentSong(nullptr);
    }

    // The zoom is a factor, 2 for double size. The scroll is in points as shown, so the handle
    // positions have it taken off after the zoom is applied.
    void View(float zoom, int32_t scrolledX)
    {
        bridge.Script("GetZoomFactor", zoom);
        bridge.Script("GetContentXOffset", scrolledX);
    }
};

} // namespace

TEST_F(TopHeaderFixture, TheHeaderIsTheBridgesTopHeaderWhileItLives)
{
    EXPECT_EQ(bridge.receiver<TopHeaderViewReceiver>(), header);
    // Deleting a child takes it off its Qt parent's list, so the fixture's window does not delete
    // it a second time.
    delete header;
    EXPECT_EQ(bridge.receiver<TopHeaderViewReceiver>(), nullptr);
}

// Return in the field commits the text. A number is held between 1 and the page count, so 9 with 3
// pages gives 3 and -4 gives 1; text that is no number leaves the page alone, and the field goes
// back to showing it.
TEST_F(TopHeaderFixture, ATypedPageIsHeldToTheSongsPages)
{
    struct Case {
        const char* typed;
        int from;
        int page;
        const char* shown;
    };
    const Case cases[] = {
        {"9", 1, 3, "3"},   // past the last page: the last
        {"0", 3, 1, "1"},   // below the first: the first
        {"-4", 2, 1, "1"},
        {"2", 1, 2, "2"},
        {"two", 2, 2, "2"}, // not a number: the page stays and shows
        {"", 3, 3, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        song.layout.pageCount = 3;   // the empty song's layout counts its pages again
        // A case that should move starts from another page than its result, and one that should
        // stay starts from the page expected, so neither can pass by accident.
        song.layout.currentPage = c.from;
        header->currentPageNumber()->setText(c.typed);
        header->currentPageNumber()->setFocus();
        QTest::keyClick(header->currentPageNumber(), Qt::Key_Return);
        EXPECT_EQ(song.layout.currentPage, c.page);
        EXPECT_EQ(header->currentPageNumber()->text(), c.shown);
    }
    EXPECT_GE(bridge.CountOf("SetAsFirstResponder"), 1u) << "the keyboard takes the keys again";
}

TEST_F(TopHeaderFixture, TheStepperGoesThroughThePagesAndNeverFallsBelowOne)
{
    header->setPageNumber(1);
    // The stepper's upper end is the song's page count, so stepping cannot pass the last page.
    EXPECT_EQ(header->currentPageStepper()->maximum(), 3);
    header->currentPageStepper()->stepUp();
    EXPECT_EQ(song.layout.currentPage, 2);
    EXPECT_EQ(header->currentPageNumber()->text(), "2");
    EXPECT_FALSE(header->firstLeftMarginControl()->isVisibleTo(header)) << "no first system on page 2";

    // A song with no pages counted.
    song.layout.currentPage = 1;
    // A count of 0 would put the stepper's upper end below its lower one. The range is held at 1
    // to 1 instead, and the page number never drops to 0.
    song.layout.pageCount = 0;
    header->setPageCount(0);
    EXPECT_EQ(header->pageCountLabel()->text(), "of 0");
    EXPECT_EQ(header->currentPageStepper()->minimum(), 1);
    EXPECT_EQ(header->currentPageStepper()->maximum(), 1);
    EXPECT_EQ(header->currentPageStepper()->value(), 1);
    // Called directly, because a stepper with the range 1 to 1 has no other value to step to.
    header->pageNumberStepped();
    EXPECT_EQ(header->currentPageStepper()->value(), 1);
    EXPECT_EQ(header->currentPageNumber()->text(), "1");
    EXPECT_EQ(song.layout.currentPage, 1);
    EXPECT_TRUE(header->firstLeftMarginControl()->isVisibleTo(header));

    // A long score's count is shown whole.
    for (int count : {237, 32767}) {
        header->setPageCount(count);
        EXPECT_EQ(header->pageCountLabel()->text(), QStringLiteral("of %1").arg(count));
        // A label narrower than its size hint would cut the number off.
        EXPECT_GE(header->pageCountLabel()->width(), header->pageCountLabel()->sizeHint().width()) << count;
    }
}

TEST_F(TopHeaderFixture, ConfigureShowsTheControlsOfTheViewMode)
{
    song.layout.currentPage = 2;
    header->configure(&song);
    // Arguments are recorded as text, so view mode 2 is compared as a string; back() takes the
    // latest call.
    EXPECT_EQ(bridge.CallsTo("SetViewType").back().args, (std::vector<std::string>{"2"}));
    // isVisibleTo asks whether the control would show if the header did, so the checks depend on
    // the control's own hidden state and not on the window's.
    EXPECT_TRUE(header->currentPageStepper()->isVisibleTo(header));
    EXPECT_TRUE(header->currentPageNumber()->isVisibleTo(header));
    EXPECT_EQ(header->currentPageNumber()->text(), "2");
    EXPECT_EQ(header->pageCountLabel()->text(), "of 3");
    EXPECT_FALSE(header->firstLeftMarginControl()->isVisibleTo(header));
    EXPECT_TRUE(header->leftMarginControl()->isVisibleTo(header));
    EXPECT_TRUE(header->rightMarginControl()->isVisibleTo(header));

    // The page is not set back to 1 here, so the first-system handle that shows below owes it to
    // the view mode, not to the page.
    song.layout.viewMode = 1;
    song.options |= kSongCentredExample;
    header->configure(&song);
    EXPECT_FALSE(header->currentPageStepper()->isVisibleTo(header));
    EXPECT_FALSE(header->pageCountLabel()->isVisibleTo(header));
    EXPECT_TRUE(header->firstLeftMarginControl()->isVisibleTo(header));
    EXPECT_FALSE(header->leftMarginControl()->isVisibleTo(header)) << "a centred example has none";
    EXPECT_FALSE(header->rightMarginControl()->isVisibleTo(header));
    EXPECT_EQ(header->leftMarginControl()->toolTip(), "Left margin control");
}

TEST_F(TopHeaderFixture, TheMarginHandlesStandAtTheMarginsAndThePageControlsOverThePageCentre)
{
    View(2.0f, 37);
    header->repositionButtons();
    // Margins of 500 thousandths of a score scale of 144: 72 units, which
    // the zoom of 2 shows 144 points in, as it does the right margin; the
    // page 1224 units wide.
    EXPECT_EQ(header->leftMarginControl()->x(), 72 * 2 - 37 - 10);
    EXPECT_EQ(header->firstLeftMarginControl()->x(), 72 * 2 - 37 - 10);
    // The right margin is counted back from the page's shown width: 2448 - 144 - 10 - 37 = 2257.
    EXPECT_EQ(header->rightMarginControl()->x(), 1224 * 2 - 72 * 2 - 10 - 37);
    // Half of the 2448 points shown is 1224. The scroll of 37 is not taken off here, unlike at the
    // handles.
    EXPECT_EQ(header->currentPageStepper()->x(), 1224);
    EXPECT_EQ(header->currentPageNumber()->x(), 1224 - 30);
    EXPECT_EQ(header->currentPageLabel()->geometry(), QRect(1224 - 80, 40 - 22, 45, 20));
    EXPECT_EQ(header->pageCountLabel()->x(), 1224 + 25);
    EXPECT_FALSE(header->scrollLeftButton()->isVisibleTo(header));
    EXPECT_FALSE(header->scrollRightButton()->isVisibleTo(header));

    song.layout.viewMode = 1;
    // The scroll buttons follow the view mode at a mere repositioning; no configure is needed in
    // between.
    header->repositionButtons();
    EXPECT_TRUE(header->scrollLeftButton()->isVisibleTo(header));
    EXPECT_FALSE(header->rightMarginControl()->isVisibleTo(header));
    song.options |= kSongExampleLayout;   // shown without an insertion point
    header->repositionButtons();
    EXPECT_FALSE(header->scrollLeftButton()->isVisibleTo(header));
    EXPECT_FALSE(header->scrollRightButton()->isVisibleTo(header));
}

// Placing a handle and reading the margin from it must undo each other, or the margin would creep
// at a drag of nothing. At zoom 1.5, scrolled 13, the left handle stands at 108 - 13 - 10 = 85;
// going back, (85 + 10 + 13) / 1.5 is 72 units, which is 500 thousandths of 144.
TEST_F(TopHeaderFixture, AMarginDragOfNothingLeavesTheMarginAsItWas)
{
    struct Case {
        float zoom;
        int32_t scrolled;
    };
    for (const Case& c : {Case{1.0f, 0}, Case{2.0f, 0}, Case{2.0f, 37}, Case{1.5f, 13}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << ", scrolled " << c.scrolled);
        View(c.zoom, c.scrolled);
        // Set again on each pass, so that a slip in one case does not carry into the next.
        song.layout.rightMargin = 500;
        song.layout.systemLeftMargin = 500;
        song.layout.firstSystemLeftMargin = 500;
        // Needed before the drags, which work from where the handles stand: they must first be put
        // where this zoom and scroll belong.
        header->repositionButtons();
        header->rightMarginControl()->offsetLocationByX(0, 0);
        header->leftMarginControl()->offsetLocationByX(0, 0);
        header->firstLeftMarginControl()->offsetLocationByX(0, 0);
        EXPECT_EQ(song.layout.rightMargin, 500);
        EXPECT_EQ(song.layout.systemLeftMargin, 500);
        EXPECT_EQ(song.layout.firstSystemLeftMargin, 500);
    }
}

TEST_F(TopHeaderFixture, ARightMarginDragPastTheEdgeGivesNoMarginAndTheHandleStays)
{
    header->repositionButtons();
    MarginControlView* right = header->rightMarginControl();
    const int x = right->x();
    // The handle stands at 1224 - 72 - 10 = 1142, so 200 more takes it beyond the page's right
    // edge. The margin is held at 0 instead of going negative, and the handle is not moved.
    right->offsetLocationByX(200, 0);
    EXPECT_EQ(song.layout.rightMargin, 0);
    EXPECT_EQ(right->x(), x);
    // A drag inward sets it from the handle's centre: 2 x 612 - (x + 10 - 40).
    right->offsetLocationByX(-20, 0);
    EXPECT_EQ(right->x(), x - 20);
    // With x at 1142 this is 1000 x (1224 - 1112) / 144, which integer division cuts to 777.
    EXPECT_EQ(song.layout.rightMargin, 1000 * (1224 - (x - 20 + 10 - 20)) / 144);
}

// A drag beyond a limit still sets the margin, to the limit itself, but leaves the handle where it
// stood. Each row names its handle and its margin by pointer to member, so one loop serves both
// left handles.
TEST_F(TopHeaderFixture, LeftMarginsStopWhereTheSongFileCanKeepThemAndReopenSo)
{
    struct Case {
        const char* name;
        MarginControlView* (TopHeaderView::*control)() const;
        int from;
        float step;
        int32_t Song::Layout::*margin;
        int32_t stopped;
    };
    // From x 30 a step of 15 to the left puts the handle's centre 10 units
    // in: a margin of 69 thousandths.
    const Case cases[] = {
        {"other systems, left", &TopHeaderView::leftMarginControl, 30, -15, &Song::Layout::systemLeftMargin, 100},
        {"other systems, right", &TopHeaderView::leftMarginControl, 62, 900, &Song::Layout::systemLeftMargin, 5000},
        {"first system, right", &TopHeaderView::firstLeftMarginControl, 62, 900,
         &Song::Layout::firstSystemLeftMargin, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both margins go back to 500, as the row before left one of them at its limit.
        song.layout.systemLeftMargin = 500;
        song.layout.firstSystemLeftMargin = 500;
        MarginControlView* control = (header->*c.control)();
        // Placed by hand and not from the margin; 62 is where a margin of 500 would put it at zoom
        // 1, which is 72 - 10.
        control->move(c.from, control->y());
        const int x = control->x();
        control->offsetLocationByX(c.step, 0);
        EXPECT_EQ(song.layout.*c.margin, c.stopped);
        EXPECT_EQ(control->x(), x) << "the handle stops with the margin";

        Song reopened;
        // Goes through the file's form and back, so the limits are held against what reading
        // accepts and not only against the drag.
        ASSERT_EQ(reopened.ReadFromData(song.WriteToData(), nullptr).result, SongReadResult::kRead);
        EXPECT_EQ(reopened.layout.*c.margin, c.stopped);
    }
}

TEST_F(TopHeaderFixture, AMarginThatWouldLeaveTheSystemsNoWidthStops)
{
    song.layout.rightMargin = 5000;   // 720 units from the right of 1224
    header->repositionButtons();
    MarginControlView* left = header->leftMarginControl();
    const int x = left->x();
    // Here the drag is refused outright instead of being held at 5000: 720 units from each side
    // make 1440, more than the page's 1224.
    left->offsetLocationByX(700, 0);  // a left margin of 5000 (720 units) would pass it
    EXPECT_EQ(song.layout.systemLeftMargin, 500);
    EXPECT_EQ(left->x(), x);
    EXPECT_GE(song.GetSystemExtent(1), 1);
}

TEST_F(TopHeaderFixture, OnPageTwoTheFirstSystemHandleIsHiddenAndDoesNotMove)
{
    song.layout.currentPage = 2;
    header->configure(&song);
    header->repositionButtons();
    MarginControlView* first = header->firstLeftMarginControl();
    EXPECT_FALSE(first->isVisibleTo(header));
    const int x = first->x();
    // The drag step is called directly, although the handle is hidden and gets no mouse, so the
    // refusal has to come from the step itself.
    first->offsetLocationByX(30, 0);
    EXPECT_EQ(first->x(), x);
    EXPECT_EQ(song.layout.firstSystemLeftMargin, 500);
}

// Drives the handle with mouse events instead of calling its drag step. The song is marked unsaved
// when a drag that moved something ends, not while it goes on, and hiding the handle in the middle
// of a drag counts as an end.
TEST_F(TopHeaderFixture, AMarginDragThatMovedLeavesTheSongUnsavedAndACutShortOneEndsToo)
{
    header->repositionButtons();
    MarginControlView* left = header->leftMarginControl();
    // Points are given in window coordinates because the handle moves under the pointer during a
    // drag; each event works out the local point from where the handle is at that moment.
    auto send = [&](QEvent::Type type, QPointF windowPoint) {
        const QPointF local = left->mapFrom(window.get(), windowPoint);
        // Qt's buttons are those still held after the event, so a release reports none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, windowPoint, left->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(left, &event);
    };
    const QPointF start = left->mapTo(window.get(), QPointF(5, 5));
    send(QEvent::MouseButtonPress, start);
    send(QEvent::MouseButtonRelease, start);
    EXPECT_EQ(song.unsaved, 0) << "a press alone changes nothing";

    send(QEvent::MouseButtonPress, start);
    send(QEvent::MouseMove, start + QPointF(30, 0));
    EXPECT_NE(song.layout.systemLeftMargin, 500);
    EXPECT_EQ(song.unsaved, 0);
    send(QEvent::MouseButtonRelease, start + QPointF(30, 0));
    EXPECT_EQ(song.unsaved, 1);
    EXPECT_FALSE(left->dragging());

    song.unsaved = 0;
    // The first drag moved the handle, so the point to press is worked out again.
    const QPointF again = left->mapTo(window.get(), QPointF(5, 5));
    send(QEvent::MouseButtonPress, again);
    send(QEvent::MouseMove, again + QPointF(10, 0));
    // Qt sets this attribute on a widget given a cursor of its own and clears it when that cursor
    // is unset, so it tells whether the drag's cursor is still in place.
    EXPECT_TRUE(left->testAttribute(Qt::WA_SetCursor));
    // No release follows: hiding alone has to end the drag, mark the song and give the cursor
    // back.
    header->setLeftMarginControlHidden(true);
    EXPECT_FALSE(left->dragging());
    EXPECT_EQ(song.unsaved, 1);
    EXPECT_FALSE(left->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TopHeaderFixture, TheTitleIsAFileNameWhenItEndsWithTheOldExtension)
{
    struct Case {
        const wchar_t* title;
        bool fileName;
    };
    // Only the ending counts: the title with (copy) contains the old extension but does not end
    // with it. The header's own answer and the bridge function's must agree on each title.
    for (const Case& c : {Case{L"Ballad.mv3", true}, Case{L"Ballad", false}, Case{L"Ballad.mv4", false},
                          Case{L"Ballad.mv3 (copy)", false}, Case{L"", false}}) {
        header->setStandardTitle(c.title);
        EXPECT_EQ(header->titleIsFileName(), c.fileName) << header->titleLabel()->text().toStdString();
        EXPECT_EQ(::TitleIsFileName(), c.fileName);
    }
    // Set on the header itself first and through the hub after that; both ways end in the same
    // label, and the later message replaces the earlier.
    header->setProgressMessage(L"3 of 10");
    EXPECT_EQ(header->progressLabel()->text(), "3 of 10");
    // The program's hub hands the activity's message on.
    Cantavo::cantavo()->core().SetProgressMessage("4 of 10");
    EXPECT_EQ(header->progressLabel()->text(), "4 of 10");
}

TEST_F(TopHeaderFixture, TheBackgroundShowsOnlyWhileAnActivityRuns)
{
    const QColor band = QColor::fromRgbF(0.941f, 0.945f, 0.949f);
    // Black behind the header makes a missing background sure to differ from the light band
    // colour.
    window->setStyleSheet("background: black");
    header->setStyleSheet("");
    // grab() paints the header afresh, so each look follows the activity set at that moment. The
    // point (5, 30) lies inside the header's height of 40.
    const QColor bare = header->grab().toImage().pixelColor(5, 30);
    EXPECT_NE(bare.rgb(), band.rgb());
    Activity activity;
    bridge.SetCurrentActivity(&activity);
    // Compared through rgb(), with 8 bits a channel: fromRgbF keeps finer values than a pixel
    // does, so the two colours themselves need not be equal.
    EXPECT_EQ(header->grab().toImage().pixelColor(5, 30).rgb(), band.rgb());
    // The activity is a local that ends with this test, before the fixture is torn down, so the
    // bridge has to let go of it here.
    bridge.SetCurrentActivity(nullptr);
}

// The short scrolls with a scroll view over a score 1600 wide.
struct ScrollFixture : TopHeaderFixture {
    // A child of window, which deletes it; this pointer does not own it.
    NotationScrollView* scroll = nullptr;

    ScrollFixture()
    {
        song.layout.viewMode = 1;
        song.SetTempoPeriod(600);   // the beat table the visible beats are read from
        // Takes out the scroll view receiver that the bridge already has before the real scroll
        // view is made.
        bridge.Remove<NotationScrollViewReceiver>();
        // The view is 800 wide, so a short scroll, a quarter of the width, is 200.
        scroll = new NotationScrollView({{0, 100}, {800, 600}}, window.get());
        Cantavo::cantavo()->setNotationScrollView(scroll);
        scroll->show();
    }
    // Runs before the base destructor, which deletes the scroll view along with the window, so the
    // hub is not left with a pointer to it.
    ~ScrollFixture() override { Cantavo::cantavo()->setNotationScrollView(nullptr); }

    // Asks the beat table directly, so the expected beat does not come from the header. The cast
    // drops any fraction of x before the margin is added.
    int32_t FirstBeatSeenFrom(double x) const
    {
        // The first system's margin (72) added to the scroll's place.
        return song.beatTable->FindBeatAtPosition(static_cast<int>(x) + 72);
    }
};

TEST_F(ScrollFixture, TheShortScrollLeftNeverGoesBeforeTheStart)
{
    // From 50 a step of 200 would land at -150. The scroll is held at 0, and the first visible
    // beat must be the one seen from there.
    scroll->scrollPoint({50, 0});
    header->pressScrollShortLeft();
    EXPECT_EQ(scroll->getBoundsRect().origin.x, 0);
    EXPECT_EQ(song.layout.firstVisibleBeat, FirstBeatSeenFrom(0));
}

TEST_F(ScrollFixture, TheShortScrollRightStopsAtTheEndAndTellsTheBeatsSeenThere)
{
    const double end = scroll->scrollGeometry().MaximumOrigin().x;
    // Makes sure that there is something to scroll and that the start below, 20 short of the end,
    // is not before the score's beginning.
    ASSERT_GT(end, 100);
    scroll->scrollPoint({end - 20, 0});
    // From 20 short of the end a step of 200 would go 180 too far, so the scroll stops at the end.
    header->pressScrollShortRight();
    EXPECT_EQ(scroll->getBoundsRect().origin.x, end);
    // Guards the check that follows: if both places showed the same beat, one worked out from the
    // place beyond the end would pass unnoticed.
    ASSERT_NE(FirstBeatSeenFrom(end), FirstBeatSeenFrom(end - 20 + scroll->width() / 4.0));
    EXPECT_EQ(song.layout.firstVisibleBeat, FirstBeatSeenFrom(end));

    header->pressScrollShortLeft();
    // The step back is counted from the end where the scroll stopped, not from the 180 beyond it.
    EXPECT_EQ(scroll->getBoundsRect().origin.x, end - scroll->width() / 4.0);
    // Unlike the short scroll, this one goes to the start in a single press, however far away it
    // is.
    header->pressScrollLeft();
    EXPECT_EQ(scroll->getBoundsRect().origin.x, 0);
}
