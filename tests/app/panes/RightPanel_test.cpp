// The right panel: its playback settings, its slides and where they end,
// the events of its open/close button, the start screen's parts, the tempo
// panel, the quit it hands to the main thread, and the update check with
// scripted transfers.

#include "app/panes/RightPanel.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayRecord.h"
#include "students/net/Downloader.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScopedSetting.h"
#include "tests/support/ScriptedHttpTransport.h"
#include "tests/support/TestPaths.h"
#include "tests/support/ui/LiteralText.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/OSXDrawnButton.h"
#include "ui/widgets/OSXImageView.h"
#include "ui/widgets/PanelAnimator.h"
#include "ui/widgets/TempoInfoPanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using TestSupport::RecordingHub;
using TestSupport::ScopedSetting;

namespace {

// Notes the panel events 20 to 23 in the order fired.
class PanelEventLog {
public:
    // Registers one listener for each event id in the range, both ends included. Each lambda keeps
    // its own copy of the id, so the log holds the number fired and not the loop's last value.
    PanelEventLog()
    {
        for (uint32_t event = AppEngine::kEventOpenRightPanel; event <= AppEngine::kEventCloseBottomPanel; ++event) {
            // The table is handed the raw pointer, while the list keeps ownership. When the vector
            // grows it moves the unique_ptrs but not the listeners they point to, so pointers
            // registered earlier stay valid.
            m_listeners.emplace_back(event, AppEngine::MakeListener([this, event] {
                // An event can be fired from a thread other than the one that reads the log, so
                // each write takes the same lock as Take.
                std::lock_guard<std::mutex> guard(m_mutex);
                m_fired.push_back(event);
            }));
            AppEngine::EventListenerTable::AddListener(event, m_listeners.back().second.get());
        }
    }
    // The lambdas hold this object's address, so the listeners leave the table before the members
    // they write to are destroyed.
    ~PanelEventLog()
    {
        for (auto& [event, listener] : m_listeners)
            AppEngine::EventListenerTable::RemoveListener(event, listener.get());
    }
    // Hands over what was fired since the last call and leaves the log empty, so a second call
    // without new events gives an empty list. A check can therefore be limited to one press by a
    // call just before it.
    std::vector<uint32_t> Take()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return std::exchange(m_fired, {});
    }

private:
    std::mutex m_mutex;
    std::vector<uint32_t> m_fired;
    std::vector<std::pair<uint32_t, std::unique_ptr<AppEngine::ListenerBase>>> m_listeners;
};

// Shared set-up for the panel tests. The order of the members matters: headless takes a reference
// to bridge, so bridge is built first and destroyed last. The window owns the panel as its Qt
// parent; the raw pointer is for access, and a test that destroys the panel early must not use it
// afterwards.
struct RightPanelTest : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    std::unique_ptr<QWidget> window;
    RightPanel* panel = nullptr;

    RightPanelTest()
    {
        // With this on, a slide has reached its end by the time the call returns, so a test can
        // read the final geometry on the next line. It is set before the panel exists.
        PanelAnimator::setInstant(true);
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        panel = new RightPanel(QRect(0, 22, 1000, 660), window.get());
    }
    // The window goes first and takes the panel with it while the bridge and the headless set-up
    // still live. The instant switch is static and would otherwise carry over into later tests.
    // The locals of a test body are gone by the time its fixture is destroyed, so the bridge's
    // pointers to them are cleared.
    ~RightPanelTest() override
    {
        window.reset();
        PanelAnimator::setInstant(false);
        bridge.SetCurrentSong(nullptr);
        bridge.SetCurrentActivity(nullptr);
        bridge.setFileHandler(nullptr);
    }

    // The panel's first draw.
    void Draw() { panel->grab(); }
    // Draws first because the panel ignores a close that comes before its first draw; without it
    // the panel would stay open.
    void Close()
    {
        Draw();
        panel->closeWithAnimation();
    }
    // Runs the posted work of the events and of the panel itself.
    void Settle()
    {
        // Handling Qt's events can post further work to the main queue, so the queue is pumped
        // again afterwards. One pass would leave that work for a later call.
        headless.mainQueue().Pump();
        QCoreApplication::processEvents();
        headless.mainQueue().Pump();
    }
};

} // namespace

// ---- playback settings -----------------------------------------------------------------------------

