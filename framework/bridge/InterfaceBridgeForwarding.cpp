// Plain hand-offs to the installed bridge target.
#include "framework/bridge/InterfaceBridge.h"

#include "framework/bridge/BridgeTarget.h"

void SetMelodyDescription(MelodyDescription* description)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetMelodyDescription(description);
}

void GetMelodyDescription(MelodyDescription* out)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->GetMelodyDescription(out);
}

FileHandler* GetFileHandler()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetFileHandler();
    return {};
}

void SetCurrentSong(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetCurrentSong(song);
}

CantavoCore::Song* GetCurrentSong()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetCurrentSong();
    return {};
}

void SetSongToOpen(const std::string& url)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetSongToOpen(url);
}

std::string GetSongToOpen()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetSongToOpen();
    return {};
}

std::string GetFileToOpen()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetFileToOpen();
    return {};
}

void SetCurrentActivity(CantavoCore::Activity* activity)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetCurrentActivity(activity);
}

void SetNextActivity(CantavoCore::Activity* activity)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetNextActivity(activity);
}

CantavoCore::Activity* GetMessagedActivity()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetMessagedActivity();
    return {};
}

void SetRequestedActivityID(uint32_t identifier)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetRequestedActivityID(identifier);
}

StudentReport* GetStudentReport()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetStudentReport();
    return {};
}

AppEngine::Timer* GetActivityTaskTimer()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetActivityTaskTimer();
    return {};
}

void SetDoubleDotStatus(bool on)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetDoubleDotStatus(on);
}

bool GetDoubleDotStatus()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetDoubleDotStatus();
    return {};
}

void SetControlSelectedState(bool on)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetControlSelectedState(on);
}

bool GetControlSelected()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetControlSelected();
    return {};
}

bool GetShiftState()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetShiftState();
    return {};
}

int8_t GetStemDirection()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetStemDirection();
    return {};
}

int32_t GetDefaultTupletMarking()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetDefaultTupletMarking();
    return {};
}

int32_t GetBarsForNothing()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetBarsForNothing();
    return {};
}

void SetPitchOffset(int32_t offset)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetPitchOffset(offset);
}

AppEngine::MidiResource* GetMusicSynth()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetMusicSynth();
    return {};
}

ExternalMIDI* GetMIDIHandler()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetMIDIHandler();
    return {};
}

void SetSongGMInstruments(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetSongGMInstruments(song);
}

CantavoCore::StaffItem* GetStaffItemClipboard()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetStaffItemClipboard();
    return {};
}

void SetStaffItemClipboard(CantavoCore::StaffItem* first)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetStaffItemClipboard(first);
}

CantavoCore::ChordObject* GetChordItemClipboard()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetChordItemClipboard();
    return {};
}

void SetChordItemClipboard(CantavoCore::ChordObject* first)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetChordItemClipboard(first);
}

CantavoCore::TextItem* GetTextItemClipboard()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetTextItemClipboard();
    return {};
}

void SetTextItemClipboard(CantavoCore::TextItem* first)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetTextItemClipboard(first);
}

Platform::DrawingContext* GetCurrentDrawingContext()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetCurrentDrawingContext();
    return {};
}

void PressPlayBarStopButton()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->PressPlayBarStopButton();
}

void SetOrvellesAccount(const std::wstring& account)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetOrvellesAccount(account);
}

void SetUseOrvellesState(bool on)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetUseOrvellesState(on);
}

CantavoCore::Activity* GetCurrentActivity()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetCurrentActivity();
    return {};
}

void SetProgressMessage(const std::string& text)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetProgressMessage(text);
}

void ShowActivityEditor()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowActivityEditor();
}

void SetPracticeMaterialsHidden(bool hidden)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetPracticeMaterialsHidden(hidden);
}

bool SoundNotesAtEntry()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->SoundNotesAtEntry();
    return {};
}

std::string GetActivityName(uint32_t identifier)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetActivityName(identifier);
    return {};
}

void SetHubResourceManager(AppEngine::ResourceManager* manager)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetHubResourceManager(manager);
}

AppEngine::ResourceManager* GetHubResourceManager()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetHubResourceManager();
    return {};
}
