/*
 * Carries key presses, scrolls and the start of a play to the hub's receivers, by a direct call or
 * a post to the main thread. Guards run when the function is called, before a post is queued, so a
 * null record queues no scroll.
 */
#include "framework/bridge/KeyboardNotationBridge.h"

#include "framework/bridge/Forward.h"

void ShowKeyboardKeyDown(int32_t pitch)
{
    if (GetKeyboardObject())
        PostToMainThread(&KeyboardReceiver::ShowKeyboardKeyDown, pitch);
}

void ShowKeyboardKeyUp(int32_t pitch)
{
    if (GetKeyboardObject())
        PostToMainThread(&KeyboardReceiver::ShowKeyboardKeyUp, pitch);
}

void ReleaseAllKeyboardKeys()
{
    PostToMainThread(&KeyboardReceiver::ReleaseAllKeyboardKeys);
}

void ScrollToPlayPosition(CantavoCore::PlayRecord* record, int32_t x, int32_t y)
{
    if (NotationReceiver* notation = BridgeReceiver<NotationReceiver>(); notation && record)
        notation->ScrollToPlayPosition(record, x, y);
}

void PlayNotation(int32_t mode)
{
    NotationReceiver* notation = BridgeReceiver<NotationReceiver>();
    if (!notation)
        return;
    // Must come before the new start is announced, or the old play would still be running then.
    if (notation->IsNotationPlaying())
        notation->NotationStop(false);
    ShowPlayStarted();
    notation->SetNotationPlayMode(mode);
    PostToMainThread(&NotationReceiver::NotationPlay, mode);
}

void ScrollToPlayPositionOnMainQueue(CantavoCore::PlayRecord* record, int32_t x, int32_t y)
{
    if (record)
        PostToMainThread(&NotationReceiver::ScrollToPlayPosition, record, x, y);
}
