#include "app/StartUp.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

#include "activity/engine/Activity.h"
#include "activity/questions/ui/ActivityPanels.h"
#include "app/panes/PlayBarView.h"
#include "app/AppFileHandler.h"
#include "students/ClassAccount.h"
#include "students/ui/AppRegistry.h"
#include "students/ui/FileBrowser.h"
#include "students/ui/UploadWait.h"
#include "app/MenuBar.h"
#include "app/CantavoView.h"
#include "app/InstanceChannel.h"
#include "app/OSXMainWindow.h"
#include "platform/audio/MusicDevice.h"
#include "playback/ExternalMIDI.h"
#include "ui/hub/Cantavo.h"
#include "core/music/ToolID.h"
#include "core/song/Song.h"
#include "files/SongFormatSet.h"
#include "generation/panels/IdeasPanel.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/ResourceManager.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "platform/dispatch/QtMainQueue.h"
#include "platform/paths/Paths.h"

#include <QtGlobal>

#include <csignal>
#include <memory>
#include <utility>
#include <vector>

AppEngine::ResourceManager* StartResources(const std::string& folder)
{
    AppEngine::ResourceManager* manager = AppEngine::ResourceManager::CreateInstance(folder.c_str());
    qInfo("Resource folder: %s", manager->GetFolder().c_str());
    manager->RegisterProgramKinds();
    manager->LoadResourceFolder();
    return manager;
}

QAction* AddViewMenu(QMainWindow& window)
{
    QMenu* menu = window.menuBar()->addMenu("View");
    QAction* pageView = menu->addAction("Page View");
    pageView->setCheckable(true);
    // Printing, a song opened or the activity may change the view meanwhile:
    // the check shows the song's view whenever the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, pageView, [pageView] {
        const CantavoCore::Song* song = ::GetCurrentSong();
        pageView->setChecked(song && song->layout.viewMode == 2);
    });
    QObject::connect(pageView, &QAction::triggered, [](bool page) {
        if (CantavoCore::Song* song = ::GetCurrentSong())
            song->SetViewMode(page ? 2 : 1);
        // The right strip's panorama and page buttons show the same view.
        ::SetViewType(page ? 2 : 1);
    });
    return pageView;
}