TEST_F(RightPanelTest, TheTempoKeepsItsTwoFormsInStepAndRefusesWhatTheSongCannotKeep)
{
    // The two starting values are one tempo in two forms: 60000 ms / 75 quarter notes = 800 ms.
    EXPECT_EQ(panel->getTempoQNotesPerMinute(), 75);
    EXPECT_EQ(panel->getTempoMSecsPerQNote(), 800);
    // The rows run in order on the same panel, so each starts from what the row before left. A
    // refused value shows as a repeat of the previous pair. For 7 per minute, 60000 / 7 = 8571.4
    // is kept as 8571; 2 per minute gives 30000, which fits, while a period of 32767 is the
    // largest accepted and 32768 is refused.
    enum Setter { kPerMinute, kPeriod };
    const struct {
        Setter setter;
        int32_t value;
        int32_t perMinute, period;
    } steps[] = {
        {kPerMinute, 75, 75, 800},
        {kPerMinute, 7, 7, 8571},       // the division truncates
        {kPerMinute, 0, 7, 8571},
        {kPerMinute, 1, 7, 8571},       // 60000 ms is more than a song keeps
        {kPerMinute, 60001, 7, 8571},   // a period of 0
        {kPerMinute, -120, 7, 8571},
        {kPerMinute, 2, 2, 30000},
        {kPerMinute, 60000, 60000, 1},
        {kPeriod, 500, 60000, 500},      // the period alone
        {kPeriod, 0, 60000, 500},
        {kPeriod, 32768, 60000, 500},
        {kPeriod, -1, 60000, 500},
        {kPeriod, 32767, 60000, 32767},
        {kPeriod, 1, 60000, 1},
    };
    for (const auto& step : steps) {
        if (step.setter == kPerMinute)
            panel->setTempoQNotesPerMinute(step.value);
        else
            ::SetTempoMSecsPerQNote(step.value);
        // Both forms are read after every step, because a setter that refuses must leave both
        // alone. Setting the period does not recompute the other form: after a period of 500 the
        // rate still reads 60000 and not 120.
        EXPECT_EQ(panel->getTempoQNotesPerMinute(), step.perMinute) << step.value;
        EXPECT_EQ(::GetTempoMSecsPerQNote(), step.period) << step.value;
    }
}

TEST_F(RightPanelTest, TheTempoPerMinuteGoesToTheCurrentSongAndTheSongsPeriodComesBack)
{
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    panel->setTempoQNotesPerMinute(120);
    // 60000 / 120 = 500. The zero sent next is refused before it reaches the song, so the song
    // keeps this period.
    EXPECT_EQ(song.playback.tempoPeriod, 500);
    panel->setTempoQNotesPerMinute(0);
    EXPECT_EQ(song.playback.tempoPeriod, 500);

    // A song made current gives the panel its period and divided-ticks
    // switch; the tempo per minute stays.
    panel->setTempoQNotesPerMinute(75);
    CantavoCore::Song other;
    other.playback.tempoPeriod = 500;
    other.playback.dividedTicksOn = 1;
    // A period of 500 would be 120 per minute. The panel was put back to 75 beforehand, so the 75
    // read below shows that the rate is not derived from the song that comes in.
    bridge.SetCurrentSong(&other);
    EXPECT_EQ(panel->getTempoMSecsPerQNote(), 500);
    EXPECT_EQ(panel->getTempoQNotesPerMinute(), 75);
    EXPECT_TRUE(::GetDividedTicksState());
    EXPECT_EQ(other.unsaved, 0) << "showing a song marks nothing";
}

TEST_F(RightPanelTest, TheUsersSwitchesMarkTheSongUnsavedWhatTheCoreShowsMarksNothing)
{
    CantavoCore::Song song;
    // Both marks start at zero so that every later 1 can be traced to one switch. They are
    // separate: unsaved is about what the file keeps, changed is also set by switches the file
    // does not hold.
    song.unsaved = 0;
    song.changed = 0;
    bridge.SetCurrentSong(&song);

    // The core shows the song's own switch as it opens it.
    ::SetMetronomeState(true);
    // The free function updates the panel's state, its button and the play state through the
    // bridge, but does not write to the song. The panel's own setter, used further down, does all
    // of these and writes the song too.
    EXPECT_TRUE(panel->getMetronomeState());
    EXPECT_TRUE(panel->tempoButton()->selected());
    EXPECT_EQ(bridge.CallsTo("SetMetronomeOnForPlayState").back().args, std::vector<std::string>{"true"});
    EXPECT_EQ(song.unsaved, 0);
    EXPECT_EQ(song.playback.metronomeOn.load(), 0) << "only shown";

    // The user's switch (the tempo panel's) goes to the song, which has a change to save.
    panel->setMetronomeState(false);
    EXPECT_FALSE(panel->tempoButton()->selected());
    EXPECT_EQ(song.unsaved, 0) << "the song's switch was off already";
    // The changed mark is set even though the song's switch was already off; unsaved needs a real
    // difference between the old and the new value.
    EXPECT_EQ(song.changed, 1);
    panel->setMetronomeState(true);
    EXPECT_EQ(song.playback.metronomeOn.load(), 1);
    EXPECT_TRUE(panel->tempoButton()->selected());
    // Here the song's switch goes from 0 to 1, so this call marks it unsaved where the one before
    // did not.
    EXPECT_EQ(song.unsaved, 1);
    EXPECT_EQ(bridge.CallsTo("SetMetronomeOnForPlayState").back().args, std::vector<std::string>{"true"});

    // The beat markers: option bit 3, which the song file keeps.
    song.unsaved = 0;
    // Switching off what is already off leaves the song unmarked; the call after it changes the
    // bit and marks it.
    panel->setBeatMarkersState(false);
    EXPECT_EQ(song.unsaved, 0);
    panel->setBeatMarkersState(true);
    EXPECT_TRUE(panel->getBeatMarkersState());
    EXPECT_TRUE(song.AreBeatMarkersShown());
    EXPECT_EQ(song.unsaved, 1);

    // Divided ticks: the play record is rebuilt; the file does not keep them.
    song.unsaved = 0;
    // The metronome calls above left changed at 1, so it is cleared to make the 1 below come from
    // the divided ticks alone.
    song.changed = 0;
    panel->setDividedTicksState(true);
    EXPECT_TRUE(::GetDividedTicksState());
    EXPECT_EQ(song.playback.dividedTicksOn, 1);
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(song.unsaved, 0);
}

