/*
 * Builds the keyboard options view from top to bottom and turns each control's signal into a
 * change on the instrument the hub has at that moment. The option lists share one base: a click
 * calls the list's buttonPressed, which passes the value to the instrument and uses showValue to
 * move the lit button. The handlers look the instrument up afresh and keep no pointer, because
 * choosing a style replaces it. The view's constructor reads the starting values, so it has to
 * fill the controls before it connects them. The panel around the view sends on to the keyboard
 * view the keys that reach it.
 */
#include "instruments/ui/KeyboardInfoView.h"

#include "activity/engine/Activity.h"
#include "ui/hub/Cantavo.h"
#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/Forward.h"
#include "instruments/Keyboard.h"
#include "instruments/ui/InstrumentChooser.h"
#include "instruments/ui/OSXTemperamentsView.h"
#include "instruments/ui/OptionsWidgets.h"
#include "playback/ui/MIDIOptionsPanel.h"
#include "ui/widgets/TextFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>

#include <cmath>

namespace {

constexpr int32_t kMainProductEdition = 60;
// The features an activity may withhold, one per list.
constexpr int32_t kStyleFeature = 1;
constexpr int32_t kLabelFeature = 2;
constexpr int32_t kReleaseFeature = 4;
constexpr int32_t kAnimationFeature = 5;

// Decides whether the style and animation lists also write the user's default. When the edition
// code equals 60, a choice there changes the instrument but not the stored default; the labeling
// list stores its choice without asking.
bool StoresStyleAndAnimation() { return Forward(&HubStateReceiver::GetEditionCode) != kMainProductEdition; }

using OptionsWidgets::MakeLabel;
using OptionsWidgets::SystemFont;

// The parent owns and deletes the line. A plain child widget doesn't paint its palette's window
// colour, so without the automatic background fill nothing would show.
void MakeSeparator(const QRect& frame, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setGeometry(frame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor(128, 128, 128));
    line->setPalette(palette);
}

} // namespace

// ---- KeyboardOptionList

KeyboardOptionList::KeyboardOptionList(const QRect& frame, const QString& labelText, const QStringList& titles,
                                       int documentHeight, const char* documentName, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame);
    const int w = frame.width();
    // For a width of 350 the list takes 700 / 3 = 233, so it begins at 117; the label then runs
    // from 10 to 115 and leaves a gap of 2.
    const int listWidth = 2 * w / 3;
    // The label ends where the list begins.
    m_label = MakeLabel(labelText, QRect(10, 10, w - listWidth - 12, 20), 14, Qt::AlignLeft, this);
    TextFit::ShrinkToFit(m_label, TextFit::kLeastPointSize);
    m_scroll_view = new QScrollArea(this);
    m_scroll_view->setGeometry(w - listWidth, 0, listWidth, 70);
    m_scroll_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* document = new QWidget;
    document->setObjectName(QString::fromLatin1(documentName));
    // The scroll area isn't told to resize its widget, so the document keeps the size given here
    // and its height decides how far the list scrolls. Rows start 20 apart and are 30 high: four
    // end at 10 + 60 + 30 = 100, two at 60. A list that gets another title needs 20 more.
    document->resize(OptionsWidgets::ListPageWidth(m_scroll_view, listWidth), documentHeight);
    for (int i = 0; i < titles.size(); ++i) {
        auto* button = new QRadioButton(titles[i], document);
        // Qt would otherwise treat sibling radio buttons as one exclusive group and refuse to
        // switch the lit one off, which showValue has to do.
        button->setAutoExclusive(false);
        button->setGeometry(10, 10 + 20 * i, document->width() - 10, 30);
        TextFit::ShrinkToFit(button, TextFit::kLeastPointSize);
        // Connected to clicked, which setChecked doesn't emit, so showValue can light a button
        // without setting off its action. The index i is both the button's place in m_buttons and
        // the value it stands for.
        connect(button, &QRadioButton::clicked, this, [this, i] { buttonPressed(i); });
        m_buttons.push_back(button);
    }
    // The scroll area takes ownership of the document, which was made without a parent.
    m_scroll_view->setWidget(document);
}

