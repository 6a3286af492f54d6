#pragma once
// The "MIDI options" panel: the MIDI input and output devices, one radio
// button each under a "none" button for each side. Pressing a button chooses
// that device through the hub's external MIDI handler, which keeps the
// choice; the panel shows it again each time it is built. A device that
// cannot be opened leaves its side on the none button with a message.

#include <QWidget>

#include <vector>

class ExternalMIDI;
class QLabel;
class QRadioButton;
class QScrollArea;

// The document views of the two lists (flipped, plain).
class MIDIInputList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class MIDIOutputList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class MIDIOptionsView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCouldNotOpenText = "The MIDI device could not be opened.";

    explicit MIDIOptionsView(QWidget* parent = nullptr);

    // Builds the controls afresh from the handler's lists and choices.
    void configure();
    void sourceButtonPressed(QRadioButton* button);
    void destinationButtonPressed(QRadioButton* button);
    QRadioButton* getCurrentInputChoiceButton() const { return m_current_input_choice_button; }
    QRadioButton* getCurrentOutputChoiceButton() const { return m_current_output_choice_button; }

    // What tests and the keyboard panel look at.
    QScrollArea* inputChoicesView() const { return m_input_choices_view; }
    QScrollArea* outputChoicesView() const { return m_output_choices_view; }
    // The none button first, then one per device.
    const std::vector<QRadioButton*>& inputButtons() const { return m_input_buttons; }
    const std::vector<QRadioButton*>& outputButtons() const { return m_output_buttons; }
    QLabel* messageLabel() const { return m_message_label; }

private:
    enum class Side { kInput, kOutput };
    // Fills one list; returns its scroll view.
    QScrollArea* buildList(Side side, int y, ExternalMIDI* handler);
    void buttonPressed(Side side, QRadioButton* button);

    QScrollArea* m_input_choices_view = nullptr;
    QScrollArea* m_output_choices_view = nullptr;
    QRadioButton* m_current_input_choice_button = nullptr;
    QRadioButton* m_current_output_choice_button = nullptr;
    std::vector<QRadioButton*> m_input_buttons;
    std::vector<QRadioButton*> m_output_buttons;
    QLabel* m_message_label = nullptr;
};

class MIDIOptionsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 350;
    static constexpr int kHeight = 400;

    explicit MIDIOptionsPanel(QWidget* parent = nullptr);
    // Builds the content view's controls again.
    void reinitializeContents();
    MIDIOptionsView* view() const { return m_view; }

private:
    MIDIOptionsView* m_view = nullptr;
};

// A new panel in front, floating; the one shown before closes. The panel
// deletes itself when closed.
MIDIOptionsPanel* showMIDIOptionsPanel(QWidget* parent);
