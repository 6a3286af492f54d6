/*
 * Turns a general request into one specific call on the main view: an empty text ends the message,
 * a kind and code pick a panel, and the edition picks a help page. The receiver is looked up on
 * each call, and without it nothing happens.
 */
#include "framework/bridge/MainViewBridge.h"

#include "framework/bridge/BridgeHub.h"

void ShowMessage(const std::wstring& text)
{
    MainViewReceiver* t = BridgeReceiver<MainViewReceiver>();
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
    MainViewReceiver* t = BridgeReceiver<MainViewReceiver>();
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
    // The one kind where the code counts: 139 opens the fermata panel, 207 the tempo-change panel,
    // and 140 falls through to the symbol panel.
    case 14:
        if (code == 138 || code == 139)
            t->ShowInfoForFermataItem(item);
        else if (code == 207)
            t->ShowInfoForTempoChangeItem(item);
        else
            t->ShowInfoForSymbolItem(item);
        break;
    // Kinds without a case, such as 3 or 6, end here whatever their code.
    default: t->ShowInfoForSymbolItem(item); break;
    }
}

void ShowInstructions(const std::string& pageName)
{
    MainViewReceiver* t = BridgeReceiver<MainViewReceiver>();
    // May be null; the named page then opens.
    HubStateReceiver* hub = BridgeReceiver<HubStateReceiver>();
    if (!t)
        return;
    // The songwriting edition always opens its own instructions page.
    if (hub && hub->GetEditionCode() == kSongwritingEdition)
        t->ShowEditionInstructions();
    else
        t->ShowInstructionsPage(pageName);
}
