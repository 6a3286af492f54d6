#pragma once
// The on-screen keyboard and the notation controller that the hub holds.
// The plain hand-offs come from the operation lists (BridgeForwards.h); the
// functions here convert an answer, split a call or choose the operation.

#include "framework/bridge/BridgeForwards.h"

#include <cstdint>
#include <string>
#include <vector>

// Posted to the main thread when the hub has a keyboard; returns at once.
void ShowKeyboardKeyDown(int32_t pitch);
void ShowKeyboardKeyUp(int32_t pitch);
void ReleaseAllKeyboardKeys();
// Stops a running play, shows the play bar started and stores the mode at
// once; the play itself starts on the main thread.
void PlayNotation(int32_t mode);
// Posted to the main thread; the record must still exist when it runs.
void ScrollToPlayPositionOnMainQueue(CantavoCore::PlayRecord* record, int32_t x, int32_t y);
// On the main thread: the notation view scrolls to the record's play position.
void ScrollToPlayPosition(CantavoCore::PlayRecord* record, int32_t x, int32_t y);
