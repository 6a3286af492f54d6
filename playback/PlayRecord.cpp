#include "playback/PlayRecord.h"

#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/PlayRecordLock.h"
#include "playback/PlayEvent.h"

namespace CantavoCore {

PlayRecord::PlayRecord() = default;

PlayRecord::~PlayRecord()
{
    for (PlayEvent* chain : m_slots) {
        while (chain) {
            PlayEvent* following = chain->next;
            delete chain;
            chain = following;
        }
    }
}

void PlayRecord::SetPatternMode(bool on, ChordObject* chord)
{
    patternMode = on;
    patternChord = on ? chord : nullptr;
}

int32_t PlayRecord::Build(Song* from, int32_t mode)
{
    song = from;
    playMode = mode;
    length = 0;
    return length;
}

void PlayRecord::Stop() { halted = true; }

// ---- recording and the live-input follower ---------------------------------------

void PlayRecord::InitClickIntervals()
{
    if (!song)
        return;
    MeterDefinition meter;
    song->GetMeterAt(1, &meter);
    meter = ValidMeterOr44(meter);
    const int32_t period = song->GetTempoAt(1) * meter.beatValueIn64ths / 16;
    beatPeriod = period > 0 ? period : 1;
}

void PlayRecord::StopRunning()
{
    halted = true;
    ReleaseHangingNotes();
}

void PlayRecord::AppendSlot(PlayEvent* chain)
{
    for (PlayEvent* event = chain; event; event = event->next)
        event->liveMode = playMode >= 8;
    m_slots.push_back(chain);
}

PlayEvent* PlayRecord::GetEventsAt(int32_t slot) const
{
    if (slot < 0 || slot >= GetSlotCount())
        return nullptr;
    return m_slots[static_cast<size_t>(slot)];
}

PlayEvent* PlayRecord::GetCurrentEvents() const { return halted ? nullptr : GetEventsAt(currentSlot); }

void PlayRecord::SetCurrentSlot(int32_t slot)
{
    currentSlot = slot;
    if (PlayEvent* first = GetEventsAt(slot); first && !halted)
        nextEventTime = first->time;
}

void PlayRecord::SkipToNextNoteSlot()
{
    for (int32_t slot = currentSlot < 0 ? 0 : currentSlot; slot < GetSlotCount(); ++slot)
        for (PlayEvent* event = GetEventsAt(slot); event; event = event->next)
            if (event->kind == kPlayEventNoteOn) {
                SetCurrentSlot(slot);
                return;
            }
}

void PlayRecord::ResetClock()
{
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    countInMs = 0;
    nextEventTime = 0;
    playTime = 0;
}

void PlayRecord::Seek(int32_t ms)
{
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    playTime = ms;
}

void PlayRecord::PlayEventAt(PlayEvent* chordEvent, int32_t ms)
{
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    playTime = ms;
    // The chord symbol's pattern sounds through the engine that plays
    // records; what the record keeps is that it was started.
    if (chordEvent)
        ++playedChordEvents;
}

void PlayRecord::ReleaseNotesThroughSlot(int32_t slot)
{
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    for (int32_t s = currentSlot < 0 ? 0 : currentSlot; s <= slot && s < GetSlotCount(); ++s)
        for (PlayEvent* event = GetEventsAt(s); event; event = event->next)
            if (event->kind == kPlayEventNoteOff && event->noteOn && event->noteOn->handle != 0) {
                NoteOffChannel(event->noteOn->handle, event->noteOn->instrument, event->noteOn->channel);
                event->noteOn->handle = 0;
            }
}

void PlayRecord::StopSoundingNotes()
{
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    for (SoundingNote& note : soundingNotes)
        if (note.handle != 0) {
            NoteOffChannel(note.handle, note.instrument, note.channel);
            note = SoundingNote{};
        }
}

void PlayRecord::ReleaseHangingNotes()
{
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    for (const SoundingNote& note : hangingNotes)
        NoteOffChannel(note.handle, note.instrument, note.channel);
    hangingNotes.clear();
}

bool PlayRecord::AddSoundingNote(int32_t handle, int32_t instrument, int32_t channel)
{
    std::lock_guard<std::mutex> guard(GetPlayRecordLock());
    for (SoundingNote& note : soundingNotes)
        if (note.handle == 0) {
            note = SoundingNote{handle, instrument, channel};
            return true;
        }
    return false;
}

int32_t PlayRecord::NoteOn(int32_t pitch, int32_t velocity, int32_t channel, int32_t cents, int32_t instrument)
{
    AppEngine::MidiResource* synth = ::GetMusicSynth();
    if (!synth || pitch <= 0)
        return 0;
    return static_cast<int32_t>(
        synth->StartNote(PitchToMidiNote(static_cast<uint16_t>(pitch)), velocity, cents, instrument, channel));
}

void PlayRecord::NoteOffChannel(int32_t handle, int32_t instrument, int32_t channel)
{
    if (AppEngine::MidiResource* synth = ::GetMusicSynth(); synth && handle != 0)
        synth->StopChannelNote(static_cast<uint32_t>(handle), instrument, channel);
}

} // namespace CantavoCore
