#include "core/song/Staff.h"

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"

namespace CantavoCore {

Staff::Staff() = default;

Staff::~Staff()
{
    DeleteAllItems();
    DeleteTextItems();
}

void Staff::AppendItem(StaffItem* item)
{
    if (!item)
        return;
    item->SetStaff(this);
    item->next = nullptr;
    StaffItem* last = LastItem();
    item->previous = last;
    if (last)
        last->next = item;
    else
        firstItem = item;
}

StaffItem* Staff::LastItem() const
{
    StaffItem* item = firstItem;
    while (item && item->next)
        item = item->next;
    return item;
}

void Staff::DeleteAllItems()
{
    StaffItem* item = firstItem;
    firstItem = nullptr;
    while (item) {
        StaffItem* following = item->next;
        item->DeleteChordMembers();
        delete item;
        item = following;
    }
    clefItem = nullptr;
    keyItem = nullptr;
}

StaffItem* Staff::CreateItem(int kind, int code, int pitch)
{
    StaffItem* item = nullptr;
    switch (kind) {
    case kStaffItemClef:
        item = new StaffItemClef(clef);
        break;
    case kStaffItemKeySignature:
        item = new StaffItemKeySignature(key, this);
        break;
    case kStaffItemTimeSignature:
        item = new StaffItemTimeSignature;
        break;
    case kStaffItemNote:
        // The code is a duration code: the type in its low bits, the dots above.
        return new StaffItemNote(code & kDurationTypeMask, pitch, static_cast<uint16_t>(code), this);
    case kStaffItemRest: {
        // Codes 176-183 give types 0-7, 191 the beat rest, any other a whole
        // rest; a rest takes one dot at most, also for a granted double dot.
        const int value = code & ~0x6000;
        const int type = value >= 176 && value <= 183 ? value - 176 : value == 191 ? 9 : 1;
        const bool dot = (code & 0x2000) || ((code & 0x4000) && (code & 14) < 6);
        item = new StaffItemRest(type, dot, this);
        break;
    }
    case kStaffItemBar:
        item = new StaffItemBar(static_cast<uint16_t>(code >= kBarSingle && code <= kBarDoubleRepeat ? code : kBarSingle));
        break;
    case kStaffItemSymbol:
        item = new StaffItemSymbol(static_cast<uint16_t>(code), this);
        break;
    case kStaffItemPerformanceDirection:
        item = new StaffItemPerformanceDirection(code & ~0x4000, this);
        break;
    default:
        // Text items are never made here.
        return nullptr;
    }
    item->SetStaff(this);
    return item;
}

StaffItemBar* Staff::FindCorrespondingBar(StaffItemBar* bar)
{
    if (!bar)
        return nullptr;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->beatNumber < 0)
            item->beatNumber = 0;
        if (item->kind == kStaffItemBar && item->beatNumber == bar->beatNumber &&
            item->GetBeatOffset() == bar->GetBeatOffset())
            return static_cast<StaffItemBar*>(item);
    }
    return nullptr;
}

void Staff::ForgetClefItem(StaffItem* item)
{
    if (clefItem == item)
        clefItem = nullptr;
}

void Staff::ForgetKeySignatureItem(StaffItem* item)
{
    if (keyItem == item)
        keyItem = nullptr;
}

Staff* Staff::GetStaffBelow() const
{
    if (!song)
        return nullptr;
    Staff* below = nullptr;
    for (Staff* other : song->staves)
        if (other != this && other->yPosition > yPosition && (!below || other->yPosition < below->yPosition))
            below = other;
    return below;
}

bool Staff::HasVisibleBarAtX(int32_t x) const
{
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar && item->layoutX > x)
            return false;
        if (item->layoutX == x)
            return item->kind == kStaffItemBar && !(item->flags & kItemHidden);
    }
    return false;
}

void Staff::MarkSelection() { hasSelection = 1; }

void Staff::MarkSongChanged()
{
    if (song)
        song->MarkChanged();
}

void Staff::NotifyChanged()
{
    if (song)
        song->Refresh();
}

} // namespace CantavoCore
