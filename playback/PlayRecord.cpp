#include "playback/PlayRecord.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/Pitch.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/PlayRecordLock.h"
#include "playback/PlayEvent.h"

#include <algorithm>

namespace CantavoCore {

PlayRecord::PlayRecord() = default;

PlayRecord::~PlayRecord() { ClearEvents(); }

void PlayRecord::SetPatternMode(bool on, ChordObject* chord)
{
    patternMode = on;
    patternChord = on ? chord : nullptr;
}

void PlayRecord::ClearEvents()
{
    for (PlayEvent* first : m_slots) {
        while (first) {
            PlayEvent* following = first->next;
            delete first;
            first = following;
        }
    }
    m_slots.clear();
    currentSlot = 0;
}

void PlayRecord::AddToSlot(PlayEvent* event)
{
    for (PlayEvent* first : m_slots) {
        if (first->time != event->time)
            continue;
        while (first->next)
            first = first->next;
        first->next = event;
        return;
    }
    m_slots.push_back(event);
}

int32_t PlayRecord::Build(Song* from, int32_t mode)
{
    ClearEvents();
    song = from;
    playMode = mode;
    length = 0;
    if (!song || !song->beatTable)
        return 0;
    displayFlags = song->playback.playDisplayFlags;
    BeatTable& table = *song->beatTable;
    const int32_t startBeat = std::max<int32_t>(song->playback.playFromBeat, 1);
    int64_t end = 0;
    for (Staff* staff : song->staves) {
        if (!staff->soundOn)
            continue;
        const int16_t channel = static_cast<int16_t>(staff->midiChannel < 16 ? staff->midiChannel : 0);
        for (StaffItem* head = staff->firstItem; head; head = head->GetNext()) {
            if (head->kind != kStaffItemNote && head->kind != kStaffItemRest)
                continue;
            if (head->beatNumber < 0)
                head->beatNumber = 0;
            if (head->beatNumber < startBeat)
                continue;
            const int32_t offset = head->GetBeatOffset();
            const int32_t ticks = head->GetDurationTicks();
            const int32_t time = std::max(0, table.GetElapsedMsForPlay(head->beatNumber, offset, startBeat));
            const int32_t ms = table.GetLengthMs(head->beatNumber, offset, ticks);
            end = std::max<int64_t>(end, int64_t{time} + ms);
            for (StaffItem* item = head; item; item = item->GetNextInChord()) {
                if (item->kind == kStaffItemNote && item->GetPitch() == 0)
                    continue;
                auto* event = new PlayEvent;
                event->kind = item->kind == kStaffItemNote ? kPlayEventNoteOn : kPlayEventRest;
                event->instrument = static_cast<int16_t>(staff->instrument);
                event->position = item->layoutX;
                event->item = patternMode ? nullptr : item;
                event->owner = patternMode ? nullptr : staff;
                event->pitch = static_cast<int16_t>(item->kind == kStaffItemNote ? item->GetPitch() : 0);
                event->time = time;
                event->length = static_cast<uint32_t>(std::max(ms, 0));
                event->channel = static_cast<uint8_t>(channel);
                AddToSlot(event);
                // A note tied on keeps sounding into the next: it ends there.
                // Otherwise it sounds its length less the least articulation
                // gap, 1 ms, so that it ends before the next note starts.
                if (event->kind == kPlayEventNoteOn && !item->IsTiedForward()) {
                    auto* off = new PlayEvent(*event);
                    off->kind = kPlayEventNoteOff;
                    off->next = nullptr;
                    off->time = time + std::max(ms - 1, 0);
                    off->noteOn = event;
                    AddToSlot(off);
                }
            }
        }
    }
    std::stable_sort(m_slots.begin(), m_slots.end(),
                     [](const PlayEvent* a, const PlayEvent* b) { return a->time < b->time; });
    if (!m_slots.empty()) {
        auto* last = new PlayEvent;
        last->kind = kPlayEventEnd;
        last->time = static_cast<int32_t>(end);
        m_slots.push_back(last);
    }
    length = static_cast<int32_t>(end);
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
