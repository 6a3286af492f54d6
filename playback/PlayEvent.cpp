#include "playback/PlayEvent.h"

#include "core/items/StaffItem.h"

namespace CantavoCore {

void PlayEvent::SetHandle(int32_t newHandle)
{
    handle = newHandle;
    if (item)
        item->SetPlayHandle(static_cast<uint32_t>(newHandle));
}

PlayEvent* PlayEvent::FindByOwnerKey(const Staff* staff)
{
    for (PlayEvent* event = this; event; event = event->next)
        if (event->owner == staff)
            return event;
    return nullptr;
}

bool PlayEvent::AwaitsLiveInput() const
{
    if (kind == kPlayEventNoteOn)
        return (flags & kPlayEventExpectsAnswer) && !(flags2 & kPlayEventSilent);
    return kind == kPlayEventRest && item && !item->PreviousNoteOrRest();
}

bool PlayEvent::ExpectsLiveInput()
{
    if (!liveMode)
        return false;
    for (PlayEvent* event = this; event && event->kind != kPlayEventEnd; event = event->next)
        if (event->AwaitsLiveInput())
            return true;
    return false;
}

PlayEvent* PlayEvent::FindRepeatEnd()
{
    for (PlayEvent* event = this; event; event = event->next)
        if (event->kind == kPlayEventRepeatEnd || event->kind == kPlayEventDoubleRepeat)
            return event;
    return nullptr;
}

PlayEvent* PlayEvent::FindEndingStart()
{
    for (PlayEvent* event = this; event; event = event->next)
        if (event->kind == kPlayEventEndingStart)
            return event;
    return nullptr;
}

void PlayEvent::CountRepeatPass()
{
    if (passesLeft > 0)
        --passesLeft;
    if (passCount > 0)
        --passCount;
}

void PlayEvent::DecrementPassesLeft()
{
    if (passesLeft > 0)
        --passesLeft;
}

} // namespace CantavoCore
