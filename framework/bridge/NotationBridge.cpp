#include "framework/bridge/NotationBridge.h"

#include "framework/bridge/Forward.h"
#include "framework/bridge/Truncate.h"

bool NotationViewDrawingDone()
{
    // No view answers nothing: not done.
    const std::optional<bool> needsDisplay = Forward(&BridgeTarget::NotationViewNeedsDisplay);
    return needsDisplay.has_value() && !*needsDisplay;
}

int32_t NotationViewFrame()
{
    return TruncateToInt32(Forward(&BridgeTarget::NotationViewFrameWidth));
}

void SetBeatMarkerPosition(int32_t x, int32_t lineDepth)
{
    Forward(&BridgeTarget::SetBeatMarkerPosition, static_cast<float>(x), static_cast<float>(lineDepth));
}

void SetBeatMarkerXPosition(int32_t x)
{
    Forward(&BridgeTarget::SetBeatMarkerXPosition, static_cast<int64_t>(x));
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
    Forward(&BridgeTarget::SetWaitingForTextLocation, false);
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
    return Forward(&BridgeTarget::GetContentXOffset);
}

void SetContentXOffset(float x)
{
    Forward(&BridgeTarget::SetContentXOffset, TruncateToInt32(x));
}

void SetContentYOffset(float y)
{
    Forward(&BridgeTarget::SetContentYOffset, TruncateToInt32(y));
}

int32_t IsLeftHidden()
{
    return Forward(&BridgeTarget::GetLeftHidden);
}

void ScrollToGoal()
{
    // Play ticks call this from a timer thread; the scroll runs on the main thread.
    PostToMainThread(&BridgeTarget::ScrollToGoal);
}

void StopPlayScrolling()
{
    Forward(&BridgeTarget::StopPlayScrolling, true);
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
