// The score header: its controls built for a song and placed at the height
// at which the score shows each staff, for the zoom, the vertical scroll and
// the page; the text controls each staff shows; the staff-system handles of
// each view mode; the info buttons' images; the active handle; rebuilds
// reached from a control's own press; the panels it opens.

#include "app/panes/HeaderView.h"

#include "app/panes/HeaderHandles.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "notation/ui/markers/StaffSystemControlView.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "tests/support/LinearGrowth.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Gives a named image as the tests compare it: a QImage, whose equality compares the picture
// itself. A default QSize is empty, so without a size the image keeps its own; with one it is
// stretched to exactly that size, smoothly. The comparisons are exact, so the scaling here has to
// give the very pixels the header's buttons hold.
QImage ImageOf(const char* name, QSize size = {})
{
    const QPixmap image = Cantavo::getImageByName(name);
    return (size.isEmpty() ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)).toImage();
}

// Two staves at 150 and 300 in a song current on the recording bridge, with a header 100 wide in a
// shown window. The header is not configured here: a test sets the song up first and then calls
// configure itself. The song sits in a unique_ptr so that a test can free it while the header
// lives.
struct HeaderFixture : ::testing::Test {
    RecordingHub bridge;
    // Built from the bridge, so it has to be declared after it; members are destroyed in reverse,
    // which keeps the bridge alive until this is gone.
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Borrowed: the window is its parent and deletes it. A test may delete it earlier, since a
    // dying QObject child takes itself off its parent's list.
    HeaderView* header = nullptr;
    Staff* upper = nullptr;
    Staff* lower = nullptr;

    // The makers are the process's: another test (the whole program's start)
    // may have left its own, and these tests decide which exist.
    static void ClearPanelMakers()
    {
        // A kind without a maker opens nothing, so clearing the makers gives each test the same
        // start. A panel kind added to the tests has to join this list, or its maker outlives the
        // test that set it.
        for (HeaderView::Panel kind :
             {HeaderView::Panel::StaffInfo, HeaderView::Panel::LyricOptions, HeaderView::Panel::StaffTransposition,
              HeaderView::Panel::StaffTransforms, HeaderView::Panel::ChordTranspose, HeaderView::Panel::ChordInfo})
            HeaderView::setPanelMaker(kind, nullptr);
    }

    HeaderFixture()
    {
        ClearPanelMakers();
        song->layout.onScreen = 0;
        // System 0's height, 100, is the P of the placement formulas below; a test that changes it
        // moves every expected height with it.
        song->layout.systemHeights = {100, 200};
        upper = song->AddStaff(0);
        upper->SetYPosition(150);
        upper->lyricBaseline = 10;
        lower = song->AddStaff(0);
        lower->SetYPosition(300);
        lower->lyricBaseline = 20;
        song->SetActiveStaff(upper);
        bridge.SetCurrentSong(song.get());
        View(1.0f, 0);
        window->resize(400, 700);
        header = new HeaderView(QRect(0, 56, 100, 600), window.get());
        window->show();
    }
    // The order matters. The window goes first and takes the header with it while the song and the
    // bridge still exist. The makers go next, as they may hold references to a finished test's
    // locals. The bridge lets go of the song last, before the song member itself is freed after
    // this body.
    ~HeaderFixture() override
    {
        window.reset();
        ClearPanelMakers();
        bridge.SetCurrentSong(nullptr);
    }

    // Page view on the page (page 2 by default, whose top P is 150).
    void ShowPage(int page = 2)
    {
        // Pages count from 1 while pageFirstSystems is indexed from 0: page 2 reads entry 1 and so
        // begins with system 2. The call replaces all the system heights, so a test wanting
        // another height sets it afterwards, and nothing here returns the song to panorama view.
        song->layout.viewMode = 2;
        song->layout.pageHeight = 200; // 400 in view units
        song->layout.systemHeights = {100, 300, 150, 300};
        song->layout.pageFirstSystems = {0, 2};
        song->layout.currentPage = page;
    }
    // Sets what the bridge answers for the zoom (Z in the formulas) and the visible rectangle,
    // whose top is the scroll V. It moves nothing by itself: the tests follow it with a configure
    // or a redraw.
    void View(float zoom, double top)
    {
        bridge.Script("GetZoomFactor", zoom);
        bridge.Script("DocumentVisibleRect", Platform::CGRect{{0, top}, {800, 600}});
    }
};

} // namespace

