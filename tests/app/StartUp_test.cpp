/*
 * Most of these tests run the whole program through RunProgram() or put a main window, menu or key
 * filter to work on its own. For a whole run, a zero timer set beforehand fires inside the event
 * loop, copies what it sees into locals and ends the loop; the expectations come after the run,
 * when the program's objects are gone. The others check keys, focus, Esc and Shift with events
 * they send themselves. The main queue, the resource manager and the registered main window belong
 * to the process, so a test that changes one puts it back or clears it.
 */
#include "app/StartUp.h"
#include "app/AppFileHandler.h"
#include "activity/questions/ui/LevelChooserPanel.h"

#include "app/CantavoView.h"
#include "app/OSXMainWindow.h"
#include "app/widgets/OSXWebView.h"
#include "ui/widgets/FloatingPanels.h"
#include "app/widgets/MessagePanel.h"
#include "app/panes/PanelView.h"
#include "app/panes/PlayBarView.h"
#include "app/panes/TopHeaderView.h"
#include "core/song/SongFileFormats.h"
#include "framework/bridge/Receivers.h"
#include "instruments/Keyboard.h"
#include "notation/ui/NotationScrollView.h"
#include "tests/support/TestPaths.h"

#include "activity/engine/Activity.h"
#include "ui/hub/Cantavo.h"
#include "framework/events/EventTable.h"
#include "framework/timers/Timer.h"
#include "instruments/ui/KeyboardView.h"
#include "platform/dispatch/MainQueue.h"

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/ResourceManager.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPdf.h"
#include "ui/widgets/PanelAnimator.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QCompleter>
#include <QFileDialog>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QLineEdit>
#include <QMessageBox>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <type_traits>

using namespace AppEngine;

