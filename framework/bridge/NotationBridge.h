#pragma once
// The notation view, its scroll view and the in-place text editor over the score.
// The plain hand-offs come from the operation lists (BridgeForwards.h); the
// functions here convert an answer, split a call or choose the operation.

#include "framework/bridge/BridgeForwards.h"

#include <cstdint>
#include <string>
#include <vector>

// True once the view no longer needs display; false without a view.
bool NotationViewDrawingDone();
// The view's frame width cut to a whole number.
int32_t NotationViewFrame();
void SetBeatMarkerPosition(int32_t x, int32_t lineDepth);
void SetBeatMarkerXPosition(int32_t x);
// Only for the hub's current song.
void ShowScoreInfo(CantavoCore::Song* song);
void SetWaitingForTextLocation();
void EnableSwipeLeftRecognizer(bool enable);
int32_t GetContentXOffsetForText();
// The offset is cut toward zero to a whole number.
void SetContentXOffset(float x);
void SetContentYOffset(float y);
int32_t IsLeftHidden();
// Posted to the main thread; returns at once.
void ScrollToGoal();
void StopPlayScrolling();
// The main view takes the zoom, then the scroll view takes it and scrolls back.
void SetNotationZoom(float zoom);
