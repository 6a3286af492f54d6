// Plain hand-offs to the installed bridge target.
#include "framework/bridge/KeyboardNotationBridge.h"

#include "framework/bridge/Forward.h"

// ShowKeyboardKeyDown and ShowKeyboardKeyUp test this pointer before they post; a null answer
// means that no key event is queued.
CantavoCore::Keyboard* GetKeyboardObject()
{
    return Forward(&BridgeTarget::GetKeyboardObject);
}

int32_t GetKeyboardLowestPitch()
{
    return Forward(&BridgeTarget::GetKeyboardLowestPitch);
}

int32_t GetKeyboardHighestPitch()
{
    return Forward(&BridgeTarget::GetKeyboardHighestPitch);
}

// Both bounds are plain integers passed on in the order low, high, with no swap or check here if
// they arrive reversed.
void ShowKeyboardRange(int32_t low, int32_t high)
{
    Forward(&BridgeTarget::ShowKeyboardRange, low, high);
}

int32_t GetKeyboardOctaveCount()
{
    return Forward(&BridgeTarget::GetKeyboardOctaveCount);
}

void SetKeyboardOctaveCount(int32_t count)
{
    Forward(&BridgeTarget::SetKeyboardOctaveCount, count);
}

int32_t GetKeyboardKind()
{
    return Forward(&BridgeTarget::GetKeyboardKind);
}

bool GetKeyboardLatch()
{
    return Forward(&BridgeTarget::GetKeyboardLatch);
}

// Takes an integer mode although GetKeyboardLatch answers a bool, so the exact mode cannot be read
// back through this pair.
void SetKeyboardLatch(int32_t mode)
{
    Forward(&BridgeTarget::SetKeyboardLatch, mode);
}

int32_t GetKeyboardLabelStyle()
{
    return Forward(&BridgeTarget::GetKeyboardLabelStyle);
}

void SetKeyboardLabelStyle(int32_t style)
{
    Forward(&BridgeTarget::SetKeyboardLabelStyle, style);
}

int32_t GetKeyboardAnimation()
{
    return Forward(&BridgeTarget::GetKeyboardAnimation);
}

// The raw pointer is handed on as it is; this layer neither copies nor deletes the key.
void SetKeyboardKeyContext(KeyDefinition* key)
{
    Forward(&BridgeTarget::SetKeyboardKeyContext, key);
}

void ClearKeyboardMarks()
{
    Forward(&BridgeTarget::ClearKeyboardMarks);
}

void MarkKeyboardPitch(int32_t pitch)
{
    Forward(&BridgeTarget::MarkKeyboardPitch, pitch);
}

void HighlightKeyboardPitch(int32_t pitch)
{
    Forward(&BridgeTarget::HighlightKeyboardPitch, pitch);
}

CantavoCore::Notation* GetNotation()
{
    return Forward(&BridgeTarget::GetNotation);
}

CantavoCore::Song* GetNotationSong()
{
    return Forward(&BridgeTarget::GetNotationSong);
}

// The target's answer is returned unchanged, so callers can tell how the request went.
bool SetNotationSong(CantavoCore::Song* song)
{
    return Forward(&BridgeTarget::SetNotationSong, song);
}

void DetachNotationSong()
{
    Forward(&BridgeTarget::DetachNotationSong);
}

void SetNotationPendingTask(CantavoCore::Activity* activity, int32_t task)
{
    Forward(&BridgeTarget::SetNotationPendingTask, activity, task);
}

// Hands over the mode and starts nothing here. PlayNotation does not come through this function:
// it sets the mode on the receiver it already holds, then posts the play.
void SetNotationPlayMode(int32_t mode)
{
    Forward(&BridgeTarget::SetNotationPlayMode, mode);
}

bool IsNotationPlaying()
{
    return Forward(&BridgeTarget::IsNotationPlaying);
}

void NotationRecord()
{
    Forward(&BridgeTarget::NotationRecord);
}

void NotationStopLiveMetronome()
{
    Forward(&BridgeTarget::NotationStopLiveMetronome);
}

void NotationStartLiveChord(CantavoCore::ChordObject* chord)
{
    Forward(&BridgeTarget::NotationStartLiveChord, chord);
}

void NotationPlayInvisibly(CantavoCore::Song* song)
{
    Forward(&BridgeTarget::NotationPlayInvisibly, song);
}

// The url comes before the song. It is passed by reference, with no check or rewriting here.
void NotationPlaySoundExport(const std::string& url, CantavoCore::Song* song)
{
    Forward(&BridgeTarget::NotationPlaySoundExport, url, song);
}

// 64 bits wide because a 32-bit count of milliseconds would run out after about 24.8 days.
void SetNotationPlayTime(int64_t milliseconds)
{
    Forward(&BridgeTarget::SetNotationPlayTime, milliseconds);
}

// Doubles keep a fraction such as 10.5, which the whole-number coordinates of ScrollToPlayPosition
// cannot carry.
void SetNotationPlayStartPoint(double x, double y)
{
    Forward(&BridgeTarget::SetNotationPlayStartPoint, x, y);
}

// Returned by value, so the caller's point does not change with a later click.
Platform::CGPoint GetNotationLastClickPoint()
{
    return Forward(&BridgeTarget::GetNotationLastClickPoint);
}

void SetNotationStaffY(int32_t y)
{
    Forward(&BridgeTarget::SetNotationStaffY, y);
}

// The flag goes first, and the note is passed on in both states, including when the handle is
// turned off.
void SetSlurHandleNote(bool on, CantavoCore::StaffItem* note)
{
    Forward(&BridgeTarget::SetSlurHandleNote, on, note);
}

void SetTieHandleNote(bool on, CantavoCore::StaffItem* note)
{
    Forward(&BridgeTarget::SetTieHandleNote, on, note);
}

void ClearNotationObjectList()
{
    Forward(&BridgeTarget::ClearNotationObjectList);
}
