#pragma once
// Operations addressed to the hub itself, and the string helpers beside the bridge.
// Each function hands its call to the installed bridge target; with none
// installed it does nothing and answers 0, false, null or zero.

#include "framework/bridge/BridgeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

void SetMelodyDescription(MelodyDescription* description);
void GetMelodyDescription(MelodyDescription* out);
FileHandler* GetFileHandler();
void SetCurrentSong(CantavoCore::Song* song);
CantavoCore::Song* GetCurrentSong();
void SetSongToOpen(const std::string& url);
std::string GetSongToOpen();
std::string GetFileToOpen();
void SetCurrentActivity(CantavoCore::Activity* activity);
void SetNextActivity(CantavoCore::Activity* activity);
CantavoCore::Activity* GetMessagedActivity();
void SetRequestedActivityID(uint32_t identifier);
StudentReport* GetStudentReport();
AppEngine::Timer* GetActivityTaskTimer();
void SetDoubleDotStatus(bool on);
bool GetDoubleDotStatus();
void SetControlSelectedState(bool on);
bool GetControlSelected();
bool GetShiftState();
int8_t GetStemDirection();
int32_t GetDefaultTupletMarking();
int32_t GetBarsForNothing();
void SetPitchOffset(int32_t offset);
AppEngine::MidiResource* GetMusicSynth();
ExternalMIDI* GetMIDIHandler();
void SetSongGMInstruments(CantavoCore::Song* song);
CantavoCore::StaffItem* GetStaffItemClipboard();
void SetStaffItemClipboard(CantavoCore::StaffItem* first);
CantavoCore::ChordObject* GetChordItemClipboard();
void SetChordItemClipboard(CantavoCore::ChordObject* first);
CantavoCore::TextItem* GetTextItemClipboard();
void SetTextItemClipboard(CantavoCore::TextItem* first);
Platform::DrawingContext* GetCurrentDrawingContext();
void PressPlayBarStopButton();
void SetOrvellesAccount(const std::wstring& account);
void SetUseOrvellesState(bool on);
// The hub's running activity, its top header's progress message, its activity
// editor and the practice materials of its choice boxes.
CantavoCore::Activity* GetCurrentActivity();
void SetProgressMessage(const std::string& text);
void ShowActivityEditor();
void SetPracticeMaterialsHidden(bool hidden);
// The user's choice that entered and dragged notes sound.
bool SoundNotesAtEntry();
// The activity file's base name for the id, as the main view knows it; empty when unknown.
std::string GetActivityName(uint32_t identifier);
// The resource manager pointer the hub keeps.
void SetHubResourceManager(AppEngine::ResourceManager* manager);
AppEngine::ResourceManager* GetHubResourceManager();
// One byte per character (its low 8 bits), and one character per byte.
std::string StdStringFromWString(const std::wstring& text);
std::wstring WStringFromStdString(const std::string& text);
// The sum of character code x position (from 0), modulo 2^32.
uint32_t WeightedCharSum(const std::wstring& text);
// The song of the song resource of that file name, or null.
CantavoCore::Song* GetSongResourceSong(const std::string& name);
// Does nothing; called after score and level records change.
void NoOpScoreNotification();
