#pragma once
// One event of a play record: a note on or off, a rest, a click, a chord
// symbol, a repeat, ending or segno sign, or the end. The events that fall
// at one time form a slot's chain. The builder copies into each event what
// stepping reads, so the play timer's thread never touches a staff, an item
// or a chord symbol.

#include <cstdint>
#include <memory>

namespace CantavoCore {

class ChordObject;
class PlayRecord;
class Song;
class Staff;
class StaffItem;

enum PlayEventKind : int16_t {
    kPlayEventNone = 0,
    kPlayEventNoteOn = 1,
    kPlayEventNoteOff = 2,
    kPlayEventRest = 3,
    kPlayEventRepeatEnd = 7,
    kPlayEventChord = 8,
    kPlayEventAccentClickOn = 9,
    kPlayEventAccentClickOff = 10,
    kPlayEventRepeatStart = 11,
    kPlayEventEndingStart = 12,
    kPlayEventEndingEnd = 13,
    kPlayEventClickOn = 14,
    kPlayEventClickOff = 15,
    kPlayEventEnd = 16,
    kPlayEventInstrument = 17,
    kPlayEventDaCapo = 18,
    kPlayEventSegno = 20,
    kPlayEventFine = 21,
    kPlayEventRepeatBoth = 22,
};
// The older name of a double repeat, kept for the live-input follower.
constexpr PlayEventKind kPlayEventDoubleRepeat = kPlayEventRepeatBoth;
constexpr PlayEventKind kPlayEventInstrumentChange = kPlayEventInstrument;

// Bits of PlayEvent::flags.
enum PlayEventFlag : uint32_t {
    kPlayEventActiveStaff = 1u << 0,
    kPlayEventSlotAnswered = 1u << 4,      // the student's input for this slot has arrived
    kPlayEventDaCapoMark = 1u << 5,        // the bar line carries a da capo
    kPlayEventDalSegnoMark = 1u << 6,      // ... a dal segno
    kPlayEventFineMark = 1u << 7,          // ... a fine
    kPlayEventJumpOnly = 1u << 8,          // a repeat end that only carries the bar line's jump marks
    kPlayEventDaCapoTaken = 1u << 9,
    kPlayEventDalSegnoTaken = 1u << 10,
    kPlayEventSkipEnding = 1u << 11,       // an ending start: its next arrival skips the ending
    kPlayEventExpectsAnswer = 1u << 12,    // voice 1 of the active staff in live input: the user plays it
    kPlayEventRepeatTaken = 1u << 14,      // marks of the live-input follower
    kPlayEventEndingPassed = 1u << 15,
    kPlayEventRepeatPassTaken = 1u << 16,
    kPlayEventEndingPassedB = 1u << 17,
    kPlayEventEndingPassedC = 1u << 18,
};
// Bit of PlayEvent::itemFlags: the note is tied from the previous one.
constexpr uint32_t kPlayEventSilent = 1u << 10;
// Bit of PlayEvent::itemFlags: a cue-size note.
constexpr uint32_t kPlayEventCueSize = 1u << 30;

struct PlayEvent {
    int16_t kind = kPlayEventNone;
    int16_t track = 0;
    int16_t instrument = 1;
    int32_t x = 0;                      // where the play position goes
    int32_t nextX = 0;                  // note on: drawn x of the next note built
    Song* song = nullptr;               // not owned
    StaffItem* item = nullptr;          // not owned; never read by the timer thread
    Staff* staff = nullptr;             // the owner key; not owned
    ChordObject* chord = nullptr;       // chord symbol events; not owned
    int16_t pitch = 0;
    uint32_t flags = 0;
    uint32_t itemFlags = 0;             // the item's flags at build time
    uint32_t time = 0;                  // ms from the start of the performance
    int32_t velocity = 0;
    int32_t soundLength = 0;
    int32_t length = 0;
    int16_t mode = 0;
    uint32_t handle = 0;
    PlayEvent* partner = nullptr;       // note off: its note on; a tied-on note's on: the tie's first
    PlayEvent* next = nullptr;          // the slot's chain; the record owns every event
    int32_t endingTarget = 0;
    int32_t repeatStart = 0;
    uint8_t counting = 0;
    int16_t passesLeft = 0;
    int16_t passes = 0;
    int16_t channel = 0;
    int16_t beat = 0;
    int16_t cents = 0;
    PlayRecord* owner = nullptr;        // bar-line repeat events: their record

    // Copied at build time for the stepping.
    int32_t itemX = 0;                  // the item's drawn x (x without item)
    int16_t itemBeat = 0;               // the item's (or chord's) beat; 0 without
    uint8_t repeatCount = 0;            // repeat events: the bar's repeat count
    uint8_t hasPreviousNoteOrRest = 0;  // rests: a note or rest stands before the item
    uint8_t chordPlayMark = 0;          // chord events: the chord's play mark
    int32_t itemY = 0;                  // the item's layout y, for page view
    // Chord events: the chord's pattern, shared so that editing the chord
    // never frees a pattern that is playing.
    std::shared_ptr<PlayRecord> pattern;

    int16_t GetKind() const { return kind; }
    PlayEvent* GetNext() const { return next; }
    int32_t GetPitch() const { return pitch; }
    int32_t GetVelocity() const { return static_cast<int16_t>(velocity); }
    int32_t GetCents() const { return cents; }
    const Staff* GetOwnerKey() const { return staff; }
    // Stores the handle and hands it to the item.
    void SetHandle(uint32_t newHandle);
    // The first event of the chain from this one that belongs to the staff.
    PlayEvent* FindByOwnerKey(const Staff* key);
    // This event alone: a note on that the user plays and that is not tied
    // from the previous note, or a rest with no note or rest before its item.
    bool AwaitsLiveInput() const;
    // Below mode 8 false; else the chain from this event up to and including
    // the first end event holds an event that awaits the user.
    bool ExpectsLiveInput() const;
    bool HasRepeatEnd() { return FindRepeatEnd() != nullptr; }
    PlayEvent* FindRepeatEnd();
    bool HasEndingStart() { return FindEndingStart() != nullptr; }
    PlayEvent* FindEndingStart();
    // The item's beat (one more for a bar line), else the chord's, else the field.
    int32_t GetBeat() const;
    bool HasRepeatPassesLeft() const { return counting && passes > 0; }
    // Both repeat counters count down where positive.
    void CountRepeatPass();
    void DecrementPassesLeft();
};

} // namespace CantavoCore