TEST_F(HeaderFixture, TheHeaderIsTheBridgesScoreHeaderWhileItLives)
{
    // No configure has run yet, so being constructed is enough to register the header, and its
    // destructor has to withdraw it, or the bridge would keep a dangling receiver.
    EXPECT_EQ(bridge.receiver<HeaderViewReceiver>(), header);
    delete header;
    EXPECT_EQ(bridge.receiver<HeaderViewReceiver>(), nullptr);
}

TEST_F(HeaderFixture, ARedrawPlacesEveryControlAtItsStaffForTheZoomTheScrollAndThePage)
{
    // Page 0 leaves the song in panorama view. The last five values are expected tops: handle row
    // and lyric row of the upper staff, the same of the lower, then the chord row. For zoom 2
    // scrolled 30 the upper staff gives (150 - 79 + 100 - 30) x 2 + 40 = 322 and (150 - 10 + 100 -
    // 30) x 2 + 32 = 452.
    struct Case {
        const char* name;
        float zoom;
        double scrolled;
        int page;
        int upperYh, upperYl, lowerYh, lowerYl, chordYc;
    };
    // P is 100 in panorama view (system 0's height) and 130 on page 2, where
    // the page's first system stands at system 0's advance of page view.
    // yh = ((S - 79) + P - V) x Z + 40, yl = ((S - L) + P - V) x Z + 32,
    // yc = ((C - 12) + P - V) x Z + 40; S 150 and 300, L 10 and 20, C 14.
    const Case cases[] = {
        {"zoom 1", 1.0f, 0, 0, 211, 272, 361, 412, 142},
        {"zoom 2, scrolled 30", 2.0f, 30, 0, 322, 452, 622, 732, 184},
        {"page 2", 1.0f, 0, 2, 241, 302, 391, 442, 172},
        {"page 2 at zoom 2, scrolled 100", 2.0f, 100, 2, 242, 372, 542, 652, 104},
    };
    // The rows share one song and ShowPage is never undone, so the panorama rows have to come
    // before the page rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.page) {
            ShowPage(c.page);
            // System 0's advance apart from panorama's P, so that the rows
            // show which one page 2 follows.
            song->layout.systemHeights[0] = 130;
        }
        View(c.zoom, c.scrolled);
        header->configure(song.get());
        // Configure alone leaves the controls at its own first places, which follow other
        // formulas; the redraw brings them to the heights in the table.
        header->requestRedraw();
        // The header's width; the columns are counted from its right edge. The info buttons start
        // at 54 and the staff handles at 81, which with a width of 22 reach 3 past the edge.
        const int R = 100;
        const struct {
            Staff* staff;
            int yh, yl;
        } rows[] = {{upper, c.upperYh, c.upperYl}, {lower, c.lowerYh, c.lowerYl}};
        for (const auto& row : rows) {
            const int32_t id = row.staff->staffId;
            ASSERT_NE(header->staffInfoButton(id), nullptr);
            EXPECT_EQ(header->staffInfoButton(id)->geometry(), QRect(R - 46, row.yh, 22, 16));
            EXPECT_EQ(header->staffHandle(id)->geometry(), QRect(R - 19, row.yh, 22, 16));
            EXPECT_EQ(header->lyricHandle(id)->geometry(), QRect(R - 16, row.yl, 16, 16));
            // Reached through the lyric handle but placed in the header's coordinates: it stands
            // in the info buttons' column, left of the handle, on the lyric row.
            EXPECT_EQ(header->lyricHandle(id)->getLyricInfoButton()->geometry(), QRect(R - 46, row.yl, 22, 16));
        }
        EXPECT_EQ(header->chordHandle()->geometry(), QRect(R - 19, c.chordYc, 22, 16));
        EXPECT_EQ(header->chordInfoButton()->geometry(), QRect(R - 46, c.chordYc, 22, 16));
    }
}

// Checks configure's own placement, so no events may run between configure and the checks; the
// test after this one shows that they move the controls. Here the scroll is taken off after the
// zoom, not before: for the upper staff (150 - 91 + 100) x 2 - 30 - 34 = 254.
TEST_F(HeaderFixture, ConfigurePlacesTheControlsBeforeAnyRedraw)
{
    View(2.0f, 30);
    header->configure(song.get());
    // y0 = ((S - 91) + P) x Z - V - 34, y1 = ((S - L) + P) x Z - V + 32, y2 = (P + C) x Z - V + 56.
    EXPECT_EQ(header->staffInfoButton(upper->staffId)->geometry(), QRect(54, 254, 22, 16));
    EXPECT_EQ(header->staffHandle(upper->staffId)->geometry(), QRect(81, 254, 22, 16));
    EXPECT_EQ(header->lyricHandle(upper->staffId)->geometry(), QRect(84, 482, 16, 16));
    // The chord row lands on the upper staff's 254 by its own sum, (100 + 14) x 2 - 30 + 56; the
    // match is chance.
    EXPECT_EQ(header->chordInfoButton()->geometry(), QRect(54, 254, 22, 16));
    EXPECT_EQ(header->chordHandle()->geometry(), QRect(88, 254, 16, 16)) << "made at its first configure";
    View(1.0f, 0);
    // The second configure tells the two chord controls apart. The button is rebuilt at the new
    // view's (100 + 14) - 0 + 56 = 170, while the handle survives and keeps its old frame until a
    // redraw places it.
    header->configure(song.get());
    EXPECT_EQ(header->chordHandle()->geometry(), QRect(88, 254, 16, 16)) << "kept, with its frame";
    EXPECT_EQ(header->chordInfoButton()->geometry(), QRect(54, 170, 22, 16)) << "made again";
}

