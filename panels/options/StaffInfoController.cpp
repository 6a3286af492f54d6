/*
 * Computes where the controls of a staff panel stand and carries out their options and commands on
 * a staff. The option setters pass a small edit to one shared routine that records the undo step,
 * runs the edit and announces it, while the accidental, beam, bar and stem commands save the undo
 * state themselves before they touch the music. The main controller asks its finder for the staff
 * at each action. The controllers of the small panels search the song for a kept staff id instead
 * and send their edits through WriteBack. No controller stores a staff pointer between calls,
 * since the staff may be gone by the next one.
 */
#include "panels/options/StaffInfoController.h"

#include "activity/engine/Activity.h"
#include "core/music/Pitch.h"
#include "core/music/PitchNames.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/PanelUndo.h"

#include <algorithm>

namespace OptionPanels {

using ItemPanels::kMarkChanged;
using ItemPanels::kRefresh;
using ItemPanels::kUnsaved;

namespace {

// Pitch code of a written C4. Transpositions are added to it directly, so both must count in the
// same units.
constexpr int32_t kMiddleC = 180;
constexpr int32_t kSongwritingEdition = 235;
constexpr int32_t kCounterpointEdition = 567;
// Bit 7 (value 128) of the staff's options word; toggleHideStaff flips it and hidden reads it.
constexpr uint32_t kHiddenStaffBit = 1u << 7;

// The cast drops the fraction: 0.66 of a width of 320 is 211.2 and gives 211.
int32_t Scaled(double factor, int32_t width) { return static_cast<int32_t>(factor * width); }

} // namespace

// ---- layout ------------------------------------------------------------------------------------

const PlacedControl* StaffInfoLayout::find(StaffControl control) const
{
    const auto it = std::find_if(controls.begin(), controls.end(),
                                 [control](const PlacedControl& placed) { return placed.control == control; });
    // The pointer leads into the controls vector, so it holds only while the layout lives and its
    // vector is not changed. Separators occur several times, and only the topmost is found this
    // way.
    return it == controls.end() ? nullptr : &*it;
}

// Works with a cursor y that starts at 50; groups place their controls relative to it and move it
// on. With every feature offered y ends at 763 and the height is 813, whatever the width, because
// only x positions and widths depend on W.
StaffInfoLayout StaffInfoLayout::Build(int32_t W, const Features& offered, int32_t edition)
{
    StaffInfoLayout layout;
    bool leftOut = false;
    // Asking has a side effect: one refusal sets leftOut for good, which decides the note near the
    // end. An unset function offers everything. Call it for features that are really part of the
    // panel, or the note would appear without cause.
    const auto has = [&](int32_t feature) {
        const bool on = !offered || offered(feature);
        leftOut = leftOut || !on;
        return on;
    };
    const auto place = [&](StaffControl control, int32_t x, int32_t y, int32_t width, int32_t height) {
        layout.controls.push_back({control, x, y, width, height});
    };
    const auto separator = [&](int32_t y) { place(StaffControl::Separator, 0, y, W, 1); };

    place(StaffControl::Title, 0, 10, W, 30);
    int32_t y = 50;
    // Kept in a variable because the volume caption further down depends on the same answer.
    const bool sound = has(6);
    if (sound) {
        place(StaffControl::SoundSwitch, 10, 50, W / 2, 30);
        place(StaffControl::VolumeSlider, W / 2, 50, W / 2 - 10, 25);
        place(StaffControl::VolumeText, W / 2, 35, W / 2 - 10, 15);
        y = 75;
    }
    place(StaffControl::MidiNote, 0, y, W / 2, 30);
    if (sound)
        place(StaffControl::VolumeCaption, W / 2, y, W / 2, 30);
    separator(y + 24);
    if (has(7)) {
        place(StaffControl::InstrumentHeader, 1, y + 26, W, 60);
        separator(y + 86);
        place(StaffControl::InstrumentTable, 0, y + 87, W, 75);
        separator(y + 162);
        // Steps past the header, the table and their separators: from y = 75 the last separator
        // stands at 237 and the next group starts at 240.
        y += 165;
    } else {
        // Only the separator at y + 24 was drawn, so the cursor just clears that line.
        y += 26;
    }
    if (has(8)) {
        place(StaffControl::LinesCaption, 10, y, W / 2, 30);
        place(StaffControl::FiveLines, W / 4, y, W / 4, 25);
        place(StaffControl::OneLine, W / 2 + 10, y, W / 4, 25);
        place(StaffControl::NoLines, Scaled(0.75, W), y, W / 4, 25);
        y += 25;
    }
    if (has(9)) {
        place(StaffControl::ConnectBarlines, 10, y, W - 20, 24);
        // Feature 31 is asked only inside the bar line group, so its refusal counts toward the
        // note only when feature 9 is offered.
        if (has(31))
            place(StaffControl::StaffConnections, Scaled(0.66, W), y, W / 3 - 10, 25);
        y += 25;
        place(StaffControl::ConnectAtLineEnds, 10, y, W - 20, 24);
    }
    if (has(10)) {
        place(StaffControl::HideTextControls, W / 2 + 30, y, W / 2, 25);
        y += 25;
    }
    if (has(11))
        place(StaffControl::HideStaff, 10, y, W / 2, 25);
    if (has(12)) {
        place(StaffControl::EditLock, W / 2 + 30, y, W / 2, 25);
        y += 25;
    }
    if (has(13)) {
        place(StaffControl::MeasureNumbers, 10, y, W - 20, 25);
        y += 25;
    }
    if (has(14)) {
        place(StaffControl::NoLabels, 10, y, W / 5, 25);
        place(StaffControl::MoveableDo, W / 5, y, W / 5, 25);
        place(StaffControl::FixedDo, 2 * W / 5 + 14, y, W / 5, 25);
        place(StaffControl::DegreeNumbers, 3 * W / 5, y, W / 5, 25);
        place(StaffControl::PitchNames, 4 * W / 5, y, W / 5, 25);
        y += 25;
    }
    if (has(15)) {
        place(StaffControl::ExampleStaff, 10, y, W / 3, 25);
        place(StaffControl::StudentStaff, W / 3, y, W / 3, 25);
        place(StaffControl::PlaysWithStudent, 2 * W / 3, y, W / 3, 25);
        separator(y + 30);
        y += 32;
    }
    if (has(16)) {
        place(StaffControl::NotationTypes, 0, y, W, 60);
        separator(y + 60);
        y += 70;
    }
    if (has(17)) {
        place(StaffControl::TranspositionText, 10, y, Scaled(0.6, W), 30);
        place(StaffControl::ChangeTransposition, Scaled(0.6, W), y - 3, Scaled(0.35, W), 25);
        separator(y + 26);
        y += 31;
    }
    if (has(18)) {
        place(StaffControl::Transforms, 10, y, W - 20, 25);
        y += 30;
    }

    // The commands, two to a row; a row ends after its right-hand command,
    // after the accidentals row and after "Autostem this staff".
    const auto left = [&](StaffControl control) { place(control, 10, y, W / 2 - 10, 25); };
    // Both helpers capture y by reference, so a right-hand command lands on the row of the
    // left-hand one before it and then opens the next row. At a width of 320 the left spans 10 to
    // 160 and the right 165 to 310.
    const auto right = [&](StaffControl control) {
        place(control, W / 2 + 5, y, W / 2 - 15, 25);
        y += 30;
    };
    if (has(19))
        left(StaffControl::Merge);
    if (has(20))
        right(StaffControl::Duplicate);
    if (has(21))
        left(StaffControl::AddStaff);
    if (has(22))
        right(StaffControl::DeleteStaff);
    // Three track controls share the right half here, so the row is placed by hand and has to
    // advance y itself.
    if (has(23)) {
        left(StaffControl::Extract);
        place(StaffControl::AllTracks, W / 2 + 5, y, W / 5, 25);
        place(StaffControl::OneTrack, Scaled(0.72, W), y, W / 5, 25);
        place(StaffControl::TrackStepper, Scaled(0.87, W), y, 30, 25);
        y += 30;
    }
    if (has(24))
        left(StaffControl::ResetPositions);
    if (has(25))
        right(StaffControl::RemoveBarlines);
    const bool accidentals = has(26);
    // Asked before the test of accidentals, so a refusal is recorded even when that row is not
    // built. The label button has no row of its own and appears only beside Reinterpret.
    const bool labelCommand = has(27);
    if (accidentals) {
        left(StaffControl::Reinterpret);
        if (labelCommand)
            place(StaffControl::EditLabel, W / 2 + 5, y, W / 2 - 15, 25);
        y += 30;
    }
    if (has(28))
        left(StaffControl::Autobeam);
    if (has(29))
        right(StaffControl::Autobar);
    if (has(30)) {
        left(StaffControl::Autostem);
        y += 30;
    }
    // Must come after the last call of has, since leftOut is complete only then. The songwriting
    // edition never shows the note.
    if (leftOut && edition != kSongwritingEdition) {
        place(StaffControl::LeftOutNote, 0, y, W, 30);
        y += 30;
    }
    // Leaves 50 below the last row for the hint, which starts 6 under the cursor: y = 763 gives a
    // height of 813 and a hint at 769.
    layout.height = y + 50;
    place(StaffControl::EscHint, 0, layout.height - 44, W, 15);
    return layout;
}

// ---- texts -------------------------------------------------------------------------------------

std::wstring StaffTranspositionText(int32_t transposition)
{
    // Added in 64 bits because a transposition near the 32-bit limits would overflow. The clamp
    // then cuts to half the 32-bit range, which leaves the naming functions room to calculate. A
    // transposition of 0 gives 180, named C4.
    const int64_t sounding = int64_t{kMiddleC} + transposition;
    const auto pitch = static_cast<int32_t>(std::clamp<int64_t>(sounding, INT32_MIN / 2, INT32_MAX / 2));
    // A code below the lowest note has no name: its octave alone, never a fault.
    const std::wstring name = PitchNameWithOctaveW(pitch);
    return L"Transposition: C4 sounds as " + (name.empty() ? std::to_wstring(ScientificOctave(pitch)) : name);
}

// ---- the staff panel ---------------------------------------------------------------------------

StaffInfoController::StaffInfoController(StaffFinder findStaff, int32_t edition)
    : m_find_staff(std::move(findStaff)), m_edition(edition)
{
}

// A controller built with an empty finder behaves as if there were no staff; calling the empty
// function would throw.
CantavoCore::Staff* StaffInfoController::staff() const { return m_find_staff ? m_find_staff() : nullptr; }

// Static, so that the transposition controller can use it without a staff panel. It does nothing
// when play is not paused.
void StaffInfoController::stopPausedPlay()
{
    if (::PlayBarPaused())
        ::PressStop();
}

// The undo step has to be taken before the edit, or Undo would return to the edited staff; the
// stamp and the notice follow so that they cover the new state. Only the sound and volume setters
// pass markChanged as true. A false answer means that there was no staff and the edit never ran.
bool StaffInfoController::change(bool markChanged, const std::function<void(CantavoCore::Staff&)>& edit)
{
    CantavoCore::Staff* s = staff();
    if (!s)
        return false;
    // Every option is kept in the song file: each change is an Undo step.
    PanelUndo::BeforeChange(s->song);
    edit(*s);
    // Undo brings back the staff as it was.
    s->StampModificationTime();
    // A staff without a song is still edited and announced; only the song's own mark is skipped.
    if (CantavoCore::Song* song = s->song) {
        if (markChanged)
            song->MarkChanged();
    }
    s->NotifyChanged();
    return true;
}

bool StaffInfoController::setSoundOn(bool on)
{
    // Runs before the staff is looked up, so a paused play is stopped even when nothing changes
    // afterwards.
    stopPausedPlay();
    CantavoCore::Staff* s = staff();
    if (!s)
        return false;
    // The value is already there: answer true, as false is kept for a missing staff, and leave no
    // empty undo step.
    if ((s->soundOn != 0) == on)
        return true;
    return change(true, [on](CantavoCore::Staff& staff) { staff.SetSoundOn(on); });
}

bool StaffInfoController::setVolume(int32_t volume)
{
    stopPausedPlay();
    CantavoCore::Staff* s = staff();
    if (!s)
        return false;
    if (s->volume == volume)
        return true;
    return change(true, [volume](CantavoCore::Staff& staff) { staff.SetVolume(static_cast<uint32_t>(volume)); });
}

bool StaffInfoController::setLineCount(int32_t count)
{
    return change(false, [count](CantavoCore::Staff& staff) { staff.SetLineCount(count); });
}

int32_t StaffInfoController::toggleConnectBarlines()
{
    int32_t mode = -1;
    change(false, [&mode](CantavoCore::Staff& staff) {
        // Any mode but 0 goes to 0, so 2 and 1 both become 0, and 0 becomes 2. From mode 1 this
        // box therefore takes over from the other one.
        staff.barConnection = staff.barConnection == 0 ? 2 : 0;
        staff.ApplyBarlineConnection();
        mode = staff.barConnection;
    });
    // The mode is still -1 when the edit did not run, and then the page images are left alone.
    if (mode >= 0)
        ::InvalidateNotationPageImages();
    return mode;
}

int32_t StaffInfoController::toggleConnectAtLineEnds()
{
    int32_t mode = -1;
    change(false, [&mode](CantavoCore::Staff& staff) {
        // The counterpart for mode 1: 0 and 2 both become 1, and 1 becomes 2. As both boxes share
        // one field, they can never be on together.
        staff.barConnection = staff.barConnection == 1 ? 2 : 1;
        staff.ApplyBarlineConnection();
        mode = staff.barConnection;
    });
    if (mode >= 0)
        ::InvalidateNotationPageImages();
    return mode;
}

bool StaffInfoController::toggleHideTextControls()
{
    return change(false, [](CantavoCore::Staff& staff) { staff.hideTextControls = staff.hideTextControls ? 0 : 1; });
}

bool StaffInfoController::toggleHideStaff()
{
    // The exclusive or flips this one bit and keeps the others: options of 0x81 become 0x01, and
    // the next call restores 0x81.
    return change(false, [](CantavoCore::Staff& staff) { staff.options ^= kHiddenStaffBit; });
}

bool StaffInfoController::toggleEditLock()
{
    const CantavoCore::Activity* activity = ::GetCurrentActivity();
    // The special rule needs both the counterpoint edition and a current activity in the locked
    // staff set; otherwise locking affects this staff alone.
    const bool cantusFirmus =
        m_edition == kCounterpointEdition && activity && activity->IsInLockedStaffSet();
    return change(false, [cantusFirmus](CantavoCore::Staff& staff) {
        // Tested first, so a locked staff is simply unlocked under either rule, without a call
        // here that clears its label. When locking a cantus firmus, the song-wide unlock and label
        // clearing must precede this staff's own lock and label, or they could wipe out what was
        // just set.
        if (staff.IsEditLocked()) {
            staff.UnlockEditing();
        } else if (cantusFirmus && staff.song) {
            // One cantus firmus: the other staves are unlocked and unlabelled.
            staff.song->UnlockAllStaves();
            staff.song->ClearStaffLabels();
            staff.LockEditing();
            staff.SetLabel(L"c.f.");
        } else {
            staff.LockEditing();
        }
    });
}

bool StaffInfoController::toggleMeasureNumbers()
{
    const bool done =
        change(false, [](CantavoCore::Staff& staff) { staff.showMeasureNumbers = staff.showMeasureNumbers ? 0 : 1; });
    if (done)
        ::InvalidateNotationPageImages();
    return done;
}

bool StaffInfoController::setLabelling(int32_t mode)
{
    return change(false, [mode](CantavoCore::Staff& staff) { staff.SetLabelling(mode); });
}

bool StaffInfoController::choseExampleStaff()
{
    return change(false, [](CantavoCore::Staff& staff) {
        // One flag is cleared before the other is set, so a staff is never left as both example
        // and student. Choosing the same role twice changes no flag.
        staff.flags &= ~CantavoCore::kStaffStudent;
        staff.flags |= CantavoCore::kStaffExample;
    });
}

bool StaffInfoController::choseStudentStaff()
{
    return change(false, [](CantavoCore::Staff& staff) {
        staff.flags &= ~CantavoCore::kStaffExample;
        staff.flags |= CantavoCore::kStaffStudent;
    });
}

bool StaffInfoController::togglePlaysWithStudent()
{
    return change(false, [](CantavoCore::Staff& staff) { staff.flags ^= kPlaysWithStudentBit; });
}

bool StaffInfoController::setNotationType(int32_t type)
{
    stopPausedPlay();
    // Playback reads no notation type: the song is only unsaved.
    return change(false, [type](CantavoCore::Staff& staff) {
        // The type has to be stored before the glyphs are refreshed, or the notes would be
        // refreshed for the old type.
        staff.SetNotationType(type);
        staff.RefreshNoteGlyphs();
    });
}

bool StaffInfoController::hidden(const CantavoCore::Staff& staff) { return (staff.options & kHiddenStaffBit) != 0; }

// Never below 1, so a staff whose highest voice is 0 still counts one track; 3 stays 3.
int32_t StaffInfoController::trackCount(const CantavoCore::Staff& staff) { return std::max(1, staff.highestVoice); }

bool StaffInfoController::mergeEnabled(const CantavoCore::Staff& staff)
{
    return staff.song && staff.song->staves.size() >= 2;
}

// ---- commands ----------------------------------------------------------------------------------

bool StaffInfoController::mergeStaves()
{
    stopPausedPlay();
    CantavoCore::Staff* s = staff();
    if (!s || !s->song)
        return false;
    // True tells that the merge was begun, not that it is finished; no undo state is saved here.
    s->song->BeginStaffMerge(s);
    return true;
}

bool StaffInfoController::queueStaffTask(int32_t task)
{
    stopPausedPlay();
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    // The staff is only checked to exist. The activity receives the task number alone, so the task
    // has to find its staff itself.
    if (!activity || !staff())
        return false;
    activity->QueueTask(task);
    return true;
}

bool StaffInfoController::extractPart(int32_t track)
{
    stopPausedPlay();
    CantavoCore::Staff* s = staff();
    if (!s)
        return false;
    // A negative track becomes 0 and so means every track; without the limit the unsigned cast
    // would make it a huge number.
    s->ExtractPart(static_cast<uint32_t>(std::max(0, track)));
    return true;
}

bool StaffInfoController::interpretAccidentals()
{
    stopPausedPlay();
    CantavoCore::Staff* s = staff();
    if (!s || !s->song)
        return false;
    // Saved before the music changes, so that Undo returns to the old spelling. The layout is then
    // redone before the refresh, which would otherwise show old positions.
    s->song->SaveUndoState();
    s->InterpretAccidentals();
    s->song->RelayoutAll();
    s->song->Refresh();
    return true;
}

bool StaffInfoController::autobeam()
{
    stopPausedPlay();
    CantavoCore::Staff* s = staff();
    if (!s || !s->song)
        return false;
    s->song->SaveUndoState();
    s->Autobeam();
    // Unlike the accidental, bar and stem commands, this one refreshes without calling
    // RelayoutAll.
    s->song->Refresh();
    return true;
}

bool StaffInfoController::autobar()
{
    stopPausedPlay();
    CantavoCore::Staff* s = staff();
    if (!s || !s->song)
        return false;
    s->song->SaveUndoState();
    s->Autobar();
    // Set ahead of RelayoutAll, so the flag is already in place when the layout runs.
    s->song->layout.relayoutAgain = 1;
    s->song->RelayoutAll();
    s->song->Refresh();
    return true;
}

bool StaffInfoController::autostem()
{
    stopPausedPlay();
    CantavoCore::Staff* s = staff();
    if (!s || !s->song)
        return false;
    s->song->SaveUndoState();
    s->Autostem();
    s->song->layout.relayoutAgain = 1;
    s->song->RelayoutAll();
    s->song->Refresh();
    return true;
}

// ---- the panels of one staff -------------------------------------------------------------------

StaffPanelController::StaffPanelController(CantavoCore::Song* song, int32_t staffId)
    : SongPanelController(song), m_staff_id(staffId)
{
}

// Searches by id on each call, because an undo or a deletion can leave an earlier pointer invalid.
// Null entries in the list are skipped, and the first match wins.
CantavoCore::Staff* StaffPanelController::find() const
{
    CantavoCore::Song* s = song();
    if (!s)
        return nullptr;
    for (CantavoCore::Staff* each : s->staves)
        if (each && each->staffId == m_staff_id)
            return each;
    return nullptr;
}

// Uses find and not staff, which would first ask IsAlive, the base class's own test.
bool StaffPanelController::StillValid() const { return find() != nullptr; }

CantavoCore::Staff* StaffPanelController::staff() const { return IsAlive() ? find() : nullptr; }

// The lambda holds the caller's edit by reference, so WriteBack has to run it before this method
// returns. The staff is looked up again inside, at the moment of the edit, and is stamped only
// when it was found.
bool StaffPanelController::edit(unsigned steps, const std::function<void(CantavoCore::Staff&)>& change)
{
    return WriteBack(steps, [this, &change] {
        if (CantavoCore::Staff* s = find()) {
            change(*s);
            // Undo brings back the staff as it was.
            s->StampModificationTime();
        }
    });
}

// ---- brackets and braces -----------------------------------------------------------------------

int32_t StaffConnectionsController::shownChoice() const
{
    const CantavoCore::Staff* s = staff();
    const uint32_t word = s ? s->connections : 0;
    // The lowest mark wins when several are set: a word of 12 holds bits 2 and 3 and shows choice
    // 1. Without a staff the word is 0 and the answer 4.
    for (int32_t choice = 0; choice < 4; ++choice)
        if (word & kMarks[choice])
            return choice;
    return 4;
}

bool StaffConnectionsController::choose(int32_t choice)
{
    return edit(kUnsaved | kRefresh, [choice](CantavoCore::Staff& staff) {
        // Read now: other bits may have changed since the panel opened.
        uint32_t word = staff.connections;
        // Every mark is cleared first, so at most one remains. With a word of 0x25, choice 0
        // clears bit 2 and sets bit 1, giving 0x23; any choice outside 0 to 3 only clears.
        for (uint32_t mark : kMarks)
            word &= ~mark;
        if (choice >= 0 && choice < 4)
            word |= kMarks[choice];
        staff.connections = word;
    });
}

// ---- the staff label ---------------------------------------------------------------------------

StaffLabelController::StaffLabelController(CantavoCore::Song* song, int32_t staffId)
    : StaffPanelController(song, staffId)
{
    // The size is copied once, here. Without a staff the member keeps its default of 24.
    if (const CantavoCore::Staff* s = staff())
        m_font_size = s->labelFontSize;
}

std::wstring StaffLabelController::text() const
{
    const CantavoCore::Staff* s = staff();
    return s ? s->label : std::wstring();
}

bool StaffLabelController::blue() const
{
    const CantavoCore::Staff* s = staff();
    return s && static_cast<uint16_t>(s->labelStyle) == kBlue;
}

bool StaffLabelController::repeats() const
{
    const CantavoCore::Staff* s = staff();
    return s && s->repeatLabel != 0;
}

bool StaffLabelController::toggleRepeat()
{
    return edit(kUnsaved, [](CantavoCore::Staff& staff) { staff.repeatLabel ^= 1; });
}

bool StaffLabelController::toggleBlue()
{
    return edit(kUnsaved | kRefresh, [](CantavoCore::Staff& staff) {
        // Any style other than blue turns blue, and blue turns dark gray, so a third style does
        // not come back after two toggles.
        staff.labelStyle = static_cast<int16_t>(static_cast<uint16_t>(staff.labelStyle) == kBlue ? kDarkGray : kBlue);
    });
}

bool StaffLabelController::setFontSize(int32_t size)
{
    // Sizes outside the limits are moved to the nearest one: 60 becomes 48 and 2 becomes 6.
    const int32_t clamped = std::clamp(size, kMinimumSize, kMaximumSize);
    const bool done =
        edit(kUnsaved | kRefresh, [clamped](CantavoCore::Staff& staff) { staff.labelFontSize = static_cast<int16_t>(clamped); });
    // Remembered only after the staff took it, so the panel does not show a size that was never
    // stored.
    if (done)
        m_font_size = clamped;
    return done;
}

bool StaffLabelController::apply(const std::wstring& text)
{
    const std::wstring kept = ItemPanels::CutToUtf16Units(text, kMaximumLength);
    const int32_t size = m_font_size;
    return edit(kUnsaved | kRefresh, [&kept, size](CantavoCore::Staff& staff) {
        // Writes the size remembered by the panel, which replaces one the staff may have been
        // given elsewhere since. An empty text skips this, so removing a label leaves its size
        // alone.
        if (!kept.empty())
            staff.labelFontSize = static_cast<int16_t>(size);
        staff.SetLabel(kept);
    });
}

// ---- the staff transposition -------------------------------------------------------------------

int32_t StaffTranspositionController::positionOf(int32_t transposition)
{
    // Only an exact match counts: -31 is position 5, while 5 is not in the table and gives 9. That
    // is also the position of 0, so the slider alone cannot tell an unlisted value from no
    // transposition.
    for (int32_t position = 0; position < kPositions; ++position)
        if (kTranspositions[position] == transposition)
            return position;
    return kNone;
}

int32_t StaffTranspositionController::position() const
{
    const CantavoCore::Staff* s = staff();
    return positionOf(s ? s->transposition : 0);
}

std::wstring StaffTranspositionController::tickLabel(int32_t position)
{
    if (position < 0 || position >= kPositions)
        return {};
    // The sum is the pitch a written C4 sounds as: position 0 gives 180 - 69 = 111 and position 17
    // gives 180 + 108 = 288.
    return PitchNameWithOctaveW(kMiddleC + kTranspositions[position]);
}

bool StaffTranspositionController::setPosition(int32_t position)
{
    StaffInfoController::stopPausedPlay();
    // A position out of range takes the first entry, which is -69, and not the neutral 0 at
    // position 9.
    const int32_t transposition = position >= 0 && position < kPositions ? kTranspositions[position] : kTranspositions[0];
    // The next playback sounds it, and the song file keeps it.
    return edit(kUnsaved | kMarkChanged, [transposition](CantavoCore::Staff& staff) { staff.transposition = transposition; });
}

} // namespace OptionPanels