TEST(StartUp, ResourceManagerKnowsTheFolderKinds)
{
    // File names are joined on with a plain +, so the path has to end in a separator. The song and
    // bank files hold filler words; the PDF is a real one because its page size is read below.
    std::string folder = TestSupport::FreshTempFolder("start-up");
    std::filesystem::create_directories(folder + "Songs");
    std::ofstream(folder + "Songs/SonG3.mv3") << "song";
    std::ofstream(folder + "Songs/Lesson.mv4") << "song";
    std::ofstream(folder + "Bank.sf2") << "bank";
    ASSERT_TRUE(TestSupport::WriteTestPdf(folder + "FON43.pdf", {0, 0, 8, 7}, {0, 0, 8, 7}));

    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    ResourceManager* manager = StartResources(folder);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(ResourceManager::Instance(), manager);
    EXPECT_EQ(bridge.resourceManager(), manager);

    struct Case {
        const char* extension;
        int32_t type;
    } cases[] = {{".png", kImageResource}, {".sf2", kMidiResource}, {".pdf", kPDFResource},
                 {".mv3", kSongResource},  {".mv4", kSongResource}, {".act", kActivityResource},
                 {".txt", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(manager->GetExtensionType(c.extension), c.type) << c.extension;

    // Both songs lie in the Songs subfolder but are asked for by bare name. The cast gives null
    // for a missing resource as well as for one of the wrong class.
    EXPECT_NE(dynamic_cast<SongResource*>(manager->GetResource("SonG3.mv3")), nullptr);
    EXPECT_NE(dynamic_cast<SongResource*>(manager->GetResource("Lesson.mv4")), nullptr);
    EXPECT_NE(dynamic_cast<MidiResource*>(manager->GetResource("Bank.sf2")), nullptr);
    ASSERT_NE(manager->GetPDFResource("FON43.pdf"), nullptr);
    EXPECT_EQ(manager->GetPDFResource("FON43.pdf")->GetPageSize(), (Point2D{8, 7}));
    // The instance serves the whole process, so it is removed before another test starts its own.
    ResourceManager::DestroyInstance();
}

TEST(StartUp, ProgramLaunchesTheEditionsActivityAndStopsItBeforeTheHubGoes)
{
    // The run puts its own main queue in place; this one is installed again at the end.
    Platform::MainQueue* queueBefore = Platform::MainQueue::Instance();
    CoreHub& hub = Cantavo::cantavo()->core();
    // Filled in while the loop runs, because the activity, song and views no longer exist once
    // RunProgram() returns. Every default is a value that fails, so a look that never happened
    // cannot pass.
    struct Seen {
        uint32_t activityId = 0;
        bool song = false;
        bool bottomPanelTaskArmed = false;
        bool bridgeInstalled = false;
        bool keyboardViewHoldsTheHubsKeyboard = false;
        bool ideasPanelClass = false;
    } seen;
    int stoppedPlays = 0;
    Listener countPlaysStopped([&stoppedPlays] { ++stoppedPlays; });
    // Once the event loop runs: look at the running program, then quit it.
    QTimer::singleShot(0, [&] {
        if (CantavoCore::Activity* activity = hub.currentActivity())
            seen.activityId = activity->GetActivityId();
        seen.song = hub.GetCurrentSong() != nullptr;
        seen.bottomPanelTaskArmed = hub.getDelayedTaskTimer()->IsRunning();
        seen.bridgeInstalled = BridgeHub::Installed() == &Cantavo::cantavo()->bridgeHub();
        seen.ideasPanelClass = CantavoView::hasPanelFactory(CantavoView::kIdeasPanel);
        // The view must hold a keyboard and the hub must name that same one; two null pointers
        // would not count as a match.
        if (auto* keyboardView = dynamic_cast<KeyboardView*>(Cantavo::cantavo()->keyboardView()))
            seen.keyboardViewHoldsTheHubsKeyboard =
                keyboardView->keyboard() && hub.GetKeyboardObject() == keyboardView->keyboard();
        // The activity's end empties the lists it registered on, this one too.
        EventListenerTable::AddListener(kEventPlayStopped, &countPlaysStopped);
        QApplication::quit();
    });
    // Blocks until the timer's quit(). The hub reference stays usable afterwards, since the checks
    // below read the emptied hub through it.
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(seen.activityId, CantavoCore::Activity::kSongwritingActivityId);
    EXPECT_TRUE(seen.song);
    EXPECT_TRUE(seen.bottomPanelTaskArmed);
    EXPECT_TRUE(seen.bridgeInstalled);
    EXPECT_TRUE(seen.ideasPanelClass);
    // The panel classes went with the run: a later main view opens no ideas panel.
    EXPECT_FALSE(CantavoView::hasPanelFactory(CantavoView::kIdeasPanel));
    EXPECT_TRUE(seen.keyboardViewHoldsTheHubsKeyboard);
    EXPECT_EQ(Cantavo::cantavo()->keyboardView(), nullptr);
    EXPECT_EQ(hub.GetKeyboardObject(), nullptr);
    // After the loop: the activity is gone, its song and timers with it, and
    // the hub was taken away only after.
    EXPECT_EQ(hub.currentActivity(), nullptr);
    EXPECT_EQ(hub.GetCurrentSong(), nullptr);
    EXPECT_FALSE(hub.getDelayedTaskTimer()->IsRunning());
    EXPECT_FALSE(hub.getActivityTaskTimer()->IsRunning());
    EXPECT_FALSE(hub.getIdleTimer()->IsRunning());
    EXPECT_EQ(BridgeHub::Installed(), nullptr);
    FireEvent(kEventPlayStopped);
    // The listener was added during the run. Had its entry outlived the activity, the event just
    // fired would have made this 1.
    EXPECT_EQ(stoppedPlays, 0);
    // Work posted late finds nothing to act on.
    QApplication::processEvents();
    // The listener is a local variable, so its address must not stay in the table after the test.
    EventListenerTable::ClearListeners(kEventPlayStopped);
    Platform::MainQueue::Install(queueBefore);
    ResourceManager::DestroyInstance();
}

TEST(StartUp, TheViewMenuShowsPageViewCheckedWheneverTheSongIsInIt)
{
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    CantavoCore::Notation notation;
    NotationView view(Platform::CGRect{{0, 0}, {800, 600}});
    view.setNotation(&notation);
    CantavoCore::Song song;
    CantavoCore::Staff* staff = song.AddStaff(0);
    TestSupport::WriteScore(*staff, "clef 4/4 q q q q |");
    staff->Reformat();
    notation.SetSong(&song);
    bridge.SetCurrentSong(&song);
    song.RelayoutAll();

    QMainWindow window;
    QAction* pageView = AddViewMenu(window);
    ASSERT_NE(pageView, nullptr);
    // The window is new and its menu bar had nothing in it, so the first entry is the View menu
    // just added.
    QMenu* menu = window.menuBar()->actions().front()->menu();
    ASSERT_NE(menu, nullptr);
    // Sends the signal a menu gives when it is about to open and then reads the check, so no menu
    // has to appear on the screen.
    auto opened = [&] {
        emit menu->aboutToShow();
        return pageView->isChecked();
    };
    EXPECT_FALSE(opened());

    // Printing goes to page view (the print dialog declined here).
    view.setPrintDialogRunner([](QPrinter&) { return false; });
    view.print();
    // The view mode is 2 even though the dialog was declined: the switch to page view does not
    // depend on anything being printed.
    ASSERT_EQ(song.layout.viewMode, 2);
    EXPECT_TRUE(opened());

    // The menu's own switch goes back, and the check with it; the right
    // strip's view buttons follow.
    bridge.ClearCalls();
    pageView->trigger();
    EXPECT_EQ(song.layout.viewMode, 1);
    EXPECT_FALSE(opened());
    pageView->trigger();
    EXPECT_EQ(song.layout.viewMode, 2);
    // The first trigger goes from mode 2 to 1 and the second from 1 back to 2, so the recorded
    // arguments must be "1" and then "2".
    const auto views = bridge.CallsTo("SetViewType");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].args, std::vector<std::string>{"1"});
    EXPECT_EQ(views[1].args, std::vector<std::string>{"2"});

    // The song was declared after the notation and the bridge, so it is destroyed before them;
    // both let go of it first.
    notation.ClearSong();
    bridge.SetCurrentSong(nullptr);
}

