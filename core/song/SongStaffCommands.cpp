// Commands of the menus, palettes and panels that run one staff operation
// over every staff (or one chosen staff) and end in one fixed follow-up.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/PanelBridge.h"

#include <algorithm>
#include <vector>

namespace CantavoCore {

namespace {

// The most a velocity can be: the MIDI range.
constexpr int kMaxVelocity = 127;

// Runs the step on every staff of the list, in list order, passing over
// empty entries.
template <class Step>
void ForEveryStaff(const std::vector<Staff*>& staves, Step step)
{
    // Null entries may sit in the list; passing over them here lets each step take a Staff& and do
    // without a null check of its own.
    for (Staff* staff : staves)
        if (staff)
            step(*staff);
}

// The same over the staves whose sound is on.
template <class Step>
void ForEverySoundingStaff(const std::vector<Staff*>& staves, Step step)
{
    ForEveryStaff(staves, [&](Staff& staff) {
        if (staff.soundOn)
            step(staff);
    });
}

// The model's copies: a staff whose selection took something from the
// model is stamped, and the song has changes to save.
template <class Copy>
void CopyModelToSelection(Song& song, Copy copy)
{
    ForEveryStaff(song.staves, [&](Staff& staff) {
        // The copy function returns whether it gave this staff anything. A staff with no selected
        // item returns false, so neither its modification time nor the song's unsaved mark is
        // touched on its account.
        if (copy(staff)) {
            staff.StampModificationTime();
            song.unsaved = 1;
        }
    });
}

// The apply commands: every staff takes the current value first, then runs
// the operation on its selection; one relayout follows.
template <class SetCurrent>
void ApplyToSelection(Song& song, SetCurrent setCurrent, int16_t code, int32_t value)
{
    ForEveryStaff(song.staves, [&](Staff& staff) {
        // For a clef, key or meter the operation receives only a code and the number 1, so the new
        // value has to be in the staff before the call. Staves without a selection take the value
        // too.
        setCurrent(staff);
        staff.ModifySelectedItems(code, value);
    });
    song.RelayoutAll();
}

} // namespace

// ---- formatting passes --------------------------------------------------------------

void Song::AutobarActiveStaff()
{
    // Without an active staff nothing is barred and no layout runs.
    if (!activeStaff)
        return;
    activeStaff->Autobar();
    layout.relayoutAgain = 1;
    RelayoutAll();
}

void Song::AutobarAll()
{
    // If a further layout is already due, it runs before any staff is barred, so the barring
    // starts from a settled layout. The flag is then raised again for the closing pass, which
    // takes in the new bars of all staves at once.
    if (layout.relayoutAgain)
        RelayoutAll();
    ForEveryStaff(staves, [&](Staff& staff) { staff.Autobar(); });
    layout.relayoutAgain = 1;
    RelayoutAll();
}

void Song::AutobeamActiveStaff()
{
    // No relayout or refresh is asked for here, unlike in AutobeamAll, which holds the layout back
    // during its loop and therefore has to run both itself.
    if (activeStaff)
        activeStaff->Autobeam();
}

// The inner braces matter: the hold has to end before RelayoutAll is called below, or that call
// would still fall under it. A list without a single staff returns early and leaves layout and
// screen alone.
void Song::AutobeamAll()
{
    bool beamed = false;
    {
        // Each staff's beaming would lay out the whole song again.
        const LayoutHold hold(*this);
        ForEveryStaff(staves, [&](Staff& staff) {
            staff.Autobeam();
            beamed = true;
        });
    }
    if (!beamed)
        return;
    RelayoutAll();
    Refresh();
}

void Song::AutostemActiveStaff()
{
    if (activeStaff)
        activeStaff->Autostem();
}

void Song::AutostemAll()
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.Autostem(); });
}

void Song::ArrangeChordsAll()
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.ArrangeChords(); });
}

// The pending mark is cleared only after every staff has laid out its slurs, and the refresh comes
// last so that it shows the finished curves.
void Song::LayoutSlursAll()
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.LayoutSlurs(); });
    layout.slurLayoutPending = 0;
    Refresh();
}