// Only moves the lit button; applying the value is left to the caller, which can compare the
// returned old value with the new one to see whether anything changed.
int KeyboardOptionList::showValue(int v)
{
    const int old = m_current;
    // The old button goes off before the new one goes on, so showing the same value again leaves
    // it lit. That matters when the lit button is clicked: Qt has already switched it off by then.
    // A value outside the list, such as 7 among four titles, is still stored but lights nothing,
    // and the range check keeps it from being used as an index next time.
    if (old >= 0 && old < static_cast<int>(m_buttons.size()))
        m_buttons[static_cast<size_t>(old)]->setChecked(false);
    m_current = v;
    if (v >= 0 && v < static_cast<int>(m_buttons.size()))
        m_buttons[static_cast<size_t>(v)]->setChecked(true);
    return old;
}

// ---- the four lists

OSXKeyboardStylesView::OSXKeyboardStylesView(const QRect& frame, QWidget* parent)
    : KeyboardOptionList(frame, QStringLiteral("Style:"),
                         {QStringLiteral("Standard piano"), QStringLiteral("Enharmonic piano"),
                          QStringLiteral("Fretboard"), QStringLiteral("Lefthanded fretboard")},
                         100, "OSXKeyboardStylesList", parent)
{
    // Uses showValue and not setCurrentStyle, which would replace the instrument merely because
    // the panel was opened. Without an instrument the first style is lit.
    const CantavoCore::Keyboard* keyboard = ::GetKeyboardObject();
    showValue(0);
    showValue(keyboard ? keyboard->kind : 0);
}

void OSXKeyboardStylesView::setCurrentStyle(int style)
{
    showValue(style);
    ::ChangeKeyboardStyle(style);
    if (StoresStyleAndAnimation())
        ::SetDefaultKeyboardType(static_cast<uint8_t>(style & 0xFF));
}

// No button is lit yet: the current value is 0 but showValue hasn't run. Whoever creates the list
// calls setCurrentLabeling next, as KeyboardInfoView does.
OSXKeyboardLabelingView::OSXKeyboardLabelingView(const QRect& frame, QWidget* parent)
    : KeyboardOptionList(frame, QStringLiteral("Labeling:"),
                         {QStringLiteral("No labels"), QStringLiteral("Show note names"),
                          QStringLiteral("Show movable do solfege"), QStringLiteral("Show fixed do solfege")},
                         100, "OSXKeyboardLabelingList", parent)
{
}

void OSXKeyboardLabelingView::setCurrentLabeling(int labeling)
{
    // The instrument gets the value even when the list already showed it, since the instrument may
    // be a new one. The redraw is asked for only on a change of the shown value: going from 1 to 1
    // asks for none.
    const int old = showValue(labeling);
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->SetLabelStyle(static_cast<uint32_t>(labeling));
    if (labeling != old)
        ::KeyboardViewRequestRedraw();
}

// Storing the default is kept out of setCurrentLabeling because the view's constructor calls that
// too; only a choice by the user should become the default.
void OSXKeyboardLabelingView::chose(int labeling)
{
    setCurrentLabeling(labeling);
    ::SetDefaultKeyboardLabeling(static_cast<uint8_t>(labeling & 0xFF));
}

OSXKeyboardModeView::OSXKeyboardModeView(const QRect& frame, QWidget* parent)
    : KeyboardOptionList(frame, QStringLiteral("Key release:"),
                         {QStringLiteral("Melodic keys/frets"), QStringLiteral("'Sticky' keys/frets")}, 60,
                         "OSXKeyboardModeList", parent)
{
    const CantavoCore::Keyboard* keyboard = ::GetKeyboardObject();
    showValue(0);
    showValue(keyboard && keyboard->latch ? 1 : 0);
}

void OSXKeyboardModeView::setCurrentMode(int mode)
{
    showValue(mode);
    CantavoCore::Keyboard* keyboard = ::GetKeyboardObject();
    if (!keyboard)
        return;
    // Read before the switch is overwritten, since the kept keys are let go only on the step from
    // sticky to melodic. When the view's constructor sets the mode the instrument already has,
    // nothing is let go.
    const bool wasSticky = keyboard->latch != 0;
    keyboard->latch = mode != 0 ? 1 : 0;
    // Keys kept down would otherwise stay down for good: only a press in
    // sticky mode lets them go.
    if (wasSticky && !keyboard->latch)
        keyboard->LetGoKeptKeys();
}

KeyboardAnimationView::KeyboardAnimationView(const QRect& frame, QWidget* parent)
    : KeyboardOptionList(frame, QStringLiteral("Animation:"),
                         {QStringLiteral("No animation"), QStringLiteral("Follow all staves"),
                          QStringLiteral("Follow just active staff")},
                         100, "KeyboardAnimationList", parent)
{
}

