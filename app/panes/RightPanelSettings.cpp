// The right panel's playback settings: tempo, metronome, divided beats, beat
// markers and the metronome's volume. A change the user makes to a value the
// song file keeps leaves the current song with a change to save; a value the
// core only shows (a song's own switch as it is opened) marks nothing.

#include "app/panes/RightPanel.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/system/PlayRecordLock.h"
#include "playback/PlayRecord.h"
#include "ui/widgets/OSXButton.h"

void RightPanel::setTempoQNotesPerMinute(int32_t q)
{
    if (q < kMinQNotesPerMinute || q > kMaxQNotesPerMinute)
        return;
    m_tempo_qnotes_per_minute = q;
    m_tempo_msecs_per_qnote = 60000 / q;
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->SetTempoPeriod(m_tempo_msecs_per_qnote);
}

void RightPanel::setTempoMSecsPerQNote(int32_t msecs)
{
    if (msecs < kMinTempoPeriod || msecs > kMaxTempoPeriod)
        return;
    m_tempo_msecs_per_qnote = msecs;
}

void RightPanel::initTempo(CantavoCore::Song* song)
{
    if (!song)
        return;
    setTempoMSecsPerQNote(song->playback.tempoPeriod);
    m_use_divided_ticks = song->playback.dividedTicksOn != 0;
}

void RightPanel::showMetronomeState(bool on)
{
    m_use_metronome = on;
    ::SetMetronomeOnForPlayState(on);
    m_tempo_button->setSelected(on);
    m_tempo_button->update();
}

void RightPanel::SetMetronomeState(bool on) { showMetronomeState(on); }

void RightPanel::setMetronomeState(bool on)
{
    showMetronomeState(on);
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    const uint8_t value = on ? 1 : 0;
    if (song->playback.metronomeOn.exchange(value) != value)
        song->unsaved = 1;
    song->MarkChanged();
}

void RightPanel::setDividedTicksState(bool on)
{
    m_use_divided_ticks = on;
    if (CantavoCore::Song* song = ::GetCurrentSong()) {
        song->playback.dividedTicksOn = on ? 1 : 0;
        song->MarkChanged();
    }
}

void RightPanel::setBeatMarkersState(bool on)
{
    m_show_beat_markers = on;
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song)
        return;
    if (song->AreBeatMarkersShown() != on)
        song->unsaved = 1;
    song->SetShowBeatMarkers(on);
    song->Refresh();
}

void RightPanel::setMetronomeVolume(int32_t volume)
{
    m_metronome_volume = volume;
    CantavoCore::Song* song = ::GetCurrentSong();
    if (!song || !song->playback.cachedPlayRecord)
        return;
    // A play tick may be reading the record.
    PlayLockGuard lock;
    song->playback.cachedPlayRecord->clickVelocity = volume;
}