TEST_F(RightPanelTest, WithoutASongTheSettersOnlyStore)
{
    // With no current song the setters have nothing to write to and must not reach through a null
    // song. The values are read back partly through the panel and partly through the free
    // functions, which shows that both see the same state.
    panel->setMetronomeState(true);
    panel->setBeatMarkersState(true);
    panel->setDividedTicksState(true);
    panel->setMetronomeVolume(140);
    EXPECT_TRUE(::GetMetronomeState());
    EXPECT_TRUE(panel->getBeatMarkersState());
    EXPECT_TRUE(::GetDividedTicksState());
    EXPECT_EQ(::GetMetronomeVolume(), 140) << "any value is stored";
}

TEST_F(RightPanelTest, TheVolumeReachesTheCachedPlayRecord)
{
    EXPECT_EQ(::GetMetronomeVolume(), 80);
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    // Set before the song is given a play record, so the setter has to cope without one. The later
    // call finds the record and writes the new volume straight into it, with no rebuild: the same
    // object then reads 45.
    panel->setMetronomeVolume(33);
    auto* record = new CantavoCore::PlayRecord();
    song.playback.cachedPlayRecord = record;
    panel->setMetronomeVolume(45);
    EXPECT_EQ(record->clickVelocity, 45);
    EXPECT_EQ(::GetMetronomeVolume(), 45);
}

TEST_F(RightPanelTest, UndoAndRedoFollowTheSongsCounts)
{
    EXPECT_FALSE(panel->undoButton()->isEnabled());
    EXPECT_FALSE(panel->redoButton()->isEnabled());
    CantavoCore::Song song;
    song.undo.undoCount = 3;
    song.undo.redoCount = 0;
    // Making a song current sets the two buttons from its counts: 3 to undo enables undo, 0 to
    // redo leaves redo disabled.
    bridge.SetCurrentSong(&song);
    EXPECT_TRUE(panel->undoButton()->isEnabled());
    EXPECT_FALSE(panel->redoButton()->isEnabled());
    // The counts are changed directly in the song, which the panel is not told of. The reset that
    // follows makes it read them again, and the two buttons swap.
    song.undo.undoCount = 0;
    song.undo.redoCount = 2;
    ::ResetUndoRedo();
    EXPECT_FALSE(panel->undoButton()->isEnabled());
    EXPECT_TRUE(panel->redoButton()->isEnabled());
    ::EnableUndoRedoButtons(true);
    // This call enables both buttons whatever the counts say: the undo count is still 0 here.
    EXPECT_TRUE(panel->undoButton()->isEnabled());
    EXPECT_TRUE(panel->redoButton()->isEnabled());
    // Without a current song nothing changes.
    bridge.SetCurrentSong(nullptr);
    ::ResetUndoRedo();
    // The button was enabled by force against a count of 0, so its staying enabled shows that the
    // reset did nothing, and not that it worked out the same answer.
    EXPECT_TRUE(panel->undoButton()->isEnabled());
}

TEST_F(RightPanelTest, TheViewTypeSelectsPanoramaOnlyForMode1)
{
    // Modes 2, 5 and 0 all select the page button, so any mode but 1 in this table counts as page
    // view. Mode 1 comes twice, each time after a page mode, so both buttons have to switch back
    // as well as away.
    const struct {
        int32_t mode;
        int panorama, page;
    } cases[] = {{2, 0, 1}, {1, 1, 0}, {5, 0, 1}, {1, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(panel->panoramaViewButton()->state(), 1);
    EXPECT_EQ(panel->pageViewButton()->state(), 0);
    for (const auto& c : cases) {
        ::SetViewType(c.mode);
        EXPECT_EQ(panel->panoramaViewButton()->state(), c.panorama) << c.mode;
        EXPECT_EQ(panel->pageViewButton()->state(), c.page) << c.mode;
    }
}

TEST_F(RightPanelTest, TheViewButtonsSwitchTheSongsView)
{
    CantavoCore::Song song;
    bridge.SetCurrentSong(&song);
    panel->pageViewButton()->click();
    // A click writes the mode into the song as well as moving the buttons: 2 for the page view, 1
    // for panorama.
    EXPECT_EQ(song.layout.viewMode, 2);
    EXPECT_EQ(panel->pageViewButton()->state(), 1);
    EXPECT_EQ(panel->panoramaViewButton()->state(), 0);
    panel->panoramaViewButton()->click();
    EXPECT_EQ(song.layout.viewMode, 1);
    EXPECT_EQ(panel->panoramaViewButton()->state(), 1);
    EXPECT_EQ(panel->pageViewButton()->state(), 0);
    // One update of the title tab bar for each of the two clicks.
    EXPECT_EQ(bridge.CountOf("UpdateTitleTabBar"), 2u);
}

// ---- position --------------------------------------------------------------------------------------

TEST_F(RightPanelTest, TheOpenCloseButtonTogglesBothPanelsByEvents)
{
    PanelEventLog log;
    // The press chooses its events by whether the start screen shows. It shows at first, so 21 and
    // 22 are fired; once it has gone, the next press fires 20 and 23. The press itself moves
    // nothing; the listeners do that when their posted work runs.
    panel->quitButtonPressed();
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{21, 22}));
    // The posted close runs here but has to wait for the first draw. The draw and the second
    // settling then let it finish, which the assertion below depends on.
    Settle();
    Draw();
    Settle();
    ASSERT_FALSE(panel->showingStartScreen());
    // Throws away whatever the log gathered during the settling, so the next check sees the events
    // of the click alone.
    log.Take();
    panel->openCloseButton()->click();
    EXPECT_EQ(log.Take(), (std::vector<uint32_t>{20, 23}));
    Settle();
    EXPECT_TRUE(panel->showingStartScreen());
    EXPECT_EQ(panel->x(), 0);
}

