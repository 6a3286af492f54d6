#pragma once
// The main view's information panel for a score item.

namespace CantavoCore {
class StaffItem;
}

// Opens the information panel that fits the item (nothing for a null item).
void ShowInfoForItem(CantavoCore::StaffItem* item);
