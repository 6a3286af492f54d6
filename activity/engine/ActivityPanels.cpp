// The activity's own floating panels: the countdown of a timed question and
// the list of the stored examples. The interface makes and draws them; the
// activity holds their handles and drives them through the bridge.

#include "activity/engine/Activity.h"

#include "framework/bridge/BridgeForwards.h"

namespace CantavoCore {

TaskOutcome Activity::StartCountdown()
{
    if (identity.activityType == 1 || scoring.timeLimitSeconds == 0 || scoring.timeCircumstances == 0)
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    if (!timers.countdownPanel)
        timers.countdownPanel = ::CreateCountdownPanel();
    if (!timers.countdownPanel)
        return TaskOutcome{TaskResult::kNothingToDo, nullptr};
    // The limit, penalty and cap go with every start: a section with other
    // settings must show what it charges.
    ::StartCountdownPanel(timers.countdownPanel, scoring.timeLimitSeconds, scoring.timePenaltyPerSecond,
                          exercise.pointsPerItem);
    return TaskOutcome{};
}

void Activity::StopCountdownForEvaluation()
{
    cycle.countdownShown = timers.countdownPanel != nullptr;
    cycle.countdownSecondsUsed = 0;
    if (!cycle.countdownShown)
        return;
    ::StopCountdownPanel(timers.countdownPanel);
    cycle.countdownSecondsUsed = ::CountdownPanelSecondsUsed(timers.countdownPanel);
}

TaskOutcome Activity::ShowExampleListPanel()
{
    if (!timers.exampleListPanel) {
        timers.exampleListPanel = ::CreateExampleListPanel(this);
        if (!timers.exampleListPanel)
            return TaskOutcome{TaskResult::kNothingToDo, nullptr};
        for (const std::unique_ptr<ExampleEntry>& entry : songs.exampleList)
            ::AddExampleListRow(timers.exampleListPanel, entry->id, entry->bestPoints, entry->possiblePoints,
                                entry->name);
    }
    ::ShowExampleListPanelOf(timers.exampleListPanel, songs.currentExampleNumber);
    return TaskOutcome{};
}

void Activity::ReleaseExampleListPanel()
{
    if (ExampleListHandle panel = timers.exampleListPanel) {
        timers.exampleListPanel = nullptr;
        ::ReleaseExampleListPanelOf(panel);
    }
}

void Activity::UpdateExampleListScore(const ExampleEntry& entry) const
{
    if (timers.exampleListPanel)
        ::UpdateExampleListScore(timers.exampleListPanel, entry.id, entry.bestPoints, entry.possiblePoints);
}

} // namespace CantavoCore
