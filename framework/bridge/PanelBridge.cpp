/*
 * Drives the panels around the score, the play bar, the header and the beat counter, adding a
 * small decision or a follow-up call to each request. Most functions call the receiver directly if
 * there is one. The two closing animations go by way of the main thread instead: the bottom
 * panel's caller waits, while the right panel's caller on another thread does not.
 */
#include "framework/bridge/PanelBridge.h"

#include "framework/bridge/Forward.h"

void ShowChordToolsIfHidden()
{
    BottomPanelReceiver* t = BridgeReceiver<BottomPanelReceiver>();
    // Tools already showing are left as they are.
    if (t && !t->ChordToolsShowing())
        t->ShowChordTools();
}

void SetKeyboardOctaveControlHidden(bool hidden)
{
    BottomPanelReceiver* t = BridgeReceiver<BottomPanelReceiver>();
    if (!t)
        return;
    if (hidden)
        t->HideKeyboardOctaveControl();
    else
        t->ShowKeyboardOctaveControl();
}

void BottomPanelRelayout()
{
    BottomPanelReceiver* t = BridgeReceiver<BottomPanelReceiver>();
    if (!t)
        return;
    // Layout is requested before the redraw, so one call asks for both.
    t->BottomPanelRequestLayout();
    t->BottomPanelRequestRedraw();
}

void BottomPanelCloseWithAnimation()
{
    // The animation belongs to the main thread; the caller waits for it to start.
    RunOnMainThreadAndWait(&BottomPanelReceiver::BottomPanelCloseWithAnimation);
}

// Returns a state code, not a percentage: 0 without a panel, 1 at exactly 1.0, otherwise 2. Both
// 0.0 and 0.99 therefore give 2.
int32_t PercentOpen()
{
    const std::optional<float> percent = Forward(&BottomPanelReceiver::BottomPanelPercentOpen);
    if (!percent)
        return 0;
    return *percent == 1.0f ? 1 : 2;
}

void EnableUndoRedoButtons(bool enabled)
{
    RightPanelReceiver* t = BridgeReceiver<RightPanelReceiver>();
    if (!t)
        return;
    t->EnableUndoButton(enabled);
    t->EnableRedoButton(enabled);
}

void RightPanelCloseWithAnimation()
{
    // On the main thread at once; from elsewhere handed over without
    // waiting, so a worker never waits for a slide.
    if (Platform::IsMainThread())
        Forward(&RightPanelReceiver::RightPanelCloseWithAnimation);
    else
        PostToMainThread(&RightPanelReceiver::RightPanelCloseWithAnimation);
}

void SetPlayBarButtonTitle(int32_t button, int32_t count, const std::wstring& title)
{
    PlayBarReceiver* t = BridgeReceiver<PlayBarReceiver>();
    if (!t)
        return;
    t->SetPlayBarButtonTitle(button, count, title);
    // The new title is set first, then the bar is marked for drawing.
    t->SetPlayBarNeedsDisplay(true);
}

void HeaderViewConfigure(CantavoCore::Song* song)
{
    HeaderViewReceiver* t = BridgeReceiver<HeaderViewReceiver>();
    if (t && song)
        t->HeaderViewConfigure(song);
}

void BeatCounterBegin(BeatCounterHandle counter, int32_t count, int32_t reverse)
{
    MainViewReceiver* t = BridgeReceiver<MainViewReceiver>();
    // A null counter is skipped. Any nonzero reverse, even -1, becomes true.
    if (t && counter)
        t->BeatCounterBegin(counter, count, reverse != 0);
}
