// Melodic transforms of a staff: transposition by pitch codes or staff steps,
// diatonic and exact inversion, reversal of pitches or rhythm, and the
// transposition of key signatures.

#include "core/song/Staff.h"

#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>
#include <vector>

namespace CantavoCore {

namespace {

// Brings a value into 0 to 375 by whole octaves; a value inside stays.
int FoldIntoRange(int q)
{
    if (q > kHighestPitchCode)
        return q - kPitchCodesPerOctave * ((q - kHighestPitchCode + kPitchCodesPerOctave - 1) / kPitchCodesPerOctave);
    if (q < 0)
        return q + kPitchCodesPerOctave * ((-q + kPitchCodesPerOctave - 1) / kPitchCodesPerOctave);
    return q;
}

// A code that names a note: in range and on a slot that spells one.
bool IsRealPitch(int code)
{
    return code >= 1 && code <= kHighestPitchCode && IsSpelledSlot(code);
}

// The pitch `offset` codes from a real pitch, spelled on the neighbouring
// letter where the plain sum would need a triple accidental, octave-folded.
// Folding keeps the slot, so the result is real again (slot 0 never comes
// out of a spelled transposition).
int ShiftPitch(int code, int offset)
{
    return FoldIntoRange(TransposeSpelled(code, offset));
}

// The note and each member of its chord `offset` codes on, then the chord
// arranged again; whether some pitch moved.
bool MoveChord(Staff& staff, StaffItem* note, int offset)
{
    bool moved = false;
    for (StaffItem* member = note; member; member = member->GetNextInChord()) {
        // A pitchless note (a placeholder, a cleared pitch) stays pitchless.
        if (member->kind != kStaffItemNote || !IsRealPitch(member->GetPitch()))
            continue;
        member->SetPitch(ShiftPitch(member->GetPitch(), offset));
        moved = true;
    }
    note->ArrangeChord(&staff);
    return moved;
}

// The note walk: primary notes from the first note of the chain.
template <class Visit>
void ForEachNote(StaffItem* first, Visit visit)
{
    StaffItem* note = first;
    while (note && note->kind != kStaffItemNote)
        note = note->GetNext();
    for (; note; note = note->GetNextNote())
        visit(note);
}

bool InRun(const StaffItem* note, bool selectedOnly)
{
    return !selectedOnly || (note->flags & kItemSelected);
}

// The notes of the transform run in walk order.
std::vector<StaffItem*> TransformRun(StaffItem* first, bool selectedOnly)
{
    std::vector<StaffItem*> run;
    ForEachNote(first, [&](StaffItem* note) {
        if (InRun(note, selectedOnly))
            run.push_back(note);
    });
    return run;
}

// Gives the run's notes a value of theirs in reverse order; false (nothing
// done) for fewer than two notes.
template <class Get, class Set>
bool ReverseAlongRun(const std::vector<StaffItem*>& run, Get get, Set set)
{
    if (run.size() < 2)
        return false;
    std::vector<int32_t> values;
    for (StaffItem* note : run)
        values.push_back(get(note));
    for (size_t i = 0; i < run.size(); ++i)
        set(run[i], values[run.size() - 1 - i]);
    return true;
}

// Moves a note by staff steps; where the target would leave the letters a
// clef can name (steps 1 to 63), it goes an octave less far, so the note
// always keeps a pitch.
void MoveNoteBySteps(StaffItem* item, int steps)
{
    auto* note = static_cast<StaffItemNote*>(item);
    // The move counts from the position of the note's present pitch.
    const int base = note->ComputeStaffPosition() + note->clefInForce.offset - 1;
    int target = base + steps;
    while (target > 63)
        target -= 7;
    while (target < 1)
        target += 7;
    note->MoveByStaffPositions(target - base);
}

// A key signature among the items that open the staff, before its first
// note, rest or bar line. A timed clef stands at beat 1 too, and the lookup
// by beat stops at it, so a key right after it would not be seen there.
bool HasLeadingKeySignature(StaffItem* first)
{
    for (StaffItem* item = first; item; item = item->GetNext()) {
        if (item->kind == kStaffItemKeySignature)
            return true;
        if (item->kind == kStaffItemNote || item->kind == kStaffItemRest || item->kind == kStaffItemBar)
            return false;
    }
    return false;
}

} // namespace

int32_t Staff::GetHighestPitch()
{
    int32_t highest = 0;
    ForEachNote(firstItem, [&](StaffItem* note) { highest = std::max(highest, note->GetPitch()); });
    return highest;
}

int32_t Staff::GetLowestPitch()
{
    int32_t lowest = 1000;
    ForEachNote(firstItem, [&](StaffItem* note) { lowest = std::min(lowest, note->GetPitch()); });
    return lowest == 1000 ? 0 : lowest;
}

void Staff::TransposeByPitchCodes(int delta)
{
    bool changed = false;
    ForEachNote(firstItem, [&](StaffItem* note) { changed |= MoveChord(*this, note, delta); });
    if (changed)
        MarkTransformed();
}

void Staff::TransposeNotes(int steps)
{
    const bool selectedOnly = HasSelectedNotes();
    bool changed = false;
    ForEachNote(firstItem, [&](StaffItem* note) {
        auto* head = static_cast<StaffItemNote*>(note);
        const auto move = [&](StaffItem* item) {
            if (!InRun(item, selectedOnly) || !IsRealPitch(item->GetPitch()))
                return;
            MoveNoteBySteps(item, steps);
            changed = true;
        };
        move(head);
        for (StaffItem* member = head->FirstNoteInChordChain(); member; member = member->GetNextInChord())
            if (member->kind == kStaffItemNote)
                move(member);
        note->ArrangeChord(this);
    });
    if (changed)
        MarkTransformed();
}

void Staff::InvertMelody()
{
    const bool selectedOnly = HasSelectedNotes();
    StaffItem* first = nullptr;
    bool changed = false;
    int position = 0;
    int pitch = 0;
    ForEachNote(firstItem, [&](StaffItem* note) {
        if (!InRun(note, selectedOnly) || !IsRealPitch(note->GetPitch()))
            return;
        if (!first) {
            first = note;
            position = note->ComputeStaffPosition();
            pitch = note->GetPitch();
            return;
        }
        const int before = note->ComputeStaffPosition();
        note->SetPitch(pitch);
        MoveNoteBySteps(note, position - before);
        pitch = note->GetPitch();
        position = before;
        note->ArrangeChord(this);
        changed = true;
    });
    if (changed)
        MarkTransformed();
}

void Staff::InvertMelodyExact()
{
    const bool selectedOnly = HasSelectedNotes();
    bool started = false;
    bool changed = false;
    int reflected = 0;
    int previous = 0;
    ForEachNote(firstItem, [&](StaffItem* note) {
        const int q = note->GetPitch();
        if (!InRun(note, selectedOnly) || !IsRealPitch(q))
            return;
        if (!started) {
            started = true;
            reflected = previous = q;
            return;
        }
        // Each interval keeps its size in codes, turned the other way.
        reflected = ShiftPitch(reflected, previous - q);
        previous = q;
        note->SetPitch(reflected);
        note->ArrangeChord(this);
        changed = true;
    });
    if (changed)
        MarkTransformed();
}

void Staff::ReversePitches()
{
    const bool changed = ReverseAlongRun(TransformRun(firstItem, HasSelectedNotes()), [](StaffItem* note) { return note->GetPitch(); },
                                         [this](StaffItem* note, int32_t pitch) {
                                             note->SetPitch(pitch);
                                             note->ArrangeChord(this);
                                         });
    if (!changed)
        return;
    // A tie joins one sound: a tie between two pitches that now differ goes.
    ForEachNote(firstItem, [](StaffItem* note) {
        if (!note->IsTiedForward())
            return;
        StaffItem* next = note->NextNoteInVoice();
        if (next && next->IsTiedBackward() &&
            PitchToKeyNumber(static_cast<uint16_t>(next->GetPitch())) != PitchToKeyNumber(static_cast<uint16_t>(note->GetPitch()))) {
            note->ClearTieForward();
            next->ClearTieBackward();
        }
    });
    MarkTransformed();
}

void Staff::ReverseRhythms()
{
    if (ReverseAlongRun(TransformRun(firstItem, HasSelectedNotes()), [](StaffItem* note) { return note->GetDurationTicks(); },
                        [](StaffItem* note, int32_t ticks) { note->ChangeDuration(ticks); }))
        MarkTransformed();
}

namespace {

// A staff without a key signature at its start gets C major there, after a
// leading clef, so that a transposition has a key to move.
void GiveLeadingKeySignature(Staff& staff)
{
    if (staff.FindKeyItemAt(1) || HasLeadingKeySignature(staff.firstItem))
        return;
    StaffItem* item = staff.CreateItem(kStaffItemKeySignature, 251, 0);
    item->SetKeyAndWidth(KeyDefinition{1, 0, 0, 0});
    if (!staff.firstItem) {
        staff.AppendItem(item);
    } else if (staff.firstItem->kind == kStaffItemClef) {
        staff.InsertItemAfter(staff.firstItem, item);
    } else {
        staff.InsertItemAfter(nullptr, item);
        staff.insertionIndex = 1;
    }
}

// A signature number the key signature cannot draw is none.
void KeepDrawableSignature(KeyDefinition& key)
{
    if (key.keySignature > 15 && !key.IsCustom())
        key.keySignature = 0;
}

} // namespace

void Staff::TransposeKeySignatures(int delta)
{
    GiveLeadingKeySignature(*this);
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemKeySignature)
            continue;
        KeyDefinition moved;
        item->GetKey(&moved);
        // A tonic that would need a triple accidental takes the neighbouring
        // letter, and a key beyond seven accidentals is written as its
        // enharmonic key.
        SetKeyTonic(PitchSlot(TransposeSpelled(GetKeyTonic(&moved), delta)), &moved);
        KeepDrawableSignature(moved);
        item->SetKeyAndWidth(moved);
    }
    MarkTransformed();
    if (song)
        song->RelayoutAll();
}

