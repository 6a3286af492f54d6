/*
 * Builds two scrolling lists of radio buttons from the MIDI handler's device names and turns a
 * press into a choice of device. configure makes the whole view afresh and buildList one side of
 * it. buttonPressed asks the handler for the device, reads back what it holds afterwards and sets
 * the buttons by that answer. A button's place in its side's vector is also the handler's index
 * for the device, with the none button at place 0, so the order in which buttons are added
 * matters.
 */
#include "playback/ui/MIDIOptionsPanel.h"

#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/TextFit.h"

#include "framework/bridge/BridgeForwards.h"
#include "playback/ExternalMIDI.h"

#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>

#include <string>

namespace {

constexpr int kListHeight = 80;
constexpr int kRowStep = 25;
constexpr int kRowHeight = 30;
// One row step below the none button, whose top is at 10: 10 + 25 = 35. Buttons are 30 high on a
// step of 25, so neighbours overlap by 5.
constexpr int kFirstDeviceRow = 35;

QLabel* MakeLabel(QWidget* parent, const char* text, double fontSize, Qt::Alignment alignment, int x, int y, int w,
                  int h)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    QFont font = label->font();
    font.setPointSizeF(fontSize);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setWordWrap(true);
    label->setGeometry(x, y, w, h);
    return label;
}

} // namespace

MIDIOptionsView::MIDIOptionsView(QWidget* parent) : QWidget(parent) {}

void MIDIOptionsView::configure()
{
    for (QObject* child : children())
        if (child->isWidgetType())
            delete child;
    // buildList appends to these, and places in them serve as device indices, so they must start
    // empty on each build.
    m_input_buttons.clear();
    m_output_buttons.clear();
    const int w = width();
    MakeLabel(this, "MIDI options", 16, Qt::AlignHCenter, 0, 10, w, 30)->setObjectName("title");
    QLabel* help = MakeLabel(this,
                             "If MIDI input or output devices are connected they will appear below. If your MIDI "
                             "device is a 'controller' only the input part will appear - in that case you can still "
                             "use it to trigger the computer's own sounds.",
                             12, Qt::AlignLeft, 10, 35, w - 20, 75);
    help->setObjectName("help");
    // Whole, in a smaller font where the lines would run past the lists' title.
    TextFit::ShrinkToFit(help, TextFit::kLeastPointSize);
    MakeLabel(this, "Input choices:", 14, Qt::AlignHCenter, 0, 110, w, 30);
    ExternalMIDI* handler = ::GetMIDIHandler();
    // The parts are stacked by fixed numbers: this list runs from 140 to 220, the output title
    // starts at 225, its list runs from 255 to 335 and the message starts at 340. A change of
    // kListHeight has to move the later ones too.
    m_input_choices_view = buildList(Side::kInput, 140, handler);
    MakeLabel(this, "Output choices:", 14, Qt::AlignHCenter, 0, 225, w, 30);
    m_output_choices_view = buildList(Side::kOutput, 255, handler);
    m_message_label = MakeLabel(this, kCouldNotOpenText, 12, Qt::AlignHCenter, 10, 340, w - 20, 40);
    m_message_label->setObjectName("message");
    m_message_label->hide();
}

