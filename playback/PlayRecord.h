#pragma once
// One prepared performance of a song: its events in numbered slots (a slot
// is the chain of the events of one time, slots in ascending time), and the
// state of a run that steps through them while a clock advances, sounding
// notes and clicks through the sampler's virtual operations. Building is in
// PlayRecordBuild.cpp, stepping in PlayRecordStep.cpp.
//
// Times are milliseconds from the start of the performance; 0x7FFFFFFF
// means nothing due, 0xFFFFFFFF stopped.

#include "core/music/MeterDefinition.h"
#include "playback/PlayEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace AppEngine {
class MidiResource;
}

namespace CantavoCore {

class ChordObject;
class Song;

constexpr uint32_t kPlayTimeNone = 0x7FFFFFFF;
constexpr uint32_t kPlayTimeStopped = 0xFFFFFFFF;

constexpr int32_t kPlayModeNormal = 1;
constexpr int32_t kPlayModeLiveInput = 9;

// A view a record hides when the first recorded note arrives.
class PlayAttachedView {
public:
    virtual ~PlayAttachedView() = default;
    virtual void hide() = 0;
};

class PlayRecord {
public:
    PlayRecord();
    virtual ~PlayRecord();
    PlayRecord(const PlayRecord&) = delete;
    PlayRecord& operator=(const PlayRecord&) = delete;

    // ---- virtual operations, replaced by the MIDI and sound records
    virtual bool Advance(uint32_t elapsed, uint32_t delta);
    virtual void Stop();
    virtual uint32_t NoteOn(int32_t pitch, int32_t velocity, int32_t channel, int32_t cents, int32_t instrument);
    virtual void NoteOff(int32_t unused1, int32_t unused2, uint32_t handle);
    virtual void NoteOffHandle(uint32_t handle);
    virtual void NoteOffChannel(uint32_t handle, int32_t instrument, int32_t channel);
    virtual void AccentClickOn();
    virtual void ClickOn();
    virtual void AccentClickOff();
    virtual void ClickOff();
    virtual void ScrollToPlayPosition(int32_t x, int32_t y);
    virtual uint8_t* Finish(uint32_t* length);
    virtual int32_t ReturnsZero();
    virtual void SetStartTime(uint32_t ms);
    virtual uint32_t GetChannelTime(int32_t channel);
    virtual void SetChannelTime(uint32_t time, int32_t channel);
    virtual void BeginCapture();

    // ---- building
    // Fills the record from the song for a play mode; answers the end time.
    int32_t Build(Song* from, int32_t mode);
    void InitClickIntervals();
    void SetPatternMode(bool on, ChordObject* chord);
    void ClearEvents();

    // ---- slots
    int32_t GetSlotCount() const { return static_cast<int32_t>(m_slots.size()); }
    PlayEvent* GetEventsAt(int32_t slot) const;
    // Null past the slots or while halted.
    PlayEvent* GetCurrentEvents() const;
    // Appends a ready chain as a new last slot (the live follower's tests).
    void AppendSlot(PlayEvent* chain);

    // ---- a run
    void Reset();
    void ResolveRepeats();
    bool EndingRepeatsAgain(int32_t slot) const;
    void FreeEndingsSkippingTo(int32_t slot);
    void Halt();
    // The main-thread moves of the live-input stepping; the caller holds the play lock.
    void SetCurrentSlot(int32_t slot);
    void ReleaseNotesThroughSlot(int32_t slot);
    void SkipToNextNoteSlot();
    // False when the table could not grow (never in practice).
    bool AddSoundingNote(uint32_t handle, int32_t instrument, int32_t channel, int32_t pitch = 0);
    void StopSoundingNotes();
    void ReleaseHangingNotes();
    // Chord patterns as the secondary stream.
    void PlayChordEvent(ChordObject* chord, uint32_t ms);
    void PlayChordEvent(const std::shared_ptr<PlayRecord>& pattern, int32_t patternLength, uint32_t ms);
    void PlayEventAt(ChordObject* chord, uint32_t ms);
    void StartSecondaryStream(ChordObject* chord);
    int32_t AdvanceSecondary(uint32_t elapsed, uint32_t delta);
    void StopRunning();
    void Seek(uint32_t ms);
    void ResetClock();
    void RestartCountIn();
    int32_t CountInTick(uint32_t elapsed, uint32_t delta);
    int32_t MetronomeTick(uint32_t elapsed, uint32_t delta);
    void HideAttachedView();
    int32_t GetPlayX() const;

    // The handle that names the present run: it changes with each Reset,
    // so that work posted by an ended run does not touch the next one.
    uint64_t GetRunHandle() const { return m_runHandle.load(); }

