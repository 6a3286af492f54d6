// The counterpoint error markers in the window on the offscreen platform:
// where they stand at each zoom, scroll and view mode, the clicks that open
// their panel, and which song's markers are shown.

#include "counterpoint/markers/CounterpointErrorPanel.h"
#include "counterpoint/markers/ErrorView.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "ui/widgets/FloatingPanels.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Shows a song of three bars in a real scroll view, reports error codes on its notes and reads
// back the markers that appear over the score. The expected place of a marker is worked out
// separately, from the song's origin for the beat taken through the scroll geometry, and compared
// with the widget's geometry. Mouse events go to a marker or through its window, and the panel
// they open is found through the floating panels. The song is laid out before a code is reported,
// so that its beats have places.
constexpr const char* kScore = "clef key 4/4 q@180 q@188 q@196 q@203 | q q q q | q q q q |";

void CloseErrorPanel()
{
    // Deletes the panel at once and does not just close it, so that no panel is left to be found
    // by the next test. With none open it does nothing.
    if (QWidget* panel = FloatingPanels::OpenPanel(ErrorView::kPanelKind))
        delete panel;
}

// The members are destroyed from last to first, so the hub declared at the top outlives the set-up
// that refers to it, and the song outlives the view.
struct ErrorMarkersInWindow : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    Song song;
    std::unique_ptr<NotationScrollView> view;

    ErrorMarkersInWindow()
    {
        view = std::make_unique<NotationScrollView>(Platform::CGRect{{0, 0}, {800, 600}});
        view->notationView()->setNotation(&notation);
        // The score is made larger than the 800 by 600 view; without the extra room there would be
        // nothing to scroll to.
        view->notationView()->resize(4000, 1000);
        view->show();
        TestSupport::AppendScoredStaff(song, kScore, 200);
        notation.SetSong(&song);
        // The layout comes after the staff is filled and the song is shown, and gives the beats
        // the places that the markers are checked against.
        song.RelayoutAll();
    }
    ~ErrorMarkersInWindow() override
    {
        // This body runs while the members still exist: the panel goes first, then the notation
        // lets go of the song, and the view is deleted before the queue is pumped, so work queued
        // by these steps runs while the hub is still there.
        CloseErrorPanel();
        notation.ClearSong();
        view.reset();
        headless.mainQueue().Pump();
        bridge.SetCurrentSong(nullptr);
    }

    std::vector<ErrorView*> Markers() const { return view->notationView()->errorViews(); }

    // Reports the code at the note that begins the beat, as a rule check does.
    static void ReportAtBeat(Song& song, int32_t beat, uint32_t code)
    {
        // Takes the first note with this beat number on the first staff; further notes on the beat
        // get no report.
        for (StaffItem* item = song.staves[0]->firstItem; item; item = item->next)
            if (item->kind == kStaffItemNote && item->beatNumber == beat) {
                item->ReportError(code);
                return;
            }
        // A fatal failure leaves this helper but not the test that called it, so the checks after
        // it still run and may fail as well.
        FAIL() << "no note at beat " << beat;
    }

    // Where the beat's marker belongs on the viewport: centred over the
    // beat's point, 40 x 40 whatever the zoom.
    QRect ExpectedPlace(int32_t beat) { return ExpectedPlace(song, beat); }
    QRect ExpectedPlace(Song& shown, int32_t beat)
    {
        const Song::ViewOrigin origin = shown.GetErrorViewOrigin(beat);
        // The middle of the marker is converted, not its left edge, because the zoom scales places
        // but not the marker's size. With the beat's origin at x 100, a width of 40, zoom 2 and no
        // scroll, the middle 120 becomes 240 and the left edge 220; converting the edge itself
        // would give 200.
        const Platform::CGRect top = view->scrollGeometry().DocumentToViewport(
            Platform::CGRect{{origin.x + ErrorView::kSize / 2, origin.y}, {0, 0}});
        // Floor and not a plain cast, which would round toward zero: for a marker scrolled off the
        // left or top, -0.5 has to become -1.
        return QRect(static_cast<int>(std::floor(top.origin.x)) - 20, static_cast<int>(std::floor(top.origin.y)),
                     40, 40);
    }

    static void Click(QWidget* widget, QPoint at)
    {
        // Sent to the widget itself, in its own coordinates, so nothing tests which widget lies
        // under the point. The test with the press outside the marker goes through the window for
        // that reason.
        QTest::mousePress(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }

    static std::vector<QString> ListedTexts(CounterpointErrorPanel* panel)
    {
        std::vector<QString> texts;
        for (QLabel* label : panel->listView()->messageLabels())
            texts.push_back(label->text());
        return texts;
    }
};

