#include "core/items/ItemInfoPanel.h"

#include "core/items/StaffItem.h"
#include "framework/bridge/MainViewBridge.h"

void ShowInfoForItem(CantavoCore::StaffItem* item)
{
    if (item)
        ShowInfoForItemOfKind(item, item->kind, item->itemCode);
}
