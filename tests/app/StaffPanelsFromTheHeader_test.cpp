// The staff panels as the score header opens them: a staff's info button
// opens the staff information panel for that staff; its chooser, its
// "Change" button with the staff transposition panel, the bracket chooser
// and the label panel all act on that staff, and a staff made active later
// is shown and acted on instead.

#include "activity/engine/Activity.h"
#include "app/OptionPanelMakers.h"
#include "app/panes/HeaderHandles.h"
#include "app/panes/HeaderView.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "hub/HeadlessSetUp.h"
#include "instruments/ui/InstrumentChooser.h"
#include "generation/panels/IdeasPanel.h"
#include "panels/options/StaffInfoPanel.h"
#include "ui/widgets/FloatingPanels.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QScrollArea>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using CantavoCore::Song;
using CantavoCore::Staff;
using OptionPanels::StaffControl;

namespace {

// The fixture's members are built in this order because headless is given the bridge. The header
// is a raw pointer: its parent, the window, owns it, and it goes when the window does. The song
// owns both staves.
struct StaffPanelsFromTheHeader : ::testing::Test {
    TestSupport::RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    CantavoCore::Activity activity;
    std::unique_ptr<Song> song = std::make_unique<Song>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    HeaderView* header = nullptr;
    Staff* upper = nullptr;
    Staff* lower = nullptr;

    StaffPanelsFromTheHeader()
    {
        song->layout.onScreen = 0;
        upper = song->AddStaff(0);
        upper->SetYPosition(150);
        lower = song->AddStaff(0);
        lower->SetYPosition(300);
        // The upper staff starts as the active one, so a test that opens the lower staff's panel
        // can see the active staff change.
        song->SetActiveStaff(upper);
        // The edition's own activity: the panel builds its commands.
        activity.identity.activityId = CantavoCore::Activity::kSongwritingActivityId;
        bridge.SetCurrentActivity(&activity);
        bridge.SetCurrentSong(song.get());
        bridge.Script("GetZoomFactor", 1.0f);
        bridge.Script("DocumentVisibleRect", Platform::CGRect{{0, 0}, {800, 600}});
        window->resize(400, 700);
        header = new HeaderView(QRect(0, 56, 100, 600), window.get());
        Cantavo::cantavo()->setHeaderView(header);
        RegisterOptionPanels();
        header->configure(song.get());
        window->show();
        // Cleared last, so that whatever adding the staves and configuring the header did to it is
        // not mistaken for a change made by a panel.
        song->unsaved = 0;
    }
    ~StaffPanelsFromTheHeader() override
    {
        // The panels go first, while the song, the activity and the window they work with still
        // exist.
        for (ItemInformationPanel* panel : ItemInformationPanel::openPanels())
            panel->close();
        Flush();
        // The shared pointer is dropped before the window goes, since deleting the window deletes
        // the header with it.
        Cantavo::cantavo()->setHeaderView(nullptr);
        window.reset();
        Flush();
        // Panel makers are set through a static function, so they would outlast the fixture and
        // reach the next test.
        for (HeaderView::Panel kind : {HeaderView::Panel::StaffInfo, HeaderView::Panel::StaffTransposition,
                                       HeaderView::Panel::StaffTransforms, HeaderView::Panel::ChordTranspose})
            HeaderView::setPanelMaker(kind, nullptr);
        activity.StopPendingTasks();
        bridge.SetCurrentSong(nullptr);
        bridge.SetCurrentActivity(nullptr);
    }
    // close() and deleteLater() may leave a delete waiting for an event loop, and these tests run
    // none. Sending the posted deletes by hand makes the widgets really go at this point.
    static void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Asked of the header anew at every call, because a second opening replaces the panel. Null
    // when no panel is open or it is of another class.
    StaffInfoPanel* Info() const
    {
        return dynamic_cast<StaffInfoPanel*>(header->openedPanel(HeaderView::Panel::StaffInfo));
    }
    // A missing panel or control is reported as a failure here and comes back as null.
    template <class W>
    W* Control(StaffControl kind) const
    {
        StaffInfoPanel* panel = Info();
        W* widget = panel ? panel->control<W>(kind) : nullptr;
        EXPECT_NE(widget, nullptr);
        return widget;
    }
    // The category has to be chosen first, so that the buttons are those among which the
    // instrument's index counts. at() throws on an index beyond them.
    void Choose(int instrument) const
    {
        InstrumentChoicesContentView* v = Info()->instruments()->choicesView();
        v->choseCategory(v->getCategoryForInstrument(instrument));
        v->buttons().at(static_cast<size_t>(v->getIndexForInstrument(instrument)))->click();
    }
};

} // namespace

