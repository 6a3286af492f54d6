/*
 * Builds the three transposition panels and keeps their rows in step with the controllers' rules.
 * A change by the user goes into the rules first; calculate() then has the controller work out the
 * key or root again, and RealTranspositionControls::show writes the outcome back to the rows with
 * signals blocked, so that showing a state starts no further calculation. The rows must exist
 * before calculate() runs, which is why each panel's constructor calls it last. The tonal,
 * inversion and reversal choices have no rules behind them: they stay in the staff panel's widgets
 * until Apply reads them.
 */
#include "panels/options/transpose/TransposePanels.h"

#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using CantavoCore::StaffTransformChoice;
using CantavoCore::TranspositionRules;

namespace {

QString FromW(const std::wstring& text) { return QString::fromStdWString(text); }

NSLabel* SmallLabel(QWidget* parent, const QString& text = {})
{
    auto* label = new NSLabel(parent);
    label->setText(text);
    label->setFontSize(12);
    return label;
}

// An untitled radio that the panel switches by hand.
QRadioButton* Radio(QWidget* parent, const QString& text = {})
{
    auto* radio = new QRadioButton(text, parent);
    // Qt treats auto-exclusive radios with the same parent as one group. Directions and spellings
    // share the panel as parent, so choosing a spelling would otherwise clear the direction.
    radio->setAutoExclusive(false);
    return radio;
}

// The platform stepper: 0 to 12 by 1, repeating while held.
QSpinBox* Stepper(QWidget* parent, int value)
{
    auto* stepper = new QSpinBox(parent);
    stepper->setRange(0, 12);
    stepper->setSingleStep(1);
    stepper->setValue(value);
    stepper->setFixedWidth(44);
    // A typed number counts once the entry is finished: typing 12 sends 12, not first 1 and then
    // 12.
    stepper->setKeyboardTracking(false);
    return stepper;
}

void SetChecked(QAbstractButton* button, bool on)
{
    // Holds back the signals of a change made by the panel, so that it is not taken for a choice
    // by the user.
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

} // namespace

// ---- the shared rows ----------------------------------------------------------------------------

void RealTranspositionControls::show(const TranspositionRules& rules, const std::wstring& destinationText,
                                     const std::wstring& resultText) const
{
    // These radios are not exclusive, so a click on the one that is already on turns it off.
    // Setting both from the rules puts it back: with `down` false, a second click on "up" ends
    // with "up" on and "down" off.
    SetChecked(up, !rules.down);
    SetChecked(down, rules.down);
    count->setText(QString::number(rules.semitones));
    {
        // If the number differs, an unblocked setValue would run the stepper's handler from inside
        // this call; in the staff panel that would also turn the real transposition on.
        const QSignalBlocker blocker(stepper);
        stepper->setValue(rules.semitones);
    }
    // The spelling choice appears only when there are two to choose from; otherwise both radios
    // and both labels are hidden.
    const bool both = rules.BothSpellings();
    for (QWidget* w : {static_cast<QWidget*>(leftSwitch), static_cast<QWidget*>(leftLabel),
                       static_cast<QWidget*>(rightSwitch), static_cast<QWidget*>(rightLabel)})
        w->setVisible(both);
    SetChecked(leftSwitch, rules.leftOn);
    SetChecked(rightSwitch, rules.rightOn);
    // SlotName is asked only when Left() gives something; otherwise the left label keeps its
    // former text.
    if (rules.Left())
        leftLabel->setText(FromW(TranspositionRules::SlotName(rules.Left())));
    rightLabel->setText(both ? FromW(TranspositionRules::SlotName(rules.Right())) : QStringLiteral(""));
    destination->setText(FromW(destinationText));
    result->setText(FromW(resultText));
}

TranspositionPanel::TranspositionPanel(std::unique_ptr<ItemPanels::ItemPanelController> controller,
                                       const QString& title, const QSize& content)
    : ItemInformationPanel(std::move(controller), title, content)
{
}

void TranspositionPanel::addRealTranspositionRows(TranspositionRules& rules, QCheckBox* resultRowLead)
{
    // The handlers below keep a reference to `rules`, so it must last as long as the panel. The
    // three panels each pass the rules of their own controller. The labels for the destination,
    // spellings and result stay empty until the panel's constructor calls calculate().
    RealTranspositionControls& c = m_controls;
    c.up = Radio(this, QStringLiteral("up"));
    c.down = Radio(this, QStringLiteral("down"));
    c.count = SmallLabel(this, QString::number(rules.semitones));
    // The stepper shows the number itself: a label beside it would read "2 [2]".
    c.count->hide();
    c.stepper = Stepper(this, rules.semitones);
    c.destination = SmallLabel(this);
    c.leftSwitch = Radio(this);
    c.leftLabel = SmallLabel(this);
    c.rightSwitch = Radio(this);
    c.rightLabel = SmallLabel(this);
    c.result = SmallLabel(this);

    auto* directions = new QVBoxLayout;
    directions->addWidget(c.up);
    directions->addWidget(c.down);
    auto* spellings = new QGridLayout;
    spellings->addWidget(c.leftSwitch, 0, 0);
    spellings->addWidget(c.leftLabel, 0, 1);
    spellings->addWidget(c.rightSwitch, 1, 0);
    spellings->addWidget(c.rightLabel, 1, 1);
    auto* row = new QHBoxLayout;
    row->addLayout(directions);
    row->addWidget(c.stepper);
    row->addWidget(c.destination);
    row->addLayout(spellings);
    row->addStretch(1);
    body()->addLayout(row);
    auto* resultRow = new QHBoxLayout;
    // A lead widget and the result have equal stretch and so share the row's width evenly; without
    // a lead the result has the row to itself.
    if (resultRowLead)
        resultRow->addWidget(resultRowLead, 1);
    resultRow->addWidget(c.result, 1);
    body()->addLayout(resultRow);

    // The order matters: the rules take the new value first, and calculate() comes last because it
    // both reads and shows them. The hook is looked up at each click, not when connecting, so the
    // staff panel can set it after the rows are built; where it stays empty it is skipped.
    const auto direction = [this, &rules](bool down) {
        rules.down = down;
        if (m_before_calculate)
            m_before_calculate();
        calculate();
    };
    connect(c.up, &QRadioButton::clicked, this, [direction] { direction(false); });
    connect(c.down, &QRadioButton::clicked, this, [direction] { direction(true); });
    connect(c.stepper, qOverload<int>(&QSpinBox::valueChanged), this, [this, &rules](int value) {
        rules.semitones = value;
        if (m_before_calculate)
            m_before_calculate();
        calculate();
    });
    // Choosing a spelling does not run the hook, so in the staff panel it leaves the real and
    // tonal transposition switches as they are.
    connect(c.leftSwitch, &QRadioButton::clicked, this, [this, &rules] {
        rules.ChooseLeft();
        calculate();
    });
    connect(c.rightSwitch, &QRadioButton::clicked, this, [this, &rules] {
        rules.ChooseRight();
        calculate();
    });
}

namespace {

OSXRectView* Rule(QWidget* parent, int width)
{
    auto* rule = new OSXRectView(QRect(0, 0, width, 1), parent);
    // The fixed height keeps the layout from stretching the line downwards; only its width can
    // grow.
    rule->setFixedHeight(1);
    return rule;
}

} // namespace

// ---- staff transforms ---------------------------------------------------------------------------

StaffTransformsPanel::StaffTransformsPanel(CantavoCore::Song* song,
                                           OptionPanels::StaffTransformsController::StaffFinder findStaff)
    : TranspositionPanel(std::make_unique<OptionPanels::StaffTransformsController>(song, std::move(findStaff)),
                         QStringLiteral("Transpose and/or transform"), QSize(400, 550))
{
    OptionPanels::StaffTransformsController* c = transforms();
    addText(QStringLiteral("Any options chosen below will be applied to all or selected notes in this staff when "
                           "you click the Apply button."),
            12);
    body()->addWidget(Rule(this, width()));
    // Real and tonal transposition exclude each other, but both may be off: turning one on clears
    // the other, and turning one off leaves the other alone. The tonal switch is built further
    // down, so this callback must not run before the constructor has got there.
    m_real_transposition_switch = addCheckBox(QStringLiteral("Real transposition (changes key)"), [this] {
        if (m_real_transposition_switch->isChecked())
            setState(m_tonal_transposition_switch, false);
    });
    // Given no place here, because addRealTranspositionRows puts it at the left of the result row.
    // It needs no handler: its state is read when Apply is clicked.
    m_include_key_signature_switch = new QCheckBox(QStringLiteral("include key signature"), this);
    m_include_key_signature_switch->setChecked(true);
    addRealTranspositionRows(c->rules, m_include_key_signature_switch);
    // A change of the real transposition chooses it.
    m_before_calculate = [this] {
        // A new direction or count is thus enough to ready a real transposition, without a click
        // on the switch itself. calculate() does not run this hook, so filling the rows at the end
        // of the constructor chooses nothing.
        setState(m_real_transposition_switch, true);
        setState(m_tonal_transposition_switch, false);
    };

    m_tonal_transposition_switch = addCheckBox(QStringLiteral("Tonal transposition (remains in key)"), [this] {
        if (m_tonal_transposition_switch->isChecked())
            setState(m_real_transposition_switch, false);
    });
    m_tonal_up_switch = Radio(this, QStringLiteral("up"));
    m_tonal_down_switch = Radio(this, QStringLiteral("down"));
    // The tonal direction is held by these two radios alone, so the starting state has to be set
    // by hand.
    m_tonal_up_switch->setChecked(true);
    m_tonal_step_count = SmallLabel(this, QStringLiteral("1"));
    m_tonal_step_count->hide();
    m_tonal_step_stepper = Stepper(this, 1);
    auto* tonalDirections = new QVBoxLayout;
    tonalDirections->addWidget(m_tonal_up_switch);
    tonalDirections->addWidget(m_tonal_down_switch);
    auto* tonalRow = new QHBoxLayout;
    tonalRow->addLayout(tonalDirections);
    tonalRow->addWidget(m_tonal_step_stepper);
    tonalRow->addWidget(SmallLabel(this, QStringLiteral("scale steps")));
    tonalRow->addStretch(1);
    body()->addLayout(tonalRow);
    // The clicked radio may just have turned itself off, so the pair is set again from the one
    // that was clicked. A direction also chooses the tonal transposition, as the real one's
    // controls do for theirs.
    const auto tonalDirection = [this](QRadioButton* on) {
        switchRadios({m_tonal_up_switch, m_tonal_down_switch}, on);
        setState(m_real_transposition_switch, false);
        setState(m_tonal_transposition_switch, true);
    };
    connect(m_tonal_up_switch, &QRadioButton::clicked, this, [this, tonalDirection] { tonalDirection(m_tonal_up_switch); });
    connect(m_tonal_down_switch, &QRadioButton::clicked, this,
            [this, tonalDirection] { tonalDirection(m_tonal_down_switch); });
    // The tonal stepper chooses nothing by itself.
    connect(m_tonal_step_stepper, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int value) { m_tonal_step_count->setText(QString::number(value)); });
    body()->addWidget(Rule(this, width()));

