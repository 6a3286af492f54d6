#include "app/StartUp.h"

#include <QApplication>
#include <QMainWindow>

#include "activity/engine/EditionActivity.h"
#include "app/hub/Cantavo.h"
#include "framework/resources/ResourceManager.h"
#include "platform/dispatch/QtMainQueue.h"
#include "platform/paths/Paths.h"

#include <QtGlobal>

AppEngine::ResourceManager* StartResources(const std::string& folder)
{
    AppEngine::ResourceManager* manager = AppEngine::ResourceManager::CreateInstance(folder.c_str());
    qInfo("Resource folder: %s", manager->GetFolder().c_str());
    manager->RegisterProgramKinds();
    manager->LoadResourceFolder();
    return manager;
}

int RunProgram(const std::string& songToOpen)
{
    // Installed for the rest of the process and never freed: a timer tick
    // that ends after the event loop still finds a queue, which drops its
    // work once the application object is gone, instead of running it on
    // the timer's thread.
    static Platform::QtMainQueue* mainQueue = new Platform::QtMainQueue;
    Platform::MainQueue::Install(mainQueue);
    // The hub exists before the first bridge call; the core reaches it through the bridge.
    BridgeHub::Install(&Cantavo::cantavo()->bridgeHub());
    StartResources(Platform::ResourceFolder());
    Cantavo::cantavo()->core().SetSongToOpen(songToOpen);

    QMainWindow window;
    window.setWindowTitle("Melvane");
    window.resize(1200, 800);
    window.show();
    // The user starts in the score editor's activity.
    std::unique_ptr<CantavoCore::Activity> activity = CantavoCore::LaunchEditionActivity();
    int result = QApplication::exec();
    // Stopped and destroyed while the hub, its timers and the main queue still stand.
    activity.reset();
    BridgeHub::Install(nullptr);
    return result;
}

int MelvaneMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Melvane");
    const QStringList arguments = QApplication::arguments();
    return RunProgram(arguments.size() > 1 ? arguments.at(1).toStdString() : std::string());
}
