#pragma once
// Where the instrument chooser's choice goes: a staff, the chord symbols of
// a song, or the on-screen instrument. Plain C++ so that the chooser's rules
// are tested without widgets.
//
// Showing a number (opening a panel, another staff made active) writes
// nothing to a staff or a song: the number is already theirs, and a write
// would mark the song unsaved. A choice the user makes is written when it
// differs, marks the song changed (the next playback sounds it) and unsaved,
// and in an activity of type 33 goes to every staff. The on-screen
// instrument takes the number each time, which sends its program.
//
// The chooser may outlive its staff (a deleted staff, undo, a closed song):
// it names the staff by id in the song that was open and acts only while
// that song is still the open one and holds a staff of that id.

#include <cstdint>
#include <string>

namespace CantavoCore {

class Keyboard;
class Song;
class Staff;

class InstrumentChoice {
public:
    enum class Caller { None, Staff, Song, Keyboard };

    // One caller at a time: setting one forgets the others.
    void SetStaff(Staff* staff);
    void SetSong(Song* song);
    void SetKeyboard(Keyboard* keyboard);
    Caller caller() const { return m_caller; }

    // The staff or song served, when still there; null otherwise.
    Staff* staff() const;
    Song* song() const;

    // Gives the number to the caller: a choice of the user, or only shown.
    void Give(int32_t instrument, bool chosen);

    // The index of the hub's default that the check box sets: the clef
    // number in force at beat 1 of the staff, 0 for chord symbols; -1 for a
    // keyboard, no caller or a caller that is gone.
    int32_t DefaultIndex() const;
    // The hub's default under that index; 0 without one.
    int32_t Default() const;
    // The check box: the recorded default becomes the current instrument,
    // or 0 when it already was; stored in the hub under DefaultIndex (when
    // there is one). Answers the new recorded default.
    int32_t ToggleDefault(int32_t recorded, int32_t current);

    // The header's text for a number: the category's title, a blank and the
    // instrument's name; a number in no category shows its name, or the
    // number itself when it has no name.
    static std::wstring HeaderText(int32_t instrument);

    static constexpr uint16_t kAllStavesActivityType = 33;

private:
    Caller m_caller = Caller::None;
    Song* m_song = nullptr;
    int32_t m_staff_id = 0;
};

} // namespace CantavoCore
