// Plain hand-offs to the installed bridge target.
#include "framework/bridge/KeyboardNotationBridge.h"

#include "framework/bridge/BridgeTarget.h"

CantavoCore::Keyboard* GetKeyboardObject()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetKeyboardObject();
    return {};
}

int32_t GetKeyboardLowestPitch()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetKeyboardLowestPitch();
    return {};
}

int32_t GetKeyboardHighestPitch()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetKeyboardHighestPitch();
    return {};
}

void ShowKeyboardRange(int32_t low, int32_t high)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->ShowKeyboardRange(low, high);
}

int32_t GetKeyboardOctaveCount()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetKeyboardOctaveCount();
    return {};
}

void SetKeyboardOctaveCount(int32_t count)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetKeyboardOctaveCount(count);
}

int32_t GetKeyboardKind()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetKeyboardKind();
    return {};
}

bool GetKeyboardLatch()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetKeyboardLatch();
    return {};
}

void SetKeyboardLatch(int32_t mode)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetKeyboardLatch(mode);
}

int32_t GetKeyboardLabelStyle()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetKeyboardLabelStyle();
    return {};
}

void SetKeyboardLabelStyle(int32_t style)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        t->SetKeyboardLabelStyle(style);
}

int32_t GetKeyboardAnimation()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetKeyboardAnimation();
    return {};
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
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetNotation();
    return {};
}

CantavoCore::Song* GetNotationSong()
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetNotationSong();
    return {};
}

bool SetNotationSong(CantavoCore::Song* song)
{
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->SetNotationSong(song);
    return {};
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
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->IsNotationPlaying();
    return {};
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
    if (BridgeTarget* t = BridgeTarget::Installed())
        return t->GetNotationLastClickPoint();
    return {};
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
