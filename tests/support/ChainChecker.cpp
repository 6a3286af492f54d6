/*
 * Walks one staff's chain of items from its head, checking both link directions, the owning staff,
 * the tail and the count, and collects the address of each linked item. That set then serves to
 * test the pointers kept elsewhere: on the staff, on its text items and, when there is one, on its
 * song. The checks run in order and the first fault ends the function, so later ones can rely on
 * the chain being sound.
 */
#include "tests/support/ChainChecker.h"

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <set>
#include <utility>

using namespace CantavoCore;

namespace TestSupport {

std::string ChainFault(const Staff& staff)
{
    std::set<const StaffItem*> linked;
    const StaffItem* previous = nullptr;
    uint32_t count = 0;
    for (const StaffItem* item = staff.firstItem; item; item = item->next) {
        // The head has to have a null previous link, because nothing has been passed yet. Items
        // are numbered from 0 in the messages.
        if (item->previous != previous)
            return "previous link broken at item " + std::to_string(count);
        if (item->staff != &staff)
            return "item " + std::to_string(count) + " names another staff";
        if (!linked.insert(item).second)
            return "cycle in the chain";
        previous = item;
        ++count;
    }
    // On an empty staff the walk leaves null here, so lastItem has to be null too.
    if (staff.lastItem != previous)
        return "lastItem is not the end";
    if (staff.itemCount != count)
        return "itemCount " + std::to_string(staff.itemCount) + " for " + std::to_string(count) + " items";
    // Null passes as "not set". Only the address is looked up, so the item itself is not read.
    const auto inside = [&](const StaffItem* item) { return !item || linked.count(item) == 1; };
    const std::pair<const char*, const StaffItem*> named[] = {
        {"insertionItem", staff.insertionItem},   {"previousInsertionItem", staff.previousInsertionItem},
        {"timingStart", staff.timingStart},       {"firstDrawnItem", staff.firstDrawnItem},
        {"lastDrawnItem", staff.lastDrawnItem},   {"currentPageItem", staff.currentPageItem},
        {"clefItem", staff.clefItem},             {"keyItem", staff.keyItem},
    };
    for (const auto& [name, item] : named)
        if (!inside(item))
            return std::string(name) + " points outside the chain";
    for (const StaffItem* note : staff.lastDrawnNote)
        if (!inside(note))
            return "lastDrawnNote points outside the chain";
    for (const StaffItem* entry : staff.systemBreaks)
        if (!inside(entry))
            return "systemBreaks entry outside the chain";
    for (const StaffItem* entry : staff.pageBreaks)
        if (!inside(entry))
            return "pageBreaks entry outside the chain";
    for (const TextItem* text = staff.firstTextItem; text; text = static_cast<const TextItem*>(text->next))
        if (!inside(text->anchorNote))
            return "a text item's anchor note is outside the chain";
    // The song's pointers may name items of other staves, so only those claiming this staff are
    // tested. Reading item->staff needs the item to be alive still.
    if (const Song* song = staff.song) {
        for (const StaffItem* item : {song->input.studentNote, song->selection.copiedItemsMark, song->playback.positionMarkerItem,
                                      song->playback.positionMarkerTarget})
            if (item && item->staff == &staff && !inside(item))
                return "a song pointer names an item outside the chain";
        for (const StaffItem* item : song->input.pendingTupletItems)
            if (item && item->staff == &staff && !inside(item))
                return "a pending tuplet item is outside the chain";
    }
    return {};
}

} // namespace TestSupport
