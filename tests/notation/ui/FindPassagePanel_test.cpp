// The find-passage panel on the offscreen platform: its controls from the
// hub's conditions, the button and status line against the selection, the
// hand-switched interval buttons, finding through the button, a new start
// after an option click with the first pattern, the song closed while the
// panel is open, Esc and Ctrl+F in the score's window.

#include "notation/ui/FindPassagePanel.h"

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "hub/HeadlessSetUp.h"
#include "notation/FindPassage.h"
#include "notation/ui/NotationScrollView.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct FindPassagePanelFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    std::vector<StaffItem*> notes;
    QPointer<FindPassagePanel> panel;

    FindPassagePanelFixture()
    {
        auto* staff = new Staff(song.get());
        song->AppendStaff(staff);
        // [C D E] C D E C D E | F C D E
        for (StaffItem* item : TestSupport::WriteScore(
                 *staff, "clef 4/4 q@180 q@188 q@196 q@180 | q@188 q@196 q@180 q@188 | q@196 q@203 q@180 q@188 | q@196 |"))
            if (item->kind == kStaffItemNote)
                notes.push_back(item);
        song->RelayoutAll();
        bridge.SetCurrentSong(song.get());
    }
    ~FindPassagePanelFixture() override
    {
        delete panel.data();
        headless.mainQueue().Pump();
        bridge.SetCurrentSong(nullptr);
    }
    FindPassageView* Open()
    {
        panel = new FindPassagePanel;
        panel->configureForSong(::GetCurrentSong());
        panel->show();
        return panel->view();
    }
    std::vector<size_t> Selected() const
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < notes.size(); ++i)
            if (notes[i]->IsAnySelected())
                out.push_back(i);
        return out;
    }
};

} // namespace

TEST_F(FindPassagePanelFixture, TheControlsFollowTheHubsConditionsAndTheSelection)
{
    FindPassageView* view = Open();
    EXPECT_EQ(view->findConditions(), kDefaultFindConditions);
    EXPECT_TRUE(view->startingPitchButton()->isChecked());
    EXPECT_TRUE(view->intervalsButton()->isChecked());
    EXPECT_TRUE(view->realIntervalsButton()->isChecked());
    EXPECT_FALSE(view->tonalIntervalsButton()->isChecked());
    EXPECT_FALSE(view->pitchClassesButton()->isChecked());
    EXPECT_TRUE(view->rhythmButton()->isChecked());
    EXPECT_EQ(view->size(), QSize(600, 330));

    // Nothing selected: the button is off and the status line asks.
    EXPECT_FALSE(view->findNextButton()->isEnabled());
    EXPECT_TRUE(view->messageLabel()->isVisibleTo(view));
    EXPECT_EQ(view->messageLabel()->text().toStdString(), kFindNeedsSelectionText);

    // Selected in the score, then the pointer comes to the panel.
    notes[0]->Select();
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(view, &enter);
    EXPECT_TRUE(view->findNextButton()->isEnabled());
    EXPECT_FALSE(view->messageLabel()->isVisibleTo(view));
}

TEST_F(FindPassagePanelFixture, TheIntervalButtonsSwitchByHandAndOptionsFlipTheirBits)
{
    FindPassageView* view = Open();
    view->tonalIntervalsButton()->click();
    EXPECT_TRUE(view->tonalIntervalsButton()->isChecked());
    EXPECT_FALSE(view->realIntervalsButton()->isChecked());
    EXPECT_EQ(view->findConditions(), (kDefaultFindConditions & ~kFindRealIntervals) | kFindTonalIntervals);
    view->tonalIntervalsButton()->click();
    EXPECT_TRUE(view->tonalIntervalsButton()->isChecked()) << "a second click keeps the mode";
    view->realIntervalsButton()->click();
    EXPECT_TRUE(view->realIntervalsButton()->isChecked());
    EXPECT_FALSE(view->tonalIntervalsButton()->isChecked());
    EXPECT_EQ(view->findConditions(), kDefaultFindConditions);

    view->rhythmButton()->click();
    view->pitchClassesButton()->click();
    EXPECT_FALSE(view->rhythmButton()->isChecked());
    EXPECT_EQ(view->findConditions(), (kDefaultFindConditions ^ kFindRhythm) | kFindPitchClasses);
    EXPECT_EQ(::GetFindConditions(), kDefaultFindConditions) << "the hub's byte is not written back";
}

