// The level chooser: the entries of the level starts with their names, the
// dot on the current level, choosing with the mouse, "OK" and "Cancel", the
// scroll to a level, and an activity replaced while the panel is open.

#include "activity/questions/ui/LevelChooserPanel.h"

#include "activity/engine/Activity.h"
#include "activity/engine/SubactivityList.h"
#include "activity/questions/ui/ActivityPanels.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "ui/widgets/NSLabel.h"
#include "tests/support/RecordingHub.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// A definition image with a level name chunk.
std::vector<uint8_t> LevelDefinition(const std::u16string& name)
{
    // The image opens with a four-letter mark and is filled with zeros up to 12 bytes, where the
    // name chunk starts: tag, size, text.
    std::vector<uint8_t> bytes{'T', 'C', 'A', 'c'};
    bytes.resize(12, 0);
    const char tag[] = "JLTi";
    // Four bytes only, which leaves out the zero that ends the string literal.
    bytes.insert(bytes.end(), tag, tag + 4);
    // The size counts two bytes for each character and two for the closing zero. "Level at D" has
    // 10 characters, so it is 22, written with the high byte first as 0, 0, 0, 22. The characters
    // are stored high byte first as well.
    const uint32_t size = static_cast<uint32_t>(2 * name.size() + 2);
    for (int s = 24; s >= 0; s -= 8)
        bytes.push_back(static_cast<uint8_t>(size >> s));
    for (char16_t c : name) {
        bytes.push_back(static_cast<uint8_t>(c >> 8));
        bytes.push_back(static_cast<uint8_t>(c));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// The tests give the activity a list of records, open the chooser through the activity's token,
// click an entry and a button, and then read the current subactivity. `panel` is a QPointer, which
// turns null when the widget is destroyed; that is how the tests see that the chooser has closed.
struct LevelChooser : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    std::unique_ptr<Activity> owned = std::make_unique<Activity>();
    Activity& activity = *owned;
    QPointer<QWidget> panel;

    LevelChooser() { bridge.SetCurrentActivity(&activity); }
    ~LevelChooser() override
    {
        // A test that left the chooser open has it deleted here, ahead of the activity. After a
        // test that closed it the pointer is null, and deleting null does nothing.
        delete panel.data();
        bridge.SetCurrentActivity(nullptr);
        owned.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (uint32_t id : Activity::ListenerEventIds())
            AppEngine::EventListenerTable::ClearListeners(id);
    }
    // Records 0 to count - 1; the levels start at `starts`.
    void MakeLevels(int count, const std::vector<int>& starts)
    {
        auto* list = new SubactivityList(&activity);
        activity.exercise.subactivityList = list;
        // The loop begins at 1 because the new list already holds record 0. The letter follows the
        // index, so record 3 is "Level at D" and record 7 "Level at H".
        for (int i = 1; i < count; ++i) {
            SubactivityRecord record;
            record.definition = LevelDefinition(u"Level at " + std::u16string(1, char16_t(u'A' + i)));
            list->AddRecord(record, 1000);
        }
        // A level starts where the record says so; the switch goes by its number.
        for (int i = 0; i < count; ++i) {
            const bool start = std::find(starts.begin(), starts.end(), i) != starts.end();
            list->GetRecord(i)->advanceCondition.levelStart = start ? 1 : 0;
            list->SetLevelNumber(start ? 1 : 0, i);
        }
    }
    // The current subactivity has to be set before this call if the dot is to begin on its level.
    LevelChooserPanel& Open()
    {
        panel = ActivityPanels::MakeLevelChooser(activity.Token());
        auto* chooser = dynamic_cast<LevelChooserPanel*>(panel.data());
        EXPECT_NE(chooser, nullptr);
        chooser->show();
        return *chooser;
    }
    const std::vector<LevelView*>& Entries(LevelChooserPanel& chooser)
    {
        return chooser.contentView()->scrollView()->levelViews();
    }
    // All dotted entries are collected, not just the first, so a comparison with one level also
    // proves that no second dot is left behind.
    std::vector<int> Dots(LevelChooserPanel& chooser)
    {
        std::vector<int> dots;
        for (LevelView* entry : Entries(chooser))
            if (entry->selected())
                dots.push_back(entry->getLevel());
        return dots;
    }
    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(50, 10)); }
};

