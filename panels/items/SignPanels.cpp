/*
 * Builds the panels for the key signature, the custom key editor, the clef, the time signature and
 * the bar line. Each constructor creates a controller, hands it to ItemInformationPanel and
 * fetches it back through a typed accessor. As a rule a callback sends the change to the
 * controller first and then sets the controls from what the controller reports, so they show the
 * value that was taken, not the click. Sliders and steppers set from code have their signals
 * blocked, or the set value would come back as an edit.
 */
#include "panels/items/SignPanels.h"

#include "core/items/StaffItem.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/OSXRectView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <tuple>

namespace {

using ItemPanels::BarController;
using ItemPanels::ClefController;
using ItemPanels::CustomKeyController;
using ItemPanels::KeySignatureController;
using ItemPanels::MeterController;
using Choice = CustomKeys::Choice;

// A one pixel high rectangle serves as the dividing line.
void AddRule(QBoxLayout* layout, QWidget* parent) { layout->addWidget(new OSXRectView(QRect(0, 0, 560, 1), parent)); }

// A stepper whose number is shown elsewhere: only its arrows.
QSpinBox* Stepper(QWidget* parent, int minimum, int maximum)
{
    auto* stepper = new QSpinBox(parent);
    // Set before any caller connects valueChanged. A new spin box stands at 0, so a minimum of 1
    // moves its value and would otherwise reach the handler as a user's step.
    stepper->setRange(minimum, maximum);
    stepper->setWrapping(false);
    stepper->setFixedWidth(22);
    // The selection colours are cleared as well, since a selected number would otherwise show in
    // spite of the transparent text.
    stepper->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; selection-color: transparent; "
                                          "selection-background-color: transparent; }"));
    return stepper;
}

void SetStepper(QSpinBox* stepper, int value)
{
    // Without the blocker valueChanged would run the panel's handler, which steps the meter or
    // writes the repeat count. The former signal state returns when the function ends.
    const QSignalBlocker blocker(stepper);
    stepper->setValue(value);
}

NSLabel* Caption(QWidget* parent, const QString& text, double pointSize, bool bold = false)
{
    auto* label = new NSLabel(parent);
    label->setText(text);
    // Works on a copy of the font, so it has to be set back on the label to take effect.
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

// ---- key signature ------------------------------------------------------------------------------

KeySignatureInformationPanel::KeySignatureInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<KeySignatureController>(item),
                           QStringLiteral("Options for this key signature"), QSize(600, 265))
{
    AddRule(body(), this);
    // The box is set again from the item after the toggle, so it doesn't keep a click that the
    // item didn't take. The lambda captures this and reads m_invisible_button when clicked, by
    // which time the assignment is done.
    m_invisible_button = addCheckBox(QStringLiteral("Invisible"), [this] {
        key()->ToggleInvisible();
        setState(m_invisible_button, key()->IsInvisible());
    });
    addLabelControls(QStringLiteral("Carries a label"), true);
    AddRule(body(), this);
    addText(QStringLiteral("In some types of music you might want a customized key signature that doesn't "
                           "correspond to any of the standard keys. The edit button lets you change this to a "
                           "nonstandard one. To change this to a different standard key signature, just select it "
                           "and choose the desired signature from the key signature tools."),
            12);
    m_edit_nonstandard_button =
        addButton(QStringLiteral("Edit as a nonstandard key signature"), [this] { editSignature(); });
    setState(m_invisible_button, key()->IsInvisible());
}

KeySignatureController* KeySignatureInformationPanel::key() const
{
    // The cast is unchecked. It holds because the constructor gave the base class a
    // KeySignatureController; the accessors of the other panels rest on the same pairing, so a
    // panel and its controller type must change together.
    return static_cast<KeySignatureController*>(controller());
}

void KeySignatureInformationPanel::editSignature()
{
    // Has to come before the editor is made: it gives a standard key its custom fields on the
    // item, and the editor's controller reads the item once, in its constructor. If it answers
    // false no editor opens.
    if (!key()->PrepareCustomKey())
        return;
    // One editor at a time, closed with the other item panels.
    FloatingPanels::ShowAt(new CustomKeyEditPanel(key()->item()), CustomKeyEditPanel::kKind, this,
                           QRectF(200, -350, 400, 400));
}

