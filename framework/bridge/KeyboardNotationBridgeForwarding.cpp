// Plain hand-offs to the installed bridge target.
#include "framework/bridge/KeyboardNotationBridge.h"

#include "framework/bridge/BridgeTarget.h"

CantavoCore::Keyboard* GetKeyboardObject()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetKeyboardObject() : CantavoCore::Keyboard*{};
}

int32_t GetKeyboardLowestPitch()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetKeyboardLowestPitch() : int32_t{};
}

int32_t GetKeyboardHighestPitch()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetKeyboardHighestPitch() : int32_t{};
}

void ShowKeyboardRange(int32_t low, int32_t high)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowKeyboardRange(low, high);
}

int32_t GetKeyboardOctaveCount()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetKeyboardOctaveCount() : int32_t{};
}

void SetKeyboardOctaveCount(int32_t count)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetKeyboardOctaveCount(count);
}

int32_t GetKeyboardKind()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetKeyboardKind() : int32_t{};
}

bool GetKeyboardLatch()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetKeyboardLatch() : bool{};
}

void SetKeyboardLatch(int32_t mode)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetKeyboardLatch(mode);
}

int32_t GetKeyboardLabelStyle()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetKeyboardLabelStyle() : int32_t{};
}

void SetKeyboardLabelStyle(int32_t style)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetKeyboardLabelStyle(style);
}

int32_t GetKeyboardAnimation()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetKeyboardAnimation() : int32_t{};
}

void SetKeyboardKeyContext(KeyDefinition* key)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetKeyboardKeyContext(key);
}

void ClearKeyboardMarks()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ClearKeyboardMarks();
}

void MarkKeyboardPitch(int32_t pitch)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->MarkKeyboardPitch(pitch);
}

void HighlightKeyboardPitch(int32_t pitch)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->HighlightKeyboardPitch(pitch);
}

CantavoCore::Notation* GetNotation()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetNotation() : CantavoCore::Notation*{};
}

CantavoCore::Song* GetNotationSong()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetNotationSong() : CantavoCore::Song*{};
}

bool SetNotationSong(CantavoCore::Song* song)
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->SetNotationSong(song) : bool{};
}

void DetachNotationSong()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->DetachNotationSong();
}

void SetNotationPendingTask(CantavoCore::Activity* activity, int32_t task)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetNotationPendingTask(activity, task);
}

void SetNotationPlayMode(int32_t mode)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetNotationPlayMode(mode);
}

bool IsNotationPlaying()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->IsNotationPlaying() : bool{};
}

void NotationRecord()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->NotationRecord();
}

void NotationStopLiveMetronome()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->NotationStopLiveMetronome();
}

void NotationStartLiveChord(CantavoCore::ChordObject* chord)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->NotationStartLiveChord(chord);
}

void NotationPlayInvisibly(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->NotationPlayInvisibly(song);
}

void NotationPlaySoundExport(const std::string& url, CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->NotationPlaySoundExport(url, song);
}

void SetNotationPlayTime(int64_t milliseconds)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetNotationPlayTime(milliseconds);
}

void SetNotationPlayStartPoint(double x, double y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetNotationPlayStartPoint(x, y);
}

Platform::CGPoint GetNotationLastClickPoint()
{
    BridgeTarget* t = BridgeTarget::Installed();
    return t ? t->GetNotationLastClickPoint() : Platform::CGPoint{};
}

void SetNotationStaffY(int32_t y)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetNotationStaffY(y);
}

void SetSlurHandleNote(bool on, CantavoCore::StaffItem* note)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetSlurHandleNote(on, note);
}

void SetTieHandleNote(bool on, CantavoCore::StaffItem* note)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetTieHandleNote(on, note);
}

void ClearNotationObjectList()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ClearNotationObjectList();
}