TEST(StartUp, TheScoreStartsScrolledToTheSongsBeginningAndPageViewKeepsItThere)
{
    Platform::MainQueue* queueBefore = Platform::MainQueue::Instance();
    struct Seen {
        // The offsets start at -1 because the expected result is 0: a look that found no score
        // view would otherwise pass.
        int startValue = -1, startOffset = -1, pageValue = -1, pageOffset = -1, pageMode = 0;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* scroll = dynamic_cast<QAbstractScrollArea*>(Cantavo::cantavo()->notationScrollView());
        auto* window = qobject_cast<QMainWindow*>(Cantavo::cantavo()->mainView()->window());
        if (scroll && window) {
            // Lets work posted during start-up finish first, so that the scroll position read is
            // the settled one.
            QCoreApplication::processEvents();
            seen.startValue = scroll->horizontalScrollBar()->value();
            seen.startOffset = ::GetContentXOffset();
            // Finds the menu by its title and triggers its first entry, the page view switch. The
            // mode of 2 checked later shows that the right entry was hit.
            for (QAction* menu : window->menuBar()->actions())
                if (menu->text() == "View")
                    menu->menu()->actions().front()->trigger();
            QCoreApplication::processEvents();
            seen.pageValue = scroll->horizontalScrollBar()->value();
            seen.pageOffset = ::GetContentXOffset();
            if (CantavoCore::Song* song = ::GetCurrentSong())
                seen.pageMode = song->layout.viewMode;
        }
        QApplication::quit();
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(seen.startValue, 0);
    EXPECT_EQ(seen.startOffset, 0);
    EXPECT_EQ(seen.pageMode, 2);
    EXPECT_EQ(seen.pageValue, 0);
    EXPECT_EQ(seen.pageOffset, 0);
    QApplication::processEvents();
    Platform::MainQueue::Install(queueBefore);
    ResourceManager::DestroyInstance();
}

namespace {

// Readers that take any ABC text as a one-staff song titled "Launched".
struct LaunchFormats : CantavoCore::SongFileFormats {
    CantavoCore::SongReadOutcome ReadFromData(CantavoCore::Song&, const std::vector<uint8_t>&, CantavoCore::Activity*) override { return CantavoCore::SongReadOutcome::Failed({}); }
    CantavoCore::SongReadOutcome ReadLegacyData(CantavoCore::Song&, const std::vector<uint8_t>&) override { return CantavoCore::SongReadOutcome::Failed({}); }
    CantavoCore::SongReadOutcome ImportABC(CantavoCore::Song& song, const std::vector<uint8_t>&) override
    {
        // The bytes are never looked at. The title comes from here, so finding it in the running
        // program shows that this reader was called.
        song.AddStaff(0);
        song.title = L"Launched";
        return CantavoCore::SongReadOutcome::Read();
    }
    CantavoCore::SongReadOutcome ImportMIDIFile(CantavoCore::Song&, const std::vector<uint8_t>&) override { return CantavoCore::SongReadOutcome::Failed({}); }
    CantavoCore::SongReadOutcome ImportMusicXML(CantavoCore::Song&, const std::vector<uint8_t>&) override { return CantavoCore::SongReadOutcome::Failed({}); }
    std::vector<uint8_t> WriteToData(CantavoCore::Song&) override { return {}; }
    std::vector<uint8_t> WriteMusicXML(CantavoCore::Song&) override { return {}; }
};

// The bottom panel's question about the tabs' songs, answered "Don't quit".
struct StayingTabs : BottomPanelReceiver {
    bool HasTitleTabBar() override { return true; }
    // False holds the quitting back. The close button's test registers this receiver for its first
    // close and removes it for the second.
    bool CloseSongsBeforeQuitting() override { return false; }
};

// Runs the program until `look` has looked at it (once the loop runs) and
// the program ended; puts back what the run changes in the process.
int RunAndLook(const std::string& songToOpen, const QRect& frame, const std::function<void()>& look)
{
    Platform::MainQueue* queueBefore = Platform::MainQueue::Instance();
    QTimer::singleShot(0, [&] {
        // Handles what start-up posted before the look reads anything.
        QCoreApplication::processEvents();
        look();
    });
    // A loop the look left running ends after a while, so a failure cannot hang the run.
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [] { QApplication::quit(); });
    // Twenty seconds. quit() ends the loop with 0, so a run stopped by this timer also returns 0;
    // the copied values are what show that the look did its work.
    safety.start(20000);
    const int result = RunProgram(songToOpen, frame);
    // Late work is handled while the run's own queue is still installed; only then is the earlier
    // one put back.
    QApplication::processEvents();
    Platform::MainQueue::Install(queueBefore);
    ResourceManager::DestroyInstance();
    return result;
}

// Both casts give null when no window or view is registered, as after a run, so callers test the
// result before using it.
OSXMainWindow* MainWindow() { return dynamic_cast<OSXMainWindow*>(Cantavo::cantavo()->mainWindow()); }
CantavoView* MainView() { return dynamic_cast<CantavoView*>(Cantavo::cantavo()->mainView()); }

} // namespace