    // The inversions exclude each other in the same way but are independent of the transpositions.
    // One transposition, one inversion and both reversals can therefore go into a single Apply.
    m_real_inversion_switch = addCheckBox(QStringLiteral("Real inversion (intervals invert exactly)"), [this] {
        if (m_real_inversion_switch->isChecked())
            setState(m_tonal_inversion_switch, false);
    });
    m_tonal_inversion_switch = addCheckBox(QStringLiteral("Tonal inversion (intervals invert within scale)"), [this] {
        if (m_tonal_inversion_switch->isChecked())
            setState(m_real_inversion_switch, false);
    });
    body()->addWidget(Rule(this, width()));
    // The reversals combine with every other choice, so they have no switch to clear and their
    // callbacks are empty.
    m_reverse_pitches_switch = addCheckBox(QStringLiteral("Reverse pitches"), [] {});
    body()->addWidget(Rule(this, width()));
    m_reverse_rhythms_switch = addCheckBox(QStringLiteral("Reverse rhythm"), [] {});
    body()->addWidget(Rule(this, width()));
    m_apply_button = addButton(QStringLiteral("Apply now"), [this] { choseApply(); });
    body()->addWidget(Rule(this, width()));
    addText(QStringLiteral("Another way to do a tonal transposition is to select a group of notes and use the up or "
                           "down arrows in the note actions tool window, or the up/down arrow keys. Each press will "
                           "move the group up or down one staff space or line."),
            12);
    // In a constructor the virtual call reaches this class's own calculate(), whose rows are now
    // built. TranspositionPanel's constructor could not do this for the panels, since the method
    // is pure virtual there.
    calculate();
}