TEST_F(ErrorMarkersInWindow, CodesAtABeatShowOneStarThatListsEachText)
{
    ReportAtBeat(song, 3, 1);
    ReportAtBeat(song, 3, 20);
    // A code already reported at the beat; the marker's list stays at two entries.
    ReportAtBeat(song, 3, 1);
    const std::vector<ErrorView*> markers = Markers();
    ASSERT_EQ(markers.size(), 1u);
    ErrorView* marker = markers[0];
    EXPECT_EQ(marker->getBeatNumber(), 3);
    EXPECT_EQ(marker->messages(), (std::vector<int32_t>{1, 20}));
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->errorMark()->text(), "*");
    EXPECT_EQ(marker->geometry(), ExpectedPlace(3));

    Click(marker, QPoint(20, 20));
    // The lookup returns a plain widget, so the cast also checks that the open panel is of the
    // expected class.
    auto* panel = dynamic_cast<CounterpointErrorPanel*>(FloatingPanels::OpenPanel(ErrorView::kPanelKind));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel, marker->errorPanel());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel->windowTitle().isEmpty());
    EXPECT_EQ(panel->size(), QSize(400, 400));
    EXPECT_TRUE(FloatingPanels::ScreenFrame().contains(panel->geometry())) << "placed inside the screen";
    EXPECT_EQ(ListedTexts(panel), (std::vector<QString>{CounterpointErrorListView::TextOfCode(1),
                                                         CounterpointErrorListView::TextOfCode(20)}));
    // Spelled out, because the comparison above would also pass if both sides fell back to the
    // same key.
    EXPECT_EQ(ListedTexts(panel)[0], "P: Leap greater than a fifth.");
}

TEST_F(ErrorMarkersInWindow, TheMarkerStandsOverItsBeatAtEveryZoomScrollAndMode)
{
    ReportAtBeat(song, 3, 1);
    ReportAtBeat(song, 6, 2);
    // Stops here if a marker is missing, since the loops below would pass without checking a thing
    // on an empty list.
    ASSERT_EQ(Markers().size(), 2u);
    for (float zoom : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(zoom);
        view->setZoomFactor(zoom);
        for (ErrorView* marker : Markers())
            EXPECT_EQ(marker->geometry(), ExpectedPlace(marker->getBeatNumber()));
    }
    view->setZoomFactor(1.0f);

    view->scrollPoint({100, 30});
    // Makes sure the view really scrolled; if it had stayed at 0, the checks that follow would
    // only repeat the unscrolled case.
    ASSERT_DOUBLE_EQ(view->scrollGeometry().origin.x, 100);
    for (ErrorView* marker : Markers())
        EXPECT_EQ(marker->geometry(), ExpectedPlace(marker->getBeatNumber()));
    view->scrollPoint({0, 0});

    // A layout that moves the beats moves the markers.
    song.layout.firstSystemLeftMargin += 100;
    // The changed margin reaches the beats through this layout, and the markers have to move with
    // it without a new report.
    song.RelayoutAll();
    for (ErrorView* marker : Markers())
        EXPECT_EQ(marker->geometry(), ExpectedPlace(marker->getBeatNumber()));

    // The other view mode lays the beats out anew; the markers follow.
    song.SetViewMode(song.layout.viewMode == kPageView ? kPanoramaView : kPageView);
    for (ErrorView* marker : Markers()) {
        const Song::ViewOrigin origin = song.GetErrorViewOrigin(marker->getBeatNumber());
        // The frame holds the place in the document, so it equals the song's origin directly,
        // while the geometry holds the place on the viewport.
        EXPECT_EQ(marker->frame().origin.x, origin.x);
        EXPECT_EQ(marker->frame().origin.y, origin.y);
        EXPECT_EQ(marker->geometry(), ExpectedPlace(marker->getBeatNumber()));
    }
}

TEST_F(ErrorMarkersInWindow, EachClickOpensAFreshPanelWithTheCodesHeldThen)
{
    ReportAtBeat(song, 3, 1);
    ErrorView* marker = Markers().at(0);
    Click(marker, QPoint(5, 5));
    // A guarded pointer, because the second click may delete this panel; it then turns null and
    // does not dangle, and the check further down accepts both a deleted and a hidden panel.
    QPointer<CounterpointErrorPanel> first = marker->errorPanel();
    ASSERT_TRUE(first);
    EXPECT_EQ(ListedTexts(first).size(), 1u);

    // Reported while the first panel is open. The second panel lists two texts because a click
    // reads the marker's codes anew.
    ReportAtBeat(song, 3, 20);
    Click(marker, QPoint(30, 30));
    QPointer<CounterpointErrorPanel> second = marker->errorPanel();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(ListedTexts(second).size(), 2u);
    EXPECT_TRUE(!first || !first->isVisible()) << "a new error panel closes the earlier one";
    EXPECT_EQ(FloatingPanels::OpenPanel(ErrorView::kPanelKind), second.data());
}

