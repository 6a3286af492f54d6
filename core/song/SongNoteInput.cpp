// Notes from the on-screen instruments, the computer keyboard and MIDI: each
// key ends here, where it is recorded, fills the student's chord in step
// entry, or is entered at the active staff's insertion point with the chosen
// note tool; keys played together form a chord. Also the student note
// operations of exercises, the key display of playback and two exercise
// preparations of the staves.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/RunningActivity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/system/Milliseconds.h"

namespace CantavoCore {

namespace {

// Bit 8 of a staff's connections word: no picking of notes, no chords from played keys.
constexpr uint32_t kNoPickingOrChords = 1u << 8;
constexpr uint32_t kMarkedForRemoval = 1u << 20;
constexpr int kKeyNumberOffset = 20;

int KeyNumberOfNote(uint32_t noteNumber)
{
    return noteNumber >= static_cast<uint32_t>(kKeyNumberOffset) ? static_cast<int>(noteNumber) - kKeyNumberOffset
                                                                  : static_cast<int>(noteNumber);
}

// The members of the note's chord, then the notes that follow it on the
// staff; the visit returns true to end the walk.
template <typename Visit>
void WalkChordThenFollowing(StaffItem* note, Visit visit)
{
    if (!note)
        return;
    for (StaffItem* member = note->FirstNoteInChord(); member; member = member->GetNextInChord())
        if (member->kind == kStaffItemNote && visit(member))
            return;
    for (StaffItem* following = note->GetNextNote(); following; following = following->GetNextNote())
        if (visit(following))
            return;
}

// Deletes the staff's first note (marked for removal) unless it is `keep`.
void DeleteFirstNoteUnless(Staff* staff, StaffItem* keep)
{
    StaffItem* first = staff->FirstNote();
    if (!first || first == keep)
        return;
    first->flags |= kMarkedForRemoval;
    staff->DeleteItem(first);
}

bool InputSwitchOn(const Activity* activity) { return activity && RunningActivity::TakesInstrumentInput(*activity); }

} // namespace

// ---- keys from the instruments ------------------------------------------------------------

void Song::InstrumentNoteOn(uint32_t noteNumber, uint32_t pitch)
{
    // A note being recorded does nothing else; the recorder takes it.
    if (input.recording.load()) {
        RecordNoteOn(static_cast<int32_t>(noteNumber), static_cast<int32_t>(pitch));
        return;
    }
    if (input.studentNote) {
        StepEntryNoteOn(noteNumber, pitch);
        return;
    }
    Activity* activity = ::GetCurrentActivity();
    if (!InputSwitchOn(activity))
        return;
    const uint64_t now = ::GetMilliseconds();
    Staff* staff = activeStaff;
    if (pitch == 0 && staff)
        pitch = static_cast<uint32_t>(staff->PitchFromMidiNote(static_cast<int>(noteNumber)));
    // The activity may respell the key to the spelling its question expects.
    if (RunningActivity::TakesInstrumentNotes(*activity))
        RunningActivity::HandleNoteInput(*activity, &pitch, now);

    if (const int32_t tool = ::GetSelectedNoteTool(); tool != 0) {
        SaveUndoState();
        const int32_t type = GetItemTypeForTool(tool);
        if (staff && type != 0 && pitch != 0) {
            StaffItem* note = staff->CreateItem(kStaffItemNote, type, static_cast<int>(pitch));
            // Only a note of this staff can take the played note into its chord.
            StaffItem* base = selection.copiedItemsMark;
            if (base && base->staff != staff)
                base = nullptr;
            const bool newChord = now - input.liveTime > kChordWindowMs || pitch == input.lastEnteredPitch || !base ||
                                  (staff->connections & kNoPickingOrChords);
            if (note && newChord) {
                // As a click does: a full measure sends the note on into the
                // next one, and the measure's rests make room for it. Range
                // mode only gives pitches to the rhythms there.
                const bool keepsMeasures = !staff->rangeMode;
                if (keepsMeasures && staff->insertionItem)
                    staff->insertionItem = staff->EntryPointAfter(staff->insertionItem);
                // In range mode the note only gives its pitch on and stays ours.
                if (!staff->InsertAtInsertionPoint(note))
                    delete note;
                else if (keepsMeasures)
                    staff->MakeRoomInMeasure(note);
                selection.copiedItemsMark = staff->insertionItem;
            } else if (note) {
                staff->currentVoice = static_cast<int8_t>(base->GetVoice());
                base->AddToChord(note);
            }
        }
        input.lastEnteredPitch = pitch;
        if (!staff || !staff->rangeMode)
            RelayoutAll();
        if (staff) {
            const int32_t x = staff->GetInsertionX();
            ::AutoScrollIfNeeded(x, GetSystemYOnPage(FindSystemForPosition(x)));
            staff->StampModificationTime();
        }
        Refresh();
    }
    input.liveTime = now;
}

void Song::InstrumentNoteOff(uint32_t noteNumber, uint32_t pitch)
{
    // Like its press, a release while recording goes only to the recorder,
    // with or without an activity, so that no recorded note is left held.
    if (input.recording.load()) {
        RecordNoteOff(static_cast<int32_t>(noteNumber), static_cast<int32_t>(pitch));
        return;
    }
    if (input.studentNote) {
        StepEntryNoteOff(noteNumber, pitch);
        return;
    }
    Activity* activity = ::GetCurrentActivity();
    if (!InputSwitchOn(activity))
        return;
    const uint64_t now = ::GetMilliseconds();
    if (pitch == 0 && activeStaff)
        pitch = static_cast<uint32_t>(activeStaff->PitchFromMidiNote(static_cast<int>(noteNumber)));
    if (RunningActivity::TakesInstrumentNotes(*activity))
        RunningActivity::HandleNoteRelease(*activity, &pitch, now);
}

// ---- step entry into the student's chord -------------------------------------------------

void Song::StepEntryNoteOn(uint32_t noteNumber, uint32_t pitch)
{
    Staff* staff = FindStudentStaffBelow(0);
    Activity* activity = ::GetCurrentActivity();
    if (!staff || !activity)
        return;
    const uint64_t now = ::GetMilliseconds();
    if (pitch == 0)
        pitch = static_cast<uint32_t>(staff->PitchFromMidiNote(static_cast<int>(noteNumber)));
    if (pitch == 0)
        return;
    const int key = KeyNumberOfNote(noteNumber);
    bool held = false;
    WalkChordThenFollowing(input.studentNote, [&](StaffItem* member) {
        const int32_t memberPitch = member->GetPitch();
        held = memberPitch != 0 && PitchToKeyNumber(static_cast<uint16_t>(memberPitch)) == key;
        return held;
    });
    if (held)
        return;
    // The member takes the pitch as the activity leaves it.
    RunningActivity::HandleNoteInput(*activity, &pitch, now);
    WalkChordThenFollowing(input.studentNote, [&](StaffItem* member) {
        member->flags &= ~1u;
        if (member->GetPitch() != 0)
            return false;
        member->SetPitch(static_cast<int32_t>(pitch));
        return true;
    });
    input.studentNote->ArrangeChord(staff);
    staff->StampModificationTime();
    RunningActivity::UpdatePlayedChord(*activity);
    Refresh();
    if (RunningActivity::EvaluatesWhenComplete(*activity))
        RunningActivity::QueueTask(*activity, ActivityTaskCodes::kTaskEvaluate);
}

void Song::StepEntryNoteOff(uint32_t noteNumber, uint32_t pitch)
{
    // An answered example takes no more releases.
    Activity* activity = ::GetCurrentActivity();
    if (activity && RunningActivity::Answered(*activity))
        activity = nullptr;
    Staff* staff = FindStudentStaffBelow(0);
    const uint64_t now = ::GetMilliseconds();
    if (!activity || !staff || !input.studentNote) {
        if (!activity)
            return;
        if (pitch == 0 && activeStaff)
            pitch = static_cast<uint32_t>(activeStaff->PitchFromMidiNote(static_cast<int>(noteNumber)));
        RunningActivity::HandleNoteRelease(*activity, &pitch, now);
        return;
    }
    if (pitch == 0)
        pitch = static_cast<uint32_t>(staff->PitchFromMidiNote(static_cast<int>(noteNumber)));
    const int key = PitchToKeyNumber(static_cast<uint16_t>(pitch));
    uint32_t releasedPitch = 0;
    WalkChordThenFollowing(input.studentNote, [&](StaffItem* member) {
        const int32_t memberPitch = member->GetPitch();
        if (memberPitch == 0 || PitchToKeyNumber(static_cast<uint16_t>(memberPitch)) != key)
            return false;
        member->flags &= ~1u;
        member->SetPitch(0);
        releasedPitch = static_cast<uint32_t>(memberPitch);
        return true;
    });
    if (releasedPitch == 0)
        return;
    staff->StampModificationTime();
    RunningActivity::HandleNoteRelease(*activity, &releasedPitch, now);
    RunningActivity::UpdatePlayedChord(*activity);
    Refresh();
}

// ---- the student's notes -------------------------------------------------------------------

void Song::PlaceStudentNote(StaffItem* note)
{
    Staff* staff = FindStudentStaffBelow(0);
    if (!staff || !note)
        return;
    input.studentNote = staff->FirstNote();
    DeleteFirstNoteUnless(staff, note);
    staff->ResetAccidentalState();
    note->horizontalOffset = 30.0f;
    if (staff->FirstNote() != note)
        staff->AppendItem(note);
    note->flags &= ~static_cast<uint32_t>(kItemHidden);
    staff->StampModificationTime();
    RelayoutAll();
    input.studentNote = note;
}

void Song::AppendStudentNote(StaffItem* note)
{
    Staff* staff = FindReadOnlyStaffBelow(0);
    if (!staff || !note)
        return;
    DeleteFirstNoteUnless(staff, note);
    staff->ResetAccidentalState();
    note->horizontalOffset = 30.0f;
    if (!staff->ContainsItem(note))
        staff->AppendItem(note);
    staff->StampModificationTime();
}

void Song::RespellStudentChord(const int16_t pitches[6])
{
    StaffItem* note = input.studentNote;
    if (!note) {
        Staff* staff = FindStudentStaffBelow(0);
        note = staff ? staff->FirstNote() : nullptr;
        if (!note)
            return;
        input.studentNote = note;
    }
    for (StaffItem* member = note->FirstNoteInChord(); member; member = member->GetNextInChord()) {
        const int32_t own = member->GetPitch();
        for (int i = 0; i < 6; ++i)
            if (IsEnharmonicEqual(pitches[i], own)) {
                member->SetPitch(pitches[i]);
                break;
            }
    }
    note->ArrangeChord(note->staff);
    if (note->staff)
        note->staff->StampModificationTime();
    Refresh();
}

void Song::ClearStudentChord()
{
    if (StaffItem* note = input.studentNote) {
        for (StaffItem* member = note->FirstNoteInChord(); member; member = member->GetNextInChord())
            member->SetPitch(0);
        if (note->staff)
            note->staff->StampModificationTime();
    }
    // The emptied chord is named again (activity types 49 and 50).
    if (Activity* activity = ::GetCurrentActivity())
        RunningActivity::IdentifyStudentChord(*activity, input.studentNote);
    Refresh();
}

void Song::ResetStudentChord() { ClearStudentChord(); }

void Song::ReleaseStudentNote(uint32_t noteNumber)
{
    StaffItem* note = input.studentNote;
    if (note) {
        for (StaffItem* member = note->FirstNoteInChord(); member; member = member->GetNextInChord())
            if (member->GetPitch() != 0 && member->GetNoteNumber() == static_cast<int>(noteNumber))
                member->SetPitch(0);
        if (note->staff)
            note->staff->StampModificationTime();
    }
    // The activity lets go of the key whether or not a chord shows it.
    if (Activity* activity = ::GetCurrentActivity())
        RunningActivity::ReleaseHeldNote(*activity, static_cast<int32_t>(noteNumber));
    if (note)
        Refresh();
}

int32_t Song::CountStudentChordPitches() { return input.studentNote ? input.studentNote->CountPitchedMembers() : 0; }

StaffItem* Song::GetTopStaffFirstNote() const
{
    Staff* staff = FindReadOnlyStaffBelow(0);
    return staff ? staff->FirstNote() : nullptr;
}

// ---- key display during playback -------------------------------------------------------------

void Song::ShowKeyboardKeyDown(int32_t pitch)
{
    if (options.load() & kSongInvisiblePlay)
        return;
    ::ShowKeyboardKeyDown(pitch);
}

void Song::ShowKeyboardKeyUp(int32_t pitch)
{
    if ((options.load() & kSongInvisiblePlay) || ::GetKeyboardLatch())
        return;
    ::ShowKeyboardKeyUp(pitch);
}

RhythmWord Song::GetDefaultTupletRatio()
{
    return RhythmWord{5, 4};
}

// ---- exercise preparations -------------------------------------------------------------------

void Song::PrepareStavesForCantusFirmus(Staff* cantus)
{
    for (Staff* staff : staves) {
        if (staff == cantus)
            continue;
        if (!staff->FirstNote()) {
            staff->ClearMusic();
            staff->FillWithMeasureRestsLike(cantus);
            staff->StampModificationTime();
        }
        if (staff->itemCount > 4)
            staff->insertionIndex = 4;
    }
    if (!cantus)
        return;
    cantus->flags |= kStaffGuided;
    // Bar lines at the cantus's bar times take its bar types.
    for (Staff* staff : staves) {
        if (staff == cantus)
            continue;
        for (StaffItem* bar = staff->firstItem; bar; bar = bar->GetNext()) {
            if (bar->kind != kStaffItemBar)
                continue;
            for (StaffItem* model = cantus->firstItem; model; model = model->GetNext())
                if (model->kind == kStaffItemBar && model->time == bar->time) {
                    bar->SetItemType(static_cast<uint16_t>(model->itemCode));
                    break;
                }
        }
    }
}

void Song::BlockItemPickingOnAllStaves()
{
    for (Staff* staff : staves)
        staff->connections |= kNoPickingOrChords;
}

} // namespace CantavoCore
