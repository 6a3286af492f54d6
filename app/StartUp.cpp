#include "app/StartUp.h"

#include <QApplication>
#include <QMainWindow>

#include "app/hub/Cantavo.h"
#include "framework/resources/ResourceManager.h"
#include "platform/dispatch/QtMainQueue.h"
#include "platform/paths/Paths.h"

#include <QtGlobal>

AppEngine::ResourceManager* StartResources(const std::string& folder)
{
    AppEngine::ResourceManager* manager = AppEngine::ResourceManager::CreateInstance(folder.c_str());
    qInfo("Resource folder: %s", manager->GetFolder().c_str());
    manager->RegisterExtension(".png", AppEngine::kImageResource);
    manager->RegisterExtension(".sf2", AppEngine::kMidiResource);
    manager->RegisterExtension(".pdf", AppEngine::kPDFResource);
    manager->RegisterExtension(".mv3", AppEngine::kSongResource);
    // The activities look their songs up as ".mv4" as well.
    manager->RegisterExtension(".mv4", AppEngine::kSongResource);
    manager->RegisterExtension(".act", AppEngine::kActivityResource);
    manager->LoadResourceFolder();
    return manager;
}

int MelvaneMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Melvane");
    // Installed for the rest of the process and never freed: a timer tick
    // that ends after the event loop still finds a queue, which drops its
    // work once the application object is gone, instead of running it on
    // the timer's thread.
    static Platform::QtMainQueue* mainQueue = new Platform::QtMainQueue;
    Platform::MainQueue::Install(mainQueue);
    // The hub exists before the first bridge call; the core reaches it through its target.
    BridgeTarget::Install(&Cantavo::cantavo()->bridgeTarget());
    StartResources(Platform::ResourceFolder());

    QMainWindow window;
    window.setWindowTitle("Melvane");
    window.resize(1200, 800);
    window.show();
    int result = QApplication::exec();
    BridgeTarget::Install(nullptr);
    return result;
}