OptionPanels::StaffTransformsController* StaffTransformsPanel::transforms() const
{
    // The cast holds because the constructor hands the base a controller of exactly this type;
    // changing one means changing the other.
    return static_cast<OptionPanels::StaffTransformsController*>(controller());
}

void StaffTransformsPanel::calculate()
{
    OptionPanels::StaffTransformsController* c = transforms();
    // When the controller finds no staff it leaves the rules alone, and the rows show the user's
    // settings with the results last worked out.
    c->calculateKey();
    m_controls.show(c->rules, c->rules.DestinationText(false), c->rules.NewKeyText(false));
}

void StaffTransformsPanel::choseApply()
{
    // The real interval is not part of the choice: the controller takes it from its rules, which
    // the rows have kept up to date. The tonal settings exist only in the widgets and travel in
    // the choice.
    StaffTransformChoice choice;
    choice.realTransposition = m_real_transposition_switch->isChecked();
    choice.includeKeySignature = m_include_key_signature_switch->isChecked();
    // Should both switches be on, the real transposition wins over the tonal one here, while for
    // the inversions below the tonal one wins over the real.
    choice.tonalTransposition = !choice.realTransposition && m_tonal_transposition_switch->isChecked();
    // The count runs from 0 to 12 and carries no sign: three steps down is tonalSteps 3 with
    // tonalDown true.
    choice.tonalSteps = m_tonal_step_stepper->value();
    choice.tonalDown = m_tonal_down_switch->isChecked();
    choice.tonalInversion = m_tonal_inversion_switch->isChecked();
    choice.realInversion = !choice.tonalInversion && m_real_inversion_switch->isChecked();
    choice.reversePitches = m_reverse_pitches_switch->isChecked();
    choice.reverseRhythms = m_reverse_rhythms_switch->isChecked();
    // The controller has already recalculated its rules; calculate() is needed to bring the rows
    // up to them. The switches keep their state, so another click applies the same choice to the
    // changed notes.
    if (transforms()->apply(choice))
        calculate();
}

