#pragma once
// One play run of a song: the events a play steps through, in numbered slots
// (a slot is a chain of events at one time, slots in ascending time). The
// full builder (repeats, endings, grace notes, articulation, clicks, chord
// patterns) and the stepping engine are not part of the program yet; Build
// makes the events that the song's readers of a record need: a note on and
// a note off for each sounding note, a rest event for each rest, of every
// staff whose sound is on, timed by the song's beat table.

#include <atomic>
#include <cstdint>
#include <vector>

namespace CantavoCore {

class ChordObject;
class Song;
class Staff;
class StaffItem;

enum PlayEventKind : int16_t {
    kPlayEventNone = 0,
    kPlayEventNoteOn = 1,
    kPlayEventNoteOff = 2,
    kPlayEventRest = 3,
    kPlayEventEnd = 16,
    kPlayEventInstrument = 17,
};

// One timed event of a play record; the record owns it.
struct PlayEvent {
    int16_t kind = kPlayEventNone;
    int16_t instrument = 1;
    int32_t x = 0;               // the play position when the event plays
    StaffItem* item = nullptr;   // the score item it came from
    Staff* staff = nullptr;      // the item's staff: the owner key
    int16_t pitch = 0;
    uint32_t time = 0;           // ms from the start of the performance
    int32_t length = 0;          // ms of the written length
    int16_t channel = 0;
    PlayEvent* next = nullptr;   // next event of the same slot

    uint16_t GetKind() const { return static_cast<uint16_t>(kind); }
    PlayEvent* GetNext() const { return next; }
    int32_t GetPitch() const { return pitch; }
    const Staff* GetOwnerKey() const { return staff; }
};

class PlayRecord {
public:
    PlayRecord();
    ~PlayRecord();
    PlayRecord(const PlayRecord&) = delete;
    PlayRecord& operator=(const PlayRecord&) = delete;

    // Marks the record as the performance of a chord's play pattern.
    void SetPatternMode(bool on, ChordObject* chord);
    // Builds the event slots of the song for a play mode and returns the
    // performance's end time in milliseconds (0 when nothing sounds).
    int32_t Build(Song* song, int32_t mode);
    // Halts the run: nothing more sounds from this record until it is
    // started again. The caller holds the play record lock.
    void Stop();
    // The first event of the slot; null out of range.
    PlayEvent* GetEventsAt(int32_t slot) const;
    int32_t GetSlotCount() const { return static_cast<int32_t>(m_slots.size()); }
    // Deletes every event.
    void ClearEvents();

    bool patternMode = false;
    ChordObject* patternChord = nullptr; // not owned
    int32_t length = 0;
    bool halted = true;  // no run in progress
    int32_t playMode = 0;
    // Set while a play, a sound export or a listener uses the record.
    std::atomic<uint8_t> inUse{0};
    // Written by the play timer's thread.
    std::atomic<int32_t> playPosition{0};
    uint16_t displayFlags = 0;
    int32_t currentSlot = 0;

private:
    // Appends the event to the chain of the slot of its time, or starts a slot.
    void AddToSlot(PlayEvent* event);
    std::vector<PlayEvent*> m_slots;
};

} // namespace CantavoCore
