// The example list panel: its rows with names and scores, choosing a row
// with the mouse or by number, the identifiers by position, "Open" loading
// the chosen example into the activity that made the panel, and the panel
// behind a handle.

#include "activity/questions/ui/ExampleListPanel.h"

#include "activity/engine/Activity.h"
#include "activity/questions/ui/ActivityPanels.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "ui/widgets/NSLabel.h"
#include "tests/support/RecordingHub.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The tests build a panel for one activity, choose rows and press the buttons, then look at the
// highlights, the chosen row and the activity's current example number. Most use `panel` through
// Make(); those that work through a handle leave `panel` null and must release their handle
// themselves.
struct ExampleList : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    std::unique_ptr<Activity> owned = std::make_unique<Activity>();
    Activity& activity = *owned;
    std::unique_ptr<ExampleListViewPanel> panel;

    ExampleList()
    {
        bridge.SetCurrentActivity(&activity);
        // Scores need both of these: an activity of type 6 and a threshold above 0. With type 1 or
        // a threshold of 0 the rows carry no score label.
        activity.identity.activityType = 6;
        activity.scoring.passThreshold = 10;
    }
    ~ExampleList() override
    {
        // The panel goes first because it was given this activity as its parent. The bridge lets
        // go of the activity before it is destroyed, so that it never points at a dead one.
        panel.reset();
        bridge.SetCurrentActivity(nullptr);
        owned.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Each row goes into the panel and into the activity's own list under the same identifier,
    // since "Open" works on the activity and not on the panel's rows. Make(3) gives the
    // identifiers 100 to 102 with the names "Example 1" to "Example 3".
    ExampleListViewPanel& Make(int rows)
    {
        panel = std::make_unique<ExampleListViewPanel>();
        panel->setParentActivity(&activity);
        for (int i = 0; i < rows; ++i) {
            auto entry = std::make_unique<ExampleEntry>();
            entry->id = 100 + static_cast<uint32_t>(i);
            entry->name = L"Example " + std::to_wstring(i + 1);
            panel->addExample(entry->id, 0, 0, entry->name);
            // The entry is moved away here, so the panel has to be given its identifier and name
            // before this line.
            activity.songs.exampleList.push_back(std::move(entry));
        }
        panel->show();
        return *panel;
    }
    std::vector<ExampleNameView*> Rows() { return panel->contentView()->scrollView()->rows(); }
    std::vector<bool> Highlights()
    {
        std::vector<bool> on;
        for (ExampleNameView* row : Rows())
            on.push_back(row->selected());
        return on;
    }
    // The point lies inside the rows and inside both buttons, which are 240 by 25.
    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(100, 10)); }
};

TEST_F(ExampleList, RowsShowTheNameAndTheStudentsScore)
{
    panel = std::make_unique<ExampleListViewPanel>();
    panel->setParentActivity(&activity);
    panel->addExample(1, 7, 10, L"Minuet");
    // A total of 0 reads as not attempted, whereas 7 points of 10 read "7 of 10".
    panel->addExample(2, 0, 0, L"Gavotte");
    const std::vector<ExampleNameView*> rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->scoreLabel()->text(), "7 of 10");
    EXPECT_EQ(rows[1]->scoreLabel()->text(), "[Not attempted]");
    EXPECT_EQ(rows[0]->nameLabel()->text(), "Minuet");
    const int r = rows[0]->width();
    EXPECT_EQ(rows[0]->nameLabel()->geometry().x(), r / 2 + 20);
    // The score begins at 30 and is r / 2 - 30 wide, so it ends at the middle of the row. The name
    // begins 20 to the right of that.
    EXPECT_EQ(rows[0]->scoreLabel()->geometry(), QRect(30, 0, r / 2 - 30, 24));
    // The score follows the student's points; an identifier no row has changes nothing.
    panel->updateExampleScore(2, 3, 5);
    panel->updateExampleScore(9, 1, 1);
    EXPECT_EQ(rows[1]->scoreLabel()->text(), "3 of 5");
    EXPECT_EQ(rows[0]->scoreLabel()->text(), "7 of 10");
}

