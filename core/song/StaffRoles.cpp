// The roles an activity gives the staves of its example song (student,
// example, play-along, locked model, one-line guide, question), the stash of
// the question-time display bits, and the song-wide forms that apply a role,
// a sound setting or the reveal after grading to many staves at once.

#include "core/items/StaffItem.h"
#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore {

namespace {

constexpr int32_t kPercussionInstrument = 129;
// Pitches at or above this are generated an octave too high for the drum map.
constexpr int32_t kPercussionOctaveLimit = 303;

// The pitch a generated percussion note moves to in the key.
int DrumMapPitch(int pitch, const KeyDefinition& key)
{
    switch (pitch) {
    case 110: case 150: case 219: case 272:
        return StepDownInKey(pitch, &key);
    case 226: case 227:
        return StepsDownInKey(pitch, &key, 2);
    case 280:
        return StepsDownInKey(pitch, &key, 3);
    case 234:
        return StepUpInKey(pitch, &key);
    default:
        return pitch;
    }
}

} // namespace

// ---- role setters -----------------------------------------------------------------

// The edit lock stays: a locked staff made a student staff is still locked.
void Staff::MarkAsStudentStaff() { flags = (flags | kStaffStudent | kStaffEditable) & ~kStaffExample; }

void Staff::UnlockAsStudentStaff() { flags = (flags | kStaffStudent | kStaffEditable) & ~kStaffEditLocked; }

void Staff::MarkAsGuidedStudentStaff()
{
    flags = (flags | kStaffStudent | kStaffGuided) & ~kExampleSetUpMark;
    rangeMode = 1;
}

void Staff::SetStudentAndBit14Flags() { flags |= kStaffStudent | kExampleSetUpMark; }

void Staff::MarkAsExampleStaff() { flags = (flags | kStaffExample) & ~(kPlaysWithStudent | kStaffStudent); }

void Staff::MarkAsLockedModelStaff()
{
    flags = (flags | kLockedModel | kStaffEditLocked) & ~(kPlaysWithStudent | kStaffStudent | kStaffEditable);
}

void Staff::MakeOneLineStaff()
{
    flags = (flags | kOneLineGuide | kOneLineDisplay) &
            ~(kPlaysWithStudent | kStaffStudent | kPitchesShown | kGuideHandingDown | kStaffEditable);
    options = (options & ~kOptionLineCountMask) | 1u | kOptionLineCountSet;
}

void Staff::LockAsPlayAlongStaff()
{
    flags = (flags | kSoundsWithStudent | kStaffEditLocked) & ~(kStaffStudent | kStaffEditable);
}

void Staff::LockEditing() { flags = (flags | kStaffEditLocked) & ~kStaffEditable; }

void Staff::UnlockEditing() { flags = (flags | kStaffEditable) & ~kStaffEditLocked; }

// The line count bits stay as they are: a staff whose count was never set
// (0) draws without lines.
void Staff::MarkAsQuestionStaff()
{
    options |= kOptionLineCountSet;
    flags &= ~kPitchesShown;
}

void Staff::UnmarkQuestionStaff()
{
    flags |= kPitchesShown;
    options &= ~kOptionLineCountSet;
}

void Staff::RevealQuestionStaff()
{
    flags |= kPitchesShown;
    options &= ~kOptionLineCountSet;
    StaffItem* previous = nullptr;
    for (StaffItem* item = firstItem; item; item = item->next) {
        item->ClearHiddenFlag();
        item->previous = previous;
        previous = item;
    }
    lastItem = previous;
    options &= ~kOptionMusicHidden;
}

// ---- the question-time display bits -------------------------------------------------

void Staff::StashHiddenFlags()
{
    if (flags & kHideDuringQuestions) {
        if (!(options & kOptionHidden))
            stashedHiddenFlags |= kStashSetHidden;
        options |= kOptionHidden;
        flags &= ~kHideDuringQuestions;
        stashedHiddenFlags |= kStashMovedHideFlag;
    }
    if (flags & kNoLinesDuringQuestions) {
        if (!(options & kOptionLineCountSet))
            stashedHiddenFlags |= kStashSetLineCount;
        options |= kOptionLineCountSet;
    }
}

// Gives back only what the stash changed: a staff that the options panel
// hid stays hidden, and a line count set beforehand stays set.
void Staff::RestoreHiddenFlags()
{
    if (stashedHiddenFlags & kStashSetHidden)
        options &= ~kOptionHidden;
    if (stashedHiddenFlags & kStashMovedHideFlag)
        flags |= kHideDuringQuestions;
    if (stashedHiddenFlags & kStashSetLineCount)
        options &= ~kOptionLineCountSet;
    stashedHiddenFlags = 0;
}

void Staff::AdjustExamplePitches()
{
    if (instrument != kPercussionInstrument)
        return;
    bool changedAny = false;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote)
            continue;
        int pitch = item->GetPitch();
        if (pitch >= kPercussionOctaveLimit) {
            pitch -= kPitchCodesPerOctave;
            item->SetPitch(pitch);
            changedAny = true;
        }
        const int mapped = DrumMapPitch(pitch, key);
        if (mapped != pitch) {
            item->SetPitch(mapped);
            changedAny = true;
        }
    }
    if (changedAny)
        StampModificationTime();
}

