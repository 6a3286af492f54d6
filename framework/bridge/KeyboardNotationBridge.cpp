#include "framework/bridge/KeyboardNotationBridge.h"

#include "framework/bridge/Forward.h"

void ShowKeyboardKeyDown(int32_t pitch)
{
    if (Forward(&BridgeTarget::GetKeyboardObject))
        PostToMainThread(&BridgeTarget::ShowKeyboardKeyDown, pitch);
}

void ShowKeyboardKeyUp(int32_t pitch)
{
    if (Forward(&BridgeTarget::GetKeyboardObject))
        PostToMainThread(&BridgeTarget::ShowKeyboardKeyUp, pitch);
}

void ReleaseAllKeyboardKeys()
{
    PostToMainThread(&BridgeTarget::ReleaseAllKeyboardKeys);
}

void PlayNotation(int32_t mode)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    if (t->IsNotationPlaying())
        t->NotationStop(false);
    t->ShowPlayStarted();
    t->SetNotationPlayMode(mode);
    PostToMainThread(&BridgeTarget::NotationPlay, mode);
}

void ScrollToPlayPositionOnMainQueue(CantavoCore::PlayRecord* record, int32_t x, int32_t y)
{
    if (record)
        PostToMainThread(&BridgeTarget::ScrollToPlayPosition, record, x, y);
}
