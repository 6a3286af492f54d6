#pragma once
// One play run of a song: the events a play steps through, in numbered slots
// (a slot is a chain of events at one time, slots in ascending time). The
// full builder (repeats, endings, grace notes, articulation, clicks, chord
// patterns) and the stepping engine are not part of the program yet; Build
// makes the events that the song's readers of a record need: a note on and
// a note off for each sounding note, a rest event for each rest, of every
// staff whose sound is on, timed by the song's beat table.

#include "playback/PlayEvent.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace CantavoCore {

class ChordObject;
class Song;

class PlayRecord {
public:
    PlayRecord();
    virtual ~PlayRecord();
    PlayRecord(const PlayRecord&) = delete;
    PlayRecord& operator=(const PlayRecord&) = delete;

    // Marks the record as the performance of a chord's play pattern.
    void SetPatternMode(bool on, ChordObject* chord);
    // Builds the event slots of the song for a play mode and returns the
    // performance's end time in milliseconds (0 when nothing sounds).
    int32_t Build(Song* song, int32_t mode);
    // Halts the run: nothing more sounds from this record until it is
    // started again. The caller holds the play record lock.
    virtual void Stop();
    // Deletes every event.
    void ClearEvents();

    bool patternMode = false;
    ChordObject* patternChord = nullptr; // not owned
    int32_t length = 0;
    bool halted = true;  // no run in progress

    // ---- what recording and the live-input follower read and drive
    Song* song = nullptr;            // the song built from, not owned
    int32_t playMode = 0;
    // Set while a play, a sound export or a listener uses the record.
    std::atomic<uint8_t> inUse{0};
    int32_t countInMs = 0;           // length of the count-in
    uint64_t startTime = 0;          // ms when the run started
    // 0: a recording's time 0 is moved back to the start of its measure.
    int32_t alignment = 0;
    uint8_t alignmentFlag = 0;
    int32_t beatsPerMeasure = 4;
    int32_t beatPeriod = 600;        // ms, the accent interval
    int32_t currentBeatInMeasure = 1;
    uint64_t lastBeatTick = 0;       // ms of the last metronome beat
    int32_t currentSlot = 0;
    std::atomic<int32_t> playPosition{0}; // written by the play timer's thread
    uint16_t displayFlags = 0;
    int32_t playTime = 0;            // ms of the run's play position
    int32_t nextEventTime = 0;
    uint8_t attachedViewHidden = 0;
    int32_t playedChordEvents = 0;   // chord symbol patterns started by the follower
    // A note sounding on behalf of another staff in live play.
    struct SoundingNote {
        int32_t handle = 0;
        int32_t instrument = 0;
        int32_t channel = 0;
    };
    static constexpr int kSoundingNoteRecords = 20;
    SoundingNote soundingNotes[kSoundingNoteRecords] = {};
    std::vector<SoundingNote> hangingNotes;  // notes the run started and has not ended

    // The accent interval becomes the song's beat period at beat 1.
    void InitClickIntervals();
    void HideAttachedView() { attachedViewHidden = 1; }
    // Halts a running record and releases its hanging notes.
    void StopRunning();
    // Slots: each is the chain of the events at one time; the record owns them.
    void AppendSlot(PlayEvent* chain);
    PlayEvent* GetEventsAt(int32_t slot) const;
    // Null past the slots or while halted.
    PlayEvent* GetCurrentEvents() const;
    void SetCurrentSlot(int32_t slot);
    // The current slot moves on to the first slot from it that holds a note on.
    void SkipToNextNoteSlot();
    int32_t GetSlotCount() const { return static_cast<int32_t>(m_slots.size()); }
    // Clock and sound of the follower; each takes the play records' lock.
    void ResetClock();
    void Seek(int32_t ms);
    void PlayEventAt(PlayEvent* chordEvent, int32_t ms);
    // From the current slot through the slot: the notes whose note off stands there stop.
    void ReleaseNotesThroughSlot(int32_t slot);
    void StopSoundingNotes();
    void ReleaseHangingNotes();
    // False when all 20 records are taken.
    bool AddSoundingNote(int32_t handle, int32_t instrument, int32_t channel);
    // Sounds a pitch code through the hub's sampler and returns its handle.
    virtual int32_t NoteOn(int32_t pitch, int32_t velocity, int32_t channel, int32_t cents, int32_t instrument);
    virtual void NoteOffChannel(int32_t handle, int32_t instrument, int32_t channel);

private:
    // Appends the event to the chain of the slot of its time, or starts a slot.
    void AddToSlot(PlayEvent* event);
    std::vector<PlayEvent*> m_slots;
};

} // namespace CantavoCore