TEST_F(RightPanelTest, ACloseBeforeTheFirstDrawDoesNothing)
{
    panel->closeWithAnimation();
    EXPECT_TRUE(panel->showingStartScreen());
    EXPECT_EQ(panel->percentOpen(), 1.0f);
    // The refused close leaves even the top edge at 22. The move to the main view's top edge at 0
    // comes with the first slide that is carried out.
    EXPECT_EQ(panel->geometry(), QRect(0, 22, 1000, 660));
    // The window is not shown in this test, so isVisible would be false for everything in it.
    // isVisibleTo asks whether the button would show if the panel did.
    EXPECT_FALSE(panel->openCloseButton()->isVisibleTo(panel));
    // The bridge's close runs at once on the main thread, with the same rule.
    ::RightPanelCloseWithAnimation();
    EXPECT_TRUE(panel->showingStartScreen());
    Draw();
    ::RightPanelCloseWithAnimation();
    EXPECT_FALSE(panel->showingStartScreen());
    EXPECT_EQ(panel->percentOpen(), 0.0f);
}

TEST_F(RightPanelTest, TheLaunchsCloseByEventWaitsForTheFirstDraw)
{
    // The activity's launch fires the close before the window has drawn.
    AppEngine::FireEvent(AppEngine::kEventCloseRightPanel);
    // The first settling runs the close but finds the panel undrawn, so the request is kept and
    // not dropped. The draw releases it and the second settling carries it out.
    Settle();
    EXPECT_TRUE(panel->showingStartScreen());
    Draw();
    Settle();
    EXPECT_FALSE(panel->showingStartScreen());
    // A strip 40 wide stays in view: 1000 - 40 = 960.
    EXPECT_EQ(panel->x(), 960);
}

TEST_F(RightPanelTest, OpenCoversTheWindowClosedLeavesTheStripAtTheRightEdge)
{
    Close();
    // Once placed, the panel starts at the main view's top edge.
    EXPECT_EQ(panel->geometry(), QRect(960, 0, 1000, 660));
    EXPECT_EQ(panel->percentOpen(), 0.0f);
    EXPECT_TRUE(panel->openCloseButton()->isVisibleTo(panel));
    // Closing again changes nothing.
    panel->closeWithAnimation();
    EXPECT_EQ(panel->x(), 960);
    // A pane raised since (the bottom panel) does not hide the start screen.
    auto* bottomPanel = new QWidget(window.get());
    // A raised child moves to the end of the parent's list of children, which Qt keeps in stacking
    // order with the topmost last. The panel has to come after it again once opened.
    bottomPanel->raise();
    panel->openWithAnimation();
    EXPECT_EQ(window->children().last(), panel);
    EXPECT_EQ(panel->x(), 0);
    EXPECT_EQ(panel->percentOpen(), 1.0f);
    // Opening while open runs it all again.
    panel->openWithAnimation();
    EXPECT_EQ(panel->x(), 0);
    EXPECT_TRUE(panel->showingStartScreen());
}

TEST_F(RightPanelTest, AWindowResizeMovesTheStripAndTheStartScreensScrollView)
{
    // Qt holds back resize events for a hidden widget until it is shown, so the window must be
    // visible for the panel to follow each resize at once.
    window->show();
    Close();
    window->resize(1200, 800);
    // The strip takes 40 of the width and the height is 40 less than the window's: 1200 - 40 =
    // 1160 and 800 - 40 = 760. The panel itself keeps the full width of 1200 and, being closed,
    // starts at 1160.
    EXPECT_EQ(panel->scrollView()->geometry(), QRect(40, 0, 1160, 760));
    EXPECT_EQ(panel->geometry(), QRect(1160, 0, 1200, 760));
    panel->openWithAnimation();
    window->resize(900, 600);
    // The same sums with the panel open: 900 - 40 = 860 and 600 - 40 = 560, with the panel's left
    // edge staying at 0.
    EXPECT_EQ(panel->scrollView()->geometry(), QRect(40, 0, 860, 560));
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 900, 560));
    // The start screen's buttons keep to the panel's bottom edge.
    EXPECT_EQ(panel->updatesButton()->geometry(), QRect(125, 520, 512, 30));
    EXPECT_EQ(panel->instructionsButton()->geometry(), QRect(125, 480, 512, 30));
}