// ---- custom key editor --------------------------------------------------------------------------

CustomKeyEditPanel::CustomKeyEditPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<CustomKeyController>(item),
                           QStringLiteral("Create or edit custom key signature"), QSize(400, 400))
{
    addText(QStringLiteral("This allows you to create a non-standard key signature. You can choose the desired "
                           "form for each pitch class and then specify which is the tonic."),
            12);
    AddRule(body(), this);
    addText(QStringLiteral("Modifiers:"), 14);

    // Seven columns, A at the left; in each a sharp, a natural and a flat
    // toggle half a column square, then the letter and its tonic radio.
    const int column = width() / CustomKeys::kLetterCount;
    // Integer arithmetic: at a width of 400 a column is 400 / 7 = 57, a toggle's side 28, and the
    // first toggle starts (57 - 28) / 2 = 14 from the left.
    const int side = column / 2;
    // The images and the choices below are parallel, one entry per row. configureForItem has its
    // own list of choices, which must keep the same order or the wrong toggles light up.
    static const char* const kImages[3] = {"sharptool", "naturaltool", "flattool"};
    static const Choice kChoices[3] = {Choice::Sharp, Choice::Natural, Choice::Flat};
    // Three rows of toggles, then 30 pixels for the letter names: with a side of 28 this is
    // kGridTop + 114. The tonic radios and the Apply button are placed from it.
    const int tonicTop = kGridTop + 3 * side + 30;
    auto* tonicCaption = Caption(this, QStringLiteral("Tonic:"), 14);
    tonicCaption->setGeometry(8, tonicTop - 2, 80, 20);
    for (int letter = 0; letter < CustomKeys::kLetterCount; ++letter) {
        const int left = letter * column + (column - side) / 2;
        for (int row = 0; row < 3; ++row) {
            OSXButton* toggle = OSXButton::buttonWithTypeInFrame(OSXButton::kOnOffButton,
                                                                 QRect(left, kGridTop + row * side, side, side), this);
            // The two states differ by "on" in the file name: sharptool.png is off and
            // sharptoolon.png is on.
            toggle->setButtonImage(Cantavo::getImageByName(std::string(kImages[row]) + ".png"), OSXButton::kStateOff);
            toggle->setButtonImage(Cantavo::getImageByName(std::string(kImages[row]) + "on.png"), OSXButton::kStateOn);
            // The loop variables are captured by value, since the callback runs long after the
            // loop. The static kChoices needs no capture.
            toggle->addTarget([this, letter, row] {
                customKey()->Choose(letter, kChoices[row]);
                // Sets the whole grid anew, so the toggle chosen before goes off, and a click on
                // the lit toggle leaves it lit because the choice is unchanged.
                configureForItem();
            });
            m_toggles[letter][row] = toggle;
        }
        // Letter 0 is A and letter 6 is G, the same numbering the controller gets.
        auto* name = Caption(this, QString(QChar(u'A' + letter)), 16);
        name->setAlignment(Qt::AlignHCenter);
        name->setGeometry(letter * column, kGridTop + 3 * side + 2, column, 22);
        auto* tonic = new QRadioButton(this);
        // Radios with one parent exclude each other by default, and Qt then won't let the one that
        // is on be turned off from code. configureForItem sets each radio itself, including the
        // case where none is on.
        tonic->setAutoExclusive(false);
        tonic->setGeometry(letter * column + column / 2 - 8, tonicTop + 18, 20, 20);
        // The clicked signal comes from the user and not from setChecked, so setting the radios
        // from code can't choose a tonic.
        connect(tonic, &QRadioButton::clicked, this, [this, letter] {
            customKey()->ChooseTonic(letter);
            configureForItem();
        });
        m_tonic_buttons[letter] = tonic;
    }
    m_apply_button = new QPushButton(QStringLiteral("Apply Changes"), this);
    // In a dialog, an auto-default button can be pressed by the Return key; the key should be
    // applied by an explicit press.
    m_apply_button->setAutoDefault(false);
    m_apply_button->setGeometry(width() / 2 - 70, tonicTop + 48, 140, 28);
    connect(m_apply_button, &QPushButton::clicked, this, [this] {
        customKey()->Apply();
        // Apply may have replaced the working key with the form that ApplyCustomKey gave it, so
        // the grid is read again.
        configureForItem();
    });
    // Must stay last: it goes through all toggles and tonic radios, which have to exist by then.
    configureForItem();
}

