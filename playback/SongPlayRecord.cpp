// The song's cached play record: made for a play mode and kept until the
// song changes, dropped when idle, and told the display flags and the play
// position. Members of the song kept beside the play record, which stands
// above the song.

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/system/PlayRecordLock.h"
#include "playback/PlayRecord.h"

#include <mutex>

namespace CantavoCore {

PlayRecord* Song::GetPlayRecord(int32_t playMode)
{
    PlayRecord* cached = playback.cachedPlayRecord;
    if (cached && cached->playMode == playMode && !changed)
        return cached;
    playback.liveModePlayRecord = playMode == kPlayModeLiveInput ? 1 : 0;
    ReleaseChordPlayRecords();
    if (cached) {
        // A play tick may still step the stale record: it is halted and
        // unlinked under the play lock before it goes.
        PlayLockGuard guard;
        cached->Stop();
        ::ForgetNotationPlayRecord(cached);
        playback.cachedPlayRecord = nullptr;
        delete cached;
    }
    auto* record = new PlayRecord;
    record->Build(this, playMode);
    {
        PlayLockGuard guard;
        playback.cachedPlayRecord = record;
    }
    changed = 0;
    return record;
}

void Song::DeletePlayRecordIfIdle()
{
    PlayLockGuard guard;
    PlayRecord* cached = playback.cachedPlayRecord;
    if (!cached || cached->running.load())
        return;
    cached->Stop();
    ::ForgetNotationPlayRecord(cached);
    playback.cachedPlayRecord = nullptr;
    delete cached;
    changed = 1;
}

void Song::SetPlayDisplayFlags(uint16_t mask)
{
    playback.playDisplayFlags = mask;
    if (playback.cachedPlayRecord)
        playback.cachedPlayRecord->displayFlags = mask;
}

void Song::NotePlayPosition(uint32_t position, PlayEvent* event)
{
    if (!event)
        return;
    const int32_t x = static_cast<int32_t>(position);
    if (PlayRecord* record = playback.cachedPlayRecord)
        record->playX.store(x);
    playback.playPosition.store(x);
}

} // namespace CantavoCore
