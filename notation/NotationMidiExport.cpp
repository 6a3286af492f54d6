// The notation's MIDI export: a MIDI play record of the song stepped
// off-line from one due event to the next, with no clock, on the main thread.
//
// The export borrows the controller's playback state (song, play record,
// `playing`) while it runs and gives it back afterwards, so that the view
// does not keep showing the exported song and no record is left behind.

#include "notation/Notation.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "playback/MIDIPlayRecord.h"

#include <algorithm>
#include <memory>

namespace CantavoCore {

namespace {
// A performance with no new slot for its whole length and one second more
// never ends: a fault of the record, not a long song.
constexpr uint64_t kStallMarginMs = 1000;
} // namespace

std::vector<uint8_t> Notation::RenderMIDIFile(Song* exported)
{
    // Whatever plays ends first; exports are not stacked.
    Stop(false);
    if (exported)
        exported->DeletePlayRecordIfIdle();
    Song* const shownSong = song;
    PlayRecord* const shownRecord = playRecord;

    // 1 and 2.
    nextPageFirstBeat = 2147483647;
    song = exported;
    std::unique_ptr<MIDIPlayRecord> record;
    if (exported) {
        record = std::make_unique<MIDIPlayRecord>(exported);
        record->Build(exported, kPlayModeNormal);
    }
    std::vector<uint8_t> bytes;
    bool stalled = false;
    if (record) {
        // 4 and 5. The beat timer is stopped, but a tick already waiting
        // for the play lock must not step this record: the lock is held
        // for the whole export.
        PlayLockGuard guard;
        playRecord = record.get();
        record->Reset();
        record->metronomeOn = exported->playback.metronomeOn;
        playing = true;
        stalled = !StepOffline(*record);
        if (!stalled)
            bytes = record->FileBytes();
        playRecord = shownRecord;
        playing = false;
    }
    song = shownSong;
    if (stalled)
        ::ShowSmallMessage(L"The MIDI file could not be written: the song's playback did not end.");
    return bytes;
}

bool Notation::StepOffline(PlayRecord& record)
{
    offlineSteps = 0;
    const uint64_t stallLimit = static_cast<uint64_t>(std::max(0, record.endTime)) + kStallMarginMs;
    uint64_t offlineTime = 0;
    uint64_t quietSteps = 0;
    int32_t lastSlot = record.currentSlot;
    while (!record.Advance(static_cast<uint32_t>(offlineTime), 0)) {
        // A jump has reset the step count to its target. The next step is
        // the next millisecond, or, when neither stream has an event due
        // before it, the millisecond the first of them is due at: the steps
        // between would play nothing.
        uint64_t next = offlineSteps + 1;
        uint64_t due = kPlayTimeNone;
        if (record.running && record.nextEventTime != kPlayTimeStopped)
            due = std::min<uint64_t>(due, record.nextEventTime);
        if (record.secondaryRunning && record.secondaryNextTime != kPlayTimeStopped)
            due = std::min<uint64_t>(due, record.secondaryNextTime);
        if (due != kPlayTimeNone && due > next)
            next = due;
        const uint64_t steps = next - offlineSteps;
        offlineSteps = next;
        offlineTime = offlineSteps;
        if (record.currentSlot != lastSlot) {
            lastSlot = record.currentSlot;
            quietSteps = 0;
        } else if ((quietSteps += steps) > stallLimit) {
            record.Stop();
            return false;
        }
    }
    return true;
}

} // namespace CantavoCore
