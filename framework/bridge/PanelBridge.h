#pragma once
// The bottom and right panels, the play bar, the two headers and the keyboard view.
// Each function hands its call to the installed bridge target; with none
// installed it does nothing and answers 0, false, null or zero.

#include "framework/bridge/BridgeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

void SetToolsList(const std::vector<int32_t>* tools, int32_t palette);
void ShowToolPalette(int32_t palette);
void HideToolPalette(int32_t palette);
void RemoveAllToolPalettes();
bool ToolsShowing(int32_t palette);
void HideToolButtons();
void SetToolButtonHidden(int32_t button, bool hidden);
void UnselectToolButtons();
void SetKeyToolsID(int32_t palette);
void SetZoomSliderHidden(bool hidden);
void SetZoom(float zoom);
void ClearCurrentMessage();
void BottomPanelShowTupletInfo();
void ShowTitleTabView();
void AddTitleTab(CantavoCore::Song* song);
void RemoveTitleTabBar();
bool HasTitleTabBar();
int32_t GetTitleTabCount();
void UserRequestedCloseCurrentSong();
bool CloseSongsBeforeQuitting();
int32_t GetTempoMSecsPerQNote();
void SetTempoMSecsPerQNote(int32_t msecs);
bool GetMetronomeState();
void SetMetronomeState(bool on);
bool GetDividedTicksState();
int32_t GetMetronomeVolume();
void SetShowTools(bool show);
void SetViewType(int32_t viewType);
void SetActivity(CantavoCore::Activity* activity);
void EnableUndoButton(bool enabled);
void EnableRedoButton(bool enabled);
void ResetUndoRedo();
void QuitProgram();
void ShowProgress(void* progress);
void PressPlay();
void PressStop();
void PlayStudentWork();
void ShowPlayStarted();
void SetPausedState(bool paused);
void SetPlayButtonHidden(bool hidden);
void ShowButtons();
void ClearPreviousButtons();
void CreateButton(int32_t button, int32_t count, const std::wstring& title);
void ShowLevelChooser(CantavoCore::Activity* activity);
void HeaderViewRequestRedraw();
void SetActiveStaff(CantavoCore::Staff* staff);
void SelectTheActiveStaffHandle();
void SetChordHandleActive(bool active);
void HideStaffInfoButtons();
void ShowStaffInfoButtons();
void CloseStaffInfoPanels();
BridgeView GetIndexedStaffSystemControl(int32_t index);
void SetStandardTitle(const std::wstring& title);
bool TitleIsFileName();
void TopHeaderViewConfigure(CantavoCore::Song* song);
void TopHeaderViewRequestRedraw();
void SetPageNumber(int32_t page);
void SetPageCount(int32_t count);
void SetPageControlHidden(bool hidden);
void SetScrollControlsHidden(bool hidden);
void SetLeftMarginControlHidden(bool hidden);
void SetRightMarginControlHidden(bool hidden);
void ChangeKeyboardStyle(int32_t style);
void SetAsFirstResponder();
void ShowChordToolsIfHidden();
void SetKeyboardOctaveControlHidden(bool hidden);
void BottomPanelRelayout();
// Runs on the main thread; the caller waits for it.
void BottomPanelCloseWithAnimation();
// 1 when the bottom panel is fully open, 2 when it is not; 0 without a panel.
int32_t PercentOpen();
void EnableUndoRedoButtons(bool enabled);
void RightPanelCloseWithAnimation();
void SetPlayBarButtonTitle(int32_t button, int32_t count, const std::wstring& title);
// Nothing is sent for a null song.
void HeaderViewConfigure(CantavoCore::Song* song);
// Addressed to the beat counter that CreateBeatCounter returned, not through the hub.
void BeatCounterBegin(BridgeView counter, int32_t count, int32_t reverse);