// The staves themselves stay in the list and lose only their contents. The chords hang on the song
// and not on a staff, so they need a deletion of their own.
void Song::ClearAllMusic()
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.ClearMusic(); });
    DeleteAllChords();
}

// ---- commands on the selection ---------------------------------------------------------

void Song::ModifySelectedItems(int16_t code, int32_t value)
{
    // Unlike the apply commands, this neither sets a current value on the staves nor runs a
    // relayout; a caller that needs either must do it itself.
    ForEveryStaff(staves, [&](Staff& staff) { staff.ModifySelectedItems(code, value); });
}

void Song::ApplyItemTypeToSelection(uint32_t itemType)
{
    ApplyToSelection(
        *this, [&](Staff& staff) { staff.currentItemType = itemType; }, Staff::kSetNoteValue, 1);
}

void Song::ApplyNoteTypeToSelection(uint32_t itemType) { ApplyItemTypeToSelection(itemType); }

// The bar type travels twice, as the staff's current item type and as the operation's value, where
// the other apply commands pass a plain 1.
void Song::ApplyBarTypeToSelection(uint32_t barType)
{
    ApplyToSelection(
        *this, [&](Staff& staff) { staff.currentItemType = barType; }, Staff::kSetBarType, static_cast<int32_t>(barType));
}

void Song::ApplyClefToSelection(const ClefDefinition& newClef)
{
    ApplyToSelection(
        *this, [&](Staff& staff) { staff.clef = newClef; }, Staff::kSetClef, 1);
}

// The key goes in through the staff's setter, while clef and meter are assigned straight to their
// fields. Keep the setter call when changing this.
void Song::ApplyKeyToSelection(const KeyDefinition& newKey)
{
    ApplyToSelection(
        *this, [&](Staff& staff) { staff.SetKeyDefinition(newKey); }, Staff::kSetKey, 1);
}

void Song::ApplyMeterToSelection(const MeterDefinition& newMeter)
{
    ApplyToSelection(
        *this, [&](Staff& staff) { staff.meter = newMeter; }, Staff::kSetMeter, 1);
}

// Copies the model's velocity to each selected note. The song is marked changed for any non-null
// model, even if no note was selected, whereas the unsaved mark and the staff's stamp depend on a
// real copy.
void Song::ApplyVolumeToSelectedNotes(StaffItem* model)
{
    if (!model)
        return;
    CopyModelToSelection(*this, [model](Staff& staff) {
        bool any = false;
        // The outer loop steps from chord to chord and the inner one through the members, so one
        // selected note inside a chord is changed without its neighbours. AsNote filters out
        // members that are not notes.
        for (StaffItem* note = staff.FirstNote(); note; note = note->GetNextNote())
            for (StaffItem* member = note; member; member = member->GetNextInChord())
                if (StaffItemNote* selected = AsNote(member); selected && (selected->flags & kItemSelected)) {
                    selected->CopyVelocityFrom(model);
                    any = true;
                }
        return any;
    });
    changed = 1;
}

// Works on whole notes or rests as the staff's walk delivers them, without descending into chord
// members as the volume command does. Relayout and refresh follow even when nothing was selected.
void Song::ApplyGraceCueToSelected(StaffItem* model)
{
    if (!model)
        return;
    CopyModelToSelection(*this, [model](Staff& staff) {
        bool any = false;
        for (StaffItem* item = staff.FirstNoteOrRest(); item; item = item->NextNoteOrRest())
            if (item->flags & kItemSelected) {
                item->CopyGraceCueFrom(model);
                any = true;
            }
        return any;
    });
    RelayoutAll();
    Refresh();
}

namespace {

// The toggling commands: each staff with selected notes turns the mark off
// when one of its selected notes has it, else on, then runs the follow-up.
void ToggleOnStaves(Song& song, int16_t code, bool (Staff::*hasMark)(), void (Staff::*after)() = nullptr)
{
    for (Staff* staff : song.staves) {
        // A staff without selected notes is left out entirely, so the follow-up does not run on it
        // either.
        if (!staff || !staff->HasSelectedNotes())
            continue;
        // The mark is read before the change, and each staff decides for itself. With three
        // selected notes of which one is beamed, the query is true, the value is 0 and the beam
        // goes; a second call finds none and passes 1. Two staves can therefore switch in opposite
        // directions in one command.
        staff->ModifySelectedItems(code, (staff->*hasMark)() ? 0 : 1);
        if (after)
            (staff->*after)();
    }
}

} // namespace

