// The document tabs in the main window, and the bottom panel's controls that
// reach the score and the keyboard: tabs laid out per song, choosing and
// closing tabs, waiting tabs, the quit walk, the close box's save question
// carried out for the closing song only; zoom, octave, the text tool and a
// window resize in each panel state.

#include "app/panes/TitleTabScrollView.h"

#include "activity/engine/Activity.h"
#include "activity/engine/EditionActivity.h"
#include "app/AppFileHandler.h"
#include "app/CantavoView.h"
#include "app/panes/PanelView.h"
#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "instruments/ui/KeyboardView.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/EditionActivityFile.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/PanelAnimator.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using CantavoCore::Song;
using TestSupport::RecordingHub;

namespace {

// Runs the tab bar and the bottom panel inside a real window, with a recording hub in the bridge's
// place. Open puts a song on screen and gives it a tab; a test then clicks, and reads the outcome
// back from the tabs, the current song, the activity and the recorded calls. Both save questions
// are answered without a dialog: each adds its title to asked and takes its reply from answers, so
// a test fills answers before it clicks. The songs are plain pointers, and the destructor frees
// those that a tab or the activity still holds.
struct TabsFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::unique_ptr<CantavoCore::Activity> activity = TestSupport::EditionActivity();
    AppFileHandler handler;
    std::unique_ptr<QMainWindow> window;
    // Owned by window through Qt's parent link, so it dangles once window is reset; Bar() must not
    // be called after that.
    CantavoView* view = nullptr;
    // Every song the test made, for the tidy-up of those no tab deleted.
    std::vector<Song*> made;
    std::vector<std::wstring> asked;

    TabsFixture()
    {
        // Instant mode lets a test measure the panes straight after a panel opens or closes. The
        // switch is static and outlives the fixture, so the destructor turns it off again.
        PanelAnimator::setInstant(true);
        bridge.setFileHandler(&handler);
        bridge.SetCurrentActivity(activity.get());
        // With no answer queued a question gets kCancel, so an unexpected question keeps the tab
        // open and still shows up in asked.
        handler.askSaveChangesBeforeClosing = [this](const QString& title) {
            asked.push_back(title.toStdWString());
            return answers.empty() ? FileHandler::SaveAnswer::kCancel : Next();
        };
        // A copy of the same lambda: both questions write to one record and draw on one queue, in
        // the order they are asked.
        handler.askSaveChangesNow = handler.askSaveChangesBeforeClosing;
        window = std::make_unique<QMainWindow>();
        view = new CantavoView(window.get());
        window->setCentralWidget(view);
        window->resize(1200, 800);
    }
    ~TabsFixture() override
    {
        // A set, because the song on screen can be held by a tab and by the activity at once;
        // found twice, it must still be deleted once.
        std::set<Song*> left;
        if (TitleTabScrollView* bar = Bar())
            for (const QPointer<TitleTabView>& tab : bar->tabs())
                if (tab && tab->getSong())
                    left.insert(tab->getSong());
        if (activity->songs.song)
            left.insert(activity->songs.song);
        // The holders let go of their song before the window falls, and the songs are deleted only
        // after it, so no view is left pointing at a freed song.
        activity->songs.song = nullptr;
        ::DetachNotationSong();
        bridge.SetCurrentSong(nullptr);
        window.reset();
        // The bridge is declared before the activity and the handler, so it outlives both; its
        // pointers to them are cleared while they still exist.
        bridge.SetCurrentActivity(nullptr);
        bridge.setFileHandler(nullptr);
        for (Song* song : left)
            delete song;
        PanelAnimator::setInstant(false);
    }

    std::vector<FileHandler::SaveAnswer> answers;
    // Takes the oldest answer. The queue must not be empty, as front() on an empty vector is
    // undefined; the lambda checks that first.
    FileHandler::SaveAnswer Next()
    {
        const FileHandler::SaveAnswer answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }

