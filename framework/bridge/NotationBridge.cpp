#include "framework/bridge/NotationBridge.h"

#include "framework/bridge/BridgeTarget.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/Truncate.h"
#include "platform/dispatch/MainQueue.h"

bool NotationViewDrawingDone()
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return false;
    std::optional<bool> needsDisplay = t->NotationViewNeedsDisplay();
    return needsDisplay.has_value() && !*needsDisplay;
}

int32_t NotationViewFrame()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? TruncateToInt32(t->NotationViewFrameWidth()) : 0;
}

void SetBeatMarkerPosition(int32_t x, int32_t lineDepth)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetBeatMarkerPosition(static_cast<float>(x), static_cast<float>(lineDepth));
}

void SetBeatMarkerXPosition(int32_t x)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetBeatMarkerXPosition(static_cast<int64_t>(x));
}

void ShowScoreInfo(CantavoCore::Song* song)
{
    BridgeTarget* t = BridgeTarget::Installed();
    // Only the song on show may open the score panel.
    if (t && song == t->GetCurrentSong())
        t->ShowScoreInfo(200, 25);
}

void SetWaitingForTextLocation()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetWaitingForTextLocation(false);
}

void EnableSwipeLeftRecognizer(bool enable)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    if (enable)
        t->EnableSwipeLeftRecognizer();
    else
        t->DisableSwipeLeftRecognizer();
}

int32_t GetContentXOffsetForText()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetContentXOffset() : 0;
}

void SetContentXOffset(float x)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetContentXOffset(TruncateToInt32(x));
}

void SetContentYOffset(float y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetContentYOffset(TruncateToInt32(y));
}

int32_t IsLeftHidden()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetLeftHidden() : 0;
}

void ScrollToGoal()
{
    // Play ticks call this from a timer thread; the scroll runs on the main thread.
    if (!BridgeTarget::Installed())
        return;
    Platform::PostToMainThread([] {
        if (BridgeTarget* t = BridgeTarget::Installed())
            t->ScrollToGoal();
    });
}

void StopPlayScrolling()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->StopPlayScrolling(true);
}

void SetNotationZoom(float zoom)
{
    BridgeTarget* t = BridgeTarget::Installed();
    if (!t)
        return;
    t->SetNotationZoomFactor(zoom);
    t->SetScrollViewZoomFactor(zoom);
    t->ScrollViewResetScroll();
}