void Staff::TransposeWithKeys(int delta)
{
    GiveLeadingKeySignature(*this);
    // Each section, from its key signature on, moves by delta and, where its
    // moved key has no signature (G sharp major), on by the enharmonic step
    // to the key that has one (A flat major): signature and notes agree.
    // The two moves are one interval, so that no note goes by way of a
    // spelling the codes cannot hold (F double sharp up an augmented unison
    // in C sharp minor becomes G sharp in D minor).
    int offset = delta;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemNote) {
            MoveChord(*this, item, offset);
            continue;
        }
        if (item->kind != kStaffItemKeySignature)
            continue;
        KeyDefinition moved;
        item->GetKey(&moved);
        const int tonic = PitchSlot(TransposeSpelled(GetKeyTonic(&moved), delta));
        const int spelled = SpellableTonic(&moved, tonic);
        offset = delta;
        if (spelled != 0 && spelled != tonic)
            offset += PitchSlot(spelled - tonic + 27) - 27; // -6 or +6: the same sound
        SetKeyTonic(spelled != 0 ? spelled : tonic, &moved);
        KeepDrawableSignature(moved);
        item->SetKeyAndWidth(moved);
    }
    // The staff's own key is that of its start, as after a key change.
    if (StaffItem* first = FindKeyItemAt(1))
        first->GetKey(&key);
    MarkTransformed();
    ReindexItems();
    if (song && song->GetActiveStaff() == this)
        ::SetKeyboardKeyContext(&key);
    if (song)
        song->RelayoutAll();
}

void Staff::MarkTransformed()
{
    // Playback plays what is shown, and the change asks to be saved.
    StampModificationTime();
    if (song) {
        song->changed = 1;
        song->unsaved = 1;
    }
}

} // namespace CantavoCore