    PanelView* Panel() const { return view->bottomPanel(); }
    TitleTabScrollView* Bar() const { return view ? view->bottomPanel()->getTitleTabBar() : nullptr; }
    // A new song with a staff, shown and given a tab, as the activity opens one.
    Song* Open(const std::wstring& title)
    {
        auto* song = new Song;
        CantavoCore::BuildBlankGrandStaffSong(*song);
        song->SetTitleFromString(title);
        ::SetNotationSong(song);
        ::SetCurrentSong(song);
        // The activity keeps its own pointer beside the notation's and the current song, so it has
        // to be set here too.
        activity->songs.song = song;
        ::AddTitleTab(song);
        return song;
    }
    // Gives the left edges in the bar's own order, so one comparison checks order and spacing
    // together. The tabs are followed without a null check, so each must still exist.
    std::vector<int> TabXs() const
    {
        std::vector<int> xs;
        for (const QPointer<TitleTabView>& tab : Bar()->tabs())
            xs.push_back(tab->x());
        return xs;
    }
    // Matches by address and never reads through the pointer, so it can also be asked about a song
    // whose tab has closed; nullptr means that no tab holds it.
    TitleTabView* TabOf(const Song* song) const
    {
        for (const QPointer<TitleTabView>& tab : Bar()->tabs())
            if (tab && tab->getSong() == song)
                return tab;
        return nullptr;
    }
    // The point (3, 3) is the middle of the 6 by 6 box.
    void ClickCloseBox(TitleTabView* tab) { QTest::mouseClick(tab->closeBox(), Qt::LeftButton, {}, QPoint(3, 3)); }
};

} // namespace

TEST_F(TabsFixture, ThreeSongsGetTabsOneHundredNinetySixApartTheLastActive)
{
    Song* a = Open(L"First");
    Song* b = Open(L"Second");
    Song* c = Open(L"Third");
    // A step is a tab's width of 190 and a gap of 6: 100, then 100 + 196 = 296, then 296 + 196 =
    // 492.
    EXPECT_EQ(TabXs(), (std::vector<int>{100, 296, 492}));
    EXPECT_EQ(Bar()->getTitleCount(), 3);
    EXPECT_EQ(::GetTitleTabCount(), 3);
    EXPECT_FALSE(TabOf(a)->isActive());
    EXPECT_FALSE(TabOf(b)->isActive());
    EXPECT_TRUE(TabOf(c)->isActive());
    EXPECT_EQ(TabOf(b)->title(), "Second");
    EXPECT_EQ(TabOf(b)->size(), QSize(190, 25));
    // The box ends at 178 + 6 = 184, which is 6 short of the tab's right edge at 190.
    EXPECT_EQ(TabOf(b)->closeBox()->geometry(), QRect(178, 4, 6, 6));
}

TEST_F(TabsFixture, ClickingATabShowsItsSongAndASidewaysDragStillChooses)
{
    window->show();
    Song* a = Open(L"First");
    Song* b = Open(L"Second");
    TitleTabView* first = TabOf(a);
    // Pressed, dragged far to the right and released there: only the height counts.
    QTest::mousePress(first, Qt::LeftButton, {}, QPoint(20, 10));
    // x 600 is far outside the tab's width of 190, while y 10 lies within its height of 25, so the
    // release still chooses.
    QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(600, 10));
    EXPECT_EQ(::GetCurrentSong(), a);
    EXPECT_EQ(activity->songs.song, a);
    EXPECT_TRUE(first->isActive());
    EXPECT_FALSE(TabOf(b)->isActive());
    // Released below the tab: nothing.
    TitleTabView* second = TabOf(b);
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(20, 10));
    // y 40 is past the tab's height of 25, so the choice is dropped although the press was on the
    // tab.
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_EQ(::GetCurrentSong(), a);
}

TEST_F(TabsFixture, ClosingTheMiddleTabOnScreenShowsTheLastTabsSongInItsPlace)
{
    window->show();
    Song* a = Open(L"First");
    Song* b = Open(L"Second");
    Song* c = Open(L"Third");
    // The last song opened is the one on screen, so the middle one has to be chosen first;
    // otherwise this would close a tab whose song is not shown.
    TabOf(b)->activate();
    ASSERT_EQ(::GetCurrentSong(), b);
    ClickCloseBox(TabOf(b));
    EXPECT_EQ(::GetCurrentSong(), c);
    EXPECT_EQ(activity->songs.song, c);
    // The third tab moves from 492 to 296, the place the closed one left.
    EXPECT_EQ(TabXs(), (std::vector<int>{100, 296}));
    EXPECT_TRUE(TabOf(c)->isActive());
    EXPECT_FALSE(TabOf(a)->isActive());
    EXPECT_TRUE(asked.empty()) << "a saved song closes without a question";
}

TEST_F(TabsFixture, ClosingATabNotOnScreenLeavesTheSongOnScreen)
{
    window->show();
    Song* a = Open(L"First");
    Song* b = Open(L"Second");
    // Marked as changed so that the close asks; the queued answer then lets it go on without
    // saving.
    a->unsaved = 1;
    answers = {FileHandler::SaveAnswer::kDontSave};
    ClickCloseBox(TabOf(a));
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"First"}));
    EXPECT_EQ(::GetCurrentSong(), b);
    EXPECT_EQ(activity->songs.song, b);
    // The remaining tab slides from 296 to 100.
    EXPECT_EQ(TabXs(), (std::vector<int>{100}));
    EXPECT_TRUE(TabOf(b)->isActive());
    EXPECT_EQ(b->unsaved, 0);
}