TEST(StartUp, TheWindowTakesTheScreensFrameAndThePanesTheirsCountedFromItsTopEdge)
{
    struct Seen {
        QRect window, view, central, scroll, topHeader, playBar, bottom;
        QSize minimum;
        bool bottomOpen = false;
    } seen;
    // Panels jump to their final place, so the geometry copied below is not that of a panel
    // halfway through a move. The setting outlasts the run and is switched back after it.
    PanelAnimator::setInstant(true);
    RunAndLook({}, QRect(0, 0, 1000, 700), [&] {
        if (OSXMainWindow* window = MainWindow(); window && MainView()) {
            seen.window = window->geometry();
            seen.view = MainView()->geometry();
            seen.central = window->centralWidget()->geometry();
            seen.scroll = MainView()->notationScrollView()->geometry();
            seen.topHeader = MainView()->topHeaderView()->geometry();
            seen.playBar = MainView()->playBar()->geometry();
            seen.bottom = MainView()->bottomPanel()->geometry();
            seen.bottomOpen = MainView()->bottomPanel()->percentOpen() > 0;
            seen.minimum = window->minimumSize();
        }
        QApplication::quit();
    });
    PanelAnimator::setInstant(false);
    // The offscreen platform keeps a window a pixel or two off what it is given.
    EXPECT_LE((seen.window.topLeft() - QPoint(0, 0)).manhattanLength(), 4) << seen.window.x() << "," << seen.window.y();
    EXPECT_NEAR(seen.window.width(), 1000, 2);
    EXPECT_NEAR(seen.window.height(), 700, 2);
    // The view is the central area and a title bar more, reaching above it.
    const int ww = seen.central.width();
    const int hw = seen.central.height() + 22;
    EXPECT_EQ(seen.view, QRect(0, -22, ww, hw));
    // The score reaches down to the bottom panel's top.
    EXPECT_EQ(seen.scroll, QRect(100, 96, ww - 140, seen.bottom.y() - 96));
    EXPECT_EQ(seen.topHeader, QRect(100, 56, ww - 140, 40));
    EXPECT_EQ(seen.playBar, QRect(0, 22, ww - 40, 34));
    // Closed until the activity opens it: the strip (and the song's tab) on the bottom edge.
    // The keyboard leaves the score half the view's height (a tab strip counted).
    const int keys = std::clamp(hw / 2 - (136 + 38), 36, 260);
    // Whether the tab strip is there is read from the panel's height. For 176 keys, 254 means a
    // strip of 38; any other height gives no strip and must then be exactly 216 to pass the check
    // below.
    const int tabs = seen.bottom.height() == keys + 40 + 38 ? 38 : 0;
    // An open panel ends on the view's bottom edge: with hw 700 and height 216 it starts at 484. A
    // closed one keeps its height but starts at 660, or at 622 with tabs, and hangs below the
    // edge.
    EXPECT_EQ(seen.bottom, QRect(0, seen.bottomOpen ? hw - seen.bottom.height() : hw - 40 - tabs, ww,
                                 seen.bottom.height()));
    EXPECT_EQ(seen.bottom.height(), keys + 40 + tabs);
    // Small windows keep every pane a positive size.
    EXPECT_GT(seen.minimum.width() * 0.5 - 40, 0);
    EXPECT_GT(seen.minimum.height() - 158, 0);
    EXPECT_TRUE(VisibleScreenFrame().isValid()) << "the offscreen screen has a free area";
}

TEST(StartUp, ASongFileGivenAtLaunchIsShownInsteadOfANewSong)
{
    LaunchFormats formats;
    CantavoCore::ScopedSongFileFormats installed(&formats);
    const std::string path = TestSupport::FreshTempFolder("startup-launch") + "tune.abc";
    std::ofstream(path) << "X:1\nT:Launched\nK:C\nCDEF|\n";
    std::wstring title;
    // Starts with an entry, and the string below with a word, so both must really have been read
    // from the running program to come out empty.
    std::vector<uint32_t> pending{1};
    std::string toOpen = "unread";
    RunAndLook(path, QRect(0, 0, 1000, 700), [&] {
        if (CantavoCore::Song* song = ::GetCurrentSong())
            title = song->title;
        if (CantavoCore::Activity* activity = ::GetCurrentActivity())
            pending = activity->timers.pendingTasks;
        toOpen = ::GetSongToOpen();
        QApplication::quit();
    });
    EXPECT_EQ(title, L"Launched");
    EXPECT_TRUE(pending.empty()) << "no open task: no activity existed when the request came";
    // The path handed over at launch has been used up, so nothing is left that could open the same
    // file again.
    EXPECT_EQ(toOpen, "");
}