TEST_F(LevelChooser, TheLevelStartsAreListedByName)
{
    MakeLevels(9, {0, 3, 7});
    // Subactivity 4 lies in the level that starts at 3 and ends before 7.
    activity.exercise.currentSubactivity = 4;
    LevelChooserPanel& chooser = Open();
    EXPECT_EQ(chooser.size(), QSize(350, 250));
    EXPECT_EQ(chooser.contentView()->scrollView()->geometry(), QRect(0, 40, 350, 160));
    EXPECT_EQ(chooser.contentView()->cancelButton()->geometry(), QRect(10, 210, 160, 25));
    EXPECT_EQ(chooser.contentView()->okButton()->geometry(), QRect(180, 210, 160, 25));
    const std::vector<LevelView*>& entries = Entries(chooser);
    ASSERT_EQ(entries.size(), 3u);
    // Entries are 30 high and begin 20 from the top: 20, 50, 80. getLevel() gives the record where
    // the level starts, not the position in the list.
    const int ys[] = {20, 50, 80};
    const int levels[] = {0, 3, 7};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]->geometry().y(), ys[i]);
        EXPECT_EQ(entries[i]->height(), 30);
        EXPECT_EQ(entries[i]->getLevel(), levels[i]);
    }
    EXPECT_EQ(entries[1]->label()->text(), "Level at D");
    EXPECT_EQ(entries[2]->label()->text(), "Level at H");
    // The dot is on the level of subactivity 4.
    EXPECT_EQ(Dots(chooser), (std::vector<int>{3}));
    // As high as its entries.
    EXPECT_EQ(chooser.contentView()->scrollView()->listView()->height(), 3 * 30 + 20);
}

// The dot is on level 3 while the activity stands at 4. "OK" must not take the dot for a choice,
// or the student would be sent back from 4 to 3.
TEST_F(LevelChooser, OkWithoutAClickLeavesTheActivityWhereItIs)
{
    MakeLevels(9, {0, 3, 7});
    activity.exercise.currentSubactivity = 4;
    LevelChooserPanel& chooser = Open();
    Click(chooser.contentView()->okButton());
    // First the queued events run, then the posted deletions are sent, since processEvents() alone
    // does not carry out a deleteLater made outside an event loop.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(activity.exercise.currentSubactivity, 4);
    EXPECT_TRUE(panel.isNull()) << "the panel closes";
}

TEST_F(LevelChooser, AChosenLevelAndOkGoToIt)
{
    MakeLevels(9, {0, 3, 7});
    activity.exercise.currentSubactivity = 4;
    LevelChooserPanel& chooser = Open();
    Click(Entries(chooser)[2]);
    EXPECT_EQ(Dots(chooser), (std::vector<int>{7}));
    // The third entry is record 7, and 7 is also what becomes the current subactivity.
    EXPECT_EQ(chooser.contentView()->selectedLevel(), 7);
    Click(chooser.contentView()->okButton());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(activity.exercise.currentSubactivity, 7);
}

TEST_F(LevelChooser, CancelClosesWithoutAChange)
{
    MakeLevels(9, {0, 3, 7});
    LevelChooserPanel& chooser = Open();
    Click(Entries(chooser)[2]);
    Click(chooser.contentView()->cancelButton());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(activity.exercise.currentSubactivity, 0);
}

TEST_F(LevelChooser, OkAfterTheActivityWasReplacedOnlyCloses)
{
    MakeLevels(9, {0, 3, 7});
    LevelChooserPanel& chooser = Open();
    Click(Entries(chooser)[2]);
    // The chooser holds on to the activity it was made for. As another one is current when "OK" is
    // clicked, neither may move. `other` ends with this test, so the bridge is given the fixture's
    // activity back first.
    Activity other;
    bridge.SetCurrentActivity(&other);
    Click(chooser.contentView()->okButton());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(activity.exercise.currentSubactivity, 0);
    EXPECT_EQ(other.exercise.currentSubactivity, 0);
    bridge.SetCurrentActivity(&activity);
}

