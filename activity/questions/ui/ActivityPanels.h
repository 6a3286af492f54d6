#pragma once
// The activity's floating panels as the main view answers for them: the
// countdown and the example list behind the bridge's handles, and the level
// chooser that the play bar opens. A handle the view no longer has (its
// panel went with the window) does nothing.

#include "framework/bridge/BridgeTypes.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ChordChoicesView;
class CountdownDisplay;
class ExampleListViewPanel;

namespace CantavoCore {
struct ActivityToken;
}

namespace ActivityPanels {

// Tool windows over the main window, with a title bar but none of its buttons:
// they close only through their own buttons or the activity.
constexpr Qt::WindowFlags kPanelFlags =
    Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
// Makes `panel` a floating panel of the main window (of `near`'s window
// without one): at the window's top right, or centred over it.
void Float(QWidget* panel, QWidget* near, bool topRight);

CountdownHandle CreateCountdown();
void StartCountdown(CountdownHandle handle, int32_t limitSeconds, int32_t penaltyPerSecond, int32_t penaltyLimit);
void StopCountdown(CountdownHandle handle);
float CountdownSecondsUsed(CountdownHandle handle);
void CloseCountdown(CountdownHandle handle);
CountdownDisplay* CountdownOf(CountdownHandle handle);

ExampleListHandle CreateExampleList(CantavoCore::Activity* activity);
void AddExampleRow(ExampleListHandle handle, uint32_t identifier, uint32_t points, uint32_t possiblePoints,
                   const std::wstring& name);
void UpdateExampleScore(ExampleListHandle handle, uint32_t identifier, uint32_t points, uint32_t possiblePoints);
void ShowExampleList(ExampleListHandle handle, int32_t selectedNumber);
void CloseExampleList(ExampleListHandle handle);
void ReleaseExampleList(ExampleListHandle handle);
// The row of `number` (from 1) highlighted and chosen, the panel left where it is.
void SelectExample(ExampleListHandle handle, int32_t number);
ExampleListViewPanel* ExampleListOf(ExampleListHandle handle);

// The play bar's level chooser for the activity behind the token; null once it went.
QWidget* MakeLevelChooser(const std::weak_ptr<CantavoCore::ActivityToken>& token);

// The chord type chooser that answers the chord choices panel with
// setChosenChordType; the application sets it, and without it "Change type"
// opens nothing.
void SetChordTypeChooser(std::function<void(ChordChoicesView*)> chooser);
void ShowChordTypeChooserFor(ChordChoicesView* editor);

} // namespace ActivityPanels
