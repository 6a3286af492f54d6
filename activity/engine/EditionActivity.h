#pragma once
// The edition's own activity, the score editor. No activity file ships yet,
// so the program makes it here and launches it as the main view launches an
// activity: start, close the right panel, open the bottom panel when the
// activity says so.

#include "activity/engine/Activity.h"

#include <memory>

namespace CantavoCore {

// The songwriting edition's activity, not started.
std::unique_ptr<Activity> MakeEditionActivity();
// Makes the edition's activity and launches it. The caller destroys it
// (which stops it) before the hub, its timers and the main queue go.
std::unique_ptr<Activity> LaunchEditionActivity();

} // namespace CantavoCore
