#include "app/StartUp.h"

#include <QApplication>
#include <QMainWindow>
#include <QScrollArea>

#include "activity/engine/EditionActivity.h"
#include "app/hub/Cantavo.h"
#include "framework/resources/ResourceManager.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "platform/dispatch/QtMainQueue.h"
#include "platform/paths/Paths.h"

#include <QtGlobal>

#include <memory>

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

    // The one notation controller, made with no song, and the view the score
    // is drawn on, in a scrolling area of the window.
    auto notation = std::make_unique<CantavoCore::Notation>();
    Cantavo::cantavo()->core().setNotation(notation.get());
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle("Melvane");
    window->resize(1200, 800);
    auto* scrollArea = new QScrollArea(window.get());
    auto* notationView = new NotationView({{0, 0}, {2000, 1000}});
    notationView->setNotation(notation.get());
    scrollArea->setWidget(notationView);
    window->setCentralWidget(scrollArea);
    Cantavo::cantavo()->setNotationView(notationView);
    window->show();
    // The user starts in the score editor's activity.
    std::unique_ptr<CantavoCore::Activity> activity = CantavoCore::LaunchEditionActivity();
    int result = QApplication::exec();
    // Stopped and destroyed while the hub, its timers and the main queue still
    // stand; the view and the controller leave the hub before it goes.
    activity.reset();
    Cantavo::cantavo()->setNotationView(nullptr);
    window.reset();
    Cantavo::cantavo()->core().setNotation(nullptr);
    notation.reset();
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