void Song::BeamUnbeam()
{
    // Tested before the undo state is saved, so that a command without selected notes does not
    // leave an undo step that changes nothing. The slur and tie commands keep the same order.
    if (!HasSelectedNotes())
        return;
    SaveUndoState();
    ToggleOnStaves(*this, Staff::kBeam, &Staff::HasSelectedBeamedNote);
    Refresh();
}

void Song::SlurUnslur()
{
    if (!HasSelectedNotes())
        return;
    SaveUndoState();
    // The slur query looks for a selected middle note of a slur, so that is what decides between
    // removing and adding.
    ToggleOnStaves(*this, Staff::kSlur, &Staff::HasSelectedSlurMiddleNote);
    Refresh();
}

void Song::TieUntie()
{
    if (!HasSelectedNotes())
        return;
    SaveUndoState();
    // Lyrics follow the tied notes' new places.
    ToggleOnStaves(*this, Staff::kTie, &Staff::HasSelectedTiedNote, &Staff::LayoutTextItemsAll);
    Refresh();
}

void Song::FlipStems()
{
    SaveUndoState();
    // The direction alternates in the song's own state, 0 to 16 and back to 0, and is not read
    // from the notes. All staves get the same value, and a newly selected group continues from
    // wherever the last flip left the state.
    layout.stemFlipState = layout.stemFlipState == 0 ? 16 : 0;
    ForEveryStaff(staves, [&](Staff& staff) { staff.ModifySelectedItems(Staff::kSetStemDirection, layout.stemFlipState); });
    RedrawVisibleArea();
}

// ---- selection queries -------------------------------------------------------------------

bool Song::HasSelectedNotes() const
{
    return std::any_of(staves.begin(), staves.end(), [](Staff* staff) { return staff && staff->HasSelectedNotes(); });
}

bool Song::HasSelectedRests() const
{
    return std::any_of(staves.begin(), staves.end(), [](Staff* staff) { return staff && staff->HasSelectedRests(); });
}

bool Song::HasSelectedBarLine() const
{
    return std::any_of(staves.begin(), staves.end(), [](Staff* staff) { return staff && staff->HasSelectedBarLine(); });
}

bool Song::HasSelection() const
{
    // Chords belong to the song, so they are searched apart from the staves. For a staff, selected
    // text counts as much as selected items.
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next)
        if (chord->IsSelected())
            return true;
    return std::any_of(staves.begin(), staves.end(),
                       [](Staff* staff) { return staff && (staff->hasSelection || staff->textSelection); });
}

int16_t Song::GetSelectedSymbolKind() const
{
    // Answers with the first match, by staff list order and then item order; later selected
    // symbols of the other kind are not reported. 0 means that none is selected.
    for (Staff* staff : staves) {
        if (!staff)
            continue;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if ((item->flags & kItemSelected)
                && (item->kind == kStaffItemSymbol || item->kind == kStaffItemPerformanceDirection))
                return item->kind;
    }
    return 0;
}

// ---- key, meter, clef and transposition ------------------------------------------------------

void Song::ChangeKeyAll(const KeyDefinition& newKey)
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.ChangeKey(newKey); });
}

void Song::ChangeMeterAll(const MeterDefinition& newMeter)
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.ChangeMeter(newMeter); });
}

void Song::SetTopStaffClef(const ClefDefinition& newClef)
{
    // The target is the nearest staff below y 0 that is read-only for the student, with that
    // finder's fallback to the first staff, and not simply whichever staff is topmost. If none is
    // found, nothing happens.
    if (Staff* staff = FindReadOnlyStaffBelow(0))
        staff->ChangeClef(newClef);
}