TEST_F(RightPanelTest, ACloseStartedDuringTheOpeningEndsAtTheRightEdge)
{
    Close();
    // The slides must take time here, since an instant one leaves no moment in which to start a
    // close. The destructor's reset to false agrees with this.
    PanelAnimator::setInstant(false);
    panel->openWithAnimation();
    ASSERT_TRUE(panel->animator().running());
    // Moves the running animation to half its time by hand, so the test does not depend on a clock
    // or an event loop. Halfway from 960 to 0 is 480.
    for (QPropertyAnimation* animation : panel->findChildren<QPropertyAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            animation->setCurrentTime(animation->duration() / 2);
    ASSERT_EQ(panel->x(), 480);
    // The close's end frame is absolute, not the frame it starts from moved.
    panel->closeWithAnimation();
    // A target worked out from the current place would be 480 + 960 = 1440 and leave the strip
    // outside the window.
    EXPECT_EQ(panel->animator().target().x(), 960);
    QPropertyAnimation* running = nullptr;
    // The animations are searched again because the close may run on another one than the opening
    // did; the one found running now is the one to finish.
    for (QPropertyAnimation* animation : panel->findChildren<QPropertyAnimation*>())
        if (animation->state() == QAbstractAnimation::Running)
            running = animation;
    ASSERT_NE(running, nullptr);
    // Setting the time to the full duration ends the animation and runs its completion step within
    // this call.
    running->setCurrentTime(running->duration());
    EXPECT_FALSE(panel->animator().running());
    EXPECT_EQ(panel->x(), 960);
    EXPECT_EQ(panel->percentOpen(), 0.0f) << "the opening's completion step never ran";
    EXPECT_FALSE(panel->showingStartScreen());
}

TEST_F(RightPanelTest, TheSlidesHideAndShowTheViewsUnderThePanel)
{
    Cantavo* shell = Cantavo::cantavo();
    // These stand on the stack with the window as parent. They are destroyed when the body ends,
    // before the fixture deletes the window, and each takes itself off the window's list of
    // children, so none is deleted twice.
    QWidget playBar(window.get()), header(window.get()), topHeader(window.get()), score(window.get());
    shell->setPlayBar(&playBar);
    shell->setHeaderView(&header);
    shell->setTopHeaderView(&topHeader);
    shell->setNotationScrollView(&score);
    window->show();
    // Hides the views first, so that finding them visible after the close proves that the close
    // showed them.
    panel->hideViewsUnderPanel();
    EXPECT_FALSE(playBar.isVisible());
    Close();
    for (QWidget* view : {&playBar, &header, &topHeader, &score})
        EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(bridge.CountOf("ShowToolButtons"), 1u);
    EXPECT_EQ(bridge.CountOf("UnhideTitleTabView"), 1u);
    EXPECT_EQ(bridge.CountOf("ShowChoiceBoxes"), 1u);
    panel->openWithAnimation();
    for (QWidget* view : {&playBar, &header, &topHeader, &score})
        EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(bridge.CountOf("HideChoiceBoxes"), 1u);
    EXPECT_EQ(bridge.CountOf("HideToolButtons"), 1u);
    EXPECT_EQ(bridge.CountOf("HideTitleTabView"), 1u);
    // The hub is reached through a static accessor and outlives the local widgets, so its pointers
    // to them are cleared before they go.
    shell->setPlayBar(nullptr);
    shell->setHeaderView(nullptr);
    shell->setTopHeaderView(nullptr);
    shell->setNotationScrollView(nullptr);
}

TEST_F(RightPanelTest, TheBottomPanelStandsDirectlyAboveAfterEachSlide)
{
    QWidget* bottom = new QWidget(window.get());
    QWidget* other = new QWidget(window.get());
    Cantavo::cantavo()->setBottomPanel(bottom);
    // A reference to the window's live list, so each later indexOf sees the current stacking
    // order. An index one higher means directly above, with nothing in between.
    const QObjectList& children = window->children();
    bottom->lower();
    Close();
    EXPECT_EQ(children.indexOf(bottom), children.indexOf(panel) + 1);
    // The unrelated widget is put on top and the bottom panel underneath before the opening. It is
    // then not enough to raise the panel: the bottom panel has to follow it directly.
    other->raise();
    bottom->lower();
    panel->openWithAnimation();
    EXPECT_EQ(children.indexOf(bottom), children.indexOf(panel) + 1);
    Cantavo::cantavo()->setBottomPanel(nullptr);
}

TEST_F(RightPanelTest, EventsFromAnyThreadMoveThePanelOnTheMainThreadWhileItLives)
{
    Draw();
    // The join makes sure the event has been fired before the check. The panel is still open after
    // it, because the firing thread only posts the move and the main thread has not pumped its
    // queue yet.
    std::thread([] { AppEngine::FireEvent(AppEngine::kEventCloseRightPanel); }).join();
    EXPECT_TRUE(panel->showingStartScreen());
    Settle();
    EXPECT_FALSE(panel->showingStartScreen());
    std::thread([] { AppEngine::FireEvent(AppEngine::kEventOpenRightPanel); }).join();
    Settle();
    EXPECT_TRUE(panel->showingStartScreen());
    // Work for a panel that went is dropped.
    AppEngine::FireEvent(AppEngine::kEventCloseRightPanel);
    // The close is still waiting in the queue when the panel is deleted, so the settling below
    // runs work whose target is gone. The window drops the child from its list and will not delete
    // it again.
    delete panel;
    panel = nullptr;
    Settle();
    EXPECT_EQ(Cantavo::cantavo()->rightPanel(), nullptr);
    EXPECT_EQ(bridge.receiver<RightPanelReceiver>(), nullptr);
}

// ---- the strip and the start screen -----------------------------------------------------------------------

TEST_F(RightPanelTest, TheStripButtonsShowWithTheToolsAndCarryTheirTagsAndTips)
{
    // Every frame lies inside the strip's width of 40; the widest reaches 2 + 36 = 38.
    const struct {
        OSXButton* button;
        QRect frame;
        int tag;
        const char* tip;
    } buttons[] = {
        {panel->openCloseButton(), QRect(2, 24, 36, 32), 1185, "Right panel open/close control"},
        {panel->panoramaViewButton(), QRect(3, 55, 34, 34), 1190, "Panorama view control"},
        {panel->pageViewButton(), QRect(3, 95, 34, 34), 1191, "Page view control"},
        {panel->undoButton(), QRect(3, 145, 34, 34), 1055, "Undo control"},
        {panel->redoButton(), QRect(3, 190, 34, 34), 1060, "Redo control"},
        {panel->tempoButton(), QRect(3, 235, 34, 34), 1205, "Metronome control"},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button->geometry(), b.frame) << b.tip;
        EXPECT_EQ(b.button->tag(), b.tag) << b.tip;
        EXPECT_EQ(b.button->toolTip(), b.tip);
        EXPECT_FALSE(b.button->isVisibleTo(panel)) << b.tip;
    }
    ::SetShowTools(true);
    // The tools switch covers five of the six buttons. The open/close button depends on the
    // panel's position instead and stays hidden here, because the panel is still open.
    for (const auto& b : buttons)
        EXPECT_EQ(b.button->isVisibleTo(panel), b.tag != 1185) << b.tip;
    ::SetShowTools(false);
    EXPECT_FALSE(panel->undoButton()->isVisibleTo(panel));
    EXPECT_EQ(panel->updatesButton()->getTitle(), "Check for updates");
    EXPECT_EQ(panel->updatesButton()->geometry(), QRect(125, 620, 512, 30));
    EXPECT_EQ(panel->instructionsButton()->getTitle(), "View instructions");
    EXPECT_EQ(panel->instructionsButton()->geometry(), QRect(125, 580, 512, 30));
    EXPECT_EQ(panel->getProgramIdentifier(), 235);
    // The 15 characters compared end with the comma; what follows it in the label is left
    // unchecked.
    EXPECT_EQ(panel->versionLabel()->text().left(15), "Version 4.0.56,");
    EXPECT_EQ(panel->titleLabel()->text(), QString::fromUtf8("M E L V A N E\u2122"));
}

