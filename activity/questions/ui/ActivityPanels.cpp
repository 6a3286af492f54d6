/*
 * Makes the floating panels and lets callers work them through handles instead of pointers. A
 * handle is the panel's address, noted by Keep in a list for its class; each later call looks it
 * up with Find before it touches the panel, so a handle whose panel was deleted finds nothing. The
 * lists do not own the panels, which belong to the window that Float gives them as parent. The
 * level chooser goes out as a plain widget without a handle, and the chord type chooser is a
 * stored callback.
 */
#include "activity/questions/ui/ActivityPanels.h"

#include "activity/engine/Activity.h"
#include "activity/questions/ui/CountdownDisplay.h"
#include "activity/questions/ui/ExampleListPanel.h"
#include "activity/questions/ui/LevelChooserPanel.h"
#include "ui/hub/Cantavo.h"

#include <QPointer>

#include <algorithm>
#include <vector>

namespace ActivityPanels {

namespace {

// The panels the handles name; a panel that went (with its window) is no
// longer found, so its handle does nothing.
template <class Panel>
std::vector<QPointer<Panel>>& Live()
{
    // Each Panel type gets its own list, so a handle is compared only with panels of its kind. A
    // QPointer turns null by itself when its widget is deleted.
    static std::vector<QPointer<Panel>> panels;
    return panels;
}

template <class Panel, class Handle>
Panel* Find(Handle handle)
{
    std::vector<QPointer<Panel>>& panels = Live<Panel>();
    // Clears out deleted panels at each lookup, so the list doesn't grow with every panel ever
    // made.
    panels.erase(std::remove_if(panels.begin(), panels.end(), [](const QPointer<Panel>& p) { return p.isNull(); }),
                 panels.end());
    // Compares addresses and never follows the handle itself, since it may belong to a panel that
    // is already deleted.
    for (const QPointer<Panel>& panel : panels)
        if (reinterpret_cast<Handle>(panel.data()) == handle)
            return panel.data();
    return nullptr;
}

template <class Handle, class Panel>
Handle Keep(Panel* panel)
{
    Live<Panel>().push_back(panel);
    return reinterpret_cast<Handle>(panel);
}

QWidget* MainWindow() { return Cantavo::cantavo()->mainWindow(); }

} // namespace

void Float(QWidget* panel, QWidget* near, bool topRight)
{
    QWidget* over = MainWindow();
    if (!over && near)
        over = near->window();
    // Qt hides a widget when its parent is set, even one that was showing, so a panel has to be
    // shown after this call.
    panel->setParent(over, kPanelFlags);
    if (over) {
        const QRect frame = over->frameGeometry();
        const QSize size = panel->size();
        // With the frame's right edge at 1439, its top at 0 and a panel 200 wide, the panel goes
        // to (1219, 60). The size is the one the panel has now; a later resize doesn't place it
        // again.
        const QPoint origin = topRight ? QPoint(frame.right() - size.width() - 20, frame.top() + 60)
                                       : frame.center() - QPoint(size.width() / 2, size.height() / 2);
        panel->move(origin);
    }
}

// ---- the countdown ------------------------------------------------------------------------------

CountdownHandle CreateCountdown()
{
    auto* panel = new CountdownDisplay;
    Float(panel, nullptr, true);
    return Keep<CountdownHandle>(panel);
}

CountdownDisplay* CountdownOf(CountdownHandle handle) { return Find<CountdownDisplay>(handle); }

void StartCountdown(CountdownHandle handle, int32_t limitSeconds, int32_t penaltyPerSecond, int32_t penaltyLimit)
{
    CountdownDisplay* panel = CountdownOf(handle);
    if (!panel)
        return;
    panel->setTimeLimit(limitSeconds);
    panel->setPointsPenalty(penaltyPerSecond);
    panel->setPenaltyLimit(penaltyLimit);
    // A panel already on screen is neither shown nor raised again; the new limits apply and the
    // count starts.
    if (!panel->isVisible()) {
        panel->show();
        panel->raise();
    }
    panel->startCountdown();
}

void StopCountdown(CountdownHandle handle)
{
    if (CountdownDisplay* panel = CountdownOf(handle))
        panel->stopCountdown();
}

float CountdownSecondsUsed(CountdownHandle handle)
{
    const CountdownDisplay* panel = CountdownOf(handle);
    // A handle without a panel also gives 0, so the result alone doesn't tell whether the
    // countdown still exists.
    return panel ? panel->getSecondsUsed() : 0;
}

void CloseCountdown(CountdownHandle handle)
{
    if (CountdownDisplay* panel = CountdownOf(handle)) {
        // deleteLater waits for the event loop, so the panel is stopped and taken off the screen
        // here. Until it is really deleted, the handle still finds it.
        panel->stopCountdown();
        panel->hide();
        // A tick already posted finds the view gone and does nothing.
        panel->deleteLater();
    }
}

// ---- the example list ---------------------------------------------------------------------------

ExampleListHandle CreateExampleList(CantavoCore::Activity* activity)
{
    auto* panel = new ExampleListViewPanel;
    panel->setParentActivity(activity);
    Float(panel, nullptr, false);
    return Keep<ExampleListHandle>(panel);
}

ExampleListViewPanel* ExampleListOf(ExampleListHandle handle) { return Find<ExampleListViewPanel>(handle); }

void AddExampleRow(ExampleListHandle handle, uint32_t identifier, uint32_t points, uint32_t possiblePoints,
                   const std::wstring& name)
{
    if (ExampleListViewPanel* panel = ExampleListOf(handle))
        panel->addExample(identifier, points, possiblePoints, name);
}

void UpdateExampleScore(ExampleListHandle handle, uint32_t identifier, uint32_t points, uint32_t possiblePoints)
{
    if (ExampleListViewPanel* panel = ExampleListOf(handle))
        panel->updateExampleScore(identifier, points, possiblePoints);
}

void ShowExampleList(ExampleListHandle handle, int32_t selectedNumber)
{
    ExampleListViewPanel* panel = ExampleListOf(handle);
    if (!panel)
        return;
    panel->show();
    panel->raise();
    panel->activateWindow();
    // Rows count from 1, so 0 means that no row is asked for and the panel's selection is left
    // alone.
    if (selectedNumber != 0)
        panel->setSelectedExampleNumber(selectedNumber);
}

void SelectExample(ExampleListHandle handle, int32_t number)
{
    if (ExampleListViewPanel* panel = ExampleListOf(handle))
        panel->setSelectedExampleNumber(number);
}

void CloseExampleList(ExampleListHandle handle)
{
    // Only hides the panel: the handle stays good and ShowExampleList can bring it back.
    // ReleaseExampleList is the call that ends it.
    if (ExampleListViewPanel* panel = ExampleListOf(handle))
        panel->hide();
}

void ReleaseExampleList(ExampleListHandle handle)
{
    if (ExampleListViewPanel* panel = ExampleListOf(handle)) {
        panel->hide();
        // Its own button's click may be what releases it.
        panel->deleteLater();
    }
}

// ---- the level chooser -------------------------------------------------------------------------

QWidget* MakeLevelChooser(const std::weak_ptr<CantavoCore::ActivityToken>& token)
{
    CantavoCore::Activity* activity = CantavoCore::LiveActivity(token);
    if (!activity)
        return nullptr;
    // Not noted in a Live list, so Find doesn't know this panel; the caller works with the widget
    // itself.
    auto* panel = new LevelChooserPanel;
    panel->setActivity(activity);
    Float(panel, nullptr, false);
    return panel;
}

// ---- the chord type chooser of the chord choices panel -----------------------------------------

namespace {
std::function<void(ChordChoicesView*)>& ChordTypeChooser()
{
    // Built on first use, so it is ready even if the chooser is set while other static objects are
    // still being built.
    static std::function<void(ChordChoicesView*)> chooser;
    return chooser;
}
} // namespace

void SetChordTypeChooser(std::function<void(ChordChoicesView*)> chooser) { ChordTypeChooser() = std::move(chooser); }

void ShowChordTypeChooserFor(ChordChoicesView* editor)
{
    // Calling an empty std::function throws, so the test for a chooser has to come first.
    if (ChordTypeChooser() && editor)
        ChordTypeChooser()(editor);
}

} // namespace ActivityPanels
