// The staff's item chain: linking, unlinking and deleting items while the
// ends, the count and every pointer into the chain stay right.

#include "core/items/StaffItem.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore {

void Staff::AppendItem(StaffItem* item)
{
    if (!item)
        return;
    // Signature items set what the items after them are read against.
    if (item->kind == kStaffItemClef)
        item->GetClef(&clef);
    else if (item->kind == kStaffItemKeySignature)
        item->GetKey(&key);
    else if (item->kind == kStaffItemTimeSignature)
        item->GetMeter(&meter);
    if (!firstItem) {
        // The first item of a chain takes no context and changes nothing.
        item->SetStaff(this);
        LinkItemAfter(nullptr, item);
        insertionItem = previousInsertionItem = item;
        return;
    }
    if (item != lastItem)
        LinkItemAfter(lastItem, item);
    previousInsertionItem = insertionItem;
    insertionItem = item;
    item->SetClefInForce(clef);
    item->keyInForce = key;
    item->meterInForce = meter;
    insertionIndex = itemCount;
    if (song)
        song->MarkChanged();
}

void Staff::LinkItemAfter(StaffItem* after, StaffItem* item)
{
    if (!item)
        return;
    item->SetStaff(this);
    item->previous = after;
    item->next = after ? after->next : firstItem;
    if (item->next)
        item->next->previous = item;
    else
        lastItem = item;
    if (after)
        after->next = item;
    else
        firstItem = item;
    ++itemCount;
    ++chainChanges;
}

void Staff::UnlinkItem(StaffItem* item)
{
    if (!item || !ContainsItem(item))
        return;
    ForgetItem(item);
    if (item->previous)
        item->previous->next = item->next;
    else
        firstItem = item->next;
    if (item->next)
        item->next->previous = item->previous;
    else
        lastItem = item->previous;
    item->next = nullptr;
    item->previous = nullptr;
    --itemCount;
    ++chainChanges;
}

void Staff::ForgetItem(StaffItem* item)
{
    if (!item)
        return;
    // The pointers that mark a place move to the item before; the others
    // only name the item and are cleared.
    StaffItem* before = item->previous;
    if (insertionItem == item) {
        insertionItem = before;
        if (insertionIndex > 0)
            --insertionIndex;
    }
    for (StaffItem** place : {&previousInsertionItem, &timingStart, &currentPageItem, &firstDrawnItem})
        if (*place == item)
            *place = before;
    for (StaffItem** named : {&clefItem, &keyItem, &lastDrawnItem, &freeSpaceCursor.item})
        if (*named == item)
            *named = nullptr;
    for (StaffItem*& note : lastDrawnNote)
        if (note == item)
            note = nullptr;
    std::erase(systemBreaks, item);
    // The first page has no item; its null entry stays.
    pageBreaks.erase(std::remove_if(pageBreaks.begin() + (pageBreaks.empty() ? 0 : 1), pageBreaks.end(),
                                    [item](StaffItem* entry) { return entry == item; }),
                     pageBreaks.end());
    for (TextItem* text = firstTextItem; text; text = static_cast<TextItem*>(text->GetNext()))
        if (text->anchorNote == item)
            text->anchorNote = nullptr;
    if (!song)
        return;
    for (StaffItem** named : {&song->studentNote, &song->copiedItemsMark, &song->positionMarkerItem,
                              &song->positionMarkerTarget})
        if (*named == item)
            *named = nullptr;
    for (StaffItem*& pending : song->pendingTupletItems)
        if (pending == item)
            pending = nullptr;
}

void Staff::DeleteItem(StaffItem* item)
{
    if (!item || !ContainsItem(item))
        return;
    UnlinkItem(item);
    item->DeleteChordMembers();
    delete item;
}

void Staff::DeleteItemsAfter(StaffItem* item)
{
    if (item && !ContainsItem(item))
        return;
    while (StaffItem* following = item ? item->next : firstItem)
        DeleteItem(following);
}

void Staff::ClearItems()
{
    StaffItem* item = firstItem;
    while (item) {
        StaffItem* following = item->next;
        ForgetItem(item);
        item->DeleteChordMembers();
        delete item;
        item = following;
    }
    firstItem = lastItem = nullptr;
    clefItem = keyItem = nullptr;
    insertionItem = previousInsertionItem = timingStart = nullptr;
    firstDrawnItem = lastDrawnItem = currentPageItem = nullptr;
    std::fill(std::begin(lastDrawnNote), std::end(lastDrawnNote), nullptr);
    systemBreaks.clear();
    pageBreaks.clear();
    itemCount = 0;
    ++chainChanges;
}

bool Staff::ContainsItem(const StaffItem* item) const
{
    // In a consistent chain an item is linked exactly when its neighbours
    // (or the ends) name it; a stray item's old links no longer do.
    if (!item || item->staff != this)
        return false;
    return item->previous ? item->previous->next == item : firstItem == item;
}

StaffItem* Staff::GetItemAtIndex(uint32_t position) const
{
    StaffItem* item = firstItem;
    for (uint32_t i = 0; item && i < position; ++i)
        item = item->next;
    return item;
}

void Staff::InsertItemAtIndex(StaffItem* item, int position)
{
    if (!item)
        return;
    if (!firstItem) {
        LinkItemAfter(nullptr, item);
        return;
    }
    StaffItem* after = firstItem;
    int walked = 1;
    while (walked < position && after->next) {
        after = after->next;
        ++walked;
    }
    LinkItemAfter(after, item);
    insertionIndex = static_cast<uint32_t>(walked + 1);
    previousInsertionItem = insertionItem;
    insertionItem = item;
    if (song)
        song->MarkChanged();
}

void Staff::ResetNoteAndRestX()
{
    for (StaffItem* item = firstItem; item; item = item->NextSpacedItem())
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest)
            item->SetX(0);
}

} // namespace CantavoCore
