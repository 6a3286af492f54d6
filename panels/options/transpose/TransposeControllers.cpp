/*
 * Works out and carries out the staff, score and chord transpositions behind the panels. Each
 * calculation looks up its starting note, key or root in the song and hands it to `rules`, which
 * holds the user's direction, semitones and spelling between calls. Each apply calculates again
 * before the music changes, because the edit depends on `rules`, then passes the edit to WriteBack
 * as a callable along with the steps to take around it. The staff and chord versions calculate
 * once more afterwards, so the next step starts from the moved music.
 */
#include "panels/options/transpose/TransposeControllers.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"

#include <algorithm>

namespace OptionPanels {

using namespace ItemPanels;

namespace {

// A paused play stops before the music changes under it.
void StopPausedPlay()
{
    if (::PlayBarPaused())
        ::PressStop();
}

} // namespace

// ---- staff transforms ---------------------------------------------------------------------------

StaffTransformsController::StaffTransformsController(CantavoCore::Song* song, StaffFinder findStaff)
    : SongPanelController(song), m_find_staff(std::move(findStaff))
{
}

CantavoCore::Staff* StaffTransformsController::staff() const
{
    CantavoCore::Song* s = song();
    if (!IsAlive() || !s)
        return nullptr;
    // A finder that was given decides alone: when it returns null, the song's active staff is not
    // tried in its place.
    CantavoCore::Staff* found = m_find_staff ? m_find_staff() : s->activeStaff;
    // Only a staff of the panel's song is worked on.
    return std::find(s->staves.begin(), s->staves.end(), found) != s->staves.end() ? found : nullptr;
}

void StaffTransformsController::readOldKey(CantavoCore::Staff* staff)
{
    // Without a start item the key read last stays.
    if (CantavoCore::StaffItem* start = staff->GetTransformStartItem())
        start->GetKeyDefinition(&m_old_key);
}

void StaffTransformsController::calculateKey()
{
    CantavoCore::Staff* s = staff();
    if (!s)
        return;
    readOldKey(s);
    rules.Calculate(s->GetReferencePitch(), s, m_old_key);
}

bool StaffTransformsController::apply(const CantavoCore::StaffTransformChoice& choice)
{
    // Comes before the checks, so a paused play is stopped even when nothing is then applied.
    StopPausedPlay();
    if (!IsAlive())
        return WriteBack(0, nullptr); // closes the panel
    CantavoCore::Staff* s = staff();
    if (!s || !choice.Any())
        return false;
    // The staff is looked up afresh, so the active staff or its start note may differ from what
    // the rows last showed.
    calculateKey();
    // The notes change under playback: the play record is built again.
    const bool done = WriteBack(kUndoSnapshot | kMarkChanged | kRelayout | kRefresh,
                                [&] { CantavoCore::ApplyStaffTransforms(*s, rules, choice); });
    calculateKey();
    return done;
}

// ---- score transpose ----------------------------------------------------------------------------

ScoreTransposeController::ScoreTransposeController(CantavoCore::Song* song) : SongPanelController(song) {}

void ScoreTransposeController::calculateKey()
{
    CantavoCore::Song* s = song();
    if (!IsAlive() || !s)
        return;
    CantavoCore::StaffItem* note = s->GetActiveStaffFirstNote();
    if (!note)
        return;
    KeyDefinition key{0, 0, 0, 0};
    note->GetKeyDefinition(&key);
    // The note can be on a staff other than the active one, so its own staff goes to the rules
    // with it.
    rules.Calculate(note->GetPitch(), note->staff, key);
}

bool ScoreTransposeController::apply()
{
    CantavoCore::Song* s = song();
    return WriteBack(kUndoSnapshot | kMarkChanged | kRelayout | kRefresh, [&] {
        calculateKey();
        CantavoCore::TransposeScore(*s, rules);
    });
}

// ---- chord transpose ----------------------------------------------------------------------------

ChordTransposeController::ChordTransposeController(CantavoCore::Song* song) : SongPanelController(song) {}

void ChordTransposeController::calculateRoot()
{
    CantavoCore::Song* s = song();
    if (!IsAlive() || !s)
        return;
    // Without chord symbols the root counts as 0, so the rows can still be filled; apply() turns
    // that case away itself.
    const int root = s->chords.firstChord ? s->chords.firstChord->GetRoot() : 0;
    rules.Calculate(root, s->activeStaff, KeyDefinition{});
}

bool ChordTransposeController::apply()
{
    if (!IsAlive())
        return WriteBack(0, nullptr); // closes the panel
    calculateRoot();
    const int delta = rules.Interval();
    CantavoCore::Song* s = song();
    // Returning ahead of WriteBack keeps a move by 0 from taking an undo snapshot.
    if (delta == 0 || !s || !s->chords.firstChord)
        return false;
    // The chords sound in playback: the play record is built again.
    const bool done = WriteBack(kUndoSnapshot | kMarkChanged | kRefresh,
                                [&] { s->TransposeChords(static_cast<int16_t>(delta)); });
    calculateRoot();
    return done;
}

} // namespace OptionPanels