TEST(StartUp, AMissingSongFileGivesANewSongAndSaysSo)
{
    LaunchFormats formats;
    CantavoCore::ScopedSongFileFormats installed(&formats);
    // The folder is fresh and the file is never written, so the program is given a path that leads
    // nowhere.
    const std::string path = TestSupport::FreshTempFolder("startup-missing") + "gone.mv4";
    std::wstring title;
    QString message;
    RunAndLook(path, QRect(0, 0, 1000, 700), [&] {
        if (CantavoCore::Song* song = ::GetCurrentSong())
            title = song->title;
        // Without a message panel, or a label in it, the text stays empty and both checks on it
        // fail.
        if (QWidget* panel = MainView() ? MainView()->messagePanel() : nullptr)
            if (auto* label = panel->findChild<QLabel*>())
                message = label->text();
        QApplication::quit();
    });
    EXPECT_EQ(title, L"Untitled");
    EXPECT_TRUE(message.contains("gone.mv4")) << message.toStdString();
    EXPECT_TRUE(message.contains("new song")) << message.toStdString();
}

TEST(StartUp, TheCloseButtonQuitsAndDontQuitKeepsTheProgramRunning)
{
    StayingTabs tabs;
    struct Seen {
        bool runningAfterDontQuit = false;
        bool pendingEmptied = false;
        // Starts as true because the expected value is false, so a look that stopped early is
        // noticed.
        bool idleTimerRunning = true;
        bool windowVisible = false;
    } seen;
    bool looked = false;
    const int result = RunAndLook({}, QRect(0, 0, 1000, 700), [&] {
        CantavoCore::Activity* activity = ::GetCurrentActivity();
        OSXMainWindow* window = MainWindow();
        if (!activity || !window) {
            QApplication::quit();
            return;
        }
        // "Don't quit" at the tabs' question.
        Cantavo::cantavo()->registerReceiver<BottomPanelReceiver>(&tabs);
        // Puts a task in the list, so that the check for an empty one shows that closing removed
        // it, even though the program then stayed.
        activity->timers.pendingTasks = {93};
        window->close();
        // Whatever the refused close may have posted is handled before the state is read, so a
        // quit that came late would be seen.
        QCoreApplication::processEvents();
        // The same activity object must still be current; a new one in its place would not do.
        seen.runningAfterDontQuit = ::GetCurrentActivity() == activity;
        seen.pendingEmptied = activity->timers.pendingTasks.empty();
        seen.idleTimerRunning = Cantavo::cantavo()->core().getIdleTimer()->IsRunning();
        seen.windowVisible = window->isVisible();
        // Now the question lets it go: the close button ends the program.
        Cantavo::cantavo()->registerReceiver<BottomPanelReceiver>(nullptr);
        looked = true;
        // There is no quit() on this path: closing the window has to end the loop by itself.
        window->close();
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(looked);
    EXPECT_TRUE(seen.runningAfterDontQuit);
    EXPECT_TRUE(seen.pendingEmptied);
    // The edition's document activity keeps no idle timer.
    EXPECT_FALSE(seen.idleTimerRunning);
    EXPECT_TRUE(seen.windowVisible);
    // Everything of the run stopped before the program ended.
    EXPECT_EQ(Cantavo::cantavo()->core().currentActivity(), nullptr);
    EXPECT_FALSE(Cantavo::cantavo()->core().getIdleTimer()->IsRunning());
    EXPECT_EQ(Cantavo::cantavo()->mainWindow(), nullptr);
    EXPECT_EQ(Cantavo::cantavo()->mainView(), nullptr);
}

namespace {

// The keyboard the bridge shows pressed keys on, recording them.
struct ShownKeys : CantavoCore::Keyboard {
    std::vector<int32_t> shown;
    void ShowKeyDown(int32_t pitch) override { shown.push_back(pitch); }
};

} // namespace

TEST(StartUp, TheMainWindowShowsTheKeyOfAnUnhandledLetterPressed)
{
    // A pitch of 0 means that the key shows nothing. Key code 0, by contrast, is a real key with
    // pitch 126, so a code of 0 must not be taken for "no key".
    const struct {
        int32_t keyCode;
        int32_t pitch;
    } rows[] = {
        {0, 126}, {1, 134}, {2, 142}, {3, 149}, {5, 157}, {4, 165}, {38, 173}, {40, 180}, {37, 188},
        {41, 196}, {39, 203}, {36, 211}, {42, 212}, {12, 120}, {13, 127}, {14, 135}, {15, 143}, {17, 150},
        {16, 158}, {32, 166}, {34, 174}, {31, 181}, {35, 189}, {33, 197}, {30, 204},
        // The lower letter row, the digit row, tab, space and the rest: nothing.
        {6, 0}, {11, 0}, {18, 0}, {19, 0}, {29, 0}, {43, 0}, {48, 0}, {49, 0}, {50, 0}, {51, 0}, {52, 0},
        {123, 0}, {-1, 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OSXMainWindow::PitchForKeyCode(row.keyCode), row.pitch) << row.keyCode;

    ShownKeys keyboard;
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.SetKeyboardObject(&keyboard);
    OSXMainWindow window;
    // The click goes through the window's own key handling, unlike the table above, which asks the
    // static function. A shows 126, the pitch of key code 0, and a press with its release shows it
    // once.
    QTest::keyClick(&window, Qt::Key_A);
    QTest::keyClick(&window, Qt::Key_2);
    EXPECT_EQ(keyboard.shown, std::vector<int32_t>{126}) << "C3 shown; a digit does nothing here";
    bridge.SetKeyboardObject(nullptr);
}

TEST(StartUp, TheMainWindowShowsNoKeyForALetterWithCtrlOrAlt)
{
    ShownKeys keyboard;
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    bridge.SetKeyboardObject(&keyboard);
    OSXMainWindow window;
    // Nine clicks, three letters with each of three modifiers. A on its own shows 126 in the test
    // before, so the empty list here comes from the modifier.
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        for (const Qt::Key key : {Qt::Key_Y, Qt::Key_A, Qt::Key_W})
            QTest::keyClick(&window, key, modifier);
    EXPECT_TRUE(keyboard.shown.empty());
    bridge.SetKeyboardObject(nullptr);
}

namespace {

// The main window shown and active, the keyboard in its score, made the
// program's main window for the floating panels; put back at the end.
struct ActiveMainWindow : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    OSXMainWindow window;
    // Stands in for the score as the widget that has the keyboard. The central widget is its
    // parent and deletes it.
    QLineEdit* score = new QLineEdit(window.centralWidget());

    void SetUp() override
    {
        window.resize(900, 600);
        window.show();
        Cantavo::cantavo()->setMainWindow(&window);
        window.activateWindow();
        score->setFocus();
        // Activation arrives as an event some time after the request, so the test waits for it. A
        // failure here keeps the test's body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        ASSERT_EQ(QApplication::focusWidget(), score);
    }
    void TearDown() override
    {
        // Pending deletes are carried out while the window is still alive and registered. The
        // window is a member and is destroyed after this function.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Cantavo::cantavo()->setMainWindow(nullptr);
    }
};

} // namespace

TEST_F(ActiveMainWindow, WhenADialogPanelOrFileChooserClosesTheMainWindowTakesTheKeysBack)
{
    int opens = 0;
    auto* open = window.addAction(QStringLiteral("Open"));
    open->setShortcut(QKeySequence::Open);
    // The shortcut answers in whichever window of the program has the focus, so the count shows
    // whether key presses reach the program's windows at all.
    open->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(open, &QAction::triggered, [&opens] { ++opens; });

    // The windows the menus and the exercises' buttons open, each with the
    // way it is closed: the program's own panels where they can be shown
    // without a loop of their own.
    AppFileHandler files(&window);
    // The argument is a null pointer that carries the type and is never read. The first visible
    // window of that kind is returned, which is the one just opened as long as no other is up; the
    // loop deletes each window before it opens the next.
    const auto newest = [&](auto* kind) -> QWidget* {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<Kind*>(top); found && found->isVisible())
                return found;
        return nullptr;
    };
    // show() opens the window and returns it, or null if none came up, which stops the test.
    // close() ends it the way a user would.
    struct Kind {
        const char* what;
        std::function<QWidget*()> show;
        std::function<void(QWidget*)> close;
    } kinds[] = {
        {"File, Open",
         [&] {
             // The call has to return with the dialog still open, since the search for it comes
             // afterwards; a dialog with a loop of its own would block here.
             files.askForFileToOpen(FileHandler::OpenKind::kSong, [](const QString&) {});
             return newest(static_cast<QFileDialog*>(nullptr));
         },
         [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }},
        {"File, Import MIDI",
         [&] {
             files.askForFileToOpen(FileHandler::OpenKind::kMIDI, [](const QString&) {});
             return newest(static_cast<QFileDialog*>(nullptr));
         },
         [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }},
        {"an alert",
         [&] {
             files.showAlert("The file could not be read.", QString());
             return newest(static_cast<QMessageBox*>(nullptr));
         },
         [](QWidget* w) { static_cast<QDialog*>(w)->accept(); }},
        {"the save-changes question, Cancel",
         [&] {
             files.askSaveChanges("Untitled", [](FileHandler::SaveAnswer) {});
             return newest(static_cast<QMessageBox*>(nullptr));
         },
         [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }},
        {"the level chooser",
         [&] {
             auto* panel = new LevelChooserPanel;
             FloatingPanels::Show(panel, "LevelChooserPanel", &window);
             return panel;
         },
         [](QWidget* w) { w->close(); }},
        {"File, Student Files",
         [&] {
             files.ShowStudentFileBrowser();
             return files.studentFileBrowser();
         },
         [](QWidget* w) { w->close(); }},
        {"a window of its own",
         [&] {
             // The Qt::Window flag makes it a window of its own although the main window is its
             // parent.
             auto* other = new QWidget(&window, Qt::Window);
             other->resize(300, 200);
             other->show();
             other->activateWindow();
             return other;
         },
         [](QWidget* w) { w->close(); }},
    };
    // An older panel stays open: a window manager may hand it the focus.
    QPointer<QWidget> older = new QWidget;
    new QPushButton("Generate", older);
    FloatingPanels::ShowAt(older, "Ideas", nullptr, QRectF(10, 10, 300, 200));
    for (const Kind& kind : kinds) {
        // Seven kinds in two situations each make fourteen rounds. In the second situation another
        // panel of the program gets the focus first, and the main window still has to end up with
        // it.
        for (const bool windowManager : {false, true}) {
            SCOPED_TRACE(std::string(kind.what) + (windowManager ? ", the older panel activated" : ", no window manager"));
            // Some windows may delete themselves on closing. The pointer then turns null, and the
            // delete at the end of the round does nothing.
            QPointer<QWidget> shown = kind.show();
            ASSERT_TRUE(shown);
            ASSERT_TRUE(QTest::qWaitForWindowActive(shown.data()));
            // As on a display without a window manager: when the window
            // goes, the focus is in no window of the program.
            QWidget elsewhere;
            elsewhere.show();
            elsewhere.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
            // The order matters: the window closes while the focus is elsewhere, and hiding that
            // other window next leaves the program with no active window.
            kind.close(shown);
            elsewhere.hide();
            if (windowManager) {
                older->activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(older.data()));
            }
            // The focus may come back only after events have been handled, so this waits up to
            // five seconds instead of checking once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
            EXPECT_EQ(QApplication::focusWidget(), score);
            // The window's shortcuts answer at once.
            const int before = opens;
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_O,
                            Qt::ControlModifier);
            EXPECT_EQ(opens, before + 1);
            delete shown.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    delete older.data();
}

TEST_F(ActiveMainWindow, AFileNameTypedIntoTheFileDialogLeavesNoListThatKeepsTheKeys)
{
    int news = 0;
    auto* newFile = window.addAction(QStringLiteral("New"));
    newFile->setShortcut(QKeySequence::New);
    newFile->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(newFile, &QAction::triggered, [&news] { ++news; });
    // A folder of names for the dialog's completer to offer.
    const std::string folder = TestSupport::FreshTempFolder("typed-name");
    // Both names begin with the "s" typed later, so the completer has something to offer.
    for (const char* name : {"song-one.mid", "song-two.mid"})
        std::ofstream(folder + name) << "x";
    AppFileHandler files(&window);
    for (const bool accepted : {false, true}) {
        SCOPED_TRACE(accepted ? "the name typed and chosen" : "the name typed, then Cancel");
        files.askForFileToOpen(FileHandler::OpenKind::kMIDI, [](const QString&) {});
        QPointer<QFileDialog> dialog;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<QFileDialog*>(top); found && found->isVisible())
                dialog = found;
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.data()));
        // This is the object name Qt gives the name field of its own file dialog. The system's
        // native dialog has no such widget, so Qt's must be the one in use.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        QTest::keyClicks(name, QString::fromStdString(folder));
        // The names come once the folder is read; then one more letter.
        QTest::qWait(300);
        QTest::keyClicks(name, QStringLiteral("s"));
        // The completer's list of the folder's names is up.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 3000));
        // As on a display without a window manager: the focus in no window.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        // QFileDialog makes done() protected, so it is called through QDialog, where it is public;
        // being virtual, it still runs the file dialog's version. Going straight to done() passes
        // by the checking of the typed name that accept() does.
        static_cast<QDialog*>(dialog.data())->done(accepted ? QDialog::Accepted : QDialog::Rejected);
        elsewhere.hide();
        // The folder's listing may come in after the dialog closed: the
        // completer then completes again for the widget it still serves.
        for (QCompleter* completer : dialog->findChildren<QCompleter*>())
            if (completer->widget())
                completer->complete();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 3000));
        // A completer's list is a popup, and an open popup takes every key press. It must be gone,
        // or the shortcut below would never get to the window.
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), score);
        const int before = news;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_N,
                        Qt::ControlModifier);
        EXPECT_EQ(news, before + 1);
        delete dialog.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ActiveMainWindow, APanelThatReplacesTheClosedOneKeepsTheKeys)
{
    // A panel of the kind open, then a new one in its place: the earlier closes.
    QPointer<QWidget> first = new QWidget;
    new QLineEdit(first);
    FloatingPanels::ShowAt(first, "Options", nullptr, QRectF(400, 10, 300, 200));
    ASSERT_TRUE(QTest::qWaitForWindowActive(first.data()));
    // Shown under the same name as the first, which is what makes it take the first one's place.
    QPointer<QWidget> second = new QWidget;
    auto* field = new QLineEdit(second);
    FloatingPanels::ShowAt(second, "Options", nullptr, QRectF(400, 10, 300, 200));
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(second.data()));
    // Time for a focus handed back late, on account of the first panel's closing, to arrive.
    // Checked at once, the new panel could look right and lose the keys a moment later.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeWindow(), second.data());
    EXPECT_EQ(QApplication::focusWidget(), field);
    delete second.data();
}