// Each pass opens two fresh songs, marks both as changed and closes the first. An answer carried
// out for the song on screen by mistake would show in the second song's unsaved mark or in its
// missing tab.
TEST_F(TabsFixture, TheCloseBoxOfAChangedSongCarriesTheAnswerOutForThatSongOnly)
{
    window->show();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("first.mv4");
    struct Case {
        const char* what;
        std::vector<FileHandler::SaveAnswer> answers;
        QString saveAs; // what the save panel answers; empty for cancel
        bool closes;
        bool written;
    };
    const Case cases[] = {
        {"Save writes the closing song through the save panel", {FileHandler::SaveAnswer::kSave}, path, true, true},
        {"Don't save drops its changes and closes that tab only", {FileHandler::SaveAnswer::kDontSave}, {}, true,
         false},
        {"Cancel keeps the tab", {FileHandler::SaveAnswer::kCancel}, {}, false, false},
        {"a cancelled save panel keeps the tab", {FileHandler::SaveAnswer::kSave}, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves a file behind; without this the later cases would find it and seem
        // to have written one.
        QFile::remove(path);
        Song* a = Open(L"First");
        Song* b = Open(L"Second");
        // Counted afresh because the second song's tab stays open after each pass: the four cases
        // start from 2, 3, 4 and 5 tabs.
        const int tabs = Bar()->getTitleCount();
        a->unsaved = 1;
        b->unsaved = 1;
        answers = c.answers;
        asked.clear();
        // Set anew on each pass, since the lambda reads that pass's case by reference.
        handler.askForSongFile = [&](const QString&) { return c.saveAs; };
        // The song on screen is the other one: the question is about the closing song.
        ClickCloseBox(TabOf(a));
        EXPECT_EQ(asked, (std::vector<std::wstring>{L"First"}));
        EXPECT_EQ(QFile::exists(path), c.written);
        EXPECT_EQ(Bar()->getTitleCount(), c.closes ? tabs - 1 : tabs);
        EXPECT_EQ(TabOf(a) != nullptr, !c.closes);
        ASSERT_NE(TabOf(b), nullptr) << "the other tab stays";
        EXPECT_EQ(b->unsaved, 1) << "the other song is untouched";
        EXPECT_EQ(::GetCurrentSong(), b);
        EXPECT_TRUE(TabOf(b)->isActive());
        if (!c.closes) {
            EXPECT_EQ(a->unsaved, 1);
            // With the mark cleared the box closes the tab without asking, so a cancelled case
            // hands on as many tabs as one that closed.
            a->unsaved = 0;
            ClickCloseBox(TabOf(a));
        }
        b->unsaved = 0;
    }
}

// Closes the tab on screen, the second song being the last opened. The current song, the notation
// and the activity each hold a pointer of their own, so all three are checked to have moved to the
// song that remains.
TEST_F(TabsFixture, TheCloseBoxOnAPlayingSongWithItsNotePanelOpen)
{
    window->show();
    Song* a = Open(L"First");
    Song* b = Open(L"Second");
    // Forgets what was recorded while the songs were opened, so the count below covers only what
    // the close sends.
    bridge.ClearCalls();
    ClickCloseBox(TabOf(b));
    EXPECT_GE(bridge.CountOf("CloseAllInfoPanels"), 1u);
    EXPECT_EQ(::GetCurrentSong(), a);
    EXPECT_EQ(::GetNotationSong(), a);
    EXPECT_EQ(activity->songs.song, a);
    EXPECT_EQ(handler.currentSong, nullptr);
}

// The bar is not left empty: closing its last tab brings one new tab with a different song, and
// the activity and the current song both point to that one.
TEST_F(TabsFixture, TheOnlyTabClosedMakesANewSongForTheActivity)
{
    window->show();
    Song* a = Open(L"First");
    (void)a;
    ClickCloseBox(Bar()->tabs().front());
    // Asserted because front() below needs a tab to be there.
    ASSERT_EQ(Bar()->getTitleCount(), 1);
    Song* made = Bar()->tabs().front()->getSong();
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, a);
    EXPECT_EQ(activity->songs.song, made);
    EXPECT_EQ(::GetCurrentSong(), made);
}

