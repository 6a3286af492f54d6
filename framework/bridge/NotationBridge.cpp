#include "framework/bridge/NotationBridge.h"

#include "framework/bridge/Forward.h"
#include "framework/bridge/Truncate.h"

bool NotationViewDrawingDone()
{
    // No view answers nothing: not done.
    const std::optional<bool> needsDisplay = Forward(&NotationViewReceiver::NotationViewNeedsDisplay);
    return needsDisplay.has_value() && !*needsDisplay;
}

int32_t NotationViewFrame()
{
    return TruncateToInt32(Forward(&NotationViewReceiver::NotationViewFrameWidth));
}

void SetBeatMarkerPosition(int32_t x, int32_t lineDepth)
{
    Forward(&NotationViewReceiver::SetBeatMarkerPosition, static_cast<float>(x), static_cast<float>(lineDepth));
}

void SetBeatMarkerXPosition(int32_t x)
{
    Forward(&NotationViewReceiver::SetBeatMarkerXPosition, static_cast<int64_t>(x));
}

void ShowScoreInfo(CantavoCore::Song* song)
{
    // Only the song on show may open the score panel.
    NotationViewReceiver* view = BridgeReceiver<NotationViewReceiver>();
    if (view && song == GetCurrentSong())
        view->ShowScoreInfo(200, 25);
}

void SetWaitingForTextLocation()
{
    Forward(&NotationViewReceiver::SetWaitingForTextLocation, false);
}

void EnableSwipeLeftRecognizer(bool enable)
{
    NotationViewReceiver* view = BridgeReceiver<NotationViewReceiver>();
    if (!view)
        return;
    if (enable)
        view->EnableSwipeLeftRecognizer();
    else
        view->DisableSwipeLeftRecognizer();
}

int32_t GetContentXOffsetForText()
{
    return Forward(&NotationScrollViewReceiver::GetContentXOffset);
}

void SetContentXOffset(float x)
{
    Forward(&NotationScrollViewReceiver::SetContentXOffset, TruncateToInt32(x));
}

void SetContentYOffset(float y)
{
    Forward(&NotationScrollViewReceiver::SetContentYOffset, TruncateToInt32(y));
}

int32_t IsLeftHidden()
{
    return Forward(&NotationScrollViewReceiver::GetLeftHidden);
}

void ScrollToGoal()
{
    // Play ticks call this from a timer thread; the scroll runs on the main thread.
    PostToMainThread(&NotationScrollViewReceiver::ScrollToGoal);
}

void StopPlayScrolling()
{
    Forward(&NotationScrollViewReceiver::StopPlayScrolling, true);
}

void SetNotationZoom(float zoom)
{
    if (MainViewReceiver* main = BridgeReceiver<MainViewReceiver>())
        main->SetNotationZoomFactor(zoom);
    if (NotationScrollViewReceiver* scroll = BridgeReceiver<NotationScrollViewReceiver>()) {
        scroll->SetScrollViewZoomFactor(zoom);
        scroll->ScrollViewResetScroll();
    }
    // The zoom slider shows the zoom the score is drawn at, whichever way
    // the zoom came (another song shown, an import, a view mode).
    Forward(&BottomPanelReceiver::SetZoom, zoom);
}