TEST_F(ExampleList, WithoutScoreKeepingRowsShowOnlyTheName)
{
    struct Case {
        uint16_t type;
        int16_t threshold;
    } cases[] = {{1, 10}, {6, 0}};
    for (const Case& c : cases) {
        activity.identity.activityType = c.type;
        activity.scoring.passThreshold = c.threshold;
        // Assigning the new panel destroys the one of the case before. The type and threshold are
        // set ahead of it, so that the row is made under them.
        panel = std::make_unique<ExampleListViewPanel>();
        panel->setParentActivity(&activity);
        panel->addExample(1, 7, 10, L"Minuet");
        ExampleNameView* row = Rows().at(0);
        EXPECT_EQ(row->scoreLabel(), nullptr) << c.type;
        EXPECT_EQ(row->nameLabel()->geometry().x(), 30) << c.type;
    }
}

TEST_F(ExampleList, TenRowsMakeADocumentThreeHundredHigh)
{
    Make(10);
    // The document is 300 high in a scroll area of 250, so ten rows need scrolling.
    EXPECT_EQ(panel->contentView()->scrollView()->documentView()->height(), 300);
    EXPECT_EQ(Rows().at(9)->geometry(), QRect(0, 275, Rows().at(9)->width(), 30));
    EXPECT_EQ(panel->size(), QSize(500, 350));
    EXPECT_EQ(panel->contentView()->scrollView()->geometry(), QRect(10, 42, 480, 250));
    // The buttons fill the width of 500 with margins of 5 and a gap of 10: 5 + 240 + 10 = 255, and
    // 255 + 240 + 5 = 500.
    EXPECT_EQ(panel->contentView()->cancelButton()->geometry(), QRect(5, 302, 240, 25));
    EXPECT_EQ(panel->contentView()->openButton()->geometry(), QRect(255, 302, 240, 25));
}

