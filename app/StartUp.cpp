#include "app/StartUp.h"

#include <QApplication>
#include <QMainWindow>

#include "platform/dispatch/QtMainQueue.h"

int MelvaneMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Melvane");
    Platform::QtMainQueue mainQueue;
    Platform::MainQueue::Install(&mainQueue);

    QMainWindow window;
    window.setWindowTitle("Melvane");
    window.resize(1200, 800);
    window.show();
    int result = QApplication::exec();
    Platform::MainQueue::Install(nullptr);
    return result;
}
