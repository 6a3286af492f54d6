// Recording notes and chord-palette taps against the metronome, and writing
// the recorded events as notes of the active staff.

#include "core/items/StaffItem.h"
#include "core/song/HeldPlayRecord.h"
#include "core/song/RecordingTranscription.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/system/Milliseconds.h"

#include <algorithm>
#include <vector>

namespace CantavoCore {

namespace {

// A press or tap may come this much before the recording's time 0.
constexpr int64_t kEarlyWindowMs = 200;

} // namespace

// Makes every event slot up front, so the Record methods below overwrite slots in place, with
// tapCount as the next index, and add none. Until this has run the list is empty, and they return
// without recording.
void Song::BeginRecording()
{
    input.recordedEvents.clear();
    input.tapCount = 0;
    input.tapLimit = kRecordingLimit;
    for (int32_t i = 0; i < kRecordingLimit; ++i)
        input.recordedEvents.push_back(std::make_unique<RecordedEvent>());
    input.tapCount = 0;
}

namespace {

// The first event of a recording fixes the time that stands for 0: the end
// of the count-in, moved back to the start of the measure unless the play
// record keeps its own alignment.
void StartRecordingClock(Song& song, uint64_t now, bool noteOn)
{
    PlayRecord* record = song.playback.cachedPlayRecord;
    // With no play record the start stays at now, on beat 1 with no lateness.
    const PlayRecordClock clock = record ? HeldPlayRecord::Clock(*record) : PlayRecordClock{};
    const bool liveMode = noteOn && record && clock.playMode == 9;
    int64_t start = static_cast<int64_t>(now);
    if (record && clock.countInMs != 0 && !liveMode)
        start = static_cast<int64_t>(clock.startTime) + clock.countInMs;
    int32_t startBeat = 1;
    int64_t lateness = 0;
    if (record) {
        const int32_t period = std::max(1, clock.beatPeriod);
        startBeat = clock.currentBeatInMeasure;
        lateness = static_cast<int64_t>(now) - static_cast<int64_t>(clock.lastBeatTick);
        if (lateness < 0)
            lateness = 0;
        // A first event in the last quarter of a beat counts as the next beat, played early. With
        // a period of 500 ms, a lateness of 400 leaves 100, less than 125, so lateness becomes 0
        // and the beat advances, wrapping to 1 after the measure's last. A lateness of 300 stays
        // as it is.
        if (period - lateness < period / 4) {
            lateness = 0;
            if (++startBeat > clock.beatsPerMeasure)
                startBeat = 1;
        }
        if (liveMode) {
            start = static_cast<int64_t>(now) - lateness;
        } else if (clock.alignment == 0) {
            // Steps back to the beat, then to beat 1. With no count-in, now at 10000, beat 3,
            // period 500 and lateness 60, the start is 10000 - 60 - 1000 = 8940, so the event
            // lands at 1060.
            start -= lateness;
            HeldPlayRecord::HideAttachedView(*record);
            start -= static_cast<int64_t>(startBeat - 1) * period;
        }
    }
    // Kept at 1 or more, because 0 means that the clock has not started.
    song.input.recordingStartMs = static_cast<uint64_t>(std::max<int64_t>(1, start));
    song.input.recordingStartBeat = startBeat;
    song.input.recordingStartLateness = static_cast<int32_t>(lateness);
}

bool RecordingFull(const Song& song)
{
    // Both bounds matter: the callers index recordedEvents with tapCount right after this check.
    return song.input.tapCount >= song.input.tapLimit ||
           song.input.tapCount >= static_cast<int32_t>(song.input.recordedEvents.size());
}

} // namespace

void Song::RecordNoteOn(int32_t noteNumber, int32_t pitch)
{
    if (input.recordedEvents.empty() || RecordingFull(*this) || input.recordingStopped)
        return;
    const uint64_t now = GetMilliseconds();
    if (input.recordingStartMs == 0)
        StartRecordingClock(*this, now, true);
    const int64_t start = static_cast<int64_t>(input.recordingStartMs);
    const int64_t early = start - static_cast<int64_t>(now);
    // With the start at 10000, a press at 9750 is dropped and uses no slot; one at 9850 is kept,
    // with the time a fresh event has.
    if (early > kEarlyWindowMs)
        return;
    RecordedEvent& event = *input.recordedEvents[static_cast<size_t>(input.tapCount)];
    event = RecordedEvent{};
    event.kind = kRecordedNoteOn;
    event.velocity = 100;
    event.note = static_cast<uint16_t>(noteNumber);
    event.pitch = static_cast<uint16_t>(pitch);
    if (early <= 0) {
        event.time = static_cast<uint32_t>(-early);
        const uint64_t lastBeat =
            playback.cachedPlayRecord ? HeldPlayRecord::Clock(*playback.cachedPlayRecord).lastBeatTick : 0;
        // Measured from the latest beat tick, while time is measured from the recording's start.
        event.inexact = now > lastBeat ? static_cast<uint32_t>(now - lastBeat) : 0;
    }
    ++input.tapCount;
    // The event that fills the last slot stops playback at once.
    if (RecordingFull(*this) && playback.cachedPlayRecord)
        HeldPlayRecord::Stop(*playback.cachedPlayRecord);
}

void Song::RecordTap(int32_t key)
{
    if (input.recordedEvents.empty() || !input.recording.load() || RecordingFull(*this) || input.recordingStopped)
        return;
    const uint64_t now = GetMilliseconds();
    if (input.recordingStartMs == 0)
        StartRecordingClock(*this, now, false);
    PlayRecord* record = playback.cachedPlayRecord;
    const int64_t start = static_cast<int64_t>(input.recordingStartMs);
    const int64_t early = start - static_cast<int64_t>(now);
    if (early <= kEarlyWindowMs) {
        RecordedEvent& event = *input.recordedEvents[static_cast<size_t>(input.tapCount)];
        event = RecordedEvent{};
        event.kind = kRecordedTap;
        event.velocity = 100;
        // Unlike a note's time, a tap's includes the count-in: 600 ms after the start with a
        // count-in of 2000 gives 2600. An early tap counts as 0 before that is added.
        event.time = static_cast<uint32_t>(std::max<int64_t>(0, -early) +
                                           (record ? HeldPlayRecord::Clock(*record).countInMs : 0));
        event.note = static_cast<uint16_t>(key - 1);
        ++input.tapCount;
    }
    // Outside the window check, so even a tap too early to be kept stops a record that has a
    // count-in.
    if (record && HeldPlayRecord::Clock(*record).countInMs != 0)
        HeldPlayRecord::StopRunning(*record);
    if (RecordingFull(*this) && record)
        HeldPlayRecord::Stop(*record);
}

void Song::RecordNoteOff(int32_t noteNumber, int32_t pitch)
{
    if (input.recordedEvents.empty())
        return;
    if (RecordingFull(*this)) {
        if (playback.cachedPlayRecord && input.recording.load())
            HeldPlayRecord::Stop(*playback.cachedPlayRecord);
        return;
    }
    const uint64_t now = GetMilliseconds();
    // A release that comes first starts the clock at its own time, without beat alignment; later
    // events then find it running.
    if (input.recordingStartMs == 0)
        input.recordingStartMs = now;
    RecordedEvent& event = *input.recordedEvents[static_cast<size_t>(input.tapCount)];
    event = RecordedEvent{};
    event.kind = kRecordedNoteOff;
    // Compared before subtracting, since the unsigned difference would wrap for a release before
    // the start. Such a release is kept at time 0, however early it is.
    event.time = now > input.recordingStartMs ? static_cast<uint32_t>(now - input.recordingStartMs) : 0;
    event.note = static_cast<uint16_t>(noteNumber);
    event.pitch = static_cast<uint16_t>(pitch);
    ++input.tapCount;
}

void Song::ChooseBeatWidth()
{
    if (staves.empty()) {
        layout.baseNoteSpacing = 40;
        return;
    }
    // Also the result when no note or rest has a positive duration, which gives a spacing of 40.
    int32_t shortest = 60480;
    for (Staff* staff : staves)
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (IsNoteOrRestKind(item->kind)) {
                const int32_t ticks = item->GetDurationTicks();
                if (ticks > 0)
                    shortest = std::min(shortest, ticks);
            }
    // The limits belong to the wider class: 3779 gives 80, 3780 gives 70 and 7560 gives 40.
    layout.baseNoteSpacing = shortest < 3780 ? 80 : shortest < 7560 ? 70 : 40;
}

void Song::TranscribeRecordedNotes(bool mode) { RecordingTranscription(*this, mode).Run(); }

} // namespace CantavoCore