QScrollArea* MIDIOptionsView::buildList(Side side, int y, ExternalMIDI* handler)
{
    const bool input = side == Side::kInput;
    std::vector<std::string> names;
    // Without a handler there are no names and the choice stays negative, so the list shows its
    // none button alone, switched on.
    int32_t chosen = -1;
    if (handler) {
        names = input ? handler->getSourceList() : handler->getDestinationList();
        chosen = input ? handler->getChosenSourceIndex() : handler->getChosenDestinationIndex();
    }
    const int w = width();
    auto* scroll = new QScrollArea(this);
    scroll->setGeometry(10, y, w - 20, kListHeight);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(false);
    QWidget* list = input ? static_cast<QWidget*>(new MIDIInputList) : new MIDIOutputList;
    // Tall enough for the last row: three devices give 80 + 75 = 155, and the third button ends at
    // 35 + 50 + 30 = 115. The scroll area does not resize its widget, so the size must be set
    // here.
    list->resize(w - 20, kListHeight + kRowStep * static_cast<int>(names.size()));

    std::vector<QRadioButton*>& buttons = input ? m_input_buttons : m_output_buttons;
    QRadioButton*& current = input ? m_current_input_choice_button : m_current_output_choice_button;
    auto add = [&](const QString& title, int top, bool on) {
        auto* button = new QRadioButton(title, list);
        // Each side's buttons are switched by hand, one on at a time.
        button->setAutoExclusive(false);
        button->setGeometry(10, top, w - 10, kRowHeight);
        button->setChecked(on);
        if (on)
            current = button;
        // clicked comes from a press and not from setChecked, so the switching done in
        // buttonPressed does not call it again.
        connect(button, &QRadioButton::clicked, this, [this, side, button] { buttonPressed(side, button); });
        buttons.push_back(button);
    };
    add(input ? QStringLiteral("No MIDI input") : QStringLiteral("No MIDI output"), 10, chosen < 0);
    // The handler counts devices from 1: names[0] is choice 1 with its top at 35, names[1] is
    // choice 2 at 60.
    for (size_t i = 0; i < names.size(); ++i)
        add(QString::fromStdString(names[i]), kFirstDeviceRow + kRowStep * static_cast<int>(i),
            chosen == static_cast<int32_t>(i) + 1);
    if (!current)
        current = buttons.front();
    // The scroll area owns the list from here, and the buttons go with it when the area is
    // deleted.
    scroll->setWidget(list);
    return scroll;
}

void MIDIOptionsView::sourceButtonPressed(QRadioButton* button)
{
    buttonPressed(Side::kInput, button);
}

void MIDIOptionsView::destinationButtonPressed(QRadioButton* button)
{
    buttonPressed(Side::kOutput, button);
}

void MIDIOptionsView::buttonPressed(Side side, QRadioButton* button)
{
    const bool input = side == Side::kInput;
    std::vector<QRadioButton*>& buttons = input ? m_input_buttons : m_output_buttons;
    QRadioButton*& current = input ? m_current_input_choice_button : m_current_output_choice_button;
    // The search starts at 1, so the none button keeps the index -1, which asks the handler for no
    // device.
    int32_t index = -1;
    for (size_t i = 1; i < buttons.size(); ++i)
        if (buttons[i] == button)
            index = static_cast<int32_t>(i);
    // The click has already switched the pressed button; it comes on again
    // below only when its device opens.
    if (current)
        current->setChecked(false);
    button->setChecked(false);
    int32_t chosen = -1;
    if (ExternalMIDI* handler = ::GetMIDIHandler()) {
        if (input) {
            handler->setChosenSourceIndex(index);
            chosen = handler->getChosenSourceIndex();
        } else {
            handler->setChosenDestinationIndex(index);
            chosen = handler->getChosenDestinationIndex();
        }
    }
    // The hub keeps what was chosen in the end: a device that would not
    // open leaves no device.
    if (input)
        ::StorePreferredInputIndex(chosen);
    else
        ::StorePreferredOutputIndex(chosen);
    // Pressing device 2 and reading back -1 is a failure; the none button has the index -1 and so
    // cannot fail. On failure the none button comes on in place of the pressed one.
    const bool failed = index > 0 && chosen != index;
    current = failed ? buttons.front() : button;
    current->setChecked(true);
    m_message_label->setVisible(failed);
}

MIDIOptionsPanel::MIDIOptionsPanel(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("MIDI options"));
    resize(kWidth, kHeight);
    m_view = new MIDIOptionsView(this);
    m_view->setGeometry(0, 0, kWidth, kHeight);
    m_view->configure();
}

void MIDIOptionsPanel::reinitializeContents()
{
    m_view->configure();
}

MIDIOptionsPanel* showMIDIOptionsPanel(QWidget* parent)
{
    QWidget* over = FloatingPanels::PanelParent(parent);
    auto* panel = new MIDIOptionsPanel(over);
    // Without a widget to stand over, the panel gets no position here.
    if (over)
        panel->move(over->geometry().topLeft() + QPoint(200, 100));
    FloatingPanels::Show(panel, "MIDIOptions", parent);
    return panel;
}
