#pragma once
// The rules the transposition panels share: from a reference note (or the
// first chord's root), a count of semitones and a direction they find the
// note the music will start on as a staff spells it, its other spelling,
// whether each spelling leads to a usable key, the new tonic or root, and
// the interval in pitch codes that the music then moves by. The panels keep
// only their controls; every result is computed here.

#include "core/music/KeyDefinition.h"

#include <string>

namespace CantavoCore {

class Staff;
class Song;

class TranspositionRules {
public:
    // What the start note leads to: a new key (the staff and score panels,
    // which refuse a spelling whose tonic has no key signature in the old
    // key's mode) or the first chord's new root (no such test).
    enum class Target { Key, ChordRoot };
    explicit TranspositionRules(Target target) : m_target(target) {}

    // The controls the rules read; the spelling radios are also switched by
    // Calculate when a spelling is refused.
    int semitones = 2; // 0 to 12
    bool down = false;
    bool leftOn = true;
    bool rightOn = false;

    // Recomputes everything from the reference (a pitch code, or a root slot
    // for chords; 0 for none), the staff whose spelling names the start note
    // (none gives no start note) and the key in force at the reference.
    void Calculate(int reference, const Staff* spelling, const KeyDefinition& oldKey);
    void ChooseLeft();
    void ChooseRight();

    int Reference() const { return m_reference; }
    const KeyDefinition& OldKey() const { return m_old_key; }
    // The start note as the staff spells it and its other spelling (slots, 0 when absent or refused).
    int Left() const { return m_left; }
    int Right() const { return m_right; }
    bool BothSpellings() const { return m_left != 0 && m_right != 0; }
    // The spelling the music moves to: the chosen one of two, else the one there is, else 0.
    int Chosen() const;
    // The new tonic (key target) or new root (chord target) slot; 0 when there is none.
    int NewTonic() const { return m_new_tonic; }
    // What the music moves by, in pitch codes; 0 when nothing is to move
    // (no semitones, or no start note that could be reached).
    int Interval() const;

    // The panels' texts.
    static std::wstring SlotName(int code);
    // "semitones, to start on " and the name when only one spelling is offered
    // ("?" for no name when asked).
    std::wstring DestinationText(bool questionWhenEmpty) const;
    // "New key will be D Major"; a custom key is named as such when asked.
    std::wstring NewKeyText(bool nameCustomKey) const;
    std::wstring NewRootText() const;

    // The rules one by one.
    // The slot the staff uses for the chromatic step `semitones` above or
    // below the reference's; 0 without a staff or a spelled reference.
    static int StartNote(int reference, int semitones, bool down, const Staff* staff);
    // From one slot to another for the key: upward 1 to 54, downward -53 to 0.
    static int KeyInterval(int from, int to, bool down);
    // What notes move by to reach the slot: upward 0 to 53, downward -54 to -1.
    static int NoteInterval(int from, int to, bool down);
    // What notes move by to reach the slot exactly `semitones` up or down:
    // an octave up to the other spelling (B to C flat) is 60 codes.
    static int ExactInterval(int from, int to, bool down, int semitones);
    // What chord symbols move by: as notes, but equal slots move an octave
    // (upward only with 12 semitones; downward always).
    static int ChordInterval(int from, int to, bool down, int semitones);

private:
    int TonicFor(int spelling) const;

    Target m_target;
    int m_reference = 0;
    KeyDefinition m_old_key{0, 0, 0, 0};
    int m_left = 0;
    int m_right = 0;
    int m_new_tonic = 0;
};

// The transforms of the staff transforms panel, run in this order by ApplyStaffTransforms.
struct StaffTransformChoice {
    bool realTransposition = false; // by the rules' interval, with the new key
    bool includeKeySignature = true;
    bool tonalTransposition = false;
    int tonalSteps = 1;
    bool tonalDown = false;
    bool realInversion = false;
    bool tonalInversion = false; // wins over the real one
    bool reversePitches = false;
    bool reverseRhythms = false;

    bool Any() const
    {
        return realTransposition || tonalTransposition || realInversion || tonalInversion || reversePitches
               || reverseRhythms;
    }
};

// Runs the chosen transforms on the staff. The real transposition moves
// every note (selection or not) and, with the key signature included, gives
// the staff the new key; it is skipped when the rules have no interval. The
// other transforms touch the selected notes when there are some. Saves no
// undo state and lays nothing out (the caller's write-back does).
void ApplyStaffTransforms(Staff& staff, const TranspositionRules& rules, const StaffTransformChoice& choice);

// Every staff's notes and key signatures, and every chord symbol, by the
// rules' interval; false when there is none.
bool TransposeScore(Song& song, const TranspositionRules& rules);

} // namespace CantavoCore