void KeyboardAnimationView::setCurrentAnimationChoice(int animation)
{
    const int old = showValue(animation);
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->animation = animation;
    if (animation != old)
        ::KeyboardViewRequestRedraw();
    if (StoresStyleAndAnimation())
        ::SetDefaultKeyboardAnimation(static_cast<uint8_t>(animation & 0xFF));
}

// The song is marked changed here and not in setCurrentAnimationChoice, so building the panel,
// which calls the latter, doesn't mark it.
void KeyboardAnimationView::chose(int animation)
{
    setCurrentAnimationChoice(animation);
    if (CantavoCore::Song* song = ::GetCurrentSong())
        song->MarkChanged();
}

// ---- KeyboardInfoView

KeyboardInfoView::KeyboardInfoView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    const int w = frame.width();
    const int h = frame.height();
    // Either may be null. Without an instrument the controls start with sound off, volume 100,
    // instrument 1 and value 0 in the lists; without an activity no list is withheld.
    CantavoCore::Keyboard* keyboard = ::GetKeyboardObject();
    CantavoCore::Activity* activity = ::GetCurrentActivity();

    MakeLabel(QStringLiteral("Keyboard options"), QRect(0, 10, w, 30), 18, Qt::AlignHCenter, this);

    m_sound_switch = new QCheckBox(QStringLiteral("sound on/off"), this);
    m_sound_switch->setGeometry(10, 50, w / 2, 30);
    m_sound_switch->adjustSize();
    // Set before the signal is connected, so that filling in the state doesn't call
    // soundSwitchToggled. The volume slider below keeps the same order.
    m_sound_switch->setChecked(keyboard && keyboard->soundOn);
    connect(m_sound_switch, &QCheckBox::toggled, this, &KeyboardInfoView::soundSwitchToggled);

    m_midi_button = new QPushButton(QStringLiteral("MIDI"), this);
    m_midi_button->setGeometry(w / 2, 50, w / 2 - 10, 25);
    connect(m_midi_button, &QPushButton::clicked, this, &KeyboardInfoView::midiButtonPressed);

    m_volume_slider = new QSlider(Qt::Horizontal, this);
    m_volume_slider->setGeometry(10, 80, w - 20, 25);
    m_volume_slider->setRange(0, 100);
    m_volume_slider->setTickPosition(QSlider::TicksBelow);
    m_volume_slider->setTickInterval(100 / 19); // 20 tick marks from 0 to 100
    // The slider limits the value to its range, so a velocity of 110 shows as 100. As
    // volumeChanged isn't connected yet, the instrument keeps its 110 until the slider is moved.
    m_volume_slider->setValue(keyboard ? keyboard->velocity : 100);
    connect(m_volume_slider, &QSlider::valueChanged, this, &KeyboardInfoView::volumeChanged);

    MakeLabel(QStringLiteral("volume"), QRect(0, 105, w, 30), 14, Qt::AlignHCenter, this);
    MakeSeparator(QRect(0, 129, w, 1), this);

    m_instrument_header = new InstrumentHeader(QRect(1, 131, w, 60), this);
    MakeSeparator(QRect(0, 191, w, 1), this);
    m_instruments_controller = new InstrumentTableController(QRect(0, 192, w, 100), this);
    // Header and list are joined, and the keyboard is set, before an instrument is chosen, because
    // choosing one shows it in the header and gives it to the keyboard.
    m_instrument_header->setTableController(m_instruments_controller);
    m_instruments_controller->setHeaderView(m_instrument_header);
    m_current_instrument_number = keyboard ? keyboard->instrument : 1;
    m_instruments_controller->setKeyboard(keyboard);
    m_instruments_controller->setChosenInstrument(m_current_instrument_number);
    MakeSeparator(QRect(0, 292, w, 1), this);

    // From here y is the top of the next list, so a withheld list leaves no gap. With all of them
    // shown, the lists start at 293, 354, 415, 476 and 527.
    int y = 293;
    bool leftOut = false;
    // Besides answering, this remembers that something was withheld, which decides about the note
    // below. A withheld list's member stays null, so users of its accessor must check it.
    auto shown = [&](int32_t feature) {
        const bool available = !activity || activity->IsFeatureAvailable(feature);
        leftOut = leftOut || !available;
        return available;
    };
    if (shown(kStyleFeature)) {
        m_keyboard_styles_view = new OSXKeyboardStylesView(QRect(0, y, w, 60), this);
        MakeSeparator(QRect(0, y + 60, w, 1), this);
        y += 61;
    }
    if (shown(kLabelFeature)) {
        m_keyboard_labeling_view = new OSXKeyboardLabelingView(QRect(0, y, w, 60), this);
        m_keyboard_labeling_view->setCurrentLabeling(keyboard ? keyboard->labelStyle : 0);
        MakeSeparator(QRect(0, y + 60, w, 1), this);
        y += 61;
    }
    m_temperaments_view = new OSXTemperamentsView(w, 60, this);
    m_temperaments_view->move(0, y);
    // Only shown: setting it would also retune the song.
    m_temperaments_view->showTemperament(keyboard ? keyboard->temperament : 0);
    MakeSeparator(QRect(0, y + 60, w, 1), this);
    y += 61;
    if (shown(kReleaseFeature)) {
        m_keyboard_mode_view = new OSXKeyboardModeView(QRect(0, y, w, 50), this);
        m_keyboard_mode_view->setCurrentMode(keyboard && keyboard->latch ? 1 : 0);
        MakeSeparator(QRect(0, y + 50, w, 1), this);
        y += 51;
    }
    if (shown(kAnimationFeature)) {
        m_keyboard_animation_view = new KeyboardAnimationView(QRect(0, y, w, 40), this);
        m_keyboard_animation_view->setCurrentAnimationChoice(keyboard ? keyboard->animation : 0);
        MakeSeparator(QRect(0, y + 40, w, 1), this);
        y += 40;
    }
    if (leftOut)
        m_left_out_note = MakeLabel(QStringLiteral("(Some options may be left out depending on activity)"),
                                    QRect(0, y + 10, w, 15), 12, Qt::AlignHCenter, this);
    // The reminders hang from the bottom edge and not from y: at a height of 630 they start at 580
    // and 595.
    const int reminders = static_cast<int>(std::trunc(h - 50.0));
    m_return_reminder = MakeLabel(QStringLiteral("return/enter key plays current keyboard notes"),
                                  QRect(0, reminders, w, 15), 12, Qt::AlignHCenter, this);
    m_space_reminder = MakeLabel(QStringLiteral("spacebar clears current keyboard notes"),
                                 QRect(0, reminders + 15, w, 15), 12, Qt::AlignHCenter, this);
    for (QLabel* reminder : {m_return_reminder, m_space_reminder})
        TextFit::ShrinkToFit(reminder, TextFit::kLeastPointSize);
    if (m_left_out_note)
        TextFit::ShrinkToFit(m_left_out_note, TextFit::kLeastPointSize);
}