TEST_F(HeaderFixture, AfterConfigureTheControlsComeToTheirStavesWithoutAScroll)
{
    // Page 2 in page view, as a song shown for the first time there: the
    // controls stand where a redraw puts them once the view settles.
    ShowPage();
    View(1.0f, 0);
    header->configure(song.get());
    // Stands in for the event loop: configure leaves a placement pending, and running the events
    // carries it out without the test asking for a redraw.
    QCoreApplication::processEvents();
    // yh = ((S - 79) + P - V) x Z + 40 with P 100, system 0's advance, where
    // page 2's first system stands as page 1's does: 211 and 361.
    EXPECT_EQ(header->staffHandle(upper->staffId)->geometry(), QRect(81, 211, 22, 16));
    EXPECT_EQ(header->staffHandle(lower->staffId)->geometry(), QRect(81, 361, 22, 16));
    EXPECT_EQ(header->staffInfoButton(lower->staffId)->geometry(), QRect(54, 361, 22, 16));
}

// Staves are matched by height here: with the upper staff and its twin both at 150, three staves
// give two info buttons, and the staff that comes first in the song gets them. Lookups for the
// twin return null, which callers have to expect.
TEST_F(HeaderFixture, TwoStavesAtOneHeightGetOneSetOfControlsAndTheOtherIsSkipped)
{
    Staff* twin = song->AddStaff(0);
    twin->SetYPosition(150);
    // Makes sure the twin is not the active staff, since an active staff is given controls even
    // where others go without.
    song->SetActiveStaff(upper);
    header->configure(song.get());
    EXPECT_EQ(header->staffInfoButtons().size(), 2u);
    EXPECT_NE(header->staffInfoButton(upper->staffId), nullptr);
    EXPECT_EQ(header->staffInfoButton(twin->staffId), nullptr);
    EXPECT_EQ(header->staffHandle(twin->staffId), nullptr);
    // A staff added since: no button, no controls, and the redraw passes over it.
    Staff* added = song->AddStaff(0);
    song->SetActiveStaff(upper);
    header->requestRedraw();
    EXPECT_EQ(header->staffInfoButton(added->staffId), nullptr);
    // Grabbing paints the header at once, so the painting too has to cope with a staff that has no
    // button.
    header->grab();
}