TEST_F(LevelChooser, APressBegunOutsideAnEntrySelectsNothing)
{
    MakeLevels(9, {0, 3, 7});
    LevelChooserPanel& chooser = Open();
    LevelView* seven = Entries(chooser)[2];
    // The press lands on the list beside the entries; the release over an entry goes to the list.
    QWidget* list = chooser.contentView()->scrollView()->listView();
    // A height of 5 is above the first entry, which begins at 20. QTest sends each event straight
    // to the widget named, so the list gets both this press and the release that follows.
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(50, 5));
    QTest::mouseRelease(list, Qt::LeftButton, {}, seven->geometry().center());
    // A release that reaches the entry without its press chooses nothing either.
    QTest::mouseRelease(seven, Qt::LeftButton, {}, QPoint(50, 10));
    // The current subactivity is 0, so the dot was there from the start and must not have moved.
    EXPECT_EQ(Dots(chooser), (std::vector<int>{0}));
    EXPECT_EQ(chooser.contentView()->selectedLevel(), 0);
}

TEST_F(LevelChooser, TheTwentiethLevelScrollsIntoView)
{
    std::vector<int> starts;
    for (int i = 0; i < 20; ++i)
        starts.push_back(i);
    MakeLevels(20, starts);
    LevelChooserPanel& chooser = Open();
    LevelChooserScrollView* scroll = chooser.contentView()->scrollView();
    ASSERT_EQ(Entries(chooser).size(), 20u);
    EXPECT_EQ(scroll->listView()->height(), 20 * 30 + 20);
    // The last entry begins at 20 + 19 * 30 = 590 in a list 620 high, far below the 160 that show
    // at first. The call selects the level as well as scrolling to it.
    chooser.scrollToCurrentLevel(19);
    EXPECT_EQ(chooser.contentView()->selectedLevel(), 19);
    EXPECT_EQ(Dots(chooser), (std::vector<int>{19}));
    QPropertyAnimation* animation = scroll->scrollAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->duration(), 500);
    // Setting the time to the full duration puts the animation at its end value at once, so the
    // test need not wait half a second.
    animation->setCurrentTime(500);
    const QRect entry = Entries(chooser)[19]->geometry();
    const int top = scroll->verticalScrollBar()->value();
    EXPECT_GE(entry.top(), top);
    EXPECT_LE(entry.bottom(), top + scroll->viewport()->height());
}

// No record is marked as a level start here, yet record 0 is listed.
TEST_F(LevelChooser, AOneEntryListShowsItsEntry)
{
    MakeLevels(1, {});
    LevelChooserPanel& chooser = Open();
    ASSERT_EQ(Entries(chooser).size(), 1u);
    EXPECT_EQ(Entries(chooser)[0]->getLevel(), 0);
}

// MakeLevels() is not called, so the activity has been given no list of records. The chooser must
// still open, and "OK" with nothing to choose leaves the subactivity at 0.
TEST_F(LevelChooser, AnActivityWithoutPartsListsNothing)
{
    LevelChooserPanel& chooser = Open();
    EXPECT_TRUE(Entries(chooser).empty());
    Click(chooser.contentView()->okButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(activity.exercise.currentSubactivity, 0);
}

TEST_F(LevelChooser, NoPanelForAnActivityThatWent)
{
    // The token is weak and does not keep the activity alive. It is taken while the activity
    // exists and used after it is gone, and the answer has to be a null panel. The fixture's own
    // reset later finds `owned` empty, which is harmless.
    const std::weak_ptr<ActivityToken> token = activity.Token();
    bridge.SetCurrentActivity(nullptr);
    owned.reset();
    EXPECT_EQ(ActivityPanels::MakeLevelChooser(token), nullptr);
}

} // namespace