CustomKeyController* CustomKeyEditPanel::customKey() const { return static_cast<CustomKeyController*>(controller()); }

void CustomKeyEditPanel::configureForItem()
{
    static const Choice kChoices[3] = {Choice::Sharp, Choice::Natural, Choice::Flat};
    for (int letter = 0; letter < CustomKeys::kLetterCount; ++letter) {
        // A letter has one choice and the three rows differ, so at most one toggle in a column is
        // on. A tonic letter of -1 matches no radio below.
        for (int row = 0; row < 3; ++row)
            m_toggles[letter][row]->setState(customKey()->ChoiceOf(letter) == kChoices[row] ? OSXButton::kStateOn
                                                                                          : OSXButton::kStateOff);
        setState(m_tonic_buttons[letter], customKey()->TonicLetter() == letter);
    }
}

// ---- clef ---------------------------------------------------------------------------------------

ClefInformationPanel::ClefInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<ClefController>(item), QStringLiteral("Options for this clef"),
                           QSize(600, 350))
{
    AddRule(body(), this);
    // A click writes to the item at once; this panel has no Apply button.
    m_small_button = addCheckBox(QStringLiteral("Small (as for a cue)"), [this] {
        clef()->ToggleSmall();
        configureForClef();
    });
    addLabelControls(QStringLiteral("Carries a label"), true);
    AddRule(body(), this);
    addText(QStringLiteral("G clefs mark the position of G above middle C (octava G is an octave lower).\n F clefs "
                           "mark F below middle C.\n C clefs mark middle C. "),
            14);
    // Left column the G and C clefs, right column the F clefs and the rest, by number.
    static constexpr int kLeft[6] = {1, 8, 7, 3, 4, 5};
    // The two lists together must name each clef number from 1 to 11 once. A number left out would
    // have no button, while configureForClef goes through the whole array.
    static constexpr int kRight[5] = {2, 9, 10, 11, 6};
    const auto [left, right] = addColumns();
    auto addClefs = [this](QVBoxLayout* column, const int* numbers, int count) {
        // Has to be called before the radios are added, as it chooses the column they go to.
        setColumn(column);
        for (int i = 0; i < count; ++i) {
            const int number = numbers[i];
            // Stored by clef number and not by order of creation: octava G is third in the left
            // column but goes to index 6. configureForClef can then compare i + 1 with the clef's
            // number.
            m_clef_buttons[number - 1] =
                addRadio(QString::fromWCharArray(ClefController::Rows()[number - 1].title), [this, number] {
                    clef()->ChooseClef(number);
                    configureForClef();
                });
        }
    };
    addClefs(left, kLeft, 6);
    addClefs(right, kRight, 5);
    // The right column has one radio fewer, and the stretch takes up the space left at its foot.
    right->addStretch(1);
    setColumn(nullptr);
    configureForClef();
}

ClefController* ClefInformationPanel::clef() const { return static_cast<ClefController*>(controller()); }

void ClefInformationPanel::configureForClef()
{
    setState(m_small_button, clef()->IsSmall());
    const int number = clef()->ClefNumber();
    // A clef number of 0, given when there is no item, turns all the radios off.
    for (int i = 0; i < static_cast<int>(m_clef_buttons.size()); ++i)
        setState(m_clef_buttons[i], i + 1 == number);
    updateLabelControl();
}

// ---- time signature -----------------------------------------------------------------------------

