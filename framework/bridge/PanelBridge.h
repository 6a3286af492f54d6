#pragma once
// The bottom and right panels, the play bar, the two headers and the keyboard view.
// The plain hand-offs come from the operation lists (BridgeForwards.h); the
// functions here convert an answer, split a call or choose the operation.

#include "framework/bridge/BridgeForwards.h"

#include <cstdint>
#include <string>
#include <vector>

void ShowChordToolsIfHidden();
void SetKeyboardOctaveControlHidden(bool hidden);
void BottomPanelRelayout();
// Runs on the main thread; the caller waits for it.
void BottomPanelCloseWithAnimation();
// 1 when the bottom panel is fully open, 2 when it is not; 0 without a panel.
int32_t PercentOpen();
void EnableUndoRedoButtons(bool enabled);
// Runs at once on the main thread; from another thread it is posted there.
void RightPanelCloseWithAnimation();
void SetPlayBarButtonTitle(int32_t button, int32_t count, const std::wstring& title);
// Nothing is sent for a null song.
void HeaderViewConfigure(CantavoCore::Song* song);
// Addressed to the beat counter that CreateBeatCounter returned, not through the hub.
void BeatCounterBegin(BeatCounterHandle counter, int32_t count, int32_t reverse);
