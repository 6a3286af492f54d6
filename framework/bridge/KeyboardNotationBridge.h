#pragma once
// The on-screen keyboard and the notation controller that the hub holds.
// Each function hands its call to the installed bridge target; with none
// installed it does nothing and answers 0, false, null or zero.

#include "framework/bridge/BridgeTypes.h"

#include <cstdint>
#include <string>
#include <vector>

CantavoCore::Keyboard* GetKeyboardObject();
int32_t GetKeyboardLowestPitch();
int32_t GetKeyboardHighestPitch();
void ShowKeyboardRange(int32_t low, int32_t high);
int32_t GetKeyboardOctaveCount();
void SetKeyboardOctaveCount(int32_t count);
int32_t GetKeyboardKind();
bool GetKeyboardLatch();
void SetKeyboardLatch(int32_t mode);
int32_t GetKeyboardLabelStyle();
void SetKeyboardLabelStyle(int32_t style);
int32_t GetKeyboardAnimation();
void SetKeyboardKeyContext(KeyDefinition* key);
void ClearKeyboardMarks();
void MarkKeyboardPitch(int32_t pitch);
void HighlightKeyboardPitch(int32_t pitch);
CantavoCore::Notation* GetNotation();
CantavoCore::Song* GetNotationSong();
bool SetNotationSong(CantavoCore::Song* song);
void DetachNotationSong();
void SetNotationPendingTask(CantavoCore::Activity* activity, int32_t task);
void SetNotationPlayMode(int32_t mode);
bool IsNotationPlaying();
void NotationRecord();
void NotationStopLiveMetronome();
void NotationStartLiveChord(CantavoCore::ChordObject* chord);
void NotationPlayInvisibly(CantavoCore::Song* song);
void NotationPlaySoundExport(const std::string& url, CantavoCore::Song* song);
void SetNotationPlayTime(int64_t milliseconds);
void SetNotationPlayStartPoint(double x, double y);
Platform::CGPoint GetNotationLastClickPoint();
void SetNotationStaffY(int32_t y);
void SetSlurHandleNote(bool on, CantavoCore::StaffItem* note);
void SetTieHandleNote(bool on, CantavoCore::StaffItem* note);
void ClearNotationObjectList();
// Posted to the main thread when the hub has a keyboard; returns at once.
void ShowKeyboardKeyDown(int32_t pitch);
void ShowKeyboardKeyUp(int32_t pitch);
void ReleaseAllKeyboardKeys();
// Stops a running play, shows the play bar started and stores the mode at
// once; the play itself starts on the main thread.
void PlayNotation(int32_t mode);
// Posted to the main thread; the record must still exist when it runs.
void ScrollToPlayPositionOnMainQueue(CantavoCore::PlayRecord* record, int32_t x, int32_t y);
