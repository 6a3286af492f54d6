#include "activity/engine/EditionActivity.h"

#include "framework/events/EventTable.h"

namespace CantavoCore {

std::unique_ptr<Activity> MakeEditionActivity()
{
    auto activity = std::make_unique<Activity>();
    activity->identity.activityId = Activity::kSongwritingActivityId;
    activity->identity.activityType = 1;
    const char16_t name[] = u"Melvane";
    for (size_t i = 0; name[i]; ++i)
        activity->identity.activityName[i] = name[i];
    activity->music.defaultTempo = 75;
    return activity;
}

std::unique_ptr<Activity> LaunchEditionActivity()
{
    std::unique_ptr<Activity> activity = MakeEditionActivity();
    activity->Start();
    AppEngine::FireEvent(AppEngine::kEventCloseRightPanel);
    if (activity->OpensKeyboardPanel())
        AppEngine::FireEvent(AppEngine::kEventOpenBottomPanel);
    return activity;
}

} // namespace CantavoCore