TEST_F(FindPassagePanelFixture, FindNextSelectsTheMatchAndStartsAgainWithTheFirstPattern)
{
    for (size_t i = 0; i < 3; ++i)
        notes[i]->Select();
    FindPassageView* view = Open();
    ASSERT_TRUE(view->findNextButton()->isEnabled());
    view->findNextButton()->click();
    EXPECT_EQ(view->messageLabel()->text().toStdString(), kFindMatchText);
    EXPECT_TRUE(view->messageLabel()->isVisibleTo(view));
    view->findNextButton()->click();
    EXPECT_EQ(Selected(), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

    // An option click after two matches: from the selection again, with the
    // three-note pattern (the selection has nine notes by now).
    view->startingPitchButton()->click();
    view->findNextButton()->click();
    EXPECT_EQ(view->search().PitchList().size(), 3u);
    EXPECT_EQ(Selected(), (std::vector<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12}));
    view->findNextButton()->click();
    EXPECT_EQ(view->messageLabel()->text().toStdString(), kFindNoMatchText);
}

TEST_F(FindPassagePanelFixture, ClosingTheSongWithThePanelOpen)
{
    for (size_t i = 0; i < 3; ++i)
        notes[i]->Select();
    FindPassageView* view = Open();
    view->findNextButton()->click();
    ASSERT_EQ(view->messageLabel()->text().toStdString(), kFindMatchText);

    bridge.SetCurrentSong(nullptr);
    song.reset();
    notes.clear();
    view->choseFindNext();
    EXPECT_EQ(view->messageLabel()->text().toStdString(), kFindMatchText) << "without a song the button does nothing";

    // Another song comes: its own selection is the pattern.
    song = std::make_unique<Song>();
    auto* staff = new Staff(song.get());
    song->AppendStaff(staff);
    for (StaffItem* item : TestSupport::WriteScore(*staff, "clef 4/4 q@196 q@188 q@180 q@211 | q@196 q@188 q@180 |"))
        if (item->kind == kStaffItemNote)
            notes.push_back(item);
    song->RelayoutAll();
    bridge.SetCurrentSong(song.get());
    for (size_t i = 0; i < 3; ++i)
        notes[i]->Select();
    view->choseFindNext();
    EXPECT_EQ(view->messageLabel()->text().toStdString(), kFindMatchText);
    EXPECT_EQ(Selected(), (std::vector<size_t>{0, 1, 2, 4, 5, 6}));
}

TEST_F(FindPassagePanelFixture, EscClosesThePanel)
{
    Open();
    ASSERT_TRUE(panel);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(panel->view()->findNextButton(), &esc);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel) << "closed and deleted";
}

TEST_F(FindPassagePanelFixture, CtrlFInTheScoresWindowOpensAPanel)
{
    notes[0]->Select();
    QWidget window;
    auto* view = new NotationScrollView(Platform::CGRect{{0, 0}, {800, 400}}, &window);
    auto* elsewhere = new QWidget(&window);
    elsewhere->setGeometry(0, 400, 800, 100);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    window.resize(800, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The notation view itself is never shown: the key reaches the scroll view.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    FindPassagePanel* opened = window.findChild<FindPassagePanel*>();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    EXPECT_TRUE(opened->view()->findNextButton()->isEnabled());
    // From another widget of the window too; a new panel takes the first one's place.
    QPointer<FindPassagePanel> first = opened;
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();
    QTest::keyClick(elsewhere, Qt::Key_F, Qt::ControlModifier);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    EXPECT_EQ(window.findChildren<FindPassagePanel*>().size(), 1) << "over the window, not the score";
}