MeterInformationPanel::MeterInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<MeterController>(item), QStringLiteral("Options for this time signature"),
                           QSize(600, 500))
{
    AddRule(body(), this);
    // Unlike the figures below, this box writes to the item at once and doesn't wait for Apply.
    m_invisible_button = addCheckBox(QStringLiteral("Invisible"), [this] {
        meter()->ToggleInvisible();
        setState(m_invisible_button, meter()->IsInvisible());
    });
    addLabelControls(QStringLiteral("Carries a label"), true);
    AddRule(body(), this);
    const auto [left, right] = addColumns();
    setColumn(left);
    addText(QStringLiteral("The numerator tells the number, and the denominator the type, of notes or rests that add "
                           "up to a full measure. In a 'simple' meter the numerator also tells the number of beats "
                           "per measure. In both cases the numerator tells the number of notes of the denominator's "
                           "value that would fill a measure."),
            10);
    addText(QStringLiteral("In a 'compound' meter the beat has a dotted value with a time equal to three times the "
                           "value represented by the numerator (2 = half note, 4 = quarter note, etc.) So in a "
                           "compound meter the numerator is three times the number of beats!"),
            10);
    addText(QStringLiteral("For example, in a compound 6/8 measure there are two beats, each with the value of three "
                           "8th notes (that is, a dotted quarter note). Each measure has a total value of six eighth "
                           "notes, but is counted in two beats instead of the six in a simple 6/8."),
            10);
    addText(QStringLiteral("It's possible to specify irregular compound meters. A 5/8 could be compound: two beats "
                           "with each having the time of a dotted quarter - but the 2nd beat would be cut off short. "
                           "To enter double meter signatures like 5/8 + 3/8, enter the two side by side and use the "
                           "text label to put a '+' between them."),
            10);
    setColumn(right);
    // A structured binding cannot be captured by every compiler we build with.
    QVBoxLayout* figures = right;
    // The label and stepper parameters are references to the member pointers, so the lambda fills
    // in the members themselves.
    auto figureRow = [this, figures](NSLabel*& label, QSpinBox*& stepper, int minimum, int maximum) {
        auto* row = new QHBoxLayout;
        label = Caption(this, QString(), 36, true);
        label->setAlignment(Qt::AlignHCenter);
        stepper = Stepper(this, minimum, maximum);
        row->addWidget(label, 1);
        row->addWidget(stepper);
        figures->addLayout(row);
    };
    figureRow(m_numerator_label, m_numerator_stepper, 1, MeterController::kMaxNumerator);
    // This stepper counts positions, not denominators: positions 1 to 7 stand for 1, 2, 4, 8, 16,
    // 32 and 64, so one step doubles or halves the figure. The numerator's stepper holds the
    // number itself.
    figureRow(m_denominator_label, m_denominator_stepper, 1, MeterController::kDenominatorPositions);
    auto* beatsRow = new QHBoxLayout;
    m_measure_beats_label = Caption(this, QString(), 14);
    beatsRow->addWidget(m_measure_beats_label);
    beatsRow->addWidget(Caption(this, QStringLiteral("beats per measure."), 14), 1);
    right->addLayout(beatsRow);
    // Both radios change the working meter alone, so the score keeps its meter until the changes
    // are applied.
    m_simple_meter_button = addRadio(QStringLiteral("Simple (beat value represented by the denominator)"), [this] {
        meter()->ChooseSimple();
        showMeter();
    });
    m_compound_meter_button = addRadio(QStringLiteral("Compound (beat value represented by denominator * 3)"), [this] {
        meter()->ChooseCompound();
        showMeter();
    });
    // The one place in this panel where the working meter is written to the item. The figures
    // already show that meter, so nothing is set afterwards.
    m_apply_changes_button = addButton(QStringLiteral("Apply changes"), [this] { meter()->Apply(); });
    right->addStretch(1);
    setColumn(nullptr);
    // Connected once both steppers and all labels exist, because showMeter uses them all.
    connect(m_numerator_stepper, &QSpinBox::valueChanged, this, [this](int value) {
        meter()->StepNumerator(value);
        showMeter();
    });
    connect(m_denominator_stepper, &QSpinBox::valueChanged, this, [this](int position) {
        meter()->StepDenominator(position);
        showMeter();
    });
    setState(m_invisible_button, meter()->IsInvisible());
    // The numerator's stepper is set here and not in showMeter. With its signals blocked, opening
    // the panel can't recount the beats of a meter that nobody has edited. A numerator above 32
    // stops at the stepper's maximum, but the label shows it in full.
    SetStepper(m_numerator_stepper, meter()->workingMeter().numerator);
    showMeter();
}

