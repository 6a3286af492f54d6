// Plain hand-offs to the installed bridge target.
#include "framework/bridge/InterfaceBridge.h"

#include "framework/bridge/Forward.h"

// CoreHub keeps nothing from this call, so a later GetMelodyDescription does not hand the
// description back.
void SetMelodyDescription(MelodyDescription* description)
{
    Forward(&BridgeTarget::SetMelodyDescription, description);
}

// CoreHub leaves the caller's object untouched, so it must hold usable values before the call.
void GetMelodyDescription(MelodyDescription* out)
{
    Forward(&BridgeTarget::GetMelodyDescription, out);
}

FileHandler* GetFileHandler()
{
    return Forward(&BridgeTarget::GetFileHandler);
}

// CoreHub stores the pointer and, for a song, also resets undo and redo and sets the right panel's
// tempo, even when the same song is set again. Null clears the current song and leaves the panel
// as it was.
void SetCurrentSong(CantavoCore::Song* song)
{
    Forward(&BridgeTarget::SetCurrentSong, song);
}

CantavoCore::Song* GetCurrentSong()
{
    return Forward(&BridgeTarget::GetCurrentSong);
}

void SetSongToOpen(const std::string& url)
{
    Forward(&BridgeTarget::SetSongToOpen, url);
}

std::string GetSongToOpen()
{
    return Forward(&BridgeTarget::GetSongToOpen);
}

std::string GetFileToOpen()
{
    return Forward(&BridgeTarget::GetFileToOpen);
}

void SetCurrentActivity(CantavoCore::Activity* activity)
{
    Forward(&BridgeTarget::SetCurrentActivity, activity);
}

void SetNextActivity(CantavoCore::Activity* activity)
{
    Forward(&BridgeTarget::SetNextActivity, activity);
}

CantavoCore::Activity* GetMessagedActivity()
{
    return Forward(&BridgeTarget::GetMessagedActivity);
}

void SetRequestedActivityID(uint32_t identifier)
{
    Forward(&BridgeTarget::SetRequestedActivityID, identifier);
}

StudentReport* GetStudentReport()
{
    return Forward(&BridgeTarget::GetStudentReport);
}

// CoreHub answers null here, just as the bridge does without a receiver, so callers need a null
// check even with a hub installed.
AppEngine::Timer* GetActivityTaskTimer()
{
    return Forward(&BridgeTarget::GetActivityTaskTimer);
}

void SetDoubleDotStatus(bool on)
{
    Forward(&BridgeTarget::SetDoubleDotStatus, on);
}

bool GetDoubleDotStatus()
{
    return Forward(&BridgeTarget::GetDoubleDotStatus);
}

void SetControlSelectedState(bool on)
{
    Forward(&BridgeTarget::SetControlSelectedState, on);
}

bool GetControlSelected()
{
    return Forward(&BridgeTarget::GetControlSelected);
}

bool GetShiftState()
{
    return Forward(&BridgeTarget::GetShiftState);
}

int8_t GetStemDirection()
{
    return Forward(&BridgeTarget::GetStemDirection);
}

int32_t GetDefaultTupletMarking()
{
    return Forward(&BridgeTarget::GetDefaultTupletMarking);
}

int32_t GetBarsForNothing()
{
    return Forward(&BridgeTarget::GetBarsForNothing);
}

// CoreHub accepts 0 and -1 and turns other values into 0: after -1, a call with -2 does not keep
// the -1 but ends with no offset.
void SetPitchOffset(int32_t offset)
{
    Forward(&BridgeTarget::SetPitchOffset, offset);
}

AppEngine::MidiResource* GetMusicSynth()
{
    return Forward(&BridgeTarget::GetMusicSynth);
}

ExternalMIDI* GetMIDIHandler()
{
    return Forward(&BridgeTarget::GetMIDIHandler);
}

void SetSongGMInstruments(CantavoCore::Song* song)
{
    Forward(&BridgeTarget::SetSongGMInstruments, song);
}

CantavoCore::StaffItem* GetStaffItemClipboard()
{
    return Forward(&BridgeTarget::GetStaffItemClipboard);
}

// CoreHub keeps just this pointer to the first item; it copies nothing and does not free the item
// held before. The items must therefore outlive their stay on the clipboard, and null empties it.
void SetStaffItemClipboard(CantavoCore::StaffItem* first)
{
    Forward(&BridgeTarget::SetStaffItemClipboard, first);
}

CantavoCore::ChordObject* GetChordItemClipboard()
{
    return Forward(&BridgeTarget::GetChordItemClipboard);
}

// Held apart from the staff and text clipboards, so setting one leaves the other two as they were.
void SetChordItemClipboard(CantavoCore::ChordObject* first)
{
    Forward(&BridgeTarget::SetChordItemClipboard, first);
}

CantavoCore::TextItem* GetTextItemClipboard()
{
    return Forward(&BridgeTarget::GetTextItemClipboard);
}

void SetTextItemClipboard(CantavoCore::TextItem* first)
{
    Forward(&BridgeTarget::SetTextItemClipboard, first);
}

Platform::DrawingContext* GetCurrentDrawingContext()
{
    return Forward(&BridgeTarget::GetCurrentDrawingContext);
}

// Runs at once on the calling thread, as Forward does not post to the main thread; CoreHub carries
// it out as PressStop.
void PressPlayBarStopButton()
{
    Forward(&BridgeTarget::PressPlayBarStopButton);
}

// CoreHub drops the account, so nothing can be read back after this call.
void SetOrvellesAccount(const std::wstring& account)
{
    Forward(&BridgeTarget::SetOrvellesAccount, account);
}

void SetUseOrvellesState(bool on)
{
    Forward(&BridgeTarget::SetUseOrvellesState, on);
}

CantavoCore::Activity* GetCurrentActivity()
{
    return Forward(&BridgeTarget::GetCurrentActivity);
}

void SetProgressMessage(const std::string& text)
{
    Forward(&BridgeTarget::SetProgressMessage, text);
}

// Without a receiver the request is lost, not queued, so it must be made again once one is
// registered.
void ShowActivityEditor()
{
    Forward(&BridgeTarget::ShowActivityEditor);
}

void SetPracticeMaterialsHidden(bool hidden)
{
    Forward(&BridgeTarget::SetPracticeMaterialsHidden, hidden);
}

// The empty answer given without a receiver is an ordinary bool, so callers cannot tell it from a
// real setting.
bool SoundNotesAtEntry()
{
    return Forward(&BridgeTarget::SoundNotesAtEntry);
}

std::string GetActivityName(uint32_t identifier)
{
    return Forward(&BridgeTarget::GetActivityName, identifier);
}

void SetHubResourceManager(AppEngine::ResourceManager* manager)
{
    Forward(&BridgeTarget::SetHubResourceManager, manager);
}

// GetSongResourceSong does not come through here; it asks AppEngine::GetResourceManager for its
// manager.
AppEngine::ResourceManager* GetHubResourceManager()
{
    return Forward(&BridgeTarget::GetHubResourceManager);
}