TEST_F(RightPanelTest, TheHubAndTheBridgeHoldThePanelUntilItGoes)
{
    EXPECT_EQ(Cantavo::cantavo()->rightPanel(), panel);
    EXPECT_EQ(bridge.receiver<RightPanelReceiver>(), panel);
    EXPECT_EQ(::RightPanelPercentOpen(), 1.0f);
    // Deleting the window deletes the panel, and the panel takes itself out of both the hub and
    // the bridge, so neither is left with a dead pointer.
    window.reset();
    EXPECT_EQ(Cantavo::cantavo()->rightPanel(), nullptr);
    EXPECT_EQ(bridge.receiver<RightPanelReceiver>(), nullptr);
}

TEST_F(RightPanelTest, TheStudentAndTheClassAccountAreNamedAndGoWhenEmpty)
{
    // The label is rebuilt from both names at each call. An empty name drops its whole part,
    // prefix included, and the four spaces appear only when both parts are there.
    panel->setStudentName(L"Jane Miller");
    EXPECT_EQ(panel->studentLabel()->text(), "Student: Jane Miller");
    ::SetOrvellesName(L"myclass");
    EXPECT_EQ(panel->studentLabel()->text(), "Student: Jane Miller    Class account: myclass");
    panel->setStudentName(L"");
    EXPECT_EQ(panel->studentLabel()->text(), "Class account: myclass");
    ::SetOrvellesName(L"");
    EXPECT_TRUE(panel->studentLabel()->text().isEmpty()) << "a student signed out is named no more";
}

TEST_F(RightPanelTest, NamesFromFilesAndServersAreShownAsTheirCharacters)
{
    for (const QString& name : TestSupport::MarkupNames()) {
        SCOPED_TRACE(name.toStdString());
        panel->setStudentName(name.toStdWString());
        EXPECT_TRUE(TestSupport::ShowsLiterally(panel->studentLabel(), "Student: " + name));
        // The uploader's refusal names the class account in an alert.
        bool literal = false;
        // The alert is modal and blocks until it is closed, so the check is queued first and runs
        // inside the alert's own event loop. Capturing by reference works because the call below
        // returns only after the box has closed. If the check does not run, literal stays false
        // and the test fails.
        QTimer::singleShot(0, [&literal, &name] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Qt gives the text label of a message box this object name, which is how it can be
            // found among the box's children.
            literal = TestSupport::ShowsLiterally(box->findChild<QLabel*>("qt_msgbox_label"), name);
            box->accept();
        });
        panel->showConnectionError(name.toStdWString());
        EXPECT_TRUE(literal);
    }
    panel->setStudentName(L"");
}

