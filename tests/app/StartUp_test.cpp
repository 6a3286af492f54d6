#include "app/StartUp.h"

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

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>

#include <filesystem>
#include <fstream>

using namespace AppEngine;

TEST(StartUp, ResourceManagerKnowsTheFolderKinds)
{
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

    EXPECT_NE(dynamic_cast<SongResource*>(manager->GetResource("SonG3.mv3")), nullptr);
    EXPECT_NE(dynamic_cast<SongResource*>(manager->GetResource("Lesson.mv4")), nullptr);
    EXPECT_NE(dynamic_cast<MidiResource*>(manager->GetResource("Bank.sf2")), nullptr);
    ASSERT_NE(manager->GetPDFResource("FON43.pdf"), nullptr);
    EXPECT_EQ(manager->GetPDFResource("FON43.pdf")->GetPageSize(), (Point2D{8, 7}));
    ResourceManager::DestroyInstance();
}

TEST(StartUp, ProgramLaunchesTheEditionsActivityAndStopsItBeforeTheHubGoes)
{
    Platform::MainQueue* queueBefore = Platform::MainQueue::Instance();
    CoreHub& hub = Cantavo::cantavo()->core();
    struct Seen {
        uint32_t activityId = 0;
        bool song = false;
        bool bottomPanelTaskArmed = false;
        bool bridgeInstalled = false;
        bool keyboardViewHoldsTheHubsKeyboard = false;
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
        if (auto* keyboardView = dynamic_cast<KeyboardView*>(Cantavo::cantavo()->keyboardView()))
            seen.keyboardViewHoldsTheHubsKeyboard =
                keyboardView->keyboard() && hub.GetKeyboardObject() == keyboardView->keyboard();
        // The activity's end empties the lists it registered on, this one too.
        EventListenerTable::AddListener(kEventPlayStopped, &countPlaysStopped);
        QApplication::quit();
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(seen.activityId, CantavoCore::Activity::kSongwritingActivityId);
    EXPECT_TRUE(seen.song);
    EXPECT_TRUE(seen.bottomPanelTaskArmed);
    EXPECT_TRUE(seen.bridgeInstalled);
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
    EXPECT_EQ(stoppedPlays, 0);
    // Work posted late finds nothing to act on.
    QApplication::processEvents();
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
    QMenu* menu = window.menuBar()->actions().front()->menu();
    ASSERT_NE(menu, nullptr);
    auto opened = [&] {
        emit menu->aboutToShow();
        return pageView->isChecked();
    };
    EXPECT_FALSE(opened());

    // Printing goes to page view (the print dialog declined here).
    view.setPrintDialogRunner([](QPrinter&) { return false; });
    view.print();
    ASSERT_EQ(song.layout.viewMode, 2);
    EXPECT_TRUE(opened());

    // The menu's own switch goes back, and the check with it.
    pageView->trigger();
    EXPECT_EQ(song.layout.viewMode, 1);
    EXPECT_FALSE(opened());
    pageView->trigger();
    EXPECT_EQ(song.layout.viewMode, 2);

    notation.ClearSong();
    bridge.SetCurrentSong(nullptr);
}

TEST(StartUp, TheScoreStartsScrolledToTheSongsBeginningAndPageViewKeepsItThere)
{
    Platform::MainQueue* queueBefore = Platform::MainQueue::Instance();
    struct Seen {
        int startValue = -1, startOffset = -1, pageValue = -1, pageOffset = -1, pageMode = 0;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* scroll = dynamic_cast<QAbstractScrollArea*>(Cantavo::cantavo()->notationScrollView());
        auto* window = qobject_cast<QMainWindow*>(Cantavo::cantavo()->mainView()->window());
        if (scroll && window) {
            QCoreApplication::processEvents();
            seen.startValue = scroll->horizontalScrollBar()->value();
            seen.startOffset = ::GetContentXOffset();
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
