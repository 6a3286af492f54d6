#pragma once
// The keyboard options: a floating panel in which the user sets how the
// on-screen instrument sounds and looks (sound switch, volume, General MIDI
// instrument, style, labels, temperament, key release mode, animation during
// playback). Every control acts at once on the instrument the hub has when
// it acts, so a style change made here leaves the other controls acting on
// the new instrument. Building the panel only reads the instrument.

#include <QPointer>
#include <QWidget>

#include <vector>

class InstrumentHeader;
class MIDIOptionsPanel;
class InstrumentTableController;
class OSXTemperamentsView;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;

// One option list: a label, and a scrolling column of radio buttons, one per
// value, switched by hand so that a value without a button shows none.
class KeyboardOptionList : public QWidget {
    Q_OBJECT
public:
    int currentValue() const { return m_current; }
    const std::vector<QRadioButton*>& buttons() const { return m_buttons; }
    QLabel* label() const { return m_label; }

protected:
    // The document view is `documentHeight` high and named after the list.
    KeyboardOptionList(const QRect& frame, const QString& label, const QStringList& titles, int documentHeight,
                       const char* documentName, QWidget* parent);
    // Switches the old value's button off and v's on, stores v; answers the old value.
    int showValue(int v);
    // The action of value v's button.
    virtual void buttonPressed(int value) = 0;

private:
    int m_current = 0;
    QLabel* m_label = nullptr;
    std::vector<QRadioButton*> m_buttons;
    QScrollArea* m_scroll_view = nullptr;
};

class OSXKeyboardStylesView : public KeyboardOptionList {
    Q_OBJECT
public:
    // Shows the hub's instrument's kind without applying it.
    explicit OSXKeyboardStylesView(const QRect& frame, QWidget* parent = nullptr);
    // Builds a new instrument of the style (even the one shown) and stores
    // the style as the user's default.
    void setCurrentStyle(int style);
    void choseStandardPiano() { setCurrentStyle(0); }
    void choseEnharmonicPiano() { setCurrentStyle(1); }
    void choseFretboard() { setCurrentStyle(2); }
    void choseLefthandedFretboard() { setCurrentStyle(3); }

protected:
    void buttonPressed(int value) override { setCurrentStyle(value); }
};

class OSXKeyboardLabelingView : public KeyboardOptionList {
    Q_OBJECT
public:
    explicit OSXKeyboardLabelingView(const QRect& frame, QWidget* parent = nullptr);
    void setCurrentLabeling(int labeling);
    // The user's choices are also stored as the default.
    void choseNoLabels() { chose(0); }
    void choseNoteNames() { chose(1); }
    void choseMoveableDo() { chose(2); }
    void choseFixedDo() { chose(3); }

protected:
    void buttonPressed(int value) override { chose(value); }

private:
    void chose(int labeling);
};

class OSXKeyboardModeView : public KeyboardOptionList {
    Q_OBJECT
public:
    // Shows the hub's instrument's sticky switch.
    explicit OSXKeyboardModeView(const QRect& frame, QWidget* parent = nullptr);
    // 0 melodic, 1 sticky; leaving sticky mode lets go the keys it kept down.
    void setCurrentMode(int mode);
    void choseMelodicMode() { setCurrentMode(0); }
    void choseStickyMode() { setCurrentMode(1); }

protected:
    void buttonPressed(int value) override { setCurrentMode(value); }
};

class KeyboardAnimationView : public KeyboardOptionList {
    Q_OBJECT
public:
    explicit KeyboardAnimationView(const QRect& frame, QWidget* parent = nullptr);
    void setCurrentAnimationChoice(int animation);
    // The user's choices also make the next play build a new play record,
    // which copies the animation.
    void choseNoAnimation() { chose(0); }
    void choseFollowAllStaves() { chose(1); }
    void choseFollowActiveStaff() { chose(2); }

protected:
    void buttonPressed(int value) override { chose(value); }

private:
    void chose(int animation);
};

class KeyboardInfoView : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardInfoView(const QRect& frame, QWidget* parent = nullptr);

    void soundSwitchToggled(bool on);
    void volumeChanged(int value);
    // Opens the MIDI options panel in front, floating.
    void midiButtonPressed();

    QCheckBox* soundSwitch() const { return m_sound_switch; }
    QSlider* volumeSlider() const { return m_volume_slider; }
    QPushButton* midiButton() const { return m_midi_button; }
    MIDIOptionsPanel* midiOptionsPanel() const { return m_midi_options_panel; }
    InstrumentHeader* instrumentHeader() const { return m_instrument_header; }
    InstrumentTableController* instrumentsController() const { return m_instruments_controller; }
    OSXKeyboardStylesView* stylesView() const { return m_keyboard_styles_view; }
    OSXKeyboardLabelingView* labelingView() const { return m_keyboard_labeling_view; }
    OSXTemperamentsView* temperamentsView() const { return m_temperaments_view; }
    OSXKeyboardModeView* modeView() const { return m_keyboard_mode_view; }
    KeyboardAnimationView* animationView() const { return m_keyboard_animation_view; }
    // The note shown when the activity withholds a list; null when none is.
    QLabel* leftOutNote() const { return m_left_out_note; }
    // The two reminders about the computer keyboard.
    QLabel* returnReminder() const { return m_return_reminder; }
    QLabel* spaceReminder() const { return m_space_reminder; }

private:
    InstrumentTableController* m_instruments_controller = nullptr;
    InstrumentHeader* m_instrument_header = nullptr;
    OSXKeyboardStylesView* m_keyboard_styles_view = nullptr;
    OSXKeyboardLabelingView* m_keyboard_labeling_view = nullptr;
    OSXTemperamentsView* m_temperaments_view = nullptr;
    OSXKeyboardModeView* m_keyboard_mode_view = nullptr;
    KeyboardAnimationView* m_keyboard_animation_view = nullptr;
    int m_current_instrument_number = 1;
    QCheckBox* m_sound_switch = nullptr;
    QSlider* m_volume_slider = nullptr;
    QPushButton* m_midi_button = nullptr;
    QPointer<MIDIOptionsPanel> m_midi_options_panel;
    QLabel* m_left_out_note = nullptr;
    QLabel* m_return_reminder = nullptr;
    QLabel* m_space_reminder = nullptr;
};

// The floating panel around the options. Key presses and releases typed
// while it is key go on to the keyboard view, so the letter keys keep playing.
class KeyboardInfoPanel : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardInfoPanel(QWidget* parent = nullptr);
    KeyboardInfoView* infoView() const { return m_view; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    KeyboardInfoView* m_view = nullptr;
};