void Song::SetReadOnlyStaffKey(const KeyDefinition& newKey)
{
    if (Staff* staff = FindReadOnlyStaffBelow(0))
        staff->ChangeKey(newKey);
}

void Song::SetStudentStaffKey(const KeyDefinition& newKey)
{
    // Only a student staff that is not locked for editing qualifies, so with all of them locked
    // the key stays as it is.
    if (Staff* staff = FindStudentStaffBelow(0))
        staff->ChangeKey(newKey);
}

void Song::SetReadOnlyStaffMeter(const MeterDefinition& newMeter)
{
    if (Staff* staff = FindReadOnlyStaffBelow(0))
        staff->ChangeMeter(newMeter);
}

void Song::SetStudentStaffMeter(const MeterDefinition& newMeter)
{
    if (Staff* staff = FindStudentStaffBelow(0))
        staff->ChangeMeter(newMeter);
}

void Song::TransposeChords(int16_t delta)
{
    // The chords are stamped as changed only if at least one exists; a song without chords keeps
    // its old stamp.
    bool any = false;
    for (ChordObject* chord = chords.firstChord; chord; chord = chord->next) {
        chord->Transpose(delta);
        any = true;
    }
    if (any)
        StampChordsChanged();
}

void Song::InterpretAccidentalsAll()
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.InterpretAccidentals(); });
}

void Song::TransposeAll(int16_t delta)
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.TransposeWithKeys(delta); });
}

// Staves and chords move by the same delta, which keeps the harmony in step with the melody.
// TransposeAll and TransposeChords do not refresh or mark the song unsaved, so that is done once
// here.
void Song::TransposeWithChords(int16_t delta)
{
    TransposeAll(delta);
    TransposeChords(delta);
    Refresh();
    changed = 1;
    unsaved = 1;
}

// ---- sound, instruments, locks and display -----------------------------------------------

void Song::SoundOnlyStaff(Staff* only)
{
    // The chosen staff is switched on first, then all the others off. With a null argument no
    // staff is spared and the whole song falls silent.
    if (only)
        only->SetSoundOn(true);
    ForEveryStaff(staves, [&](Staff& staff) {
        if (&staff != only)
            staff.SetSoundOn(false);
    });
}

void Song::SoundOnAllStaves()
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.SetSoundOn(true); });
}

void Song::SetInstrumentForAllStaves(int32_t instrumentNumber)
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.SetInstrument(static_cast<uint32_t>(instrumentNumber)); });
}

void Song::SetLyricDragLockAll(bool locked)
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.textDragLock = locked ? 1 : 0; });
}

void Song::SetEditLockAll(bool locked)
{
    // The lock is kept in two places, as a bit in the song's options and in each staff; both have
    // to change together. The cast makes the mask 32 bits wide, so clearing it leaves the other
    // options intact.
    if (locked)
        options |= kSongEditLockAll;
    else
        options &= ~static_cast<uint32_t>(kSongEditLockAll);
    ForEveryStaff(staves, [&](Staff& staff) {
        if (locked)
            staff.LockEditing();
        else
            staff.UnlockEditing();
    });
}

void Song::HideTextControlsAll()
{
    ForEveryStaff(staves, [&](Staff& staff) { staff.hideTextControls = 1; });
    ::HeaderViewConfigure(this);
}

// Raises the lowest note of each chord on the bottom staff by a fifth of its velocity. The effect
// adds up: every further call accents the already raised values again, until they reach the
// ceiling.
void Song::AccentBassNotesOfBottomStaff()
{
    Staff* bottom = GetBottomStaff();
    if (!bottom)
        return;
    bool any = false;
    for (StaffItem* item = bottom->FirstNote(); item; item = item->NextNoteOrRest()) {
        // The walk also passes rests; an item that yields no lowest note is skipped.
        StaffItem* bass = item->GetLowestChordNote();
        if (!bass)
            continue;
        const int velocity = bass->GetVelocity();
        // Integer division drops the fraction: 64 becomes 64 + 12 = 76, and a velocity under 5
        // does not change. From 106 upward the sum passes the limit, so 110 + 22 = 132 is cut to
        // 127.
        bass->SetVelocity(std::min(velocity + velocity / 5, kMaxVelocity));
        any = true;
    }
    if (any) {
        bottom->StampModificationTime();
        changed = 1;
        unsaved = 1;
    }
}

