#include "framework/bridge/MainViewBridge.h"

#include "framework/bridge/BridgeTarget.h"
#include "core/items/StaffItem.h"

void ShowMessage(const std::wstring& text)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    // An empty message means "no message": take the old one away.
    if (text.empty())
        t->EndMessage();
    else
        t->ShowMessage(text);
}

void ShowInfoForItemOfKind(CantavoCore::StaffItem* item, int32_t kind, int32_t code)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    switch (kind) {
    case 1: t->ShowInfoForNoteItem(item); break;
    case 2: t->ShowInfoForRestItem(item); break;
    case 4: t->ShowInfoForClefItem(item); break;
    case 5: t->ShowInfoForKeySignatureItem(item); break;
    case 7: t->ShowInfoForTextItem(item); break;
    case 8: t->ShowInfoForMeterItem(item); break;
    case 9: t->ShowInfoForBarItem(item); break;
    case 14:
        if (code == 138 || code == 139)
            t->ShowInfoForFermataItem(item);
        else if (code == 207)
            t->ShowInfoForTempoChangeItem(item);
        else
            t->ShowInfoForSymbolItem(item);
        break;
    default: t->ShowInfoForSymbolItem(item); break;
    }
}

void ShowInfoForItem(CantavoCore::StaffItem* item)
{
    if (item)
        ShowInfoForItemOfKind(item, item->kind, item->itemCode);
}

void ShowInstructions(const std::string& pageName)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    // The songwriting edition always opens its own instructions page.
    if (t->GetEditionCode() == kSongwritingEdition)
        t->ShowEditionInstructions();
    else
        t->ShowInstructionsPage(pageName);
}
