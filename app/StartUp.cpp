#include "app/StartUp.h"

#include <QApplication>
#include <QMainWindow>

#include "app/hub/Cantavo.h"
#include "platform/dispatch/QtMainQueue.h"

int MelvaneMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Melvane");
    Platform::QtMainQueue mainQueue;
    Platform::MainQueue::Install(&mainQueue);
    // The hub exists before the first bridge call; the core reaches it through its target.
    BridgeTarget::Install(&Cantavo::cantavo()->bridgeTarget());

    QMainWindow window;
    window.setWindowTitle("Melvane");
    window.resize(1200, 800);
    window.show();
    int result = QApplication::exec();
    BridgeTarget::Install(nullptr);
    Platform::MainQueue::Install(nullptr);
    return result;
}
