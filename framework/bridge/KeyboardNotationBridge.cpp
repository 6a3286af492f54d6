#include "framework/bridge/KeyboardNotationBridge.h"

#include "framework/bridge/BridgeTarget.h"
#include "framework/bridge/PanelBridge.h"
#include "platform/dispatch/MainQueue.h"

// The posted work looks the target up again when it runs, so a target taken
// away in between is never reached; the values are those of the call.

void ShowKeyboardKeyDown(int32_t pitch)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t || !t->GetKeyboardObject())
        return;
    Platform::PostToMainThread([pitch] {
        if (BridgeTarget* target = BridgeTarget::Installed())
            target->ShowKeyboardKeyDown(pitch);
    });
}

void ShowKeyboardKeyUp(int32_t pitch)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t || !t->GetKeyboardObject())
        return;
    Platform::PostToMainThread([pitch] {
        if (BridgeTarget* target = BridgeTarget::Installed())
            target->ShowKeyboardKeyUp(pitch);
    });
}

void ReleaseAllKeyboardKeys()
{
    if (!BridgeTarget::Installed())
        return;
    Platform::PostToMainThread([] {
        if (BridgeTarget* target = BridgeTarget::Installed())
            target->ReleaseAllKeyboardKeys();
    });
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
    Platform::PostToMainThread([mode] {
        if (BridgeTarget* target = BridgeTarget::Installed())
            target->NotationPlay(mode);
    });
}

void ScrollToPlayPositionOnMainQueue(CantavoCore::PlayRecord* record, int32_t x, int32_t y)
{
    if (!BridgeTarget::Installed() || !record)
        return;
    Platform::PostToMainThread([record, x, y] {
        if (BridgeTarget* target = BridgeTarget::Installed())
            target->ScrollToPlayPosition(record, x, y);
    });
}