TEST_F(ErrorMarkersInWindow, APressOutsideTheMarkerAndAReleaseOverItOpenNothing)
{
    ReportAtBeat(song, 3, 1);
    ErrorView* marker = Markers().at(0);
    QWidget* host = marker->parentWidget();
    // Confirms that nothing lies over the marker at its centre, so an event sent there through the
    // window would reach it.
    ASSERT_EQ(host->childAt(marker->geometry().center()), marker);
    // Through the window, as the user's clicks come: the window picks the
    // widget under the press, which then takes the release.
    QWindow* window = host->window()->windowHandle();
    // The native window exists because the fixture has shown the view; without it there would be
    // no target for the events.
    ASSERT_NE(window, nullptr);
    auto inWindow = [&](QPoint onHost) { return host->mapTo(host->window(), onHost); };
    // 30 pixels beyond the lower right corner, so the press lands outside the marker and a
    // different widget receives the release.
    const QPoint outside = inWindow(marker->geometry().bottomRight() + QPoint(30, 30));
    const QPoint inside = inWindow(marker->geometry().center());
    QTest::mousePress(window, Qt::LeftButton, {}, outside);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inside);
    EXPECT_EQ(marker->errorPanel(), nullptr);
    EXPECT_EQ(FloatingPanels::OpenPanel(ErrorView::kPanelKind), nullptr);

    // A press and release on it open the panel.
    QTest::mousePress(window, Qt::LeftButton, {}, inside);
    QTest::mouseRelease(window, Qt::LeftButton, {}, inside);
    // The same inner point now opens the panel, which shows that the earlier silence was not due
    // to wrong coordinates.
    EXPECT_NE(marker->errorPanel(), nullptr);
}

TEST_F(ErrorMarkersInWindow, ClearingTheMarksRemovesTheMarkersButNotAnOpenList)
{
    ReportAtBeat(song, 3, 1);
    ReportAtBeat(song, 3, 20);
    ReportAtBeat(song, 7, 4);
    ASSERT_EQ(Markers().size(), 2u);
    // The order of the markers is not relied on: the one at beat 3, which holds two codes, is
    // picked by its number.
    Click(Markers().at(0)->getBeatNumber() == 3 ? Markers()[0] : Markers()[1], QPoint(20, 20));
    QPointer<CounterpointErrorPanel> panel =
        dynamic_cast<CounterpointErrorPanel*>(FloatingPanels::OpenPanel(ErrorView::kPanelKind));
    ASSERT_TRUE(panel);

    // Takes the markers away from the view and from the song. The panel keeps its texts in labels
    // of its own, so it outlives the marker that opened it.
    song.ClearMarks();
    EXPECT_TRUE(Markers().empty());
    EXPECT_TRUE(song.errorViews.empty());
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(ListedTexts(panel).size(), 2u);
}

TEST_F(ErrorMarkersInWindow, OnlyTheShownSongHasMarkers)
{
    Song other;
    TestSupport::AppendScoredStaff(other, kScore, 200);
    other.RelayoutAll();
    // This song has been laid out but not handed to the notation, so its marker is recorded with
    // the song and does not appear in the view.
    ReportAtBeat(other, 5, 17);
    ReportAtBeat(other, 5, 18);
    EXPECT_TRUE(Markers().empty()) << "a song analysed off screen puts no marker over the shown one";
    ReportAtBeat(song, 2, 1);
    ASSERT_EQ(Markers().size(), 1u);

    // Switching songs brings up the marker reported earlier, with both codes in the order of their
    // reports.
    notation.SetSong(&other);
    std::vector<ErrorView*> shown = Markers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->getBeatNumber(), 5);
    EXPECT_EQ(shown[0]->messages(), (std::vector<int32_t>{17, 18}));
    EXPECT_EQ(shown[0]->geometry(), ExpectedPlace(other, 5)) << "placed as the shown song places beat 5";

    // Switching back also matters for lifetime: the other song ends with this test, before the
    // fixture's notation does, and must not be the one shown by then.
    notation.SetSong(&song);
    shown = Markers();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->getBeatNumber(), 2);
    EXPECT_EQ(other.errorViews.size(), 1u) << "the song off screen keeps its markers";

    // A shown song that goes takes its markers with it.
    {
        Song brief;
        TestSupport::AppendScoredStaff(brief, kScore, 200);
        notation.SetSong(&brief);
        ReportAtBeat(brief, 4, 3);
        // Shows that a marker was there, so the empty list after the block means that it was
        // removed.
        EXPECT_EQ(Markers().size(), 1u);
        // The notation lets go of the song before the block ends and destroys it.
        notation.ClearSong();
    }
    EXPECT_TRUE(Markers().empty());
}

} // namespace