TEST_F(RightPanelTest, EveryPressOfTheMetronomeButtonMakesANewTempoPanel)
{
    // Without its content the panel opens nothing.
    panel->tempoButton()->click();
    EXPECT_EQ(panel->tempoInfoPanel(), nullptr);
    // The maker is static and serves every panel made after this line, so it is set back to an
    // empty one at the end of the test.
    TempoInfoPanel::setContentViewMaker([](const QRect& frame, QWidget* parent) {
        auto* content = new QWidget(parent);
        content->setGeometry(frame);
        return content;
    });
    panel->tempoButton()->click();
    // A QPointer turns null when its widget is deleted, so the earlier panel can still be asked
    // about after the second press may have destroyed it.
    QPointer<QWidget> first = panel->tempoInfoPanel();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(400, 320));
    panel->tempoButtonPressed();
    QPointer<QWidget> second = panel->tempoInfoPanel();
    ASSERT_TRUE(second);
    EXPECT_NE(second.data(), first.data());
    // Objects given to deleteLater wait for an event loop, and none runs here, so their deletion
    // is forced. The check that follows accepts either a deleted panel or one that is merely
    // hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!first || !first->isVisible()) << "the earlier panel closed";
    TempoInfoPanel::setContentViewMaker({});
    delete second.data();
}

TEST_F(RightPanelTest, QuittingFromATaskAsksAboutTheUnsavedSongOnceTheTaskHasReturned)
{
    // Stands in for the question to the user: it counts how often it is asked and answers with
    // cancel, so no dialog blocks the test and the song keeps its unsaved mark.
    struct AskingHandler : FileHandler {
        int asked = 0;
        SaveAnswer AskSaveChangesNow(const std::wstring&) override
        {
            ++asked;
            return SaveAnswer::kCancel;
        }
    } handler;
    bridge.setFileHandler(&handler);
    CantavoCore::Activity activity;
    activity.identity.activityType = 1;
    activity.songs.song = new CantavoCore::Song;
    activity.songs.song->unsaved = 1;
    bridge.SetCurrentActivity(&activity);
    activity.DoTask(95);
    EXPECT_EQ(handler.asked, 0) << "the quit never runs inside the task";
    // The task has returned by now, so the quit it posted can run from the main queue and ask its
    // question once.
    Settle();
    EXPECT_EQ(handler.asked, 1);
    EXPECT_EQ(activity.songs.song->unsaved, 1);
    activity.Stop();
}

// ---- the update check with scripted transfers -------------------------------------------------------

namespace {

struct UpdateCheckTest : RightPanelTest {
    TestSupport::ScriptedTransports transports;
    ScopedSetting server{Downloader::kServerSetting, "https://updates.example.org"};

    // The panel's downloader holds a transport that takes itself off the
    // scripted list when it goes: the panel goes first.
    ~UpdateCheckTest() override { window.reset(); }

    // Gives the first argument of each recorded message call, in the order of the calls and
    // counted from the last ClearCalls.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const TestSupport::BridgeCall& call : bridge.CallsTo("ShowMessagePanel"))
            texts.push_back(call.args.at(0));
        return texts;
    }
};

// Both texts are compared as beginnings of the message shown, so what may follow them is not
// checked.
const char* const kLatest = "This is the latest version.";
const char* const kUpdatePrefix = "An update is available at Quillon.";

} // namespace

TEST_F(UpdateCheckTest, EachReplyShowsItsMessageOrNothing)
{
    // The boundary lies between 262230, which counts as the latest, and 262231, which is an
    // update. Spaces before the number and white space after it are accepted. 4294967296 is 2 to
    // the power 32; cut to 32 bits it would become 0 and not be newer. Negative numbers, text and
    // a number behind 59 spaces show nothing, nor does a valid number under status 404 or 500.
    const struct {
        int status; // 0: the transfer fails
        std::string body;
        const char* message; // null: nothing shown
    } cases[] = {
        {200, "262230", kLatest},
        {200, "262231", kUpdatePrefix},
        {200, "262231\n", kUpdatePrefix},
        {200, "262231 \r\n", kUpdatePrefix},
        {200, "  999999", kUpdatePrefix},
        {200, "4294967296", kUpdatePrefix},
        {200, "ERROR 5004", nullptr},
        {200, "   -1", nullptr},
        {200, "-0000001", nullptr},
        {200, "<!DOCTYPE html><html><body>Server error</body></html>", nullptr},
        {200, std::string(59, ' ') + "262231", nullptr},
        {404, "262231", nullptr},
        {500, "262231", nullptr},
        {301, "", nullptr},
        {0, "", nullptr},
    };
    for (const auto& c : cases) {
        // The same panel serves all the cases, so the recorded calls are cleared to count each
        // round's messages alone. The requests are not cleared and add up for the check after the
        // loop.
        bridge.ClearCalls();
        panel->updatesButton()->click();
        ASSERT_TRUE(panel->listeningForVersionData()) << c.body;
        ASSERT_TRUE(c.status ? transports.Answer(c.status, c.body) : transports.Fail()) << c.body;
        Settle();
        const std::vector<std::string> shown = Messages();
        if (c.message) {
            ASSERT_EQ(shown.size(), 1u) << c.status << " " << c.body;
            // A search backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(shown[0].rfind(c.message, 0), 0u) << shown[0];
        } else {
            EXPECT_TRUE(shown.empty()) << c.status << " " << c.body;
        }
        EXPECT_FALSE(panel->listeningForVersionData()) << "no listener left behind: " << c.body;
    }
    // One request for each case means that a failed transfer is not tried again and the 301 is not
    // followed by a second request.
    EXPECT_EQ(transports.requests.size(), std::size(cases));
    EXPECT_NE(transports.requests[0].url.find("PATH=updates/melvane4/versionmv4.txt"), std::string::npos);
}

