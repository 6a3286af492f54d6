#pragma once
// What the notation tests share: the activity on the recording bridge, a
// song of scripts shown for normal play, and the ending that stops what the
// notation runs before the song and the activity go.

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "playback/PlayRecord.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <string>
#include <vector>

namespace TestSupport {

// The activity is the bridge's current and messaged one.
inline void AttachActivity(RecordingHub& bridge, CantavoCore::Activity& activity)
{
    bridge.SetCurrentActivity(&activity);
    bridge.setMessagedActivity(&activity);
}

// Ends a play, an export and the live chord and metronome, runs the work
// they posted, then takes the song from the notation and the activity from
// the bridge.
inline void EndNotationStage(RecordingHub& bridge, HeadlessSetUp& headless, CantavoCore::Activity& activity,
                             CantavoCore::Notation& notation)
{
    notation.Stop(false);
    notation.beatTimer->Stop();
    notation.liveChordTimer->Stop();
    headless.mainQueue().Pump();
    notation.ClearSong();
    bridge.setMessagedActivity(nullptr);
    bridge.SetCurrentActivity(nullptr);
    activity.Stop();
}

// A new song of a staff per script at 500 ms a quarter, shown for normal
// play in place of the activity's song, which goes once the notation has
// let it go.
inline CantavoCore::Song* ShowScoredSong(CantavoCore::Activity& activity, CantavoCore::Notation& notation,
                                         const std::vector<std::string>& scripts)
{
    CantavoCore::Song* old = activity.songs.song;
    auto* song = new CantavoCore::Song;
    AppendScoredStaves(*song, scripts);
    song->SetTempoPeriod(500);
    notation.SetSong(song);
    activity.songs.song = song;
    delete old;
    notation.SetNotationPlayMode(CantavoCore::kPlayModeNormal);
    return song;
}

} // namespace TestSupport