MeterController* MeterInformationPanel::meter() const { return static_cast<MeterController*>(controller()); }

// Shows the working meter, which can differ from the item's until Apply. In a compound meter a
// numerator stepped down to 1 shows as 3 while the stepper stays at 1, so the next two steps up,
// to 2 and 3, leave the figure as it is.
void MeterInformationPanel::showMeter()
{
    const MeterDefinition& m = meter()->workingMeter();
    m_numerator_label->setText(QString::number(m.numerator));
    m_denominator_label->setText(QString::number(m.denominator));
    m_measure_beats_label->setText(QString::number(m.beatsPerMeasure));
    // The stepper keeps its own numerator where a compound meter raised the shown one.
    SetStepper(m_denominator_stepper, meter()->DenominatorPosition());
    // The radios follow the controller's flag, which keeps one of them on whichever was clicked.
    switchRadios({m_simple_meter_button, m_compound_meter_button},
                 meter()->IsCompound() ? m_compound_meter_button : m_simple_meter_button);
}

// ---- bar line -----------------------------------------------------------------------------------

BarlineInformationPanel::BarlineInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<BarController>(item), QStringLiteral("Options for this bar line"),
                           QSize(600, 600))
{
    addText(QStringLiteral("Size of previous measure as percent of normal (can also be changed by dragging the bar "
                           "line):"),
            12, true);
    m_measure_size_slider = new QSlider(Qt::Horizontal, this);
    // The slider works in thousandths of the normal size, so its ends of 100 and 3000 are 10 and
    // 300 percent.
    m_measure_size_slider->setRange(BarController::kMinMeasureSize, BarController::kMaxMeasureSize);
    m_measure_size_slider->setTickPosition(QSlider::TicksBelow);
    // (3000 - 100) / 100 gives a tick every 29 units, which is 100 intervals over the whole range.
    m_measure_size_slider->setTickInterval((BarController::kMaxMeasureSize - BarController::kMinMeasureSize) / 100);
    m_measure_size_slider->setFixedWidth(width() / 2);
    body()->addWidget(m_measure_size_slider, 0, Qt::AlignHCenter);
    m_measure_size_as_text = addText(QString(), 12, true);
    // Runs for each new value, so the measure changes while the slider is still being dragged. The
    // text shows whole percents with the remainder dropped: 1255 shows as 125.
    connect(m_measure_size_slider, &QSlider::valueChanged, this, [this](int value) {
        m_measure_size_as_text->setText(QString::number(value / 10));
        bar()->SetMeasureSize(value);
    });
    AddRule(body(), this);

    // Not const, unlike in the other panels: the sections below assign new columns to the same two
    // names through std::tie.
    auto [left, right] = addColumns();
    auto* numberRow = new QHBoxLayout;
    numberRow->addWidget(Caption(this, QStringLiteral("Measure number "), 12));
    m_bar_number_text_field = new QLineEdit(this);
    m_bar_number_text_field->setFixedWidth(60);
    numberRow->addWidget(m_bar_number_text_field);
    numberRow->addStretch(1);
    left->addLayout(numberRow);
    // textEdited comes from typing and not from setText, so the bar is renumbered at each
    // keystroke, but filling the field from code changes nothing.
    connect(m_bar_number_text_field, &QLineEdit::textEdited, this, [this] { numberTyped(false); });
    connect(m_bar_number_text_field, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the field merely loses the focus. Typing sets the
        // modified mark, so passing through an untouched field doesn't give the bar a number of
        // its own.
        if (m_bar_number_text_field->isModified())
            numberTyped(true);
    });
    setColumn(right);
    m_count_bars_from_start_button =
        addRadio(QStringLiteral("Number following measures from beginning or the last 'custom' number"), [this] {
            const int shown = bar()->NumberFromStart();
            const QSignalBlocker blocker(m_bar_number_text_field);
            m_bar_number_text_field->setText(QString::number(shown));
            configureForBarline();
        });
    m_count_bars_from_here_button =
        addRadio(QStringLiteral("Number following measures from the number at left"), [this] {
            // Starts from the number the bar has now and doesn't read the field. The returned
            // number isn't needed, since the field is left as it stands.
            bar()->NumberFromHere();
            configureForBarline();
        });
    setColumn(nullptr);
    AddRule(body(), this);

    std::tie(left, right) = addColumns();
    auto* repeatRow = new QHBoxLayout;
    repeatRow->addWidget(Caption(this, QStringLiteral("Repeat count (if this is an end-repeat bar):"), 12));
    m_repeat_count_label = Caption(this, QString(), 14);
    // Counts from 0 to 10 can be stepped to. A higher count on the item leaves the stepper at 10,
    // though the label shows the true count.
    m_repeat_count_stepper = Stepper(this, 0, 10);
    repeatRow->addWidget(m_repeat_count_label);
    repeatRow->addWidget(m_repeat_count_stepper);
    repeatRow->addStretch(1);
    left->addLayout(repeatRow);
    connect(m_repeat_count_stepper, &QSpinBox::valueChanged, this, [this](int count) {
        bar()->StepRepeatCount(count);
        // Read back from the item and not taken from the stepper, so the label stays right when
        // the step was refused.
        m_repeat_count_label->setText(QString::number(bar()->RepeatCount()));
    });
    setColumn(right);
    // Makes a click handler out of a BarController toggle. The inner lambda copies the member
    // pointer, because act's parameter is gone by the time of the click.
    auto act = [this](bool (BarController::*action)()) {
        return [this, action] {
            (bar()->*action)();
            configureForBarline();
        };
    };
    m_line_break_button = addCheckBox(QStringLiteral("Force line break at this bar"), act(&BarController::ToggleLineBreak));
    // The two breaks depend on each other: marking this box marks the line break too, and clearing
    // the line break clears this one. That is why act sets all the boxes again after a click.
    m_page_break_button = addCheckBox(QStringLiteral("Force page break at this bar"), act(&BarController::TogglePageBreak));
    setColumn(nullptr);

    std::tie(left, right) = addColumns();
    setColumn(left);
    addLabelControls(QStringLiteral("Has label"), false);
    setColumn(right);
    m_invisible_button =
        addCheckBox(QStringLiteral("Make this bar line invisible"), act(&BarController::ToggleInvisible));
    m_draw_number_button =
        addCheckBox(QStringLiteral("Don't draw a number for this bar"), act(&BarController::ToggleNoNumber));
    setColumn(nullptr);
    AddRule(body(), this);

    std::tie(left, right) = addColumns();
    setColumn(left);
    addText(QStringLiteral("Mark an option at right if you want a Da Capo, etc. to be performed at this bar when "
                           "listening (the 'observe repeats' option must also be on in the Score Settings). The "
                           "printed indication can be entered with the text tool."),
            12);
    setColumn(right);
    m_da_capo_button =
        addCheckBox(QStringLiteral("Carries a 'Da Capo' or 'Da Capo al Fine'"), act(&BarController::ToggleDaCapo));
    m_dal_segno_button =
        addCheckBox(QStringLiteral("Carries a 'Dal Segno' or 'Dal Segno al Fine'"), act(&BarController::ToggleDalSegno));
    m_fine_button = addCheckBox(QStringLiteral("Carries a 'Fine'"), act(&BarController::ToggleFine));
    setColumn(nullptr);
    AddRule(body(), this);

    addText(QStringLiteral("If the following option is marked, this particular bar line will be connected to any "
                           "matching barline in the staff below. This allows you to connect some bars while "
                           "disconnecting others. The default is 'connected' and is set in Staff Options."),
            12);
    m_connect_button = addCheckBox(QStringLiteral("Connect this bar line to any matching bar in the next staff down."),
                                   act(&BarController::ToggleConnect));
    AddRule(body(), this);

    std::tie(left, right) = addColumns();
    setColumn(left);
    // The texts stand in the order of BarController::Segment, because the index i is cast to that
    // enum on a click and configureForBarline turns the enum back into an index. A new order in
    // one place needs the same in the other.
    const QString segmentTexts[3] = {QStringLiteral("Begin a staff segment here."),
                                     QStringLiteral("End a staff segment here."),
                                     QStringLiteral("Neither start nor end a staff segment here.")};
    for (int i = 0; i < 3; ++i) {
        m_segment_buttons[i] = addRadio(segmentTexts[i], [this, i] {
            bar()->ChooseSegment(static_cast<BarController::Segment>(i));
            configureForBarline();
        });
    }
    setColumn(right);
    addText(QStringLiteral("These options can be used to start and stop staff lines within a score."), 12);
    setColumn(nullptr);

    {
        // Unblocked, setting the slider would call SetMeasureSize and respace the measure just
        // because the panel was opened.
        const QSignalBlocker blocker(m_measure_size_slider);
        m_measure_size_slider->setValue(bar()->MeasureSize());
    }
    // Taken from the item, so a size outside the slider's range is still shown as it is.
    m_measure_size_as_text->setText(QString::number(bar()->MeasureSize() / 10));
    // Needs no blocker, as setText doesn't emit textEdited. It also leaves the field unmodified,
    // which the editingFinished handler relies on.
    m_bar_number_text_field->setText(QString::number(bar()->MeasureNumber()));
    SetStepper(m_repeat_count_stepper, bar()->RepeatCount());
    m_repeat_count_label->setText(QString::number(bar()->RepeatCount()));
    configureForBarline();
}