    // ---- fields
    int32_t activeStaffEnd = 0;
    int32_t leadIn = 0;
    std::shared_ptr<PlayAttachedView> attachedView;
    struct NoteRecord {
        uint32_t handle = 0;
        int32_t instrument = 0;
        int32_t channel = 0;
        int32_t pitch = 0;
    };
    // Notes of the secondary stream (16 at first) and of the primary stream
    // (20 at first). They grow when full, so every started note is stopped;
    // Reset reserves room so that a step does not allocate.
    std::vector<NoteRecord> heldNotes;
    uint32_t secondaryRestart = 0;
    uint32_t secondaryLoopLength = 0;
    int32_t currentBeat = 0;
    MeterDefinition meter{};
    std::atomic<int32_t> playX{0};   // read by the main thread
    int32_t itemX = 0;
    int32_t playMode = 0;
    uint32_t now = 0;
    int32_t beatX = 0;
    uint8_t daCapoTaken = 0;
    uint8_t dalSegnoTaken = 0;
    uint8_t secondaryRunning = 0;
    uint8_t offLine = 0;
    std::shared_ptr<PlayRecord> secondary;
    int32_t endTime = 0;
    // The end of the last beat played (performance time of one pass): where
    // the song ends, its last rests included.
    int32_t beatsEndTime = 0;
    uint8_t hasChords = 0;
    uint8_t patternMode = 0;
    int32_t keyAnimation = 1;
    uint32_t secondaryNextTime = 0;
    int32_t nextAccentTime = 0;
    std::vector<NoteRecord> soundingNotes;
    uint32_t slotTime = 0;
    uint64_t lastBeatTick = 0;       // the machine clock in ms at the last time-driven accent
    uint16_t displayFlags = 6;
    uint64_t clickClock = 0;
    uint8_t metronomeOn = 0;
    int32_t clickVelocity = 100;
    int32_t clickChannel = 9;
    int32_t clickInstrument = 129;
    AppEngine::MidiResource* synth = nullptr;
    std::atomic<uint32_t> nextEventTime{0};
    int32_t nextClickTime = 0;
    Song* song = nullptr;
    ChordObject* patternChord = nullptr;
    std::vector<int32_t> passedRepeats;
    uint32_t secondaryBase = 0;
    int32_t returnTime = 0;
    int32_t returnX = 0;
    int32_t returnBeat = 1;
    int32_t beatPeriod = 0;          // the accent interval: the beat period at beat 1
    int32_t clickInterval = 0;
    int32_t accentPitch = 257;
    int32_t clickPitch = 250;
    uint32_t accentHandle = 0;
    uint32_t clickHandle = 0;
    int32_t startBeat = 0;
    int32_t currentBeatInMeasure = 0;
    uint32_t secondaryChannel = 0;
    int32_t currentSlot = 0;
    int32_t secondarySlot = 0;
    int32_t segnoSlot = 0;
    // Where a repeat back to the song's start lands: past the hidden rest
    // that leads a pickup which ends inside its beat, so the pickup follows
    // the repeat's last note at once.
    int32_t musicStartSlot = 0;
    // Ending starts whose skip holds past one arrival: skipped for a middle
    // ending that repeats again, each until the last ending is reached.
    std::vector<PlayEvent*> heldEndingSkips;
    int32_t nextX = 0;
    std::atomic<bool> halted{false};
    uint8_t secondaryHalted = 0;
    uint8_t waiting = 0;
    uint8_t keyShown = 0;
    uint8_t loop = 0;
    // Set by each step; cleared by Stop. The song does not delete a running record.
    std::atomic<uint8_t> running{0};

    // ---- what recording reads and drives (the recording driver's fields)
    int32_t countInMs = 0;           // length of the count-in
    uint64_t startTime = 0;          // ms when the run started
    // 0: a recording's time 0 is moved back to the start of its measure.
    int32_t alignment = 0;
    uint8_t alignmentFlag = 0;
    int32_t beatsPerMeasure = 4;
    uint8_t attachedViewHidden = 0;

protected:
    // Stepping, in PlayRecordStep.cpp.
    void PrimaryStep(uint32_t elapsed);
    // Plays every primary slot due by `elapsed`, up to a jump of the clock.
    void StepDueSlots(uint32_t elapsed);
    void SecondaryStep(uint32_t elapsed);
    void AccentTick();
    void BeatTick();
    void AccentClick();
    void BeatClick();
    void JumpToCurrentSlot();
    void NoMoreEvents();
    void DispatchFrom(PlayEvent* event, uint32_t inputFlags);
    bool IsPlayable(int32_t slot) const;
    void SkipUnplayable();
    void StopPosted();
    bool KeyDisplay(const PlayEvent& event) const;
    void LandOnSlot();
    void RestoreNestedRepeats(PlayEvent* repeatEnd);
    void ClearPassedRepeats();
    void StopSecondary();
    void ForgetSoundingNote(uint32_t handle, int32_t channel);
    // Whether the note a note-on event started still sounds.
    bool IsSoundingNote(const PlayEvent& on) const;
    uint32_t TakeNoteRecord(std::vector<NoteRecord>& table, uint32_t handle, int32_t instrument, int32_t channel,
                            int32_t pitch);

    std::vector<PlayEvent*> m_slots;
    std::atomic<uint64_t> m_runHandle{0};
    // The block-posting handle: cleared by the destructor, so a late block
    // posted to the main queue finds no record.
    std::shared_ptr<PlayRecord*> m_self;
    uint32_t m_lastHandle = 0;       // handle of the last note on of a dispatch
    uint32_t m_clockRestarts = 0;    // counts the jumps that restart the play clock

private:
    // Build steps, in PlayRecordBuild.cpp.
    void AddToSlot(PlayEvent* event);
    void AppendClickEvents(int32_t endBeat);
    void AppendChordEvents(int32_t endBeat);
    void SortSlots();
    void AppendEndEvent();
    void LinkRepeatStarts();
};

} // namespace CantavoCore
