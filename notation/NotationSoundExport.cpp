// The sound export on the notation: the song plays in real time through the
// sampler, on the beat timer as a normal play does, while its record's
// writer captures the music device's output into the file.
//
// How an export ends: once the performance is over (its record's last step
// posts the record's Stop, which releases the notes) the tick lets the last
// notes die away, then posts FinishSoundExport; or the user stops (Stop
// finishes a running export first), or FinishSoundExport is called. Each way
// reaches FinishSoundExport, which ends the export once: the record's
// FinishFile finishes the file and stops the notation. The record
// itself is deleted, the message removed and the notation's song given back
// by EndSoundExport, posted to the main queue, so it runs after the
// outermost Stop has returned (the record's own Stop may be on the stack)
// and never on the timer's thread.

#include "notation/Notation.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/Milliseconds.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "platform/audio/MusicDevice.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/SoundPlayRecord.h"

#include <algorithm>

namespace CantavoCore {

void Notation::PlaySoundExport(const std::string& path, Song* exported)
{
    // What runs ends first: a play, or an export (exports are not stacked).
    Stop(false);
    if (!exported)
        return;
    // The stop halted the song's record: nothing steps it now, so it is idle
    // and goes (the export builds its own).
    {
        PlayLockGuard guard;
        if (PlayRecord* cached = exported->playback.cachedPlayRecord; cached && cached->halted.load())
            cached->running = 0;
    }
    exported->DeletePlayRecordIfIdle();
    {
        PlayLockGuard guard;
        playRecord = nullptr;
    }
    metronomeSwitch = ::GetMetronomeState();
    nextPageFirstBeat = 2147483647;
    ::SetMessagedActivity(::GetCurrentActivity());
    // Without a bank the file would be silent: that is no export.
    AppEngine::MidiResource* sampler = ::GetMusicSynth();
    if (!sampler || !sampler->GetDevice().HasBank()) {
        ::ShowMessage(SoundPlayRecord::kNoBankMessage);
        return;
    }
    auto record = std::make_unique<SoundPlayRecord>(path);
    record->Build(exported, kPlayModeNormal);
    // A song without a note would make a file of silence: no file at all,
    // and the old one kept (the record's writer removes its temporary file).
    if (!record->HasSomethingToPlay()) {
        ::ShowMessage(SoundPlayRecord::kNothingToPlayMessage);
        return;
    }
    if (!record->IsWriterReady()) {
        ::ShowMessage(record->FailureMessage());
        return;
    }
    songBeforeExport = song;
    if (exported != song) {
        ReleasePageImages();
        song = exported;
    }
    record->Reset();
    record->metronomeOn = exported->playback.metronomeOn.load();
    {
        // A tick of the last run may still be in flight: it reads both under the lock.
        PlayLockGuard guard;
        playRecord = record.get();
        m_soundRecord = std::move(record);
    }
    playing = true;
    startTime = 0;
    m_exportTailStart = 0;
    m_exportEndPosted = false;
    m_soundRecord->BeginCapture();
    ::SetPlayingState(true);
    soundExport = true;
    Platform::PostToMainThread([self = m_self] {
        if (Notation* notation = *self; notation && notation->IsSoundExporting())
            ::ShowMessage(SoundPlayRecord::kExportingMessage);
    });
    beatTimer->Stop();
    StartBeatTimer(&Notation::SoundExportTick);
}

void Notation::SoundExportTick()
{
    PlayLockGuard guard;
    PlayRecord* record = playRecord;
    if (!record || !soundExport.load() || record != m_soundRecord.get())
        return;
    const uint64_t now = GetMilliseconds();
    if (m_exportTailStart.load() == 0) {
        // The file begins with the song: an export has no count-in. At its
        // end the record's posted Stop releases the last notes.
        bool ended = false;
        StepAfterCountIn(*record, 0, &ended);
        if (!ended)
            return;
        m_exportTailStart = std::max<uint64_t>(now, 1);
    }
    lastTick = now;
    // The file ends once the released notes have died away, or after the
    // longest tail a release may have.
    const auto* sound = static_cast<const SoundPlayRecord*>(record);
    if ((sound->IsOutputSilent() || now - m_exportTailStart.load() >= SoundPlayRecord::kLongestTailMs) &&
        !m_exportEndPosted.exchange(true))
        Platform::PostToMainThread([self = m_self] {
            if (Notation* notation = *self)
                notation->FinishSoundExport();
        });
}

void Notation::FinishSoundExport()
{
    if (!soundExport.exchange(false))
        return;
    beatTimer->Stop();
    PlayRecord* record = nullptr;
    {
        // The export's tick compares its record with this one under the lock.
        PlayLockGuard guard;
        record = m_soundRecord.get();
        if (record)
            m_endedSoundRecords.push_back(std::move(m_soundRecord));
    }
    if (!record)
        return;
    // Finishes the file and stops the notation, which now finds no export.
    static_cast<SoundPlayRecord*>(record)->FinishFile();
    // The notation shows again the song it showed before, unless it was given
    // another one meanwhile. The song before may have gone since: it comes
    // back only while it is the hub's current song.
    Song* exported = record->song;
    if (exported && song == exported && songBeforeExport != exported &&
        (!songBeforeExport || songBeforeExport == ::GetCurrentSong())) {
        ReleasePageImages();
        song = songBeforeExport;
    }
    songBeforeExport = nullptr;
    Platform::PostToMainThread([self = m_self] {
        if (Notation* notation = *self)
            notation->EndSoundExport();
    });
}

void Notation::EndSoundExport()
{
    std::vector<std::unique_ptr<PlayRecord>> ended;
    ended.swap(m_endedSoundRecords);
    if (ended.empty())
        return;
    std::wstring failure;
    Song* exported = nullptr;
    {
        PlayLockGuard guard;
        for (const std::unique_ptr<PlayRecord>& record : ended) {
            if (playRecord == record.get())
                playRecord = nullptr;
            const auto* sound = static_cast<const SoundPlayRecord*>(record.get());
            if (failure.empty() && sound->GetFileState() == SoundPlayRecord::FileState::Failed)
                failure = sound->FailureMessage();
            exported = record->song;
        }
        ended.clear();
    }
    // A play started since then keeps its own state.
    if (!playRecord && !soundExport.load()) {
        playing = false;
        ::SetPlayingState(false);
    }
    ::EndMessage();
    if (!failure.empty())
        ::ShowMessage(failure);
    // The song's idle record goes; a song that is gone is no longer named.
    if (exported && (exported == song || exported == ::GetCurrentSong()))
        exported->DeletePlayRecordIfIdle();
}

} // namespace CantavoCore