BarController* BarlineInformationPanel::bar() const { return static_cast<BarController*>(controller()); }

void BarlineInformationPanel::numberTyped(bool ended)
{
    // The number is written both during typing and at its end. In between, the field isn't
    // corrected, so that half-typed text isn't changed under the user: 40000 numbers the bar 32767
    // at once, but the field shows 32767 only when the editing ends.
    const int number = bar()->TypeNumber(m_bar_number_text_field->text().toStdWString());
    // When the typing ends the field shows the number the bar took.
    if (ended) {
        const QSignalBlocker blocker(m_bar_number_text_field);
        // setText clears the modified mark too, so Return followed by a loss of focus doesn't
        // number the bar twice.
        m_bar_number_text_field->setText(QString::number(number));
    }
    configureForBarline();
}

// Sets the radios and check boxes from the item's present state. The size slider, the number field
// and the repeat count are left out, as their own handlers keep them up to date.
void BarlineInformationPanel::configureForBarline()
{
    BarController* c = bar();
    const uint32_t flags = c->Flags();
    switchRadios({m_count_bars_from_start_button, m_count_bars_from_here_button},
                 c->HasCustomNumber() ? m_count_bars_from_here_button : m_count_bars_from_start_button);
    setState(m_line_break_button, flags & CantavoCore::kItemSystemBreak);
    setState(m_page_break_button, flags & CantavoCore::kItemPageBreak);
    setState(m_invisible_button, flags & CantavoCore::kItemHidden);
    // On means that the number is not drawn, the reverse of what the button's name suggests; its
    // caption reads "Don't draw a number for this bar".
    setState(m_draw_number_button, flags & CantavoCore::kBarNoMeasureNumber);
    setState(m_da_capo_button, flags & CantavoCore::kItemDaCapo);
    setState(m_dal_segno_button, flags & CantavoCore::kBarDalSegno);
    setState(m_fine_button, flags & CantavoCore::kBarFine);
    setState(m_connect_button, flags & CantavoCore::kBarConnectsBelow);
    // The enum value is the index of the button, so exactly one of the three is passed as the one
    // to turn on.
    switchRadios({m_segment_buttons[0], m_segment_buttons[1], m_segment_buttons[2]},
                 m_segment_buttons[static_cast<int>(c->SegmentState())]);
    updateLabelControl();
}
