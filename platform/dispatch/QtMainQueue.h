#pragma once
// The program's main queue: work runs on the Qt event loop's thread.

#include "platform/dispatch/MainQueue.h"

namespace Platform {

class QtMainQueue final : public MainQueue {
public:
    // Call on the GUI thread after the application object exists.
    QtMainQueue();
    void Post(std::function<void()> work) override;
    bool IsMainThread() const override;

private:
    std::thread::id m_mainThread;
};

} // namespace Platform