QRect VisibleScreenFrame()
{
    // No screen: a zero frame, and the launch goes on.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

namespace {

struct PanelClass {
    const char* kind;
    CantavoView::PanelFactory make;
};

std::vector<PanelClass> PanelClasses()
{
    return {{CantavoView::kIdeasPanel, [](const CantavoView::PanelSubject&) { return new IdeasPanel; }},
            {CantavoView::kMusicLibraryBrowser, [](const CantavoView::PanelSubject&) -> QWidget* {
                 return new FileBrowser("Music Library", FileBrowserView::kMusicLibrary);
             }}};
}

} // namespace

void RegisterPanelClasses()
{
    for (PanelClass& panelClass : PanelClasses())
        CantavoView::registerPanelFactory(panelClass.kind, std::move(panelClass.make));
    PlayBarView::setLevelChooserMaker(ActivityPanels::MakeLevelChooser);
}

void UnregisterPanelClasses()
{
    for (const PanelClass& panelClass : PanelClasses())
        CantavoView::registerPanelFactory(panelClass.kind, {});
    PlayBarView::setLevelChooserMaker({});
}

bool AskToQuit()
{
    // 1. The activity runs the song's queued tasks and asks about unsaved work.
    if (CantavoCore::Activity* activity = ::GetCurrentActivity())
        if (!activity->ConfirmQuit())
            return false;
    QCoreApplication::quit();
    return true;
}

int RunProgram(const std::string& songToOpen, const QRect& screenFrame, InstanceChannel* channel)
{
    // Installed for the rest of the process and never freed: a timer tick
    // that ends after the event loop still finds a queue, which drops its
    // work once the application object is gone, instead of running it on
    // the timer's thread.
    static Platform::QtMainQueue* mainQueue = new Platform::QtMainQueue;
    Platform::MainQueue::Install(mainQueue);
    // The hub exists before the first bridge call; the core reaches it through the bridge.
    Cantavo* shell = Cantavo::cantavo();
    BridgeHub::Install(&shell->bridgeHub());
    CantavoCore::SongFileFormats::Install(&CantavoCore::ProgramSongFormats());
    auto window = std::make_unique<OSXMainWindow>();
    window->onClose = [] { AskToQuit(); };
    ShiftStateFilter shiftState;
    StartResources(Platform::ResourceFolder());
    // A file given at launch is the song the activity opens at its start; a
    // missing one leaves the new song, and the user is told.
    std::wstring missingSong;
    if (!songToOpen.empty()) {
        if (QFileInfo(QString::fromStdString(songToOpen)).isFile())
            shell->core().SetSongToOpen(songToOpen);
        else
            missingSong = QString::fromStdString(songToOpen).toStdWString();
    }
    shell->setMainWindow(window.get());
    const QRect frame = screenFrame.isNull() ? VisibleScreenFrame() : screenFrame;
    window->setGeometry(frame);
    // The file handler's panels open over the window.
    AppFileHandler fileHandler(window.get());
    shell->core().setFileHandler(&fileHandler);
    AppRegistry registry(window.get());
    Registry::Install(&registry);
    window->statusBar();
    RegisterPanelClasses();
    // 7. The main view makes every pane and launches the activity.
    auto* mainView = new CantavoView(QRect(0, 0, frame.width(), frame.height()), nullptr);
    window->setMainView(mainView);
    // 10. The menus: the application, File and Edit menus, then the view.
    fileHandler.LoadRecentFiles();
    MenuBar menus(*window, *mainView->notationScrollView()->notationView(), fileHandler);
    menus.quit = [] { AskToQuit(); };
    mainView->onMenuStates = [&menus](const std::vector<MenuItemState>& states) { menus.applyStates(states); };
    if (CantavoCore::Activity* activity = shell->core().currentActivity())
        activity->UpdateMenus();
    AddViewMenu(*window);
    window->show();
    // Later starts' paths, one after another.
    OpenRequests requests;
    if (channel) {
        OSXMainWindow* shown = window.get();
        channel->onRequest = [&requests, shown](const QString& path) {
            if (!path.isEmpty())
                requests.request(path);
            shown->raise();
            shown->activateWindow();
        };
    }
    if (QWidget* keys = mainView->keyboardView())
        keys->setFocus();
    // In lab mode a student first takes their file of the class account.
    if (ClassAccount::LabModeOn())
        registry.startLabMode();
    if (!missingSong.empty())
        ::ShowMessagePanel(L"The file \u201C" + missingSong + L"\u201D was not found; a new song was started.");
    const int result = QApplication::exec();
    if (channel)
        channel->onRequest = nullptr;
    // The program ends with nothing of its own running into the static
    // destructors: playback stops, the activity stops and goes with its
    // timers while the hub and the main queue still stand, then the MIDI
    // ports and the microphone close.
    ::PressPlayBarStopButton();
    mainView->onMenuStates = nullptr;
    mainView->endActivity();
    // In lab mode the final save went to the class account: let it arrive,
    // or keep it on this computer until the student comes back.
    if (ClassAccount::LabModeOn())
        FinishStudentUpload(kFinalUploadWaitMs, window.get());
    fileHandler.SaveRecentFiles();
    window.reset();
    shell->setMainWindow(nullptr);
    shell->core().setFileHandler(nullptr);
    Registry::Install(nullptr);
    shell->core().stopPitchDetector();
    shell->core().setMIDIHandler(nullptr);
    BridgeHub::Install(nullptr);
    UnregisterPanelClasses();
    return result;
}

int MelvaneMain(int argc, char** argv)
{
    // A write past the user's file-size limit fails with "File too large"
    // and is reported like a full disk, instead of killing the program
    // with the unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Melvane");
    const QStringList arguments = QApplication::arguments();
    QString path;
    if (arguments.size() > 1)
        path = QFileInfo(arguments.at(1)).absoluteFilePath();
    // A program already running takes the path instead.
    InstanceChannel channel;
    if (!channel.becomePrimary() && channel.sendToPrimary(path))
        return 0;
    const int result = RunProgram(path.toStdString(), QRect(), &channel);
    // The sound output stops before the process's static objects go.
    Platform::MusicDevice::Shared().PauseOutput();
    return result;
}
