#include "framework/bridge/CoreHub.h"

// Objects of subsystems that are not part of the program yet (melody
// description, file handler, sampler, MIDI handler, dispatch timers) are
// absent: their getters answer null and the setters that copy into them
// keep nothing, which is what the bridge answers without a receiver.

void CoreHub::SetMelodyDescription(MelodyDescription* /*description*/) {}

void CoreHub::GetMelodyDescription(MelodyDescription* /*out*/) {}

FileHandler* CoreHub::GetFileHandler()
{
    return m_fileHandler;
}

void CoreHub::SetCurrentSong(CantavoCore::Song* song)
{
    m_currentSong = song;
    if (song) {
        // The right panel follows the song on show: its undo state and tempo.
        ResetUndoRedo();
        RightPanelInitTempo(song);
    }
}

AppEngine::Timer* CoreHub::GetActivityTaskTimer()
{
    return nullptr;
}

void CoreHub::SetPitchOffset(int32_t offset)
{
    // Only a whole step down is offered; anything else means no offset.
    m_pitchOffset = (offset == 0 || offset == -1) ? offset : 0;
}

AppEngine::MidiResource* CoreHub::GetMusicSynth()
{
    return m_musicSynth;
}

ExternalMIDI* CoreHub::GetMIDIHandler()
{
    return m_midiHandler;
}

void CoreHub::SetSongGMInstruments(CantavoCore::Song* /*song*/)
{
    // Nothing is sent without a MIDI handler.
    if (!GetMIDIHandler())
        return;
}

void CoreHub::SetStaffItemClipboard(CantavoCore::StaffItem* first)
{
    m_staffItemClipboard = first;
}

void CoreHub::SetChordItemClipboard(CantavoCore::ChordObject* first)
{
    m_chordItemClipboard = first;
}

void CoreHub::SetTextItemClipboard(CantavoCore::TextItem* first)
{
    m_textItemClipboard = first;
}

void CoreHub::PressPlayBarStopButton()
{
    PressStop();
}

void CoreHub::SetOrvellesAccount(const std::wstring& /*account*/)
{
    // The account is not kept.
}
