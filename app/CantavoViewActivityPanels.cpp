// The main view answers the bridge for the activity's countdown and example
// list panels; the panels themselves are the activity subsystem's.

#include "app/CantavoView.h"

#include "activity/questions/ui/ActivityPanels.h"

// Passes each panel request from the bridge straight on to ActivityPanels, with the arguments
// unchanged and unchecked. The handle returned by a create call is the link between the calls: the
// caller keeps it and passes it back to start, fill, show or close that panel. These methods store
// nothing in the view, so the order of calls is up to the caller.
CountdownHandle CantavoView::CreateCountdownPanel() { return ActivityPanels::CreateCountdown(); }

void CantavoView::StartCountdownPanel(CountdownHandle panel, int32_t limitSeconds, int32_t penaltyPerSecond,
                                      int32_t penaltyLimit)
{
    ActivityPanels::StartCountdown(panel, limitSeconds, penaltyPerSecond, penaltyLimit);
}

void CantavoView::StopCountdownPanel(CountdownHandle panel) { ActivityPanels::StopCountdown(panel); }

float CantavoView::CountdownPanelSecondsUsed(CountdownHandle panel) { return ActivityPanels::CountdownSecondsUsed(panel); }

void CantavoView::CloseCountdownPanelOf(CountdownHandle panel) { ActivityPanels::CloseCountdown(panel); }

ExampleListHandle CantavoView::CreateExampleListPanel(CantavoCore::Activity* activity)
{
    return ActivityPanels::CreateExampleList(activity);
}

// The identifier names the row: UpdateExampleListScore takes the same kind of value to reach a
// score later, whereas showing and selecting take a signed number instead.
void CantavoView::AddExampleListRow(ExampleListHandle panel, uint32_t identifier, uint32_t points,
                                    uint32_t possiblePoints, const std::wstring& name)
{
    ActivityPanels::AddExampleRow(panel, identifier, points, possiblePoints, name);
}

void CantavoView::UpdateExampleListScore(ExampleListHandle panel, uint32_t identifier, uint32_t points,
                                         uint32_t possiblePoints)
{
    ActivityPanels::UpdateExampleScore(panel, identifier, points, possiblePoints);
}

void CantavoView::ShowExampleListPanelOf(ExampleListHandle panel, int32_t selectedNumber)
{
    ActivityPanels::ShowExampleList(panel, selectedNumber);
}

void CantavoView::CloseExampleListPanelOf(ExampleListHandle panel) { ActivityPanels::CloseExampleList(panel); }

// Separate from closing: CloseExampleListPanelOf does not call this, so a caller finished with the
// list has to ask for the release itself.
void CantavoView::ReleaseExampleListPanelOf(ExampleListHandle panel) { ActivityPanels::ReleaseExampleList(panel); }

void CantavoView::SelectExampleListNumber(ExampleListHandle panel, int32_t number)
{
    ActivityPanels::SelectExample(panel, number);
}