TEST_F(StaffPanelsFromTheHeader, AStaffsInfoButtonOpensItsPanelAndEveryCommandActsOnIt)
{
    header->infoButtonPressed(header->staffInfoButton(lower->staffId));
    StaffInfoPanel* info = Info();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(song->activeStaff, lower);
    EXPECT_EQ(song->unsaved, 0) << "opening changes nothing";

    // A trumpet, made the treble default.
    Choose(57);
    EXPECT_EQ(lower->instrument, 57);
    // The upper staff keeps instrument 1, which shows that the choice reached the lower staff
    // alone.
    EXPECT_EQ(upper->instrument, 1);
    info->instrumentHeader()->getDefaultButton()->click();
    EXPECT_EQ(bridge.GetDefaultInstrument(1), 57);

    // "Change" opens the transposition panel for this staff; its text follows.
    Control<QPushButton>(StaffControl::ChangeTransposition)->click();
    auto* transposition =
        dynamic_cast<StaffTranspositionPanel*>(header->openedPanel(HeaderView::Panel::StaffTransposition));
    ASSERT_NE(transposition, nullptr);
    // Slider and staff count in opposite directions: 8 on the slider is stored as -8, and the text
    // then reads C4 sounding as Bb3, a whole tone lower.
    transposition->slider()->setValue(8);
    EXPECT_EQ(lower->transposition, -8);
    EXPECT_EQ(upper->transposition, 0);
    EXPECT_EQ(Control<NSLabel>(StaffControl::TranspositionText)->text(), "Transposition: C4 sounds as Bb3");

    // A brace and a label.
    Control<QPushButton>(StaffControl::StaffConnections)->click();
    ASSERT_NE(info->staffConnectionsPanel(), nullptr);
    info->staffConnectionsPanel()->choice(2)->click();
    // The mask 0x1E keeps bits 1 to 4. The choice at index 2 sets bit 3, so the masked value is 8
    // and bits 1, 2 and 4 must be clear; bit 0 is not looked at.
    EXPECT_EQ(lower->connections & 0x1Eu, 1u << 3);
    Control<QPushButton>(StaffControl::EditLabel)->click();
    ASSERT_NE(info->staffLabelPanel(), nullptr);
    info->staffLabelPanel()->textField()->setText(QStringLiteral("Trumpet"));
    // Text set from code sends no editingFinished signal as the Return key would, so the label is
    // applied by a direct call.
    info->staffLabelPanel()->applyLabel();
    EXPECT_EQ(lower->label, L"Trumpet");
    EXPECT_EQ(upper->label, L"");
    // Still 1 after an instrument, a transposition, a brace and a label: the value marks the song
    // as changed and does not count the changes.
    EXPECT_EQ(song->unsaved, 1);
}

TEST_F(StaffPanelsFromTheHeader, AnotherActiveStaffIsShownAndActedOn)
{
    // Two different instruments, so the number the chooser reports tells which staff the panel is
    // showing.
    upper->instrument = 41;
    lower->instrument = 12;
    header->infoButtonPressed(header->staffInfoButton(lower->staffId));
    ASSERT_NE(Info(), nullptr);
    EXPECT_EQ(Info()->instruments()->choicesView()->getCurrentInstrument(), 12);
    // The panel opened for the lower staff is not opened again; it has to follow the song's active
    // staff by itself.
    song->SetActiveStaff(upper);
    EXPECT_EQ(Info()->instruments()->choicesView()->getCurrentInstrument(), 41);
    Control<QCheckBox>(StaffControl::HideStaff)->click();
    EXPECT_TRUE(OptionPanels::StaffInfoController::hidden(*upper));
    EXPECT_FALSE(OptionPanels::StaffInfoController::hidden(*lower));
    // A second opening closes the first panel.
    QPointer<QWidget> first = Info();
    header->infoButtonPressed(header->staffInfoButton(lower->staffId));
    Flush();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(Info(), nullptr);
}

TEST_F(StaffPanelsFromTheHeader, InA1024By700WindowTheStaffOptionsAndIdeasFitAndEveryButtonCanBeReached)
{
    window->resize(1024, 700);
    Cantavo::cantavo()->setMainWindow(window.get());
    const QRect area = FloatingPanels::PanelArea(window.get());
    // Inside the window, and each button shown within the panel once its
    // page is scrolled to it.
    auto fitsAndReaches = [&](QWidget* panel, const char* what) {
        // A failed ASSERT leaves just this lambda, so the test still goes on to its next panel.
        ASSERT_NE(panel, nullptr) << what;
        QCoreApplication::processEvents();
        EXPECT_TRUE(area.contains(panel->geometry())) << what << " " << panel->geometry().height();
        int buttons = 0;
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(panel) || button->width() == 0)
                continue;
            ++buttons;
            // Each scrolling page that holds it, the innermost first, scrolled to it.
            std::vector<QScrollArea*> scrolls;
            // Climbs from the button's parent up to the panel, so nested pages are collected from
            // the inside out.
            for (QWidget* up = button->parentWidget(); up && up != panel; up = up->parentWidget())
                if (auto* scroll = qobject_cast<QScrollArea*>(up))
                    scrolls.push_back(scroll);
            for (QScrollArea* scroll : scrolls)
                scroll->ensureWidgetVisible(button, 0, 0);
            QCoreApplication::processEvents();
            // The button's centre must lie in the panel and in the viewport of every page around
            // it; a button cut off at its edge still passes.
            const QPoint centre = button->rect().center();
            bool shown = panel->rect().contains(button->mapTo(panel, centre));
            for (QScrollArea* scroll : scrolls)
                shown = shown && scroll->viewport()->rect().contains(button->mapTo(scroll->viewport(), centre));
            EXPECT_TRUE(shown) << what << ": " << button->text().toStdString();
        }
        // Without a least number of buttons, a panel that showed none would pass, as the loop
        // would have checked nothing.
        EXPECT_GT(buttons, 5) << what;
    };
    header->infoButtonPressed(header->staffInfoButton(upper->staffId));
    fitsAndReaches(Info(), "Options for this staff");
    auto* ideas = new IdeasPanel;
    // The rectangle asked for has a y of -350; what counts is where the panel lands, which must be
    // wholly inside the panel area.
    FloatingPanels::ShowAt(ideas, "Ideas", window.get(), QRectF(200, -350, 620, 500));
    fitsAndReaches(ideas, "Ideas");
    ideas->close();
    Flush();
    Cantavo::cantavo()->setMainWindow(nullptr);
}
