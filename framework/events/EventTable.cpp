#include "framework/events/EventTable.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace AppEngine {

namespace {

struct ListenerList {
    std::mutex mutex;
    std::vector<ListenerBase*> listeners;
};

// Made on first use and never destroyed: timer threads may still raise
// events while the process exits, so the locks must outlive every static
// destructor. The exit handler only releases the lists' storage.
ListenerList* Lists()
{
    static ListenerList* lists = [] {
        auto* made = new ListenerList[kEventCount];
        std::atexit([] {
            ListenerList* all = Lists();
            for (EventId id = kEventCount; id-- > 0;) {
                std::lock_guard<std::mutex> guard(all[id].mutex);
                std::vector<ListenerBase*>().swap(all[id].listeners);
            }
        });
        return made;
    }();
    return lists;
}

// All lists exist before main, so the first raise from a timer thread never
// races the table's creation.
[[maybe_unused]] const ListenerList* const g_madeBeforeMain = Lists();

template <typename Call>
void Walk(EventId id, Call call)
{
    if (id >= kEventCount)
        return;
    ListenerList& list = Lists()[id];
    for (size_t position = 0;; ++position) {
        ListenerBase* listener;
        {
            std::lock_guard<std::mutex> guard(list.mutex);
            if (position >= list.listeners.size())
                return;
            listener = list.listeners[position];
        }
        call(listener);
    }
}

} // namespace

void EventListenerTable::AddListener(EventId id, ListenerBase* listener)
{
    if (id >= kEventCount)
        return;
    ListenerList& list = Lists()[id];
    std::lock_guard<std::mutex> guard(list.mutex);
    list.listeners.push_back(listener);
}

void EventListenerTable::ClearListeners(EventId id)
{
    if (id >= kEventCount)
        return;
    ListenerList& list = Lists()[id];
    std::lock_guard<std::mutex> guard(list.mutex);
    list.listeners.clear();
}

void EventListenerTable::RemoveListener(EventId id, ListenerBase* listener)
{
    if (id >= kEventCount)
        return;
    ListenerList& list = Lists()[id];
    std::lock_guard<std::mutex> guard(list.mutex);
    std::erase(list.listeners, listener);
}

void FireEvent(EventId id)
{
    Walk(id, [](ListenerBase* listener) {
        if (listener)
            listener->Fire();
    });
}

void FireEvent1(EventId id, uint64_t value)
{
    const uint64_t copy = value;
    Walk(id, [&copy](ListenerBase* listener) {
        if (listener)
            listener->FireWithArgument(&copy);
    });
}

} // namespace AppEngine
