/*
 * Ties event listeners to the life of their owner and their work to the life of a view. The event
 * table gets raw pointers while this object owns the listeners, so the destructor takes them out
 * of the table before they are freed.
 */
#include "ui/hub/ShellListeners.h"

#include "framework/events/EventTable.h"
#include "framework/events/Listener.h"
#include "platform/dispatch/MainQueue.h"

ShellListeners::ShellListeners(QWidget* view) : m_view(std::make_shared<QPointer<QWidget>>(view)) {}

ShellListeners::~ShellListeners()
{
    for (auto& [event, listener] : m_listeners)
        AppEngine::EventListenerTable::RemoveListener(event, listener.get());
}

void ShellListeners::listen(uint32_t event, std::function<void()> work)
{
    auto shared = std::make_shared<const std::function<void()>>(std::move(work));
    // Captures shared pointers rather than this, so work already posted stays valid after this
    // object has gone.
    std::unique_ptr<AppEngine::ListenerBase> listener(AppEngine::MakeListener([view = m_view, shared] {
        Platform::PostToMainThread([view, shared] {
            // Work for a view that went meanwhile is dropped.
            if (!view->isNull())
                (*shared)();
        });
    }));
    AppEngine::EventListenerTable::AddListener(event, listener.get());
    m_listeners.emplace_back(event, std::move(listener));
}
