// Plain hand-offs to the installed bridge target.
#include "framework/bridge/PanelBridge.h"

#include "framework/bridge/Forward.h"

// Hands each call on to the BridgeTarget member of the same name, with the arguments unchanged and
// in the same order, and returns the member's answer where there is one. Nothing here keeps state,
// converts a value or checks one, so null pointers and odd numbers reach Forward as the caller
// gave them. What happens when no target is installed is therefore settled in Forward. The
// functions run by receiver: bottom panel, right panel, play bar, score header, top header,
// keyboard view. A call that needs more than a hand-off belongs with the hand-written functions
// declared in PanelBridge.h.
void SetToolsList(const std::vector<int32_t>* tools, int32_t palette)
{
    Forward(&BridgeTarget::SetToolsList, tools, palette);
}

void ShowToolPalette(int32_t palette)
{
    Forward(&BridgeTarget::ShowToolPalette, palette);
}

void HideToolPalette(int32_t palette)
{
    Forward(&BridgeTarget::HideToolPalette, palette);
}

void RemoveAllToolPalettes()
{
    Forward(&BridgeTarget::RemoveAllToolPalettes);
}

bool ToolsShowing(int32_t palette)
{
    return Forward(&BridgeTarget::ToolsShowing, palette);
}

void HideToolButtons()
{
    Forward(&BridgeTarget::HideToolButtons);
}

void SetToolButtonHidden(int32_t button, bool hidden)
{
    Forward(&BridgeTarget::SetToolButtonHidden, button, hidden);
}

// Takes no palette, so it cannot be narrowed to one tool set; the bottom panel's list has
// UnselectToolButton for that.
void UnselectToolButtons()
{
    Forward(&BridgeTarget::UnselectToolButtons);
}

void SetKeyToolsID(int32_t palette)
{
    Forward(&BridgeTarget::SetKeyToolsID, palette);
}

void SetZoomSliderHidden(bool hidden)
{
    Forward(&BridgeTarget::SetZoomSliderHidden, hidden);
}

void SetZoom(float zoom)
{
    Forward(&BridgeTarget::SetZoom, zoom);
}

void ClearCurrentMessage()
{
    Forward(&BridgeTarget::ClearCurrentMessage);
}

// Takes no tuplet, unlike the notation view's NotationViewShowTupletInfo; the prefix keeps the two
// operations apart.
void BottomPanelShowTupletInfo()
{
    Forward(&BridgeTarget::BottomPanelShowTupletInfo);
}

void ShowTitleTabView()
{
    Forward(&BridgeTarget::ShowTitleTabView);
}

void AddTitleTab(CantavoCore::Song* song)
{
    Forward(&BridgeTarget::AddTitleTab, song);
}

void RemoveTitleTabBar()
{
    Forward(&BridgeTarget::RemoveTitleTabBar);
}

bool HasTitleTabBar()
{
    return Forward(&BridgeTarget::HasTitleTabBar);
}

int32_t GetTitleTabCount()
{
    return Forward(&BridgeTarget::GetTitleTabCount);
}

void UserRequestedCloseCurrentSong()
{
    Forward(&BridgeTarget::UserRequestedCloseCurrentSong);
}

// Only brings back the receiver's answer. Quitting is a separate call, QuitProgram, which does not
// consult this one.
bool CloseSongsBeforeQuitting()
{
    return Forward(&BridgeTarget::CloseSongsBeforeQuitting);
}

int32_t GetTempoMSecsPerQNote()
{
    return Forward(&BridgeTarget::GetTempoMSecsPerQNote);
}

// The value is a time for each quarter note, not a rate, so a larger number is slower: at 120
// quarter notes a minute one lasts 60000 / 120 = 500 milliseconds.
void SetTempoMSecsPerQNote(int32_t msecs)
{
    Forward(&BridgeTarget::SetTempoMSecsPerQNote, msecs);
}

bool GetMetronomeState()
{
    return Forward(&BridgeTarget::GetMetronomeState);
}

void SetMetronomeState(bool on)
{
    Forward(&BridgeTarget::SetMetronomeState, on);
}

bool GetDividedTicksState()
{
    return Forward(&BridgeTarget::GetDividedTicksState);
}

int32_t GetMetronomeVolume()
{
    return Forward(&BridgeTarget::GetMetronomeVolume);
}

// True shows here, while in the functions whose names end in Hidden true hides; swapping one for
// the other needs the flag inverted.
void SetShowTools(bool show)
{
    Forward(&BridgeTarget::SetShowTools, show);
}

void SetViewType(int32_t viewType)
{
    Forward(&BridgeTarget::SetViewType, viewType);
}

void SetActivity(CantavoCore::Activity* activity)
{
    Forward(&BridgeTarget::SetActivity, activity);
}

