// The two live performances outside a play run: the metronome that clicks a
// new tempo for four beats on the beat timer, and a chord symbol's pattern
// played on the live-chord timer until it is stopped.
//
// Threads: the operations run on the main thread, the ticks on the timers'
// thread. Both ticks hold the play lock around their whole step, as the
// play ticks do, and so does every operation that changes what a tick acts
// on: a tick sees either the old state or the new, never half of each, and
// a live-chord record is never freed while a tick steps it (its chord makes
// the controller forget it under that lock before it goes). Stopping a timer
// never waits for a tick in flight, so the metronome may stop its own timer
// from its tick.

#include "notation/Notation.h"

#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "framework/timers/TimerNames.h"
#include "playback/PlayRecord.h"

#include <algorithm>

namespace CantavoCore {

namespace {

// The clicks: a drum kit on the percussion channel.
constexpr int32_t kAccentClickNote = 77;
constexpr int32_t kDividedClickNote = 76;
constexpr int32_t kClickInstrument = 129;
constexpr int32_t kClickChannel = 9;
// The metronome ends once this many beats have passed: the accent due at the
// last of them has sounded in the same tick.
constexpr uint64_t kLiveMetronomeBeats = 4;

} // namespace

// ---- the live metronome ---------------------------------------------------------------------------

void Notation::StartLiveMetronome(int32_t /*tempo*/, uint32_t volume, bool divided)
{
    // A play or recording that had the beat timer ends first: it would lose
    // its timer and be left playing with nothing stepping it.
    if (playing.load())
        Stop(false);
    // The song's tempo is already the new one; without a song there is no
    // beat to click.
    if (!song)
        return;
    const int32_t fromBeat = song->GetPlayFromBeat();
    const int32_t beatInterval = song->GetBeatPeriodAt(fromBeat);
    const int32_t dividedInterval = divided ? song->GetDividedTickPeriodAt(fromBeat) : 0;
    if (beatInterval <= 0)
        return;
    beatTimer->Stop();
    {
        PlayLockGuard guard;
        LiveMetronome& m = liveMetronome;
        m.on = true;
        m.volume = volume;
        const uint64_t now = GetMilliseconds();
        startTime = now;
        lastTick = now;
        synth = ::GetMusicSynth();
        m.accentHandle = 0;
        m.dividedHandle = 0;
        m.elapsed = 0;
        m.beatInterval = beatInterval;
        m.dividedInterval = dividedInterval;
        m.nextAccent = 0;
        m.nextDividedTick = static_cast<uint64_t>(dividedInterval);
    }
    beatTimer->SetInterval(AppEngine::kBeatTimer.intervalNs);
    beatTimer->repeat = true;
    beatTimer->listener = AppEngine::MakeListener([this] { MetronomeTick(); });
    beatTimer->Start();
}

void Notation::SetLiveMetronomeTempo(int32_t /*tempo*/, uint32_t volume, bool divided)
{
    if (!song)
        return;
    const int32_t fromBeat = song->GetPlayFromBeat();
    const int32_t beatInterval = song->GetBeatPeriodAt(fromBeat);
    PlayLockGuard guard;
    liveMetronome.volume = volume;
    if (beatInterval > 0)
        liveMetronome.beatInterval = beatInterval;
    liveMetronome.dividedInterval = divided ? song->GetDividedTickPeriodAt(fromBeat) : 0;
}

void Notation::SetDividedTicks(bool on)
{
    const int32_t interval = on && song ? song->GetDividedTickPeriodAt(1) : 0;
    PlayLockGuard guard;
    liveMetronome.dividedInterval = interval;
}

void Notation::StopLiveMetronome()
{
    if (liveMetronome.on.load())
        StopBeatTimer();
}

void Notation::StopBeatTimer()
{
    PlayLockGuard guard;
    beatTimer->Stop();
    liveMetronome.on = false;
}

void Notation::MetronomeTick()
{
    PlayLockGuard guard;
    LiveMetronome& m = liveMetronome;
    // A tick that began before a play or a stop took the timer does nothing.
    if (!m.on.load())
        return;
    // 1.
    const uint64_t now = GetMilliseconds();
    const auto delta = static_cast<uint32_t>(now - lastTick.load());
    lastTick = now;
    const uint64_t elapsed = m.elapsed.load() + delta;
    m.elapsed = elapsed;
    const auto beatInterval = static_cast<uint64_t>(std::max(m.beatInterval.load(), 0));
    const auto dividedInterval = static_cast<uint64_t>(std::max(m.dividedInterval.load(), 0));
    const auto volume = static_cast<int32_t>(m.volume.load());
    // 2 and 3. Each click first stops the one before of its kind.
    if (elapsed >= m.nextAccent.load()) {
        if (const uint32_t handle = m.accentHandle.load(); handle != 0 && synth)
            synth->StopInstrumentNote(handle, kClickInstrument);
        m.accentHandle = synth ? synth->StartNote(kAccentClickNote, volume, 0, kClickInstrument, kClickChannel) : 0;
        m.nextDividedTick = m.nextAccent.load() + dividedInterval;
        m.nextAccent = m.nextAccent.load() + beatInterval;
    } else if (elapsed >= m.nextDividedTick.load()) {
        const uint64_t following = m.nextDividedTick.load() + dividedInterval;
        m.nextDividedTick = following < m.nextAccent.load() ? following : m.nextAccent.load() + dividedInterval;
        if (const uint32_t handle = m.dividedHandle.load(); handle != 0 && synth)
            synth->StopInstrumentNote(handle, kClickInstrument);
        m.dividedHandle = 0;
        if (dividedInterval != 0 && synth)
            m.dividedHandle = synth->StartNote(kDividedClickNote, volume, 0, kClickInstrument, kClickChannel);
    }
    // 4. Five accents: at 0 to 4 beats, the last in this same tick.
    if (elapsed > kLiveMetronomeBeats * beatInterval) {
        beatTimer->Stop();
        m.on = false;
    }
}

// ---- the live chord -------------------------------------------------------------------------------

void Notation::StartLiveChord(ChordObject* chord)
{
    if (!chord)
        return;
    // Building the pattern may replace the chord's old record, which stops
    // the live chord when that was the one playing.
    PlayRecord* record = chord->GetPlayRecord();
    if (!record)
        return;
    {
        PlayLockGuard guard;
        // 1.
        if (PlayRecord* old = liveChordRecord) {
            old->Halt();
            old->ReleaseHangingNotes();
        }
        // 2 to 4.
        liveChordRecord = record;
        const uint64_t now = GetMilliseconds();
        liveChordStart = now;
        lastLiveChordTick = now;
        record->StartSecondaryStream(chord);
        // 5. A recording's clicks restart on the next accent.
        if (Song* current = ::GetCurrentSong(); current && current->input.recording.load() && playRecord)
            playRecord->RestartCountIn();
    }
    // 6. A running timer keeps its tick, which steps the new record.
    if (liveChordTimer->IsRunning())
        return;
    liveChordTimer->SetInterval(AppEngine::kLiveChordTimer.intervalNs);
    liveChordTimer->repeat = true;
    liveChordTimer->listener = AppEngine::MakeListener([this] { LiveChordTick(); });
    liveChordTimer->Start();
}

void Notation::StopLiveChord()
{
    PlayLockGuard guard;
    if (PlayRecord* record = liveChordRecord) {
        record->Halt();
        record->ReleaseHangingNotes();
    }
    // The timer is gone once the controller is being destroyed.
    if (liveChordTimer)
        liveChordTimer->Stop();
    liveChordRecord = nullptr;
}

void Notation::LiveChordTick()
{
    PlayLockGuard guard;
    PlayRecord* record = liveChordRecord;
    if (!record)
        return;
    const uint64_t now = GetMilliseconds();
    const auto delta = static_cast<uint32_t>(now - lastLiveChordTick.load());
    lastLiveChordTick = now;
    record->AdvanceSecondary(static_cast<uint32_t>(now - liveChordStart.load()), delta);
}

} // namespace CantavoCore
