#pragma once
// Notes the question steps write: one chord of several pitches, or the
// pitches one after the other, and the pitches of a written staff replaced
// in order. Shared by the generators and the presentation steps.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/Staff.h"

#include <cstdint>

namespace CantavoCore {

// A chord of the pitches up to the first 0 (at most `count`), appended;
// null when the first pitch is 0.
template <class Pitch>
StaffItem* AppendChordOfPitches(Staff& staff, int noteCode, const Pitch* pitches, int count)
{
    if (count < 1 || pitches[0] == 0)
        return nullptr;
    StaffItem* head = staff.CreateItem(kStaffItemNote, noteCode, pitches[0]);
    for (int i = 1; i < count && pitches[i] != 0; ++i) {
        StaffItem* member = staff.CreateItem(kStaffItemNote, noteCode, pitches[i]);
        head->AddToChord(member);
    }
    staff.AppendItem(head);
    head->ArrangeChord(&staff);
    return head;
}

// The pitches up to the first 0 (at most `count`) as notes one after the
// other; the note code of note i is codeOf(i). The first note, or null.
template <class Pitch, class CodeOf>
StaffItem* AppendNotesOfPitches(Staff& staff, const Pitch* pitches, int count, CodeOf codeOf)
{
    StaffItem* first = nullptr;
    for (int i = 0; i < count && pitches[i] != 0; ++i) {
        StaffItem* note = staff.CreateItem(kStaffItemNote, codeOf(i), pitches[i]);
        staff.AppendItem(note);
        if (!first)
            first = note;
    }
    return first;
}

// The staff's notes, chord members included, take the pitches in order
// until the notes or the pitches (first 0) end.
template <class Pitch>
void ReplaceStaffPitches(Staff& staff, const Pitch* pitches, int count)
{
    int i = 0;
    for (StaffItem* note = staff.FirstNote(); note && i < count; note = note->GetNextNote())
        for (StaffItem* member = note; member && i < count; member = member->GetNextInChord()) {
            if (pitches[i] == 0)
                return;
            member->UpdatePitchDisplay(pitches[i++]);
        }
}

} // namespace CantavoCore
