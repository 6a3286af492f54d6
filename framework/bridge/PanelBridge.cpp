#include "framework/bridge/PanelBridge.h"

#include "framework/bridge/Forward.h"

void ShowChordToolsIfHidden()
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (t && !t->ChordToolsShowing())
        t->ShowChordTools();
}

void SetKeyboardOctaveControlHidden(bool hidden)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    if (hidden)
        t->HideKeyboardOctaveControl();
    else
        t->ShowKeyboardOctaveControl();
}

void BottomPanelRelayout()
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    t->BottomPanelRequestLayout();
    t->BottomPanelRequestRedraw();
}

void BottomPanelCloseWithAnimation()
{
    // The animation belongs to the main thread; the caller waits for it to start.
    RunOnMainThreadAndWait(&BridgeTarget::BottomPanelCloseWithAnimation);
}

int32_t PercentOpen()
{
    const std::optional<float> percent = Forward(&BridgeTarget::BottomPanelPercentOpen);
    if (!percent)
        return 0;
    return *percent == 1.0f ? 1 : 2;
}

void EnableUndoRedoButtons(bool enabled)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    t->EnableUndoButton(enabled);
    t->EnableRedoButton(enabled);
}

void RightPanelCloseWithAnimation()
{
    RunOnMainThreadAndWait(&BridgeTarget::RightPanelCloseWithAnimation);
}

void SetPlayBarButtonTitle(int32_t button, int32_t count, const std::wstring& title)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    t->SetPlayBarButtonTitle(button, count, title);
    t->SetPlayBarNeedsDisplay(true);
}

void HeaderViewConfigure(CantavoCore::Song* song)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (t && song)
        t->HeaderViewConfigure(song);
}

void BeatCounterBegin(BridgeView counter, int32_t count, int32_t reverse)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (t && counter)
        t->BeatCounterBegin(counter, count, reverse != 0);
}