void EnableUndoButton(bool enabled)
{
    Forward(&BridgeTarget::EnableUndoButton, enabled);
}

void EnableRedoButton(bool enabled)
{
    Forward(&BridgeTarget::EnableRedoButton, enabled);
}

void ResetUndoRedo()
{
    Forward(&BridgeTarget::ResetUndoRedo);
}

void QuitProgram()
{
    Forward(&BridgeTarget::QuitProgram);
}

// The pointer has lost its type and is neither read nor freed here, so caller and receiver must
// agree on what it points to.
void ShowProgress(void* progress)
{
    Forward(&BridgeTarget::ShowProgress, progress);
}

void PressPlay()
{
    Forward(&BridgeTarget::PressPlay);
}

void PressStop()
{
    Forward(&BridgeTarget::PressStop);
}

void PlayStudentWork()
{
    Forward(&BridgeTarget::PlayStudentWork);
}

void ShowPlayStarted()
{
    Forward(&BridgeTarget::ShowPlayStarted);
}

void SetPausedState(bool paused)
{
    Forward(&BridgeTarget::SetPausedState, paused);
}

void SetPlayButtonHidden(bool hidden)
{
    Forward(&BridgeTarget::SetPlayButtonHidden, hidden);
}

void ShowButtons()
{
    Forward(&BridgeTarget::ShowButtons);
}

void ClearPreviousButtons()
{
    Forward(&BridgeTarget::ClearPreviousButtons);
}

void CreateButton(int32_t button, int32_t count, const std::wstring& title)
{
    Forward(&BridgeTarget::CreateButton, button, count, title);
}

void ShowLevelChooser(CantavoCore::Activity* activity)
{
    Forward(&BridgeTarget::ShowLevelChooser, activity);
}

void HeaderViewRequestRedraw()
{
    Forward(&BridgeTarget::HeaderViewRequestRedraw);
}

void SetActiveStaff(CantavoCore::Staff* staff)
{
    Forward(&BridgeTarget::SetActiveStaff, staff);
}

// Names no staff, so the receiver has to know which one is active; SetActiveStaff is the call that
// tells it.
void SelectTheActiveStaffHandle()
{
    Forward(&BridgeTarget::SelectTheActiveStaffHandle);
}

void SetChordHandleActive(bool active)
{
    Forward(&BridgeTarget::SetChordHandleActive, active);
}

void HideStaffInfoButtons()
{
    Forward(&BridgeTarget::HideStaffInfoButtons);
}

void ShowStaffInfoButtons()
{
    Forward(&BridgeTarget::ShowStaffInfoButtons);
}

void CloseStaffInfoPanels()
{
    Forward(&BridgeTarget::CloseStaffInfoPanels);
}

// The index is not range-checked before it goes on.
BridgeView GetIndexedStaffSystemControl(int32_t index)
{
    return Forward(&BridgeTarget::GetIndexedStaffSystemControl, index);
}

void SetStandardTitle(const std::wstring& title)
{
    Forward(&BridgeTarget::SetStandardTitle, title);
}

bool TitleIsFileName()
{
    return Forward(&BridgeTarget::TitleIsFileName);
}

// A null song is passed on here, whereas HeaderViewConfigure sends nothing for one.
void TopHeaderViewConfigure(CantavoCore::Song* song)
{
    Forward(&BridgeTarget::TopHeaderViewConfigure, song);
}

void TopHeaderViewRequestRedraw()
{
    Forward(&BridgeTarget::TopHeaderViewRequestRedraw);
}

// Not compared with the count given to SetPageCount: page 5 after a count of 3 goes through as 5.
void SetPageNumber(int32_t page)
{
    Forward(&BridgeTarget::SetPageNumber, page);
}

void SetPageCount(int32_t count)
{
    Forward(&BridgeTarget::SetPageCount, count);
}

void SetPageControlHidden(bool hidden)
{
    Forward(&BridgeTarget::SetPageControlHidden, hidden);
}

void SetScrollControlsHidden(bool hidden)
{
    Forward(&BridgeTarget::SetScrollControlsHidden, hidden);
}

void SetLeftMarginControlHidden(bool hidden)
{
    Forward(&BridgeTarget::SetLeftMarginControlHidden, hidden);
}

void SetRightMarginControlHidden(bool hidden)
{
    Forward(&BridgeTarget::SetRightMarginControlHidden, hidden);
}

// Speaks to the keyboard view only; the user's stored default style has its own operation,
// SetDefaultKeyboardType.
void ChangeKeyboardStyle(int32_t style)
{
    Forward(&BridgeTarget::ChangeKeyboardStyle, style);
}

void SetAsFirstResponder()
{
    Forward(&BridgeTarget::SetAsFirstResponder);
}
