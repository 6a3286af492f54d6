/*
 * Remembers whom the instrument chooser serves and carries a chosen number there. The setters
 * record the kind of caller with a song pointer and a staff id, and song() and staff() check these
 * again at each use, so Give and DefaultIndex work on what is still there. Default and
 * ToggleDefault build on DefaultIndex, while HeaderText needs no caller.
 */
#include "instruments/InstrumentChoice.h"

#include "activity/engine/Activity.h"
#include "core/music/ClefDefinition.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/strings/LocalizedLists.h"
#include "instruments/InstrumentCategories.h"
#include "instruments/Keyboard.h"

#include <string>
#include <vector>

namespace CantavoCore {

namespace {

constexpr int32_t kInstrumentNames = 113;

// Widens byte by byte, which is right only for plain ASCII such as the category titles.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

} // namespace

void InstrumentChoice::SetStaff(Staff* staff)
{
    m_caller = staff ? Caller::Staff : Caller::None;
    m_song = staff ? staff->song : nullptr;
    m_staff_id = staff ? staff->staffId : 0;
}

void InstrumentChoice::SetSong(Song* song)
{
    m_caller = song ? Caller::Song : Caller::None;
    m_song = song;
    m_staff_id = 0;
}

// Only the kind of caller is kept, not the pointer, because Give asks for the current keyboard
// itself.
void InstrumentChoice::SetKeyboard(Keyboard* keyboard)
{
    m_caller = keyboard ? Caller::Keyboard : Caller::None;
    m_song = nullptr;
    m_staff_id = 0;
}

// The stored pointer is only compared, not followed, until it is known to be the open song.
Song* InstrumentChoice::song() const
{
    // Only the open song is written: a closed one may be gone.
    return m_song && m_song == ::GetCurrentSong() ? m_song : nullptr;
}

// Searches by id each time, since a staff pointer kept from SetStaff could be stale after a
// deletion or an undo.
Staff* InstrumentChoice::staff() const
{
    Song* open = m_caller == Caller::Staff ? song() : nullptr;
    if (!open)
        return nullptr;
    for (Staff* staff : open->staves)
        if (staff && staff->staffId == m_staff_id)
            return staff;
    return nullptr;
}

void InstrumentChoice::Give(int32_t instrument, bool chosen)
{
    switch (m_caller) {
    case Caller::Staff: {
        Staff* target = staff();
        if (!target || !chosen)
            return;
        // The staves that take the instrument: this one, or every one.
        std::vector<Staff*> taking = {target};
        const Activity* activity = ::GetCurrentActivity();
        if (activity && activity->identity.activityType == kAllStavesActivityType)
            taking = target->song->staves;
        // Works on a copy, so the song's own list keeps its staves. With instruments 1, 41 and 1
        // and a choice of 1, only the second staff remains; if none remains, no Undo step is
        // saved.
        std::erase_if(taking, [instrument](const Staff* each) { return !each || each->instrument == instrument; });
        if (taking.empty())
            return;
        // One Undo step takes the choice back (and leaves the song unsaved).
        target->song->SaveUndoState();
        for (Staff* each : taking)
            each->SetInstrument(static_cast<uint32_t>(instrument));
        return;
    }
    case Caller::Song: {
        Song* target = song();
        if (!target || !chosen || target->chords.chordInstrument == instrument)
            return;
        // The state must be saved before the instrument changes, or Undo would bring back the new
        // one.
        target->SaveUndoState();
        target->chords.chordInstrument = instrument;
        // The chord symbols' prepared sounds used the instrument before.
        target->ReleaseChordPlayRecords();
        target->MarkChanged();
        return;
    }
    case Caller::Keyboard:
        // The instrument that plays now: a style change may have replaced
        // the one the chooser was given.
        if (Keyboard* keyboard = ::GetKeyboardObject())
            keyboard->SetInstrument(static_cast<uint32_t>(instrument));
        return;
    case Caller::None:
        return;
    }
}

int32_t InstrumentChoice::DefaultIndex() const
{
    if (m_caller == Caller::Song)
        return song() ? 0 : -1;
    Staff* target = m_caller == Caller::Staff ? staff() : nullptr;
    if (!target)
        return -1;
    ClefDefinition clef;
    target->GetClefAt(&clef, 1);
    return clef.number;
}

int32_t InstrumentChoice::Default() const
{
    const int32_t index = DefaultIndex();
    return index < 0 ? 0 : ::GetDefaultInstrument(index);
}

int32_t InstrumentChoice::ToggleDefault(int32_t recorded, int32_t current)
{
    // With 25 recorded and 41 current the answer is 41; a second call with 41 and 41 gives 0. The
    // answer is the same when there is no index to store it under.
    const int32_t next = recorded != current ? current : 0;
    const int32_t index = DefaultIndex();
    if (index >= 0)
        ::SetDefaultInstrument(index, next);
    return next;
}

std::wstring InstrumentChoice::HeaderText(int32_t instrument)
{
    const int32_t category = InstrumentCategories::CategoryOf(instrument);
    const std::wstring name = GetLocalizedListString(kInstrumentNames, instrument);
    if (category > 0)
        return Widen(InstrumentCategories::CategoryTitles()[static_cast<size_t>(category - 1)]) + L" " + name;
    return name.empty() ? std::to_wstring(instrument) : name;
}

} // namespace CantavoCore