TEST(StartUp, EscClosesTheFrontmostFloatingPanelWhereverTheFocusIs)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    OSXMainWindow window;
    window.resize(900, 600);
    auto* score = new QLineEdit(window.centralWidget());
    window.show();
    Cantavo::cantavo()->setMainWindow(&window);
    // The Ideas-like panel, the staff options, and the help, each with a control of its own.
    QPointer<QWidget> ideas = new QWidget;
    auto* ideasButton = new QPushButton("Generate", ideas);
    QPointer<QWidget> options = new QWidget;
    auto* optionsField = new QLineEdit(options);
    FloatingPanels::ShowAt(ideas, "Ideas", nullptr, QRectF(10, 10, 300, 200));
    FloatingPanels::ShowAt(options, "Options", nullptr, QRectF(400, 10, 300, 200));
    // The rows build on each other. Esc in the score closes the options, shown last and so in
    // front; the ideas panel is then the one left, and the second Esc, sent to its button, closes
    // it. The pointers are QPointers because a closed panel may be deleted.
    struct Press {
        const char* where;
        QWidget* focus;
        QPointer<QWidget> closes;
    } presses[] = {
        {"the score", score, options},
        {"a button of the panel behind", ideasButton, ideas},
    };
    (void)optionsField;
    for (const Press& press : presses) {
        QTest::keyClick(press.focus, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A deleted panel and a merely hidden one both count as closed.
        EXPECT_TRUE(press.closes.isNull() || !press.closes->isVisible()) << press.where;
    }
    EXPECT_EQ(FloatingPanels::Frontmost(), nullptr);

    // The help page's text has the focus.
    QPointer<OSXWebView> help = new OSXWebView;
    help->showHTML(QStringLiteral("<p>Help</p>"));
    FloatingPanels::ShowAt(help, "Help", nullptr, QRectF(50, -600, 600, 500));
    // The key goes to the text widget inside the panel, so Esc has to work from there and must not
    // end in the browser.
    QWidget* text = help->findChild<QTextBrowser*>();
    ASSERT_NE(text, nullptr);
    QTest::keyClick(text, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull() || !help->isVisible()) << "Esc closes Help";

    // A running sound export takes Esc first; the panel stays.
    CantavoCore::Notation notation;
    bridge.setNotation(&notation);
    QPointer<QWidget> kept = new QWidget;
    FloatingPanels::ShowAt(kept, "Kept", nullptr, QRectF(10, 10, 300, 200));
    // The flag is set directly, so no export really runs. The first Esc clears it and leaves the
    // panel; the second finds no export and closes the panel.
    notation.soundExport = true;
    QTest::keyClick(score, Qt::Key_Escape);
    EXPECT_FALSE(notation.IsSoundExporting());
    ASSERT_FALSE(kept.isNull());
    EXPECT_TRUE(kept->isVisible());
    QTest::keyClick(score, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(kept.isNull() || !kept->isVisible());
    // The notation was declared after the bridge and is destroyed first, so the bridge lets go of
    // it here.
    bridge.setNotation(nullptr);
    Cantavo::cantavo()->setMainWindow(nullptr);
}

TEST(StartUp, TheShiftStateFollowsTheKeysAndClearsWhenTheProgramLosesFocus)
{
    // The test installs nothing itself: creating the filter is enough for it to see the events
    // sent below.
    ShiftStateFilter filter;
    Cantavo* shell = Cantavo::cantavo();
    QWidget target;
    // The state is kept by the shared shell, so it is set to a known value first.
    shell->setShiftState(false);
    // X11 gives a key event the modifiers from before it; Qt turns a
    // modifier key's own into the state after it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_TRUE(shell->getShiftState());
    // The event still carries the Shift modifier although the key is coming up. The state must
    // follow the key and the kind of event, since going by the modifiers would give the opposite
    // answer here and for the press above.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(&target, &release);
    EXPECT_FALSE(shell->getShiftState());
    // Pressed, then the release goes to another program.
    QCoreApplication::sendEvent(&target, &press);
    ASSERT_TRUE(shell->getShiftState());
    // The release will never arrive in this case, so losing the focus must clear the state, or
    // Shift would seem held down on return.
    QApplicationStateChangeEvent away(Qt::ApplicationInactive);
    QCoreApplication::sendEvent(qApp, &away);
    EXPECT_FALSE(shell->getShiftState());
}
