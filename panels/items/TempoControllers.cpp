/*
 * Carries edits of the tempo, the metronome, tempo marks and chord pitches from a panel to the
 * song, the host callbacks and the live metronome. TempoSettingsController copies its starting
 * values once and then passes each change straight on. TempoChangeController keeps no copy: it
 * reads the item on each call and sends its three edits through WriteBack. ChordPitchesController
 * collects pitches in a working copy that reaches the chord in Apply, and it looks the chord up
 * again before each write because the chord may have gone in the meantime.
 */
#include "panels/items/TempoControllers.h"

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/music/PitchNames.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/Notation.h"
#include "panels/items/PanelUndo.h"
#include "platform/strings/Utf8.h"

#include <algorithm>

namespace ItemPanels {

// ---- tempo settings ----------------------------------------------------------------------------

namespace {

// An empty callback yields the type's zero value, 0 or false, where calling an empty std::function
// would throw.
template <class R>
R Read(const std::function<R()>& read)
{
    return read ? read() : R{};
}

template <class T>
void Store(const std::function<void(T)>& store, T value)
{
    if (store)
        store(value);
}

} // namespace

TempoSettingsController::TempoSettingsController(TempoSettingsHost host) : m_host(std::move(host))
{
    // The current song's tempo wins over the host's; the host is asked only when no song is open.
    const CantavoCore::Song* song = ::GetCurrentSong();
    m_tempo_setting = song ? song->GetTempoBPM() : Read(m_host.tempoQNotesPerMinute);
    m_metronome_volume = Read(m_host.metronomeVolume);
    m_metronome_on = Read(m_host.metronomeState);
    // The stored state, so that the metronome this panel starts agrees with the right panel.
    m_use_divided_ticks = Read(m_host.dividedTicksState);
    m_show_beat_markers = Read(m_host.beatMarkersState);
}

void TempoSettingsController::SlideTempo(int tempo) { SetTempo(tempo); }

// Only 0 and negative values are replaced: 0 becomes 60, while 1 goes through as 1.
void TempoSettingsController::StepTempo(int tempo) { SetTempo(tempo < 1 ? kStepperFallback : tempo); }

void TempoSettingsController::SetTempo(int tempo)
{
    m_tempo_setting = tempo;
    Store(m_host.setDefaultTempo, tempo);
    if (CantavoCore::Song* song = ::GetCurrentSong()) {
        // Has to come before SetTempoBPM, while the song still holds the old tempo.
        PanelUndo::BeforeChange(song);
        song->SetTempoBPM(tempo);
        song->MarkChanged();
        ::PressStop();
        // Playback is stopped first, so the play records and the activity's chord songs are
        // released only after that.
        song->ReleaseChordPlayRecords();
        if (CantavoCore::Activity* activity = ::GetCurrentActivity())
            activity->ReleaseChordPlaySongs();
    }
    // Runs with or without a song. The field, the song and the host all have the new tempo before
    // the metronome is told.
    Store(m_host.setTempoQNotesPerMinute, tempo);
    FollowWithLiveMetronome();
}

void TempoSettingsController::FollowWithLiveMetronome() const
{
    // The cast to unsigned would turn -1 into 4294967295, so negative volumes are raised to 0
    // first.
    const auto volume = static_cast<uint32_t>(std::max(m_metronome_volume, 0));
    const CantavoCore::Notation* notation = ::GetNotation();
    // A running metronome is only given the new values; with no notation, or with the metronome
    // off, it is started instead. A volume change therefore also starts a silent metronome.
    if (notation && notation->liveMetronome.on.load())
        ::NotationSetLiveMetronomeTempo(m_tempo_setting, volume, m_use_divided_ticks);
    else
        ::NotationStartLiveMetronome(m_tempo_setting, volume, m_use_divided_ticks);
}

void TempoSettingsController::ChangeVolume(int volume)
{
    m_metronome_volume = volume;
    Store(m_host.setMetronomeVolume, volume);
    FollowWithLiveMetronome();
}

void TempoSettingsController::ToggleMetronome(bool on)
{
    m_metronome_on = on;
    Store(m_host.setMetronomeState, on);
    // The activity keeps its own copy of the state as 1 or 0. This method makes no call to the
    // live metronome itself.
    if (CantavoCore::Activity* activity = ::GetCurrentActivity())
        activity->timers.savedMetronomeState = on ? 1 : 0;
}

void TempoSettingsController::ToggleDividedTicks(bool on)
{
    // Kept in the field as well, because the next tempo or volume change passes it to the
    // metronome again.
    m_use_divided_ticks = on;
    ::NotationSetDividedTicks(on);
    Store(m_host.setDividedTicksState, on);
}

void TempoSettingsController::ToggleBeatMarkers(bool on)
{
    m_show_beat_markers = on;
    Store(m_host.setBeatMarkersState, on);
}

// ---- tempo change ------------------------------------------------------------------------------

using CantavoCore::StaffItemPerformanceDirection;

TempoChangeController::TempoChangeController(CantavoCore::StaffItem* item) : ItemPanelController(item) {}

int TempoChangeController::Percent() const { return item() ? item()->GetTempoValue() : 0; }

int TempoChangeController::QNotesPerMinute(int percent) const
{
    const CantavoCore::Song* owner = song();
    // Without a song the base tempo handed over is 0.
    return StaffItemPerformanceDirection::QNotesPerMinute(owner ? owner->GetTempoBPM() : 0, percent);
}

int TempoChangeController::Beat()
{
    CantavoCore::StaffItem* change = IsAlive() ? item() : nullptr;
    if (!change)
        return 0;
    // The correction is written into the item, so a beat of -3 reads as 0 for everyone afterwards,
    // not just for this call.
    if (change->beatNumber < 0)
        change->beatNumber = 0;
    return change->beatNumber;
}

bool TempoChangeController::ShowsPercent() const
{
    return item() && (item()->flags & StaffItemPerformanceDirection::kTempoAsPercent);
}

bool TempoChangeController::IsPrinted() const
{
    return item() && (item()->flags & StaffItemPerformanceDirection::kPrinted);
}

bool TempoChangeController::SetPercent(int percent)
{
    // The item marks the song changed itself.
    return WriteBack(kUnsaved | kRefresh, [this, percent] { item()->SetTempoValue(percent); });
}

bool TempoChangeController::ChooseDisplay(bool asPercent, int percent)
{
    // The flag is set before SetTempoValue because the text is rebuilt there. The percent is
    // passed along even when the mark is to show quarter notes per minute.
    return WriteBack(kUnsaved | kRefresh, [this, asPercent, percent] {
        if (asPercent)
            item()->flags |= StaffItemPerformanceDirection::kTempoAsPercent;
        else
            item()->flags &= ~StaffItemPerformanceDirection::kTempoAsPercent;
        // Rebuilds the mark's text in the chosen form.
        item()->SetTempoValue(percent);
    });
}

bool TempoChangeController::ToggleNotPrinted()
{
    // Flips the bit instead of setting it, so a second call restores the first state. Unlike the
    // other two edits it does not ask for kRefresh.
    return WriteBack(kUnsaved, [this] { item()->flags ^= StaffItemPerformanceDirection::kPrinted; });
}

// ---- chord pitches -----------------------------------------------------------------------------

ChordPitchesController::ChordPitchesController(CantavoCore::ChordObject* chord, Locate locate, Alter alter)
    : m_current_chord(chord), m_locate(std::move(locate)), m_alter(std::move(alter))
{
    // Uses IsAlive and not Live, because onGone cannot be set yet during construction. A chord
    // that is already gone leaves the name empty and all six pitches 0.
    if (!IsAlive())
        return;
    m_name = chord->displayName;
    chord->GetPitches(m_chord_pitches.data());
}

bool ChordPitchesController::IsAlive() const
{
    // Asks m_locate before the chord is ever dereferenced, since the pointer may outlive the
    // chord. Once m_gone is set the answer stays false, even if a new chord later gets the same
    // address.
    return !m_gone && m_current_chord && m_locate && m_locate(m_current_chord).found;
}

CantavoCore::ChordObject* ChordPitchesController::Live()
{
    if (IsAlive())
        return m_current_chord;
    // The state is cleared before the callback, so code run by onGone already finds the chord
    // dead. Each later call to Live reports again, so the handler must bear repeated calls.
    m_gone = true;
    m_current_chord = nullptr;
    if (onGone)
        onGone();
    return nullptr;
}

std::wstring ChordPitchesController::PitchText(uint16_t code) { return PitchNameWithOctaveW(code); }

std::wstring ChordPitchesController::SetName(const std::wstring& name)
{
    const std::wstring kept = CutToUtf16Units(name, kMaxNameUnits);
    CantavoCore::ChordObject* chord = Live();
    // The cut name is still returned when the chord is gone, but m_name keeps its old value.
    if (!chord)
        return kept;
    CantavoCore::Song* song = m_locate(chord).song;
    PanelUndo::BeforeChange(song);
    m_name = kept;
    chord->SetDisplayName(Platform::Utf8FromWide(kept));
    // A chord in an activity's palette has no song, so there is nothing to stamp or refresh.
    if (song) {
        song->StampChordsChanged();
        song->Refresh();
    }
    return kept;
}

void ChordPitchesController::SetPitchText(int index, const std::wstring& text)
{
    // An index outside 0 to 5 is ignored. A valid one changes only the working copy, which Apply
    // writes out later.
    if (index < 0 || index >= static_cast<int>(m_chord_pitches.size()))
        return;
    m_chord_pitches[static_cast<std::size_t>(index)] =
        static_cast<uint16_t>(ParsePitchName(Platform::Utf8FromWide(text)));
}

bool ChordPitchesController::Apply(const std::wstring& name)
{
    CantavoCore::ChordObject* chord = Live();
    if (!chord)
        return false;
    PanelUndo::BeforeChange(m_locate(chord).song);
    m_name = CutToUtf16Units(name, kMaxNameUnits);
    chord->SetDisplayName(Platform::Utf8FromWide(m_name));
    chord->ReplacePitches(m_chord_pitches.data());
    // Runs last, so the callback receives a chord that already has the new name and pitches.
    if (m_alter)
        m_alter(*chord);
    return true;
}

} // namespace ItemPanels