void TranspositionPanel::addRealTranspositionBody(const QString& note, TranspositionRules& rules,
                                                  const std::function<void()>& apply)
{
    // Leaves calculate() to the constructor that calls it, once this body is complete.
    addText(note, 12);
    body()->addWidget(Rule(this, width()));
    addRealTranspositionRows(rules);
    body()->addWidget(Rule(this, width()));
    m_apply_button = addButton(QStringLiteral("Apply now"), apply);
    body()->addWidget(Rule(this, width()));
}

// ---- score transpose ----------------------------------------------------------------------------

ScoreTransposePanel::ScoreTransposePanel(CantavoCore::Song* song)
    : TranspositionPanel(std::make_unique<OptionPanels::ScoreTransposeController>(song),
                         QStringLiteral("Transpose Score"), QSize(500, 300))
{
    // The base already holds the controller at this point, so its rules can be handed to the rows.
    addRealTranspositionBody(
        QStringLiteral("The transposition will be applied to the entire score, including any chord symbols."),
        transpose()->rules, [this] { choseApply(); });
    calculate();
}

OptionPanels::ScoreTransposeController* ScoreTransposePanel::transpose() const
{
    return static_cast<OptionPanels::ScoreTransposeController*>(controller());
}

void ScoreTransposePanel::calculate()
{
    OptionPanels::ScoreTransposeController* c = transpose();
    c->calculateKey();
    m_controls.show(c->rules, c->rules.DestinationText(true), c->rules.NewKeyText(true));
}

// The labels keep describing the transposition just made.
void ScoreTransposePanel::choseApply() { transpose()->apply(); }

// ---- chord transpose ----------------------------------------------------------------------------

ChordTransposePanel::ChordTransposePanel(CantavoCore::Song* song)
    : TranspositionPanel(std::make_unique<OptionPanels::ChordTransposeController>(song),
                         QStringLiteral("Transpose chords"), QSize(400, 440))
{
    addRealTranspositionBody(QStringLiteral("This transposes just the chords. To transpose the whole composition "
                                            "at once use the score or staff settings"),
                             transpose()->rules, [this] { choseApply(); });
    calculate();
}

OptionPanels::ChordTransposeController* ChordTransposePanel::transpose() const
{
    return static_cast<OptionPanels::ChordTransposeController*>(controller());
}

void ChordTransposePanel::calculate()
{
    OptionPanels::ChordTransposeController* c = transpose();
    c->calculateRoot();
    m_controls.show(c->rules, c->rules.DestinationText(false), c->rules.NewRootText());
}

void ChordTransposePanel::choseApply()
{
    // Here the rows move on after a successful Apply, unlike in the score panel. With 2 semitones
    // up and a first chord on C, the chord becomes D and the rows then describe the step from D to
    // E.
    if (transpose()->apply())
        calculate();
}