// The flag hides both controls of a staff, active or not. With the flag clear the lyric handle is
// shown, but the lyric info button is turned on only for the active staff; for another staff it
// stays as it was.
TEST_F(HeaderFixture, TheTextControlsFollowTheActiveStaffAndTheHideFlag)
{
    struct Case {
        const char* name;
        bool active;
        bool hideFlag;
        bool textShownBefore;
        bool lyricShown;
        bool textShown;
    };
    const Case cases[] = {
        {"active, clear", true, false, false, true, true},
        {"active, set", true, true, true, false, false},
        {"another, clear, shown", false, false, true, true, true},
        {"another, clear, hidden: unchanged", false, false, false, true, false},
        {"another, set", false, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before configure so that each row starts from shown controls, whatever the
        // previous row left.
        lower->hideTextControls = 0;
        header->configure(song.get());
        // Written straight into the song, without telling the header, so that the redraw alone has
        // to notice the change.
        song->activeStaff = c.active ? lower : upper;
        lower->hideTextControls = c.hideFlag ? 1 : 0;
        LyricHandleView* lyric = header->lyricHandle(lower->staffId);
        // Has to follow configure, which sets this visibility itself. Without a known state before
        // the redraw, the two rows for another staff with a clear flag could not be told apart.
        lyric->getLyricInfoButton()->setVisible(c.textShownBefore);
        header->requestRedraw();
        EXPECT_EQ(lyric->isVisibleTo(header), c.lyricShown);
        EXPECT_EQ(lyric->visibleState(), c.lyricShown);
        EXPECT_EQ(lyric->getLyricInfoButton()->isVisibleTo(header), c.textShown);
    }
    // Configure itself shows neither control of a staff with the flag.
    lower->hideTextControls = 1;
    header->configure(song.get());
    EXPECT_FALSE(header->lyricHandle(lower->staffId)->isVisibleTo(header));
    EXPECT_FALSE(header->lyricHandle(lower->staffId)->getLyricInfoButton()->isVisibleTo(header));
    EXPECT_TRUE(header->lyricHandle(upper->staffId)->isVisibleTo(header));
}

// The number of handles depends on the view mode, not on the song: page view makes sixteen
// although the song lists four system heights. A handle's tag changes meaning: configure gives the
// first one its system number, 2, and the redraw turns it into the place on the page, 0, leaving
// the system to the offset number.
TEST_F(HeaderFixture, PageViewHasSixteenSystemHandlesAndPanoramaOne)
{
    ShowPage();
    View(2.0f, 50);
    header->configure(song.get());
    ASSERT_EQ(header->staffSystemControls().size(), 16u);
    EXPECT_EQ(header->staffSystemControls()[0]->getTag(), 2) << "tagged by the system";
    EXPECT_EQ(header->staffSystemControls()[0]->toolTip(), "First staff system control");
    EXPECT_EQ(header->staffSystemControls()[1]->toolTip(), "Staff system control");
    header->requestRedraw();
    // The page's first system (2) has its top where page 1's first has it,
    // at system 0's advance of 100 (not 100 + 300 + 150 less a page of 400);
    // each next adds its height.
    const int tops[] = {100, 400, 650, 900};
    for (int n = 0; n < 4; ++n) {
        StaffSystemControlView* control = header->staffSystemControls()[static_cast<size_t>(n)];
        // Zoom 2 scrolled 50 puts the first handle at (100 - 50) x 2 + 20 = 120 and the second,
        // after system 3's height of 300, at 720. The next two follow at steps of 250, as the song
        // lists no heights for systems 4 and 5.
        EXPECT_EQ(control->geometry(), QRect(0, (tops[n] - 50) * 2 + 20, 41, 30)) << n;
        EXPECT_EQ(control->getTag(), n);
        EXPECT_EQ(control->getOffsetNumber(), 2 + n);
    }
    EXPECT_EQ(header->firstOffsetIndex(), 2);
    // The lookup takes a system number, not a place on the page: system 3 less the first system 2
    // is handle 1. System 40 would be handle 38, past the sixteen, and gives null.
    EXPECT_EQ(header->getIndexedStaffSystemControl(3), header->staffSystemControls()[1]);
    EXPECT_EQ(header->getIndexedStaffSystemControl(40), nullptr);

    song->layout.viewMode = 1;
    song->layout.currentPage = 1;
    header->configure(song.get());
    ASSERT_EQ(header->staffSystemControls().size(), 1u);
    header->requestRedraw();
    EXPECT_EQ(header->staffSystemControls()[0]->geometry(), QRect(0, (100 - 50) * 2 + 20, 41, 30));
}

TEST_F(HeaderFixture, ASystemHandleMovesItsSystemAndMarksTheSongUnsaved)
{
    song->layout.viewMode = 2;
    header->configure(song.get());
    // Moving a system adds to its entry in the heights, 200 + 25 = 225. The tops of later systems
    // are sums of these heights, so they shift along with it.
    header->moveStaffSystem(1, 25);
    EXPECT_EQ(song->layout.systemHeights[1], 225);
    EXPECT_EQ(song->unsaved, 1);
}

// The lock wins over the sound: a locked staff shows the plain image even while it sounds. The
// image for state 1 is the same in all three rows, and the lyric info button stays plain
// throughout.
TEST_F(HeaderFixture, AnInfoButtonShowsWhetherItsStaffSoundsAndIsNotLocked)
{
    struct Case {
        const char* name;
        uint8_t soundOn;
        bool locked;
        const char* image;
    };
    const Case cases[] = {
        {"sounding", 1, false, "staffinfobuttonwithsoundon.png"},
        {"silent", 0, false, "staffinfobutton.png"},
        {"sounding but locked", 1, true, "staffinfobutton.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        upper->soundOn = c.soundOn;
        // Changes the lock bit alone and keeps the staff's other flags. It comes before configure,
        // which makes the buttons with their images.
        upper->flags = c.locked ? (upper->flags | kStaffEditLocked) : (upper->flags & ~kStaffEditLocked);
        header->configure(song.get());
        OSXButton* button = header->staffInfoButton(upper->staffId);
        EXPECT_EQ(button->backgroundImageForState(0).toImage(), ImageOf(c.image, {22, 16}));
        EXPECT_EQ(button->backgroundImageForState(1).toImage(), ImageOf("staffinfobuttonon.png", {22, 16}));
        EXPECT_EQ(button->tag(), upper->staffId);
        EXPECT_EQ(header->lyricHandle(upper->staffId)->getLyricInfoButton()->backgroundImageForState(0).toImage(),
                  ImageOf("staffinfobutton.png", {22, 16}));
    }
    song->playback.playChordsFlag = 1;
    header->configure(song.get());
    EXPECT_EQ(header->chordInfoButton()->backgroundImageForState(0).toImage(),
              ImageOf("staffinfobuttonwithsoundon.png", {22, 16}));
    // Changes the image of the existing button without a rebuild; the song's own flag is still 1
    // and is not consulted.
    header->setChordInfoButtonForSoundState(false);
    EXPECT_EQ(header->chordInfoButton()->backgroundImageForState(0).toImage(), ImageOf("staffinfobutton.png", {22, 16}));
}

// The active staff's handle has three images: on, off, and waiting while the chord handle is the
// active one. A press on the chord handle and setChordHandleActive(true) both lead to waiting;
// setChordHandleActive(false) brings the on image back.
TEST_F(HeaderFixture, TheChordHandleGreysTheActiveStaffHandleAndGivesItBack)
{
    header->configure(song.get());
    StaffHandleView* active = header->getActiveStaffHandle();
    ASSERT_EQ(active, header->staffHandle(upper->staffId));
    EXPECT_EQ(active->shownImage().toImage(), ImageOf("updownbuttonon.png"));
    EXPECT_EQ(header->staffHandle(lower->staffId)->shownImage().toImage(), ImageOf("updownbutton.png"));

    header->requestRedraw();
    QTest::mousePress(header->chordHandle(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(active->shownImage().toImage(), ImageOf("updownbuttonwaiting.png"));
    EXPECT_EQ(header->chordHandle()->shownImage().toImage(), ImageOf("chordhandleon.png"));
    QTest::mouseRelease(header->chordHandle(), Qt::LeftButton, {}, QPoint(5, 5));

    header->setChordHandleActive(false);
    EXPECT_EQ(active->shownImage().toImage(), ImageOf("updownbuttonon.png"));
    EXPECT_FALSE(header->chordHandle()->activeState());
    header->setChordHandleActive(true);
    EXPECT_EQ(active->shownImage().toImage(), ImageOf("updownbuttonwaiting.png"));
    EXPECT_TRUE(header->chordHandle()->activeState());
}

TEST_F(HeaderFixture, AChordRowNotShownHidesItsControlsAfterConfigureAndEveryRedraw)
{
    song->chords.chordLineShown = 0;
    header->configure(song.get());
    EXPECT_FALSE(header->chordHandle()->isVisibleTo(header));
    EXPECT_FALSE(header->chordInfoButton()->isVisibleTo(header));
    // Shown by force, so that the redraw has to hide it again itself and cannot pass on what
    // configure left.
    header->chordHandle()->show();
    header->requestRedraw();
    EXPECT_FALSE(header->chordHandle()->isVisibleTo(header));
    EXPECT_FALSE(header->chordInfoButton()->isVisibleTo(header));
    song->chords.chordLineShown = 1;
    // No configure in between: the chord controls are hidden rather than missing, so a redraw is
    // enough to bring them back.
    header->requestRedraw();
    EXPECT_TRUE(header->chordHandle()->isVisibleTo(header));
    EXPECT_TRUE(header->chordInfoButton()->isVisibleTo(header));
}

TEST_F(HeaderFixture, SettingTheActiveStaffSwitchesTheHandlesAndTheirLyricHandles)
{
    header->configure(song.get());
    header->setActiveStaff(lower);
    EXPECT_EQ(header->getActiveStaffHandle(), header->staffHandle(lower->staffId));
    EXPECT_TRUE(header->staffHandle(lower->staffId)->activeState());
    EXPECT_FALSE(header->staffHandle(upper->staffId)->activeState());
    EXPECT_TRUE(header->lyricHandle(lower->staffId)->activeState());
    EXPECT_FALSE(header->lyricHandle(upper->staffId)->activeState());
    // A staff without a handle changes nothing.
    Staff stray(song.get());
    // An id that no handle carries. The staff is never added to the song, and the header has to
    // keep its present active handle instead of ending up with none.
    stray.staffId = 99;
    header->setActiveStaff(&stray);
    EXPECT_EQ(header->getActiveStaffHandle(), header->staffHandle(lower->staffId));
}

TEST_F(HeaderFixture, InfoButtonsAreDisabledAndEnabledEvenAfterTheSongWent)
{
    header->configure(song.get());
    // The bridge forgets the song before it is freed. From here on the header has buttons but no
    // song, so the calls below may touch its widgets and not the song it was configured with.
    bridge.SetCurrentSong(nullptr);
    song.reset();
    // Despite the name the buttons are disabled, not hidden; the matching call enables them again.
    header->hideStaffInfoButtons();
    for (OSXButton* button : header->staffInfoButtons())
        EXPECT_FALSE(button->isEnabled());
    header->showStaffInfoButtons();
    for (OSXButton* button : header->staffInfoButtons())
        EXPECT_TRUE(button->isEnabled());
    // Without a song the header paints its background and places nothing.
    header->requestRedraw();
    header->grab();
}

// The maker runs inside the button's own click and rebuilds the header there, replacing the button
// whose handler is still on the stack. Deleting it at once would return into freed memory, so it
// has to be hidden now and deleted later.
TEST_F(HeaderFixture, ARebuildReachedFromAButtonsOwnPressLeavesTheButtonToFinish)
{
    header->configure(song.get());
    int opened = 0;
    HeaderView::setPanelMaker(HeaderView::Panel::StaffInfo, [&](int32_t staffId) -> QWidget* {
        EXPECT_EQ(staffId, lower->staffId);
        ++opened;
        header->configure(song.get());   // as the staff information panel does
        // No panel is handed back, so nothing opens; only the rebuild matters here.
        return nullptr;
    });
    // A QPointer turns null when its object dies, which lets the test tell a button that is hidden
    // from one that is gone.
    QPointer<OSXButton> pressed = header->staffInfoButton(lower->staffId);
    QTest::mouseClick(pressed, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(song->activeStaff, lower) << "the button's staff became active";
    ASSERT_TRUE(pressed) << "freed only once its events are done";
    EXPECT_FALSE(pressed->isVisibleTo(header));
    // Deferred deletions are sent by hand, since processEvents alone does not carry them out here
    // outside a running event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(pressed);
    EXPECT_NE(header->staffInfoButton(lower->staffId), nullptr);
}

TEST_F(HeaderFixture, PanelsOpenThroughTheirMakersWithStaffIdsAndTheLyricOptionsAreReused)
{
    // A panel that also implements HeaderStaffPanel is told its staff by id; this one records the
    // ids in order, showing how often and for which staff the header configured it.
    struct Panel : QWidget, HeaderStaffPanel {
        std::vector<int32_t> configured;
        void configureForStaff(int32_t staffId) override { configured.push_back(staffId); }
    };
    header->configure(song.get());
    // Without a maker nothing opens.
    header->showStaffTranspositionPanel();
    EXPECT_EQ(header->openedPanel(HeaderView::Panel::StaffTransposition), nullptr);

    int made = 0;
    HeaderView::setPanelMaker(HeaderView::Panel::LyricOptions, [&](int32_t) -> QWidget* {
        ++made;
        return new Panel;
    });
    HeaderView::setPanelMaker(HeaderView::Panel::StaffInfo, [&](int32_t) -> QWidget* { return new Panel; });
    header->lyricInfoButtonPressed(header->lyricHandle(upper->staffId)->getLyricInfoButton());
    header->lyricInfoButtonPressed(header->lyricHandle(lower->staffId)->getLyricInfoButton());
    EXPECT_EQ(made, 1);
    auto* lyric = dynamic_cast<Panel*>(header->openedPanel(HeaderView::Panel::LyricOptions));
    ASSERT_NE(lyric, nullptr);
    // One panel, two presses: the second press skips the maker and hands the open panel the new
    // staff's id.
    EXPECT_EQ(lyric->configured, (std::vector<int32_t>{upper->staffId, lower->staffId}));
    EXPECT_EQ(header->getActiveStaffHandle(), header->staffHandle(lower->staffId));

    header->infoButtonPressed(header->staffInfoButton(upper->staffId));
    QPointer<QWidget> first = header->openedPanel(HeaderView::Panel::StaffInfo);
    // Staff information works the other way round: a second press closes the open panel and makes
    // another, so the new one has heard of the lower staff and never of the upper.
    header->infoButtonPressed(header->staffInfoButton(lower->staffId));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the earlier staff panel closed";
    auto* info = dynamic_cast<Panel*>(header->openedPanel(HeaderView::Panel::StaffInfo));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->configured, (std::vector<int32_t>{lower->staffId}));
    // A new active staff reconfigures both panels.
    header->setActiveStaff(upper);
    EXPECT_EQ(info->configured.back(), upper->staffId);
    EXPECT_EQ(lyric->configured.back(), upper->staffId);
    // The makers gave these panels no parent, so the test deletes them, while the header that
    // knows them is still alive.
    delete info;
    delete lyric;
}

TEST_F(HeaderFixture, TheClefInForceIsDrawnInTheStaffsColumnOnlyWhileTheStaffHasOne)
{
    header->configure(song.get());
    header->requestRedraw();
    // Left of the staff's buttons, in their rows.
    const QRect button = header->staffInfoButton(upper->staffId)->geometry();
    // With the button at (54, 211) this is the strip from x 0 to 53 and y 187 to 234: 24 above the
    // button and 8 below it, room for a glyph taller than the button.
    const QRect column(0, button.top() - 24, button.left(), button.height() + 32);
    // Counts dark pixels, those with a grey value under 100, in a fresh rendering of the header.
    // QRect's bottom and right are the last row and column inside it, hence the inclusive loops.
    auto inkIn = [&](const QRect& area) {
        const QImage image = header->grab().toImage();
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    ++ink;
        return ink;
    };
    const int withoutClef = inkIn(column);
    StaffItem* clef = upper->CreateItem(kStaffItemClef, 1, 0);
    upper->AppendItem(clef);
    upper->clefItem = clef; // as the score's drawing leaves it when the clef scrolled out at the left
    header->update();
    EXPECT_GT(inkIn(column), withoutClef + 20) << "the clef's glyph shows left of the info button";
    // The clef item is still in the staff, yet the count has to fall back to exactly what it was:
    // the drawing follows clefItem and not the staff's items.
    upper->clefItem = nullptr;
    EXPECT_EQ(inkIn(column), withoutClef);
}

TEST_F(HeaderFixture, TheClefInForceIsDrawnLeftOfTheStaffsButtonsNeverOverThem)
{
    header->configure(song.get());
    // Lets the placement pending after configure happen before the first picture. Otherwise
    // buttons that move between the two pictures would count as changes made by the clefs.
    QApplication::processEvents();
    // A staff scrolled past its own clef: the header shows the clef in force.
    Staff* staffs[] = {upper, lower};
    StaffItem* clefs[] = {upper->CreateItem(CantavoCore::kStaffItemClef, 1, 0),
                          lower->CreateItem(CantavoCore::kStaffItemClef, 2, 0)};
    const QImage without = header->grab().toImage();
    for (int i = 0; i < 2; ++i)
        staffs[i]->clefItem = clefs[i];
    header->update();
    const QImage with = header->grab().toImage();
    // Every button of the header stands right of every pixel the clefs changed.
    int leftmostButton = header->width();
    for (Staff* staff : staffs)
        for (QWidget* control : {static_cast<QWidget*>(header->staffInfoButton(staff->staffId)),
                                 static_cast<QWidget*>(header->staffHandle(staff->staffId))})
            if (control)
                leftmostButton = std::min(leftmostButton, control->x());
    int changed = 0;
    // Stays -1 if no pixel changed, which would pass the comparison with the buttons; the check on
    // the number of changed pixels rules that out.
    int rightmostChange = -1;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                ++changed;
                rightmostChange = std::max(rightmostChange, x);
            }
    EXPECT_GT(changed, 20) << "the clefs are drawn";
    EXPECT_LT(rightmostChange, leftmostButton);
    for (int i = 0; i < 2; ++i) {
        // These clefs were never appended to their staves, so the test frees them, and takes the
        // pointers back first because the header may still paint before it goes.
        staffs[i]->clefItem = nullptr;
        delete clefs[i];
    }
}

namespace {

// Staves below the fixture's two, 100 apart, from y 450 on.
std::vector<Staff*> AddStavesBelow(Song& song, int count)
{
    // Appends the staves in one call after setting their places. For 300 staves the last stands at
    // 450 + 100 x 299 = 30350. The returned pointers are for looking the staves up; the callers do
    // not free them.
    std::vector<Staff*> added;
    added.reserve(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        auto* staff = new Staff(&song);
        staff->SetYPosition(450 + 100 * k);
        staff->lyricBaseline = 10;
        added.push_back(staff);
    }
    song.AppendStaves(added);
    return added;
}

} // namespace

// Configure runs once, at the top; the later scroll positions get a redraw alone, so the redraw
// itself has to make controls for staves coming into view and drop those left behind.
TEST_F(HeaderFixture, OnlyTheStavesInViewHaveControlsAtTheirPlacesAsTheViewScrolls)
{
    const std::vector<Staff*> added = AddStavesBelow(*song, 300);
    song->SetActiveStaff(upper);
    const int R = 100;
    for (const double scrolled : {0.0, 5000.0, 20000.0}) {
        SCOPED_TRACE(scrolled);
        View(1.0f, scrolled);
        if (scrolled == 0)
            header->configure(song.get());
        header->requestRedraw();
        // yh = ((S - 79) + P - V) x Z + 40, yl = ((S - L) + P - V) x Z + 32, P 100.
        int shown = 0;
        for (Staff* staff : song->staves) {
            const int yh = static_cast<int>(staff->yPosition - 79 + 100 - scrolled + 40);
            const int yl = static_cast<int>(staff->yPosition - staff->GetLyricLineY(1) + 100 - scrolled + 32);
            // Staves whose handle row falls outside the header are passed over, not required to
            // lack controls. At 0 this leaves the staves at 150, 300 and 450, hence the lower
            // bound of 3 below; at 5000 it leaves those from 4950 to 5450.
            if (yh < 0 || yh > header->height())
                continue;
            ++shown;
            const int32_t id = staff->staffId;
            ASSERT_NE(header->staffInfoButton(id), nullptr) << "staff at " << staff->yPosition;
            EXPECT_EQ(header->staffInfoButton(id)->geometry(), QRect(R - 46, yh, 22, 16));
            EXPECT_EQ(header->staffHandle(id)->geometry(), QRect(R - 19, yh, 22, 16));
            EXPECT_EQ(header->lyricHandle(id)->geometry(), QRect(R - 16, yl, 16, 16));
            EXPECT_EQ(header->lyricHandle(id)->getLyricInfoButton()->geometry(), QRect(R - 46, yl, 22, 16));
            EXPECT_TRUE(header->staffHandle(id)->isVisibleTo(header));
        }
        EXPECT_GE(shown, 3);
        // A few staves' worth around the view, never the whole score.
        EXPECT_LT(header->staffInfoButtons().size(), 40u);
        EXPECT_NE(header->staffHandle(upper->staffId), nullptr) << "the active staff keeps its controls";
        EXPECT_EQ(header->getActiveStaffHandle(), header->staffHandle(upper->staffId));
    }
    // Far from the view the staves have none; made active, one has them.
    EXPECT_EQ(header->staffHandle(added[2]->staffId), nullptr);
    song->SetActiveStaff(added[2]);
    // The view is still at 20000 and this staff is at 650. Telling the header of the new active
    // staff has to make its controls there and then, without a redraw.
    header->setActiveStaff(added[2]);
    ASSERT_NE(header->staffHandle(added[2]->staffId), nullptr);
    EXPECT_EQ(header->getActiveStaffHandle(), header->staffHandle(added[2]->staffId));
    EXPECT_TRUE(header->staffHandle(added[2]->staffId)->activeState());
}

TEST_F(HeaderFixture, TheSetUpForAScoreOfManyPartsTakesLinearTime)
{
    // Four widgets for every staff, in view or not, and each redraw's walks
    // to find them, took 28.7 s for 8,000 one-measure parts. Each size is set
    // up a few times over, so that the smaller one takes well over 100 ms.
    constexpr int kStaves = 4000;
    constexpr int kRounds = 120;
    const auto setUpSeconds = [&](int staves) {
        auto many = std::make_unique<Song>();
        many->layout.onScreen = 0;
        many->layout.systemHeights = {100, 200};
        AddStavesBelow(*many, staves);
        bridge.SetCurrentSong(many.get());
        // The clock starts once the staves exist and the song is current, so only the configures
        // and redraws are measured.
        const auto began = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            header->configure(many.get());
            header->requestRedraw();
        }
        const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - began;
        EXPECT_LT(header->staffInfoButtons().size(), 40u);
        // Takes the header off this song before the song is freed at the end of the lambda. The
        // deferred deletions are then flushed, so that widgets left by the 120 rounds do not
        // burden the next size, and the bridge goes back to the fixture's song.
        header->configure(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bridge.SetCurrentSong(song.get());
        return taken.count();
    };
    const auto [small, large] = TestSupport::SecondsAtNAndFourN(kStaves, setUpSeconds);
    // From 4000 to 16000 staves linear work takes about 4 times as long and quadratic work about
    // 16 times; the limit of 8 lies between them, leaving room for noisy timing.
    EXPECT_LE(large, 8 * small) << kStaves << " staves took " << small << " s, " << 4 * kStaves << " staves " << large
                                << " s";
}
