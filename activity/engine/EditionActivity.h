#pragma once
// The edition's own activity, the score editor. No activity file ships yet,
// so the program makes it here, with the song its definition embeds, and
// launches it as the main view launches an activity: start, close the right
// panel, open the bottom panel when the activity says so.

#include "activity/engine/Activity.h"

#include <memory>

namespace CantavoCore {

// The song a new document starts from: a treble and a bass staff joined by
// a brace, C major, 4/4, four measures of measure rests, 75 quarters a
// minute. Staves take their instruments when the activity makes the song.
void BuildBlankGrandStaffSong(Song& song);
// The songwriting edition's activity, not started.
std::unique_ptr<Activity> MakeEditionActivity();
// Makes the edition's activity and launches it. The caller destroys it
// (which stops it) before the hub, its timers and the main queue go.
std::unique_ptr<Activity> LaunchEditionActivity();

} // namespace CantavoCore
