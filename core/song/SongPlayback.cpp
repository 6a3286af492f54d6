// What the song keeps for playback between runs: the beat to play from, the
// user position marker, the tasks queued for the end of playback, and the
// export entry points. The cached play record is made, kept and dropped in
// playback/SongPlayRecord.cpp, beside the record; the sound export is in
// files/SongSoundExport.cpp, beside the file handler.

#include "core/song/Song.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/BeatTable.h"
#include "core/song/RunningActivity.h"
#include "core/song/SongFileFormats.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/KeyboardNotationBridge.h"

#include <cmath>

namespace CantavoCore {

namespace {
// The user position marker's height above the active staff.
constexpr int32_t kMarkerRise = 136;
// The top of the first system when the song has no systems yet.
constexpr int32_t kDefaultFirstSystemHeight = 250;
constexpr uint16_t kMarkerFollowsTargetBits = 0x3F00; // bits 8 to 13
} // namespace

bool Song::ShouldPlayMetronome() const
{
    return playback.metronomeOn.load() && (playback.liveModePlayRecord || input.recording.load());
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

void Song::GetUserPositionMarkerPoint(double* x, double* y)
{
    StaffItem* target = playback.positionMarkerTarget;
    int32_t y0 = layout.systemHeights.empty() ? kDefaultFirstSystemHeight : layout.systemHeights.front();
    if (layout.viewMode == 2 && target)
        y0 = GetSystemTop(target->systemIndex);
    StaffItem* item = (playback.playDisplayFlags & kMarkerFollowsTargetBits) && target ? target
                                                                                       : playback.positionMarkerItem;
    if (item)
        *x = std::trunc(item->Marks().frameRect.origin.x);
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

} // namespace CantavoCore
