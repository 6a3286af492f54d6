// The sound export on the notation: the song plays in real time through the
// sampler, on the beat timer as a normal play does, while its record's
// writer captures the music device's output into the file.
//
// How an export ends: its record's last step posts the record's Stop, the
// user stops (Stop finishes a running export first), or FinishSoundExport is
// called. Each way reaches FinishSoundExport, which ends the export once:
// the record's Stop finishes the file and stops the notation. The record
// itself is deleted, the message removed and the notation's song given back
// by EndSoundExport, posted to the main queue, so it runs after the
// outermost Stop has returned (the record's own Stop may be on the stack)
// and never on the timer's thread.

#include "notation/Notation.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/resources/MidiResource.h"
#include "framework/system/PlayRecordLock.h"
#include "framework/timers/Timer.h"
#include "platform/audio/MusicDevice.h"
#include "platform/dispatch/MainQueue.h"
#include "playback/SoundPlayRecord.h"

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
    if (!record->IsWriterReady()) {
        ::ShowMessage(SoundPlayRecord::kWriteFailedMessage);
        return;
    }
    songBeforeExport = song;
    if (exported != song) {
        ReleasePageImages();
        song = exported;
    }
    record->Build(exported, kPlayModeNormal);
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
    // The count-in the last play or recording set opens the file. At its end
    // the record posts its own Stop, which ends the export.
    StepAfterCountIn(*record);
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
    record->Stop();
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
    bool failed = false;
    Song* exported = nullptr;
    {
        PlayLockGuard guard;
        for (const std::unique_ptr<PlayRecord>& record : ended) {
            if (playRecord == record.get())
                playRecord = nullptr;
            const auto* sound = static_cast<const SoundPlayRecord*>(record.get());
            failed = failed || sound->GetFileState() == SoundPlayRecord::FileState::Failed;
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
    if (failed)
        ::ShowMessage(SoundPlayRecord::kWriteFailedMessage);
    // The song's idle record goes; a song that is gone is no longer named.
    if (exported && (exported == song || exported == ::GetCurrentSong()))
        exported->DeletePlayRecordIfIdle();
}

} // namespace CantavoCore