TEST_F(UpdateCheckTest, TwoPressesBeforeTheReplyShowOneMessage)
{
    // One check comes through the method and one through the button. The second finds the first
    // still listening and sends nothing, so a single reply serves both.
    panel->checkForUpdates();
    panel->updatesButton()->click();
    EXPECT_EQ(transports.requests.size(), 1u);
    ASSERT_TRUE(transports.Answer(200, "262231"));
    Settle();
    EXPECT_EQ(Messages().size(), 1u);
    // The downloader is kept for the next check.
    Downloader* kept = panel->versionDownloader();
    panel->checkForUpdates();
    // The same object is used again, and the recorded calls are not cleared in between, so the
    // message count below goes from 1 to 2.
    EXPECT_EQ(panel->versionDownloader(), kept);
    ASSERT_TRUE(transports.Answer(200, "262230"));
    Settle();
    EXPECT_EQ(Messages().size(), 2u);
}

TEST_F(UpdateCheckTest, WithoutAnHttpsServerAPressDoesNothing)
{
    // The two settings are none at all and an address with plain http. Both stop the press before
    // a request is made and before a listener is added, so nothing has to be undone and the button
    // stays usable.
    for (const std::optional<std::string>& setting :
         {std::optional<std::string>{}, std::optional<std::string>{"http://updates.example.org"}}) {
        server.Set(setting);
        panel->updatesButton()->click();
        EXPECT_TRUE(panel->updatesButton()->isEnabled());
        EXPECT_FALSE(panel->listeningForVersionData());
    }
    EXPECT_TRUE(transports.requests.empty());
    Settle();
    EXPECT_TRUE(Messages().empty());
}

TEST_F(UpdateCheckTest, ATransferInFlightDiesWithItsPanel)
{
    panel->checkForUpdates();
    // Makes sure a transfer is really under way; otherwise the refused answer below would prove
    // nothing.
    ASSERT_TRUE(transports.Busy());
    window.reset();
    panel = nullptr;
    // The transport took itself off the list when the panel's downloader went, so there is nobody
    // left to answer. The settling then shows that no late message was queued either.
    EXPECT_FALSE(transports.Answer(200, "262231"));
    Settle();
    EXPECT_TRUE(Messages().empty());
}

// ---- the high-resolution start screen (also run with QT_SCALE_FACTOR=2) -------------------------------

TEST(RightPanelScreen, SamplePagesShowOnAHighResolutionScreenAndCycleBackToTheFirst)
{
    // Built without the fixture, so the order of the locals does its work: the window is declared
    // last and is destroyed first, with the panel in it, while the headless set-up and the bridge
    // still live.
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    QWidget window;
    window.resize(1000, 700);
    auto* panel = new RightPanel(QRect(0, 22, 1000, 660), &window);
    // The screen's scale decides which branch runs, and one run covers one of them. The result is
    // recorded as a test property to show which it was.
    const bool highResolution = window.devicePixelRatioF() > 1.0;
    ::testing::Test::RecordProperty("highResolution", highResolution ? "yes" : "no");
    if (highResolution) {
        ASSERT_NE(panel->samplePageButton(), nullptr);
        EXPECT_EQ(panel->samplePageButton()->geometry(), QRect(500, 580, 463, 30));
        EXPECT_EQ(panel->samplePageButton()->getTitle(), "Show another sample page");
        ASSERT_EQ(panel->samplePages().size(), 4u);
        // The page reaches the panel's bottom edge, 60 + 600 = 660, so the button at 580 lies over
        // its lower part.
        EXPECT_EQ(panel->samplePages()[0]->geometry(), QRect(500, 60, 463, 600));
        EXPECT_EQ(panel->shownSamplePage(), panel->samplePages()[0]);
        panel->samplePageButton()->click();
        EXPECT_EQ(panel->shownSamplePage(), panel->samplePages()[1]);
        // The click has brought the index to 1, so three more changes go to 2, then 3, and then
        // wrap round to 0.
        for (int press = 0; press < 3; ++press)
            panel->changeSamplePage();
        EXPECT_EQ(panel->currentSampleIndex(), 0);
        EXPECT_EQ(panel->shownSamplePage(), panel->samplePages()[0]);
        // The version line stands at 660 - 80 - 110 = 470 here, 40 higher than the 510 it has on
        // an ordinary screen.
        EXPECT_EQ(panel->versionLabel()->geometry(), QRect(100, 660 - 80 - 110, 512, 20));
    } else {
        EXPECT_EQ(panel->samplePageButton(), nullptr);
        EXPECT_TRUE(panel->samplePages().empty());
        // With no pages to cycle through, the call must return without picking one.
        panel->changeSamplePage();
        EXPECT_EQ(panel->shownSamplePage(), nullptr);
        EXPECT_EQ(panel->versionLabel()->geometry(), QRect(100, 660 - 150, 512, 20));
        // The title is 40 high and starts at 470, so it ends at 510, exactly where the version
        // line begins.
        EXPECT_EQ(panel->titleLabel()->geometry(), QRect(100, 660 - 190, 512, 40));
    }
}
