/*
 * Answers the questions asked of a slot's chain as a record is stepped. The chain walks follow
 * next from the event they are called on, so events earlier in the slot are not seen. The pass
 * counters change in place and stop at 0.
 */
#include "playback/PlayEvent.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordObject.h"

namespace CantavoCore {

void PlayEvent::SetHandle(uint32_t newHandle)
{
    handle = newHandle;
    if (item)
        item->SetPlayHandle(newHandle);
}

PlayEvent* PlayEvent::FindByOwnerKey(const Staff* key)
{
    for (PlayEvent* event = this; event; event = event->next)
        if (event->staff == key)
            return event;
    return nullptr;
}

bool PlayEvent::AwaitsLiveInput() const
{
    if (kind == kPlayEventNoteOn)
        return (flags & kPlayEventExpectsAnswer) && !(itemFlags & kPlayEventSilent);
    return kind == kPlayEventRest && item && !hasPreviousNoteOrRest;
}

bool PlayEvent::ExpectsLiveInput() const
{
    if (mode < 8)
        return false;
    for (const PlayEvent* event = this; event; event = event->next) {
        // Reaching the end event answers true by itself, whether or not an event before it awaits
        // the user.
        if (event->kind == kPlayEventEnd)
            return true;
        if (event->AwaitsLiveInput())
            return true;
    }
    return false;
}

PlayEvent* PlayEvent::FindRepeatEnd()
{
    for (PlayEvent* event = this; event; event = event->next)
        if (event->kind == kPlayEventRepeatEnd || event->kind == kPlayEventRepeatBoth)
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

int32_t PlayEvent::GetBeat() const
{
    // An itemBeat of 3 with beat 1 gives 3; only 0 falls back to beat.
    return itemBeat != 0 ? itemBeat : beat;
}

void PlayEvent::CountRepeatPass()
{
    // Each counter has its own floor: passes 1 and passesLeft 0 become 0 and 0.
    if (passes > 0)
        --passes;
    if (passesLeft > 0)
        --passesLeft;
}

void PlayEvent::DecrementPassesLeft()
{
    if (passesLeft > 0)
        --passesLeft;
}

} // namespace CantavoCore