// ---- collectors ---------------------------------------------------------------------------------

int32_t Song::CountSoundingVoices() const
{
    // Adds up the highest voice number of each sounding staff, so staves with 2 and 3 voices give
    // 5. Muted staves add nothing.
    int32_t voices = 0;
    ForEverySoundingStaff(staves, [&](Staff& staff) { voices += static_cast<int16_t>(staff.highestVoice); });
    return voices;
}

namespace {

// The cursor of the staff in the list, added when it has none yet.
template <class Cursor>
Cursor* CursorOf(std::vector<Cursor>* cursors, const Staff& staff)
{
    // Without a cursor list the staff's search gets a null cursor.
    if (!cursors)
        return nullptr;
    auto found = std::find_if(cursors->begin(), cursors->end(), [&](const Cursor& c) { return c.staff == &staff; });
    // The pointer leads into the vector, and adding another cursor may move its storage. Use it
    // only for the call at hand, as the collectors do, and never keep it across staves.
    return found != cursors->end() ? &*found : &cursors->emplace_back();
}

} // namespace

void Song::CollectNotesBetween(int32_t from, int32_t to, Staff::NoteWindowRecord records[Staff::kNoteWindowRecords],
                               std::vector<Staff::NoteWindowCursor>* cursors, Staff::WindowFlags wanted) const
{
    // The records are emptied before the span is checked, so an empty or reversed span gives the
    // caller blank records and not those of an earlier query.
    std::fill(records, records + Staff::kNoteWindowRecords, Staff::NoteWindowRecord{});
    // A note across the start of a reversed span would get a negative length.
    if (to <= from)
        return;
    ForEverySoundingStaff(staves, [&](Staff& staff) {
        staff.CollectNotesInWindow(from, to, records, CursorOf(cursors, staff), wanted);
    });
}

// Gathers the notes of one beat from all sounding staves into one shared record array. The time is
// both input and output, and a null pointer leaves the records blank.
void Song::CollectSoundingPitches(int32_t* time, int16_t beat, uint8_t shift,
                                  Staff::NoteWindowRecord records[Staff::kNoteWindowRecords],
                                  std::vector<Staff::NoteBeatCursor>* cursors) const
{
    std::fill(records, records + Staff::kNoteWindowRecords, Staff::NoteWindowRecord{});
    if (!time)
        return;
    const int32_t given = *time;
    int32_t greatest = given;
    ForEverySoundingStaff(staves, [&](Staff& staff) {
        // Each staff starts from the caller's time and not from what the staff before it made of
        // it, so list order does not affect the search. With 100 given and staves answering 120
        // and 110, the caller gets 120; the result is never less than the time given.
        uint32_t own = static_cast<uint32_t>(given);
        staff.CollectNotesInBeat(&own, beat, shift, records, CursorOf(cursors, staff));
        greatest = std::max(greatest, static_cast<int32_t>(own));
    });
    *time = greatest;
}

void Song::CollectPitchesAtBeat(int16_t beat, uint16_t pitches[6]) const
{
    // The six slots are cleared once, before the loop, because all staves add to the same array.
    std::fill(pitches, pitches + 6, uint16_t{0});
    ForEverySoundingStaff(staves, [&](Staff& staff) { staff.AddPitchesSoundingAt(beat, pitches); });
}

void Song::CollectPitchesStartingAtBeat(int16_t beat, uint16_t pitches[6]) const
{
    std::fill(pitches, pitches + 6, uint16_t{0});
    // This one asks every staff, muted ones included, whereas CollectPitchesAtBeat asks only those
    // whose sound is on.
    ForEveryStaff(staves, [&](Staff& staff) { staff.AddPitchesStartingAtBeat(beat, pitches); });
}

int32_t Song::CountAllNotes() const
{
    int32_t count = 0;
    ForEveryStaff(staves, [&](Staff& staff) { count += staff.CountNotes(); });
    return count;
}

} // namespace CantavoCore