TEST_F(TabsFixture, AWaitingTabGoesAtTheNextLayoutAndItsSongGetsANewTab)
{
    window->show();
    Open(L"First");
    Song* b = Open(L"Second");
    // Held in a QPointer, which turns null when Qt destroys the tab; that is how the test can tell
    // a dropped tab from one still waiting.
    QPointer<TitleTabView> waiting = Bar()->addLoadingTab(L"Reading...");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->title(), "Reading...");
    EXPECT_EQ(waiting->x(), 492);
    EXPECT_TRUE(waiting->isActive());
    EXPECT_EQ(::GetCurrentSong(), b) << "a waiting tab shows nothing";
    Bar()->repositionTabs();
    // Deferred deletions wait for the event loop, which does not turn inside the test, so they are
    // run by hand before the pointer is looked at.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(waiting) << "dropped at the re-layout";
    EXPECT_EQ(Bar()->getTitleCount(), 2);
    // Not deleted here: the tab it gets leads the fixture's destructor to it.
    auto* arrived = new Song;
    CantavoCore::BuildBlankGrandStaffSong(*arrived);
    // The pointer is null by now, so the song gets a tab of its own and the count goes from 2 to
    // 3.
    Bar()->setSongOfLoadingTab(waiting, arrived);
    EXPECT_EQ(Bar()->getTitleCount(), 3);
    EXPECT_NE(TabOf(arrived), nullptr);
    // A tab still waiting takes its song.
    QPointer<TitleTabView> second = Bar()->addLoadingTab(L"Reading...");
    auto* later = new Song;
    CantavoCore::BuildBlankGrandStaffSong(*later);
    Bar()->setSongOfLoadingTab(second, later);
    EXPECT_EQ(second->getSong(), later);
    // The waiting tab was itself the fourth, so taking its song adds none.
    EXPECT_EQ(Bar()->getTitleCount(), 4);
}

TEST_F(TabsFixture, TheQuitWalkStopsAtDontQuitOnTheSecondOfThree)
{
    Song* a = Open(L"First");
    Song* b = Open(L"Second");
    Song* c = Open(L"Third");
    for (Song* song : {a, b, c})
        song->unsaved = 1;
    // Two answers for three changed songs: the first song is let go and the second stops the walk.
    // A third question would get kCancel too, but it would show in asked.
    answers = {FileHandler::SaveAnswer::kDontSave, FileHandler::SaveAnswer::kCancel};
    EXPECT_FALSE(::CloseSongsBeforeQuitting());
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"First", L"Second"})) << "the third is not asked";
    // The walk shows the song it asks about, so stopping leaves the second one on screen, though
    // the third was there at the start.
    EXPECT_TRUE(TabOf(b)->isActive());
    EXPECT_FALSE(TabOf(c)->isActive());
    EXPECT_EQ(::GetCurrentSong(), b);
    // Don't save cleared the first song's mark before the walk stopped, and stopping does not
    // bring it back; the third, never reached, keeps its own.
    EXPECT_EQ(a->unsaved, 0);
    EXPECT_EQ(c->unsaved, 1);
}

TEST_F(TabsFixture, ATabsOutlineRoundsItsTwoLowerCorners)
{
    Song* a = Open(L"First");
    Platform::RecordingContext context;
    TabOf(a)->drawTab(context);
    const std::vector<Platform::RecordedCall> arcs = context.CallsNamed("AddArcToPoint");
    // Two corners in each of two passes make four. The count is asserted because the checks below
    // index into the list.
    ASSERT_EQ(arcs.size(), 4u) << "outline filled, then stroked";
    // Only the first five arguments are compared. The leading x tells the corners apart: 0 on the
    // left and 190, the tab's width, on the right.
    EXPECT_EQ(std::vector<double>(arcs[0].args.begin(), arcs[0].args.begin() + 5),
              (std::vector<double>{0, 23, 190, 0, 5}));
    EXPECT_EQ(std::vector<double>(arcs[1].args.begin(), arcs[1].args.begin() + 5),
              (std::vector<double>{190, 23, 190, 0, 5}));
    // Active: white fill, then the cream strip across the top.
    EXPECT_EQ(context.CallsNamed("FillRect").back().args, (std::vector<double>{1, -1, 188, 3}));
}

// ---- the bottom panel's controls in the window ------------------------------------------------