void KeyboardInfoView::soundSwitchToggled(bool on)
{
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->soundOn = on ? 1 : 0;
}

void KeyboardInfoView::volumeChanged(int value)
{
    // The passage through float leaves the slider's whole numbers from 0 to 100 unchanged.
    if (CantavoCore::Keyboard* keyboard = ::GetKeyboardObject())
        keyboard->velocity = static_cast<int32_t>(static_cast<float>(value));
}

void KeyboardInfoView::midiButtonPressed()
{
    // Held in a QPointer, which turns null by itself if the panel is deleted.
    m_midi_options_panel = showMIDIOptionsPanel(window());
}

// ---- KeyboardInfoPanel

KeyboardInfoPanel::KeyboardInfoPanel(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Keyboard options"));
    setGeometry(100, 100, 350, 630);
    // The view has the panel's size and no layout manages it, so it stays 350 by 630 if the panel
    // is resized.
    m_view = new KeyboardInfoView(QRect(0, 0, 350, 630), this);
}

void KeyboardInfoPanel::keyPressEvent(QKeyEvent* event)
{
    // Qt offers a key to the focused control first, so only keys it leaves unused arrive here. The
    // view is asked for each time, since KeyboardView's destructor sets the pointer to null; with
    // no view the key is dropped.
    if (QWidget* view = Cantavo::cantavo()->keyboardView())
        QApplication::sendEvent(view, event);
}

// A key released here goes on too: its note would otherwise sound until the
// space bar.
void KeyboardInfoPanel::keyReleaseEvent(QKeyEvent* event)
{
    if (QWidget* view = Cantavo::cantavo()->keyboardView())
        QApplication::sendEvent(view, event);
}