TEST_F(ExampleList, AnEmptyListOffersOnlyCancel)
{
    Make(0);
    EXPECT_FALSE(panel->contentView()->openButton()->isEnabled());
    Click(panel->contentView()->cancelButton());
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ExampleList, ChoosingRows)
{
    Make(3);
    EXPECT_FALSE(panel->contentView()->openButton()->isEnabled());
    Click(Rows()[1]);
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(panel->contentView()->chosenRow(), Rows()[1]);
    EXPECT_TRUE(panel->contentView()->openButton()->isEnabled());
    // Again: it stays chosen.
    Click(Rows()[1]);
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, true, false}));
    Click(Rows()[2]);
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, false, true}));
    // A release without the press chooses nothing.
    QTest::mouseRelease(Rows()[0], Qt::LeftButton, {}, QPoint(100, 10));
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, false, true}));
    // By number: row 1; beyond the rows none, the chosen row stays.
    panel->setSelectedExampleNumber(1);
    EXPECT_EQ(Highlights(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(panel->contentView()->chosenRow(), Rows()[0]);
    // The highlight and the chosen row are two separate states. Number 4 of 3 rows clears every
    // highlight, but chosenRow() still answers the first row.
    panel->setSelectedExampleNumber(4);
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(panel->contentView()->chosenRow(), Rows()[0]);
    // By identifier.
    panel->contentView()->selectExample(102);
    EXPECT_EQ(Highlights(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(panel->contentView()->chosenRow(), Rows()[2]);
}

// Positions count from 0, unlike the numbers given to setSelectedExampleNumber, which count from
// 1. Outside the list, below or above, the answer is 0, so 0 has to mean no example.
TEST_F(ExampleList, IdentifiersByPosition)
{
    Make(3);
    EXPECT_EQ(panel->getIndexedExampleID(0), 100u);
    EXPECT_EQ(panel->getIndexedExampleID(2), 102u);
    EXPECT_EQ(panel->getIndexedExampleID(3), 0u);
    EXPECT_EQ(panel->getIndexedExampleID(-1), 0u);
}

TEST_F(ExampleList, OpenLoadsTheChosenExample)
{
    Make(3);
    Click(Rows()[1]);
    // The choice changes hands from mouse to number and back, and the last one must win. The third
    // row makes the current example number 3, as that number counts from 1.
    panel->setSelectedExampleNumber(1);
    Click(Rows()[2]);
    Click(panel->contentView()->openButton());
    EXPECT_EQ(activity.songs.currentExampleNumber, 3);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ExampleList, OpenForAnActivityReplacedMeanwhileOnlyCloses)
{
    Make(3);
    Click(Rows()[1]);
    // `other` lives only as long as this test, so the fixture's activity is made current again
    // before the end; otherwise the bridge would keep a pointer to a destroyed one. The number
    // stays at 0 because the chosen example belongs to an activity that is no longer current.
    Activity other;
    bridge.SetCurrentActivity(&other);
    Click(panel->contentView()->openButton());
    EXPECT_EQ(activity.songs.currentExampleNumber, 0);
    EXPECT_FALSE(panel->isVisible());
    bridge.SetCurrentActivity(&activity);
}

TEST_F(ExampleList, TheActivitysTaskShowsThePanelThroughItsHandle)
{
    // The view's answers, as the main view gives them.
    for (int i = 0; i < 2; ++i) {
        auto entry = std::make_unique<ExampleEntry>();
        entry->id = 7 + static_cast<uint32_t>(i);
        entry->name = i ? L"Second" : L"First";
        activity.songs.exampleList.push_back(std::move(entry));
    }
    const ExampleListHandle handle = ActivityPanels::CreateExampleList(&activity);
    ExampleListViewPanel* made = ActivityPanels::ExampleListOf(handle);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(made->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    ActivityPanels::AddExampleRow(handle, 7, 0, 0, L"First");
    ActivityPanels::AddExampleRow(handle, 8, 2, 4, L"Second");
    // The second argument is a row number from 1, so 2 chooses the example with identifier 8. The
    // score update below goes by that identifier instead.
    ActivityPanels::ShowExampleList(handle, 2);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->contentView()->chosenRow()->getExampleIdentifier(), 8u);
    ActivityPanels::UpdateExampleScore(handle, 8, 4, 4);
    EXPECT_EQ(made->contentView()->chosenRow()->scoreLabel()->text(), "4 of 4");
    // Closing only hides the panel and the handle keeps its meaning, so it can be shown again.
    // Releasing ends the panel, and once the posted deletion has been carried out the handle finds
    // nothing.
    ActivityPanels::CloseExampleList(handle);
    EXPECT_FALSE(made->isVisible());
    ActivityPanels::ShowExampleList(handle, 0);
    EXPECT_TRUE(made->isVisible());
    ActivityPanels::ReleaseExampleList(handle);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ActivityPanels::ExampleListOf(handle), nullptr);
    // A released handle does nothing.
    ActivityPanels::AddExampleRow(handle, 9, 0, 0, L"Third");
    ActivityPanels::ShowExampleList(handle, 1);
    ActivityPanels::CloseExampleList(handle);
    ActivityPanels::ReleaseExampleList(handle);
}

// Selecting must work on a closed panel without opening it. Number 3 chooses identifier 9 and
// enables "Open". Showing with 0 follows, and then number 2 moves the single highlight to
// identifier 8.
TEST_F(ExampleList, SelectingThroughTheHandleHighlightsWithoutBringingThePanelForward)
{
    const ExampleListHandle handle = ActivityPanels::CreateExampleList(&activity);
    ExampleListViewPanel* made = ActivityPanels::ExampleListOf(handle);
    ASSERT_NE(made, nullptr);
    for (uint32_t id : {7u, 8u, 9u})
        ActivityPanels::AddExampleRow(handle, id, 0, 0, L"Example");
    // Closed: the row is chosen, the window stays closed.
    ActivityPanels::SelectExample(handle, 3);
    EXPECT_FALSE(made->isVisible());
    ASSERT_NE(made->contentView()->chosenRow(), nullptr);
    EXPECT_EQ(made->contentView()->chosenRow()->getExampleIdentifier(), 9u);
    EXPECT_TRUE(made->contentView()->openButton()->isEnabled());
    // Shown: the highlight moves to the row given.
    ActivityPanels::ShowExampleList(handle, 0);
    ActivityPanels::SelectExample(handle, 2);
    EXPECT_EQ(made->contentView()->chosenRow()->getExampleIdentifier(), 8u);
    std::vector<bool> on;
    for (ExampleNameView* row : made->contentView()->scrollView()->rows())
        on.push_back(row->selected());
    EXPECT_EQ(on, (std::vector<bool>{false, true, false}));
    ActivityPanels::ReleaseExampleList(handle);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A released handle does nothing.
    ActivityPanels::SelectExample(handle, 1);
}

} // namespace
