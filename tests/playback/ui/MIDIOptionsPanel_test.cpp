/*
 * Drives the MIDI options panel against fake ports and compares what its buttons show with what
 * the MIDI handler, the hub and the synth hold. A test that needs devices lists them in state
 * before it calls InstallHandler(), and only then builds the panel, whose view is read back
 * through its button lists. Row 0 of each list is the none button and the devices follow from row
 * 1, so a device's row is also its chosen and its preferred index. Having no device is -1 in both
 * places, not 0.
 */
#include "playback/ui/MIDIOptionsPanel.h"

#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/resources/MidiResource.h"
#include "framework/resources/ResourceManager.h"
#include "hub/CoreHub.h"
#include "playback/ExternalMIDI.h"
#include "tests/support/FakeMidiPorts.h"

#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::FakeMidiState;

// The fake hub is a base class, so tests reach its state, midi and hub as their own members.
// GoogleTest builds a new fixture object for each test.
struct MidiOptions : ::testing::Test, TestSupport::FakeMidiHub {
    // A radio button takes a click on its circle or its title only.
    static void Press(QRadioButton* button)
    {
        // The click goes 8 pixels in from the left, on the circle. The default position is the
        // button's centre, which on a button 340 wide lies at 170 and can fall to the right of a
        // short title, where nothing would be toggled.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    static std::vector<std::string> Titles(const std::vector<QRadioButton*>& buttons)
    {
        std::vector<std::string> titles;
        for (QRadioButton* button : buttons)
            titles.push_back(button->text().toStdString());
        return titles;
    }
    // Gives one flag per row in list order, so a single comparison shows both which button is on
    // and that the others are off.
    static std::vector<bool> States(const std::vector<QRadioButton*>& buttons)
    {
        std::vector<bool> on;
        for (QRadioButton* button : buttons)
            on.push_back(button->isChecked());
        return on;
    }
};

// Without MIDI the panel opens with its none buttons only, and the sampler keeps sounding.
TEST_F(MidiOptions, WithoutMidiOnlyTheNoneButtonsShow)
{
    state->clientWorks = false;
    // A source is listed although the client fails, so the single input button checked below shows
    // that the list is not filled from it.
    state->sources = {"Keys A"};
    InstallHandler();
    MIDIOptionsPanel panel;
    MIDIOptionsView* view = panel.view();
    EXPECT_EQ(Titles(view->inputButtons()), (std::vector<std::string>{"No MIDI input"}));
    EXPECT_EQ(Titles(view->outputButtons()), (std::vector<std::string>{"No MIDI output"}));
    EXPECT_EQ(States(view->inputButtons()), (std::vector<bool>{true}));
    EXPECT_EQ(States(view->outputButtons()), (std::vector<bool>{true}));
    EXPECT_EQ(view->getCurrentInputChoiceButton(), view->inputButtons()[0]);
    EXPECT_FALSE(::GetMusicSynth()->GetExternalOutput());
    // The panel is not shown in this test, so isVisible() would be false whatever the label's own
    // state. isVisibleTo() asks whether it would show along with the view.
    EXPECT_FALSE(view->messageLabel()->isVisibleTo(view));
}

TEST_F(MidiOptions, TheLayoutOfTheListsAndTheirRows)
{
    state->sources = {"Keys A", "Keys B"};
    state->destinations = {"Synth X"};
    InstallHandler();
    // Chosen before the panel is built, so the panel has to take its first button states from the
    // handler. Index 2 is "Keys B", as indexes count from 1.
    midi->setChosenSourceIndex(2);
    MIDIOptionsPanel panel;
    MIDIOptionsView* view = panel.view();
    ASSERT_EQ(view->width(), 350);
    EXPECT_EQ(view->findChild<QLabel*>("title")->text(), "MIDI options");
    // The help above the lists shows whole: every wrapped line within its frame.
    const QLabel* help = view->findChild<QLabel*>("help");
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->text().endsWith("computer's own sounds."));
    // heightForWidth() gives the height the wrapped text needs at the label's present width. A
    // longer text or a narrower label would cut off the last line.
    EXPECT_LE(help->heightForWidth(help->width()), help->height());
    EXPECT_LE(help->geometry().bottom(), 110) << "above the input list's title";
    EXPECT_EQ(view->inputChoicesView()->geometry(), QRect(10, 140, 330, 80));
    EXPECT_EQ(view->outputChoicesView()->geometry(), QRect(10, 255, 330, 80));
    // The document view grows by a row for each device.
    EXPECT_EQ(view->inputChoicesView()->widget()->size(), QSize(330, 130));
    // Each device adds 25 to a base of 80: two sources make 80 + 50 = 130, one destination 80 + 25
    // = 105.
    EXPECT_EQ(view->outputChoicesView()->widget()->size(), QSize(330, 105));
    EXPECT_NE(qobject_cast<MIDIInputList*>(view->inputChoicesView()->widget()), nullptr);
    EXPECT_NE(qobject_cast<MIDIOutputList*>(view->outputChoicesView()->widget()), nullptr);
    const std::vector<QRadioButton*>& inputs = view->inputButtons();
    ASSERT_EQ(inputs.size(), 3u);
    // Rows start 25 apart but are 30 high, so neighbours overlap by 5: the first covers y 10 to 39
    // and the second starts at 35.
    EXPECT_EQ(inputs[0]->geometry(), QRect(10, 10, 340, 30));
    EXPECT_EQ(inputs[1]->geometry(), QRect(10, 35, 340, 30));
    EXPECT_EQ(inputs[2]->geometry(), QRect(10, 60, 340, 30));
    EXPECT_EQ(Titles(inputs), (std::vector<std::string>{"No MIDI input", "Keys A", "Keys B"}));
    // The second source is chosen: its button is on and the none button off.
    EXPECT_EQ(States(inputs), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(view->getCurrentInputChoiceButton(), inputs[2]);
    EXPECT_EQ(States(view->outputButtons()), (std::vector<bool>{true, false}));
}

TEST_F(MidiOptions, ChoosingAndDroppingAnOutputDevice)
{
    state->destinations = {"Synth X", "Synth Y"};
    InstallHandler();
    MIDIOptionsPanel panel;
    panel.show();
    MIDIOptionsView* view = panel.view();
    Press(view->outputButtons()[2]);
    EXPECT_EQ(midi->getChosenDestinationIndex(), 2);
    EXPECT_TRUE(::GetMusicSynth()->GetExternalOutput());
    EXPECT_EQ(States(view->outputButtons()), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(hub.preferredOutputIndex(), 2);

    // "No MIDI output": the sampler sounds again, and the next build shows it.
    Press(view->outputButtons()[0]);
    EXPECT_FALSE(::GetMusicSynth()->GetExternalOutput());
    // The none button is row 0, yet pressing it stores -1 in the handler and in the hub's
    // preference.
    EXPECT_EQ(midi->getChosenDestinationIndex(), -1);
    EXPECT_EQ(hub.preferredOutputIndex(), -1);
    panel.reinitializeContents();
    // The buttons are asked for again after the rebuild instead of being kept in a variable, so
    // the check reads those the view holds now.
    EXPECT_EQ(States(view->outputButtons()), (std::vector<bool>{true, false, false}));
}

// A source that will not connect leaves "No MIDI input" on and says so.
TEST_F(MidiOptions, AFailedConnectShowsNoMidiInput)
{
    state->sources = {"Keys A", "Broken"};
    // Failing sources count from 0, unlike the chosen index: 1 here is "Broken", whose button is
    // row 2.
    state->failingSources = {1};
    InstallHandler();
    MIDIOptionsPanel panel;
    panel.show();
    MIDIOptionsView* view = panel.view();
    // A working source is connected first, so the failure below has a choice to drop. It must end
    // at no input, not back at "Keys A".
    Press(view->inputButtons()[1]);
    EXPECT_EQ(hub.preferredInputIndex(), 1);
    EXPECT_FALSE(view->messageLabel()->isVisibleTo(view));
    Press(view->inputButtons()[2]);
    EXPECT_EQ(midi->getChosenSourceIndex(), -1);
    EXPECT_EQ(States(view->inputButtons()), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(view->getCurrentInputChoiceButton(), view->inputButtons()[0]);
    EXPECT_TRUE(view->messageLabel()->isVisibleTo(view));
    EXPECT_EQ(view->messageLabel()->text(), "The MIDI device could not be opened.");
    EXPECT_EQ(hub.preferredInputIndex(), -1);
    // The next choice that works clears the message.
    Press(view->inputButtons()[1]);
    EXPECT_FALSE(view->messageLabel()->isVisibleTo(view));
    EXPECT_EQ(States(view->inputButtons()), (std::vector<bool>{false, true, false}));
}

TEST_F(MidiOptions, ShowingThePanelReplacesTheOneBefore)
{
    InstallHandler();
    // A QPointer turns null when its object is destroyed, which lets the test see the end of a
    // panel it does not own.
    QPointer<MIDIOptionsPanel> first = showMIDIOptionsPanel(nullptr);
    ASSERT_TRUE(first);
    QPointer<MIDIOptionsPanel> second = showMIDIOptionsPanel(nullptr);
    // No event loop runs here, so deletions put off with deleteLater() wait until they are sent by
    // hand. Without this call such a panel would still exist at the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->size(), QSize(350, 400));
    // Closing also destroys the panel, again once the deferred deletions are sent.
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
}

} // namespace
