#pragma once
// One event of a recording: a key pressed or released, a tap, or a meter,
// key or tempo change. Every field is zero when made.

#include "core/music/KeyDefinition.h"
#include "core/music/MeterDefinition.h"

#include <cstdint>

namespace CantavoCore {

enum RecordedEventKind : uint16_t {
    kRecordedNone = 0,
    kRecordedNoteOn = 1,
    kRecordedNoteOff = 2,
    kRecordedTap = 3,
    kRecordedMeter = 5,
    kRecordedKey = 6,
    kRecordedTempo = 7,
};

struct RecordedEvent {
    uint16_t kind = kRecordedNone;
    uint16_t velocity = 0;     // 100 for note on and tap
    uint32_t time = 0;         // ms since the recording start
    uint32_t duration = 0;     // ms to the matching note off (transcription)
    uint32_t inexact = 0;      // ms of the onset after the last metronome beat; 0 on a beat
    uint16_t beat = 0;         // beat of the onset (transcription)
    uint16_t note = 0;         // note number, chord palette index, pitch code or tempo period
    uint16_t pitch = 0;        // pitch code, 0 when not given
    int32_t durationTicks = 0;
    uint16_t heldBeats = 0;    // whole beats before the onset that are filled (at most 64)
    uint16_t sameOnset = 0;    // merged into the previous onset (a chord)
    KeyDefinition key{};
    MeterDefinition meter{};
    // Whole beats the beat transcription still fills before the onset; the
    // song sets it for each beat it has the transcription fill and counts it down.
    uint16_t pendingBeats = 0;
};

} // namespace CantavoCore