// ---- song-wide roles ----------------------------------------------------------------

void Song::MuteInactiveStaves()
{
    // A staff already silent stays out of it, so that unmuting gives back
    // only the sound taken here.
    const Staff* active = GetActiveStaff();
    for (Staff* staff : staves)
        if (staff != active && staff->soundOn)
            staff->SuspendSound();
}

void Song::UnmuteMutedStaves() { ForEachStaff(&Staff::ResumeSound); }

void Song::StashHiddenFlagsOnAllStaves() { ForEachStaff(&Staff::StashHiddenFlags); }

void Song::MarkAllAsExampleStaves() { ForEachStaff(&Staff::MarkAsExampleStaff); }

void Song::MarkAllAsStudentStaves() { ForEachStaff(&Staff::MarkAsStudentStaff); }

void Song::MarkQuestionStaves()
{
    for (Staff* staff : staves)
        if (!(staff->flags & kStaffStudent))
            staff->MarkAsQuestionStaff();
}

void Song::UnmarkQuestionStaves()
{
    for (Staff* staff : staves)
        if (!(staff->flags & kStaffStudent))
            staff->UnmarkQuestionStaff();
}

void Song::UnlockAllStaves() { ForEachStaff(&Staff::UnlockEditing); }

void Song::ClearStaffLabels() { ForEachStaff(&Staff::SetLabel, std::wstring()); }

void Song::ResetExampleStaves()
{
    // A guided student staff in range mode keeps what the student sees.
    for (Staff* staff : staves) {
        if (staff->rangeMode != 0 || (staff->flags & kStaffStudent))
            continue;
        staff->RevealQuestionStaff();
        staff->RestoreHiddenFlags();
        staff->ShowTextItems();
    }
    for (Staff* staff : staves) {
        // The student staves kept their stashed line count through the
        // first walk; a count set before the question stays.
        if ((staff->flags & Staff::kNoLinesDuringQuestions) &&
            (staff->stashedHiddenFlags & Staff::kStashSetLineCount)) {
            staff->options &= ~Staff::kOptionLineCountSet;
            staff->stashedHiddenFlags &= static_cast<uint8_t>(~Staff::kStashSetLineCount);
        }
        staff->options &= ~Staff::kOptionQuestionShown;
        if (StaffItem* meter = staff->FindMeterItemAt(1))
            meter->ClearHiddenFlag();
    }
    layout.relayoutAgain = 1;
    Refresh();
}

// ---- sound for a playback mode --------------------------------------------------

namespace {

// Switches on the staves that sound in a playback mode; a single one is the
// staff the beat marker follows.
template <class Sounds>
void SwitchOnSounding(Song& song, Sounds sounds)
{
    int count = 0;
    Staff* only = nullptr;
    for (Staff* staff : song.staves) {
        if (!sounds(*staff))
            continue;
        staff->SetSoundOn(true);
        ++count;
        only = staff;
    }
    if (count == 1) {
        ::SetBeatMarkerTarget(only);
        song.playback.beatMarkerTarget = only ? 1 : 0;
    }
    song.MarkChanged();
}

} // namespace

void Song::SoundAllButStudentStaves()
{
    SwitchOnSounding(*this, [](const Staff& staff) {
        return !(staff.flags & kStaffStudent) || (staff.flags & kStaffExample);
    });
}

void Song::UnmuteStudentStaves()
{
    SwitchOnSounding(*this, [](const Staff& staff) { return (staff.flags & (kStaffStudent | Staff::kSoundsWithStudent)) != 0; });
}

void Song::MuteLockedAndExampleStaves()
{
    for (Staff* staff : staves)
        if (staff->IsEditLocked() || (staff->flags & kStaffExample))
            staff->SetSoundOn(false);
    MarkChanged();
}

void Song::SoundOnlyExampleStaves()
{
    for (Staff* staff : staves)
        if (!((staff->flags & kStaffExample) && !(staff->flags & kStaffStudent)))
            staff->SetSoundOn(false);
    MarkChanged();
}

// ---- counts over the staves the student cannot edit --------------------------------

namespace {

template <class Count>
int32_t SumOverReadOnly(const std::vector<Staff*>& staves, Count count)
{
    int32_t sum = 0;
    for (const Staff* staff : staves)
        if (staff->IsReadOnlyForStudent())
            sum += count(*staff);
    return sum;
}

} // namespace

int32_t Song::CountNotesOnReadOnlyStaves() const
{
    return SumOverReadOnly(staves, [](const Staff& staff) { return staff.CountNotes(); });
}

int32_t Song::CountNotesAndRestsOnReadOnlyStaves() const
{
    return SumOverReadOnly(staves, [](const Staff& staff) { return staff.CountNotesAndRests(); });
}

int32_t Song::CountBarsOnReadOnlyStaves() const
{
    return SumOverReadOnly(staves, [](const Staff& staff) { return staff.CountBars(); });
}

int32_t Song::CountTypedLabelsOnReadOnlyStaves() const
{
    return SumOverReadOnly(staves, [](const Staff& staff) { return staff.CountTypedLabels(); });
}

} // namespace CantavoCore
