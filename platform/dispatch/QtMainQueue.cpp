#include "platform/dispatch/QtMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Platform {

QtMainQueue::QtMainQueue() : m_mainThread(std::this_thread::get_id()) {}

void QtMainQueue::Post(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // the program is shutting down: nothing can run any more
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool QtMainQueue::IsMainThread() const
{
    return std::this_thread::get_id() == m_mainThread;
}

} // namespace Platform
