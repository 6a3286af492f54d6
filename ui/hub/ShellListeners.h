#pragma once
// The shell views' listeners for numbered events. An event may fire on any
// thread (a play tick's, a timer's): each listener posts its work to the main
// thread without waiting, where the work runs only while its view lives.
// The listeners are removed from the event table when the owner goes.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace AppEngine {
class ListenerBase;
}

class ShellListeners {
public:
    explicit ShellListeners(QWidget* view);
    ~ShellListeners();
    ShellListeners(const ShellListeners&) = delete;
    ShellListeners& operator=(const ShellListeners&) = delete;

    // Adds a listener for the event whose work runs on the main thread.
    void listen(uint32_t event, std::function<void()> work);

private:
    // Made and read on the main thread only; the other threads only copy the pointer.
    std::shared_ptr<QPointer<QWidget>> m_view;
    std::vector<std::pair<uint32_t, std::unique_ptr<AppEngine::ListenerBase>>> m_listeners;
};
