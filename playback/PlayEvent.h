#pragma once
// One event of a play record: a note on or off, a rest, a repeat or ending
// sign, or the end. The events that fall at one time form a slot's chain.

#include <cstdint>

namespace CantavoCore {

class Staff;
class StaffItem;

enum PlayEventKind : int16_t {
    kPlayEventNone = 0,
    kPlayEventNoteOn = 1,
    kPlayEventNoteOff = 2,
    kPlayEventRest = 3,
    kPlayEventRepeatEnd = 7,
    kPlayEventEndingStart = 12,
    kPlayEventEnd = 16,
    kPlayEventInstrumentChange = 17,
    kPlayEventDoubleRepeat = 22,
};

// Bits of PlayEvent::flags.
enum PlayEventFlag : uint32_t {
    kPlayEventCountsPassesDown = 1u << 3,  // a repeat end: its passes-left counter too
    kPlayEventSlotAnswered = 1u << 4,      // first event of a slot whose note was answered
    kPlayEventExpectsAnswer = 1u << 12,
    kPlayEventRepeatTaken = 1u << 14,
    kPlayEventEndingPassed = 1u << 15,
    kPlayEventRepeatPassTaken = 1u << 16,
    kPlayEventEndingPassedB = 1u << 17,
    kPlayEventEndingPassedC = 1u << 18,
};
// Bit of PlayEvent::flags2.
constexpr uint32_t kPlayEventSilent = 1u << 10;

struct PlayEvent {
    int16_t kind = kPlayEventNone;
    PlayEvent* next = nullptr;          // the slot's chain; the record owns every event
    Staff* owner = nullptr;             // the owner key; not owned
    StaffItem* item = nullptr;          // not owned
    int32_t position = 0;               // x of the event's item
    int32_t time = 0;                   // ms
    uint32_t length = 0;                // ms
    int16_t pitch = 0;
    int16_t velocity = 100;
    int16_t cents = 0;
    int16_t instrument = 1;
    uint8_t channel = 0;
    PlayEvent* chordEvent = nullptr;    // a chord symbol's play event, not owned
    int32_t handle = 0;
    uint32_t flags = 0;
    uint32_t flags2 = 0;
    int32_t targetSlot = -1;            // an ending start: the slot after its ending
    int32_t returnSlot = 0;             // a repeat end: where the repeat starts again
    int32_t passesLeft = 0;             // repeat counters
    int32_t passCount = 0;
    PlayEvent* noteOn = nullptr;        // a note off: its note on
    bool liveMode = false;              // built for a play mode of 8 or above

    int16_t GetKind() const { return kind; }
    PlayEvent* GetNext() const { return next; }
    int32_t GetPitch() const { return pitch; }
    int32_t GetVelocity() const { return velocity; }
    int32_t GetCents() const { return cents; }
    const Staff* GetOwnerKey() const { return owner; }
    // Stores the handle and hands it to the item.
    void SetHandle(int32_t newHandle);
    // The first event of the chain from this one that belongs to the staff.
    PlayEvent* FindByOwnerKey(const Staff* staff);
    // This event alone: a note on that expects an answer and is not silent,
    // or a rest with no note or rest before its item.
    bool AwaitsLiveInput() const;
    // In live play: up to the end event, a note on that expects an answer
    // and is not silent, or a rest with no note or rest before its item.
    bool ExpectsLiveInput();
    bool HasRepeatEnd() { return FindRepeatEnd() != nullptr; }
    PlayEvent* FindRepeatEnd();
    bool HasEndingStart() { return FindEndingStart() != nullptr; }
    PlayEvent* FindEndingStart();
    bool HasRepeatPassesLeft() const { return passesLeft > 0; }
    // Both repeat counters count down where positive.
    void CountRepeatPass();
    void DecrementPassesLeft();
};

} // namespace CantavoCore
