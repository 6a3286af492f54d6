// Plain hand-offs to the installed bridge target.
#include "framework/bridge/PanelBridge.h"

#include "framework/bridge/BridgeTarget.h"

void SetToolsList(const std::vector<int32_t>* tools, int32_t palette)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetToolsList(tools, palette);
}

void ShowToolPalette(int32_t palette)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowToolPalette(palette);
}

void HideToolPalette(int32_t palette)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HideToolPalette(palette);
}

void RemoveAllToolPalettes()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->RemoveAllToolPalettes();
}

bool ToolsShowing(int32_t palette)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->ToolsShowing(palette);
    return {};
}

void HideToolButtons()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HideToolButtons();
}

void SetToolButtonHidden(int32_t button, bool hidden)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetToolButtonHidden(button, hidden);
}

void UnselectToolButtons()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->UnselectToolButtons();
}

void SetKeyToolsID(int32_t palette)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetKeyToolsID(palette);
}

void SetZoomSliderHidden(bool hidden)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetZoomSliderHidden(hidden);
}

void SetZoom(float zoom)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetZoom(zoom);
}

void ClearCurrentMessage()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ClearCurrentMessage();
}

void BottomPanelShowTupletInfo()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->BottomPanelShowTupletInfo();
}

void ShowTitleTabView()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowTitleTabView();
}

void AddTitleTab(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->AddTitleTab(song);
}

void RemoveTitleTabBar()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->RemoveTitleTabBar();
}

bool HasTitleTabBar()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->HasTitleTabBar();
    return {};
}

int32_t GetTitleTabCount()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetTitleTabCount();
    return {};
}

void UserRequestedCloseCurrentSong()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->UserRequestedCloseCurrentSong();
}

bool CloseSongsBeforeQuitting()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->CloseSongsBeforeQuitting();
    return {};
}

int32_t GetTempoMSecsPerQNote()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetTempoMSecsPerQNote();
    return {};
}

void SetTempoMSecsPerQNote(int32_t msecs)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetTempoMSecsPerQNote(msecs);
}

bool GetMetronomeState()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetMetronomeState();
    return {};
}

void SetMetronomeState(bool on)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetMetronomeState(on);
}

bool GetDividedTicksState()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetDividedTicksState();
    return {};
}

int32_t GetMetronomeVolume()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetMetronomeVolume();
    return {};
}

void SetShowTools(bool show)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetShowTools(show);
}

void SetViewType(int32_t viewType)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetViewType(viewType);
}

void SetActivity(CantavoCore::Activity* activity)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetActivity(activity);
}

void EnableUndoButton(bool enabled)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->EnableUndoButton(enabled);
}

void EnableRedoButton(bool enabled)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->EnableRedoButton(enabled);
}

void ResetUndoRedo()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ResetUndoRedo();
}

void QuitProgram()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->QuitProgram();
}

void ShowProgress(void* progress)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowProgress(progress);
}

void PressPlay()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->PressPlay();
}

void PressStop()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->PressStop();
}

void PlayStudentWork()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->PlayStudentWork();
}

void ShowPlayStarted()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowPlayStarted();
}

void SetPausedState(bool paused)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetPausedState(paused);
}

void SetPlayButtonHidden(bool hidden)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetPlayButtonHidden(hidden);
}

void ShowButtons()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowButtons();
}

void ClearPreviousButtons()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ClearPreviousButtons();
}

void CreateButton(int32_t button, int32_t count, const std::wstring& title)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->CreateButton(button, count, title);
}

void ShowLevelChooser(CantavoCore::Activity* activity)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowLevelChooser(activity);
}

void HeaderViewRequestRedraw()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HeaderViewRequestRedraw();
}

void SetActiveStaff(CantavoCore::Staff* staff)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetActiveStaff(staff);
}

void SelectTheActiveStaffHandle()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SelectTheActiveStaffHandle();
}

void SetChordHandleActive(bool active)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetChordHandleActive(active);
}

void HideStaffInfoButtons()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HideStaffInfoButtons();
}

void ShowStaffInfoButtons()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowStaffInfoButtons();
}

void CloseStaffInfoPanels()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->CloseStaffInfoPanels();
}

BridgeView GetIndexedStaffSystemControl(int32_t index)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetIndexedStaffSystemControl(index);
    return {};
}

void SetStandardTitle(const std::wstring& title)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetStandardTitle(title);
}

bool TitleIsFileName()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->TitleIsFileName();
    return {};
}

void TopHeaderViewConfigure(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TopHeaderViewConfigure(song);
}

void TopHeaderViewRequestRedraw()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->TopHeaderViewRequestRedraw();
}

void SetPageNumber(int32_t page)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetPageNumber(page);
}

void SetPageCount(int32_t count)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetPageCount(count);
}

void SetPageControlHidden(bool hidden)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetPageControlHidden(hidden);
}

void SetScrollControlsHidden(bool hidden)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetScrollControlsHidden(hidden);
}

void SetLeftMarginControlHidden(bool hidden)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetLeftMarginControlHidden(hidden);
}

void SetRightMarginControlHidden(bool hidden)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetRightMarginControlHidden(hidden);
}

void ChangeKeyboardStyle(int32_t style)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ChangeKeyboardStyle(style);
}

void SetAsFirstResponder()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetAsFirstResponder();
}
