#include "playback/PlayRecord.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore {

PlayRecord::PlayRecord() = default;

PlayRecord::~PlayRecord()
{
    ClearEvents();
}

void PlayRecord::SetPatternMode(bool on, ChordObject* chord)
{
    patternMode = on;
    patternChord = on ? chord : nullptr;
}

void PlayRecord::ClearEvents()
{
    for (PlayEvent* first : m_slots) {
        while (first) {
            PlayEvent* next = first->next;
            delete first;
            first = next;
        }
    }
    m_slots.clear();
    currentSlot = 0;
}

PlayEvent* PlayRecord::GetEventsAt(int32_t slot) const
{
    if (slot < 0 || slot >= GetSlotCount())
        return nullptr;
    return m_slots[static_cast<size_t>(slot)];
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

int32_t PlayRecord::Build(Song* song, int32_t mode)
{
    ClearEvents();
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
            const uint32_t time = static_cast<uint32_t>(std::max(0, table.GetElapsedMsForPlay(head->beatNumber, offset, startBeat)));
            const int32_t ms = table.GetLengthMs(head->beatNumber, offset, ticks);
            end = std::max<int64_t>(end, int64_t{time} + ms);
            for (StaffItem* item = head; item; item = item->GetNextInChord()) {
                if (item->kind == kStaffItemNote && item->GetPitch() == 0)
                    continue;
                auto* event = new PlayEvent;
                event->kind = item->kind == kStaffItemNote ? kPlayEventNoteOn : kPlayEventRest;
                event->instrument = static_cast<int16_t>(staff->instrument);
                event->x = item->layoutX;
                event->item = patternMode ? nullptr : item;
                event->staff = patternMode ? nullptr : staff;
                event->pitch = static_cast<int16_t>(item->kind == kStaffItemNote ? item->GetPitch() : 0);
                event->time = time;
                event->length = ms;
                event->channel = channel;
                AddToSlot(event);
                // A note tied on keeps sounding into the next: it ends there.
                // Otherwise it sounds its length less the least articulation
                // gap, 1 ms, so that it ends before the next note starts.
                if (event->kind == kPlayEventNoteOn && !item->IsTiedForward()) {
                    auto* off = new PlayEvent(*event);
                    off->kind = kPlayEventNoteOff;
                    off->next = nullptr;
                    off->time = time + static_cast<uint32_t>(std::max(ms - 1, 0));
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
        last->time = static_cast<uint32_t>(end);
        m_slots.push_back(last);
    }
    length = static_cast<int32_t>(end);
    return length;
}

void PlayRecord::Stop() { halted = true; }

} // namespace CantavoCore
