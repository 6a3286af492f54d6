#pragma once
// One note or rest the student is to perform, and what the student played
// for it. The activity's expected-event list owns these; the list is rebuilt
// before each performance, and the input code fills the played fields.

#include <cstdint>

namespace CantavoCore {

class StaffItem;
class Staff;

struct ExpectedEvent {
    static constexpr uint32_t kNote = 1;
    static constexpr uint32_t kRest = 2;

    uint32_t kind = 0;             // kNote or kRest; no other kind is made
    uint32_t expectedPitch = 0;    // pitch code of the note, 0 for a rest
    uint32_t enteredPitch = 0;     // pitch code the student played for it
    uint64_t inputTime = 0;        // ms from the first input to the matched press
    uint32_t gapSincePrevious = 0; // ms from the previous timed press to this one
    uint32_t heldTime = 0;         // ms the key was held (0 until known)
    uint32_t expectedGap = 0;      // ms from the previous note's start in the example
    uint32_t expectedOffset = 0;   // ms from the start of its beat in the example
    uint32_t playedOffset = 0;     // ms from the start of the beat to the press
    uint32_t expectedDuration = 0; // ms of the note, tied continuations included
    uint32_t tolerance = 0;        // ms of allowed timing error (twice for a rest)
    StaffItem* noteItem = nullptr; // the example's note (null for a rest)
    StaffItem* restItem = nullptr; // the example's rest (null for a note)
    Staff* ownerStaff = nullptr;   // the staff that holds the item
};

} // namespace CantavoCore
