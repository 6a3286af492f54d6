// What the song keeps for playback between runs: the cached play record,
// the beat to play from, the display flags, the play position and the user
// position marker, the tasks queued for the end of playback, and the
// export entry points.

#include "core/song/Song.h"

#include "activity/engine/RunningActivity.h"
#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "files/FileHandler.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/system/PlayRecordLock.h"
#include "playback/PlayRecord.h"

#include <cmath>
#include <mutex>

namespace CantavoCore {

namespace {
// The user position marker's height above the active staff.
constexpr int32_t kMarkerRise = 136;
// The top of the first system when the song has no systems yet.
constexpr int32_t kDefaultFirstSystemHeight = 250;
constexpr uint16_t kMarkerFollowsTargetBits = 0x3F00; // bits 8 to 13
constexpr int32_t kLiveInputPlayMode = 9;
} // namespace

PlayRecord* Song::GetPlayRecord(int32_t playMode)
{
    PlayRecord* cached = playback.cachedPlayRecord;
    if (cached && cached->playMode == playMode && !changed)
        return cached;
    playback.liveModePlayRecord = playMode == kLiveInputPlayMode ? 1 : 0;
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

bool Song::ShouldPlayMetronome() const
{
    return playback.metronomeOn.load() && (playback.liveModePlayRecord || input.recording.load());
}

void Song::SetPlayDisplayFlags(uint16_t mask)
{
    playback.playDisplayFlags = mask;
    if (playback.cachedPlayRecord)
        playback.cachedPlayRecord->displayFlags = mask;
}

void Song::SetPlayFromBeat(int32_t beat)
{
    playback.playFromBeat = static_cast<uint16_t>(beat);
    changed = 1;
}

void Song::SetPlayFromCurrentBeat()
{
    SetPlayFromBeat(chords.currentBeat);
}

void Song::PlayFromStart()
{
    playback.playStartCode = 2;
    playback.playFromBeat = 1;
    playback.playChordsFlag = 0;
    changed = 1;
    ::PressPlay();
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

void Song::GetUserPositionMarkerPoint(double* x, double* y)
{
    StaffItem* target = playback.positionMarkerTarget;
    int32_t y0 = layout.systemHeights.empty() ? kDefaultFirstSystemHeight : layout.systemHeights.front();
    if (layout.viewMode == 2 && target)
        y0 = GetSystemTop(target->systemIndex);
    StaffItem* item = (playback.playDisplayFlags & kMarkerFollowsTargetBits) && target ? target
                                                                                       : playback.positionMarkerItem;
    if (item)
        *x = std::trunc(item->frameRect.origin.x);
    else
        *x = GetBeatPosition(playback.playFromBeat) + GetBeatLeftMarginInView(playback.playFromBeat);
    const Staff* active = GetActiveStaff();
    *y = y0 + (active ? active->yPosition : 0) - kMarkerRise;
}

void Song::MoveUserPositionMarkerToItem(StaffItem* item)
{
    playback.positionMarkerTarget = item;
    double x = 0;
    double y = 0;
    GetUserPositionMarkerPoint(&x, &y);
    ::MoveUserPositionMarker(x, y);
}

void Song::ClearPositionMarkerItems()
{
    playback.positionMarkerItem = nullptr;
    playback.positionMarkerTarget = nullptr;
}

void Song::SetBeatMarkerTarget(Staff* target)
{
    ::SetBeatMarkerTarget(target);
    playback.beatMarkerTarget = target ? 1 : 0;
}

void Song::StopLiveInput()
{
    if (::GetKeyboardLatch())
        return;
    ::ReleaseAllKeyboardKeys();
}

void Song::RunQueuedTasks()
{
    // The list is taken out first: a task may queue more for the next end.
    std::vector<uint32_t> codes;
    codes.swap(input.queuedTaskCodes);
    for (uint32_t code : codes)
        RunningActivity::DoTask(code);
    ::HideUserPositionMarker();
}

void Song::SetChordVolume(uint32_t volume)
{
    chords.chordVolume = static_cast<int32_t>(volume);
    ReleaseChordPlayRecords();
    RunningActivity::ReleaseChordPlaySongs();
}

std::optional<std::vector<uint8_t>> Song::ExportMIDIData()
{
    // The notation controller plays the song into a MIDI play record.
    std::vector<uint8_t> bytes = ::NotationRenderMIDIFile(this);
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

std::optional<std::vector<uint8_t>> Song::ExportMusicXMLData()
{
    SongFileFormats* formats = SongFileFormats::Installed();
    std::vector<uint8_t> bytes = formats ? formats->WriteMusicXML(*this) : std::vector<uint8_t>();
    if (bytes.empty())
        return std::nullopt;
    return bytes;
}

void Song::ExportSound()
{
    FileHandler* handler = ::GetFileHandler();
    if (!handler)
        return;
    const std::string url = handler->ExportSoundFile();
    if (!url.empty())
        ::NotationPlaySoundExport(url, this);
}

} // namespace CantavoCore