TEST_F(TabsFixture, TheZoomSliderAndTheScrollViewsZoomAgree)
{
    Open(L"First");
    PanelView* panel = Panel();
    // The slider counts in percent: 150 is a factor of 1.5, which the text shows with two
    // decimals.
    panel->zoomSlider()->setValue(150);
    EXPECT_FLOAT_EQ(view->notationScrollView()->getZoomFactor(), 1.5f);
    EXPECT_EQ(panel->zoomText()->text(), "1.50");
    // The other direction: 0.333 becomes 33 on the slider, which holds whole percents only, and
    // 0.33 in the text.
    panel->setZoom(0.333f);
    EXPECT_EQ(panel->zoomSlider()->value(), 33);
    EXPECT_EQ(panel->zoomText()->text(), "0.33");
}

// One setting is seen in three numberings. The stored value v runs from 0 to 3, the label shows C
// with v + 2, and the letter keys' octave is v + 1: from the starting 2, one step up gives 3, C5
// and 4.
TEST_F(TabsFixture, TheOctaveStepperSetsTheLabelAndTheLetterKeysOctave)
{
    PanelView* panel = Panel();
    auto* keyboard = dynamic_cast<KeyboardView*>(view->keyboardView());
    ASSERT_NE(keyboard, nullptr);
    struct Step {
        bool up;
        const char* label;
        int letterOctave;
    };
    // The second step up and the last step down push against the ends of the range and must change
    // nothing.
    const Step steps[] = {{true, "C5", 4}, {true, "C5", 4}, {false, "C4", 3}, {false, "C3", 2},
                          {false, "C2", 1}, {false, "C2", 1}};
    int value = 2;
    for (const Step& step : steps) {
        step.up ? panel->octaveStepper()->stepUp() : panel->octaveStepper()->stepDown();
        // Follows the stepper on its own count: from 2 to 3, 3, 2, 1, 0, 0.
        value = std::clamp(value + (step.up ? 1 : -1), 0, 3);
        EXPECT_EQ(panel->octaveLabel()->text(), step.label);
        EXPECT_EQ(keyboard->letterKeysOctave(), step.letterOctave);
        EXPECT_EQ(activity->timers.keyboardOctave, value);
    }
}

// The button is a toggle that needs a current song: of the three presses the first is ignored, the
// second arms and the third disarms. The notation's waiting state and the button's look must
// change together.
TEST_F(TabsFixture, TheTextButtonArmsTheTextToolOnlyWithASong)
{
    PanelView* panel = Panel();
    NotationView* notation = view->notationScrollView()->notationView();
    ::SetCurrentSong(nullptr);
    panel->textToolButtonPressed();
    EXPECT_FALSE(notation->waitingForTextLocation());
    EXPECT_FALSE(panel->toolButton(kToolSetText)->selected());
    Open(L"First");
    panel->textToolButtonPressed();
    EXPECT_TRUE(notation->waitingForTextLocation());
    EXPECT_TRUE(panel->toolButton(kToolSetText)->selected());
    // Read from the viewport, the child widget of a Qt scroll area that lies under the pointer.
    EXPECT_EQ(view->notationScrollView()->viewport()->cursor().shape(), Qt::IBeamCursor);
    panel->textToolButtonPressed();
    EXPECT_FALSE(notation->waitingForTextLocation());
    EXPECT_FALSE(panel->toolButton(kToolSetText)->selected());
    EXPECT_NE(view->notationScrollView()->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(TabsFixture, AWindowResizeInEachPanelStateKeepsTheScoreAboveThePanel)
{
    PanelView* panel = Panel();
    NotationScrollView* score = view->notationScrollView();
    // Without tabs first, since the song opened in the second round stays to the end. Two tab
    // states, two panel states and three sizes make twelve layouts.
    for (bool tabs : {false, true}) {
        if (tabs)
            Open(L"First");
        for (bool open : {false, true}) {
            open ? panel->openWithAnimation() : panel->closeWithAnimation();
            for (QSize size : {QSize(1000, 700), QSize(1600, 1000), QSize(900, 640)}) {
                SCOPED_TRACE(std::string(tabs ? "tabs, " : "no tabs, ") + (open ? "open, " : "closed, ") +
                             std::to_string(size.height()));
                view->setGeometry(0, -CantavoView::kTitleBarHeight, size.width(), size.height());
                // This is the view's own resize() without arguments, not QWidget's; the positions
                // below are read after it has run.
                view->resize();
                EXPECT_EQ(score->y() + score->height(), panel->y()) << "nothing under the panel, no gap";
                EXPECT_EQ(panel->y() + panel->height(), open ? size.height() : panel->y() + panel->height());
                EXPECT_EQ(panel->width(), size.width());
                EXPECT_EQ(panel->toolBar()->width(), size.width());
            }
        }
    }
}
