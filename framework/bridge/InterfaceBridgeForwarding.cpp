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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetFileHandler() : FileHandler*{};
}

void SetCurrentSong(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetCurrentSong(song);
}

CantavoCore::Song* GetCurrentSong()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetCurrentSong() : CantavoCore::Song*{};
}

void SetSongToOpen(const std::string& url)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetSongToOpen(url);
}

std::string GetSongToOpen()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetSongToOpen() : std::string{};
}

std::string GetFileToOpen()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetFileToOpen() : std::string{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetMessagedActivity() : CantavoCore::Activity*{};
}

void SetRequestedActivityID(uint32_t identifier)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetRequestedActivityID(identifier);
}

StudentReport* GetStudentReport()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetStudentReport() : StudentReport*{};
}

AppEngine::Timer* GetActivityTaskTimer()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetActivityTaskTimer() : AppEngine::Timer*{};
}

void SetDoubleDotStatus(bool on)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetDoubleDotStatus(on);
}

bool GetDoubleDotStatus()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetDoubleDotStatus() : bool{};
}

void SetControlSelectedState(bool on)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetControlSelectedState(on);
}

bool GetControlSelected()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetControlSelected() : bool{};
}

bool GetShiftState()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetShiftState() : bool{};
}

int8_t GetStemDirection()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetStemDirection() : int8_t{};
}

int32_t GetDefaultTupletMarking()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetDefaultTupletMarking() : int32_t{};
}

int32_t GetBarsForNothing()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetBarsForNothing() : int32_t{};
}

void SetPitchOffset(int32_t offset)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetPitchOffset(offset);
}

AppEngine::MidiResource* GetMusicSynth()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetMusicSynth() : AppEngine::MidiResource*{};
}

ExternalMIDI* GetMIDIHandler()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetMIDIHandler() : ExternalMIDI*{};
}

void SetSongGMInstruments(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetSongGMInstruments(song);
}

CantavoCore::StaffItem* GetStaffItemClipboard()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetStaffItemClipboard() : CantavoCore::StaffItem*{};
}

void SetStaffItemClipboard(CantavoCore::StaffItem* first)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetStaffItemClipboard(first);
}

CantavoCore::ChordObject* GetChordItemClipboard()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetChordItemClipboard() : CantavoCore::ChordObject*{};
}

void SetChordItemClipboard(CantavoCore::ChordObject* first)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetChordItemClipboard(first);
}

CantavoCore::TextItem* GetTextItemClipboard()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetTextItemClipboard() : CantavoCore::TextItem*{};
}

void SetTextItemClipboard(CantavoCore::TextItem* first)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetTextItemClipboard(first);
}

Platform::DrawingContext* GetCurrentDrawingContext()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetCurrentDrawingContext() : Platform::DrawingContext*{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetCurrentActivity() : CantavoCore::Activity*{};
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
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->SoundNotesAtEntry() : bool{};
}

std::string GetActivityName(uint32_t identifier)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetActivityName(identifier) : std::string{};
}

void SetHubResourceManager(AppEngine::ResourceManager* manager)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetHubResourceManager(manager);
}

AppEngine::ResourceManager* GetHubResourceManager()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetHubResourceManager() : AppEngine::ResourceManager*{};
}
