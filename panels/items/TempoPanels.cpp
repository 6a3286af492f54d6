/*
 * Builds three panels out of Qt widgets and connects each to a controller that holds the values
 * being edited. Edits go to the controller, and the tempo, the print box and the display choice
 * are then shown according to its answer. The chord panel passes name and pitch text on as it is
 * typed, and choseApply then asks the controller to apply them. Widgets are filled in ways that do
 * not run their handlers, so showing a value is not taken for an edit.
 */
#include "panels/items/TempoPanels.h"

#include "core/song/Song.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/PanelUndo.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QtAccess.h"
#include "ui/widgets/NSLabel.h"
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

using ItemPanels::ChordPitchesController;
using ItemPanels::TempoChangeController;
using ItemPanels::TempoSettingsController;

namespace {

NSLabel* MakeLabel(const QString& text, double pointSize, bool bold, QWidget* parent)
{
    auto* label = new NSLabel(parent);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setTextAlignment(Qt::AlignHCenter);
    return label;
}

// setValue emits valueChanged whenever the value differs, which would send a value that is only
// being shown back to the controller as an edit. The blocker lifts itself when the function
// returns.
void SetQuietly(QSlider* slider, int value)
{
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

} // namespace

// ---- tempo settings ----------------------------------------------------------------------------

TempoInfoView::TempoInfoView(const QRect& frame, QWidget* parent, ItemPanels::TempoSettingsHost host)
    : QWidget(parent), m_settings(std::move(host))
{
    setGeometry(frame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addWidget(MakeLabel(QStringLiteral("Tempo settings"), 18, false, this));

    auto* tempoRow = new QHBoxLayout;
    m_tempo_figure = MakeLabel(QString(), 18, true, this);
    m_tempo_stepper = new QSpinBox(this);
    m_tempo_stepper->setRange(TempoSettingsController::kMinTempo, TempoSettingsController::kMaxTempo);
    m_tempo_stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Without tracking, a typed number is reported once it is finished, by Enter or by leaving the
    // field. With it, partial numbers could be reported on the way, and showTempo would rewrite
    // the field in mid-typing.
    m_tempo_stepper->setKeyboardTracking(false);
    tempoRow->addStretch(1);
    tempoRow->addWidget(m_tempo_figure);
    tempoRow->addWidget(m_tempo_stepper);
    tempoRow->addStretch(1);
    layout->addLayout(tempoRow);

    m_tempo_slider = new QSlider(Qt::Horizontal, this);
    m_tempo_slider->setRange(TempoSettingsController::kMinTempo, TempoSettingsController::kMaxTempo);
    m_tempo_slider->setTickPosition(QSlider::TicksBelow);
    m_tempo_slider->setTickInterval(10);
    layout->addWidget(m_tempo_slider);
    layout->addWidget(MakeLabel(QStringLiteral("Quarter notes per minute"), 14, false, this));

    m_metronome_switch = new QCheckBox(QStringLiteral("Hear metronome when listening"), this);
    m_divided_ticks_switch = new QCheckBox(QStringLiteral("Tick divided beats"), this);
    m_beat_markers_switch = new QCheckBox(QStringLiteral("Display beat markers in music"), this);
    layout->addWidget(m_metronome_switch);
    layout->addWidget(m_divided_ticks_switch);
    layout->addWidget(m_beat_markers_switch);
    layout->addWidget(new OSXRectView(QRect(0, 0, frame.width() - 20, 1), this));

    m_volume_slider = new QSlider(Qt::Horizontal, this);
    m_volume_slider->setRange(0, 100);
    m_volume_slider->setTickPosition(QSlider::TicksBelow);
    m_volume_slider->setTickInterval(5);
    layout->addWidget(m_volume_slider);
    layout->addWidget(MakeLabel(QStringLiteral("Metronome volume"), 14, false, this));
    layout->addStretch(1);

    // The starting values go in before the connections below, so none of them reaches the
    // controller as a change. showTempo also fills the figure, which was made empty.
    showTempo(m_settings.tempo());
    SetQuietly(m_volume_slider, m_settings.volume());
    m_metronome_switch->setChecked(m_settings.metronomeOn());
    m_divided_ticks_switch->setChecked(m_settings.dividedTicks());
    m_beat_markers_switch->setChecked(m_settings.beatMarkers());

    connect(m_tempo_slider, &QSlider::valueChanged, this, [this](int value) { tempoChanged(value); });
    connect(m_tempo_stepper, &QSpinBox::valueChanged, this, [this](int value) { tempoStepped(value); });
    connect(m_volume_slider, &QSlider::valueChanged, this, [this](int value) { m_settings.ChangeVolume(value); });
    // clicked is sent for clicks and not for setChecked, so code may set these boxes without
    // writing to the settings.
    connect(m_metronome_switch, &QCheckBox::clicked, this, [this](bool on) { m_settings.ToggleMetronome(on); });
    connect(m_divided_ticks_switch, &QCheckBox::clicked, this, [this](bool on) { m_settings.ToggleDividedTicks(on); });
    connect(m_beat_markers_switch, &QCheckBox::clicked, this, [this](bool on) { m_settings.ToggleBeatMarkers(on); });
    PanelUndo::Watch(this);
}

// Puts one tempo in the figure, slider and stepper without telling the controller. Both inputs are
// blocked; otherwise a slider move would set the stepper, whose handler would send the same tempo
// on a second time.
void TempoInfoView::showTempo(int tempo)
{
    m_tempo_figure->setText(QString::number(tempo));
    SetQuietly(m_tempo_slider, tempo);
    const QSignalBlocker blocker(m_tempo_stepper);
    m_tempo_stepper->setValue(tempo);
}

void TempoInfoView::tempoChanged(int value)
{
    // The controller's tempo is shown rather than the raw value, so if it keeps a different number
    // the slider returns to that number.
    m_settings.SlideTempo(value);
    showTempo(m_settings.tempo());
}

void TempoInfoView::tempoStepped(int value)
{
    m_settings.StepTempo(value);
    showTempo(m_settings.tempo());
}

void TempoInfoView::setTempoMSecsPerQNote(int msecs)
{
    // Whole-number division drops the fraction: 500 ms gives 120, and 700 ms gives 85, not 85.7.
    // The test also prevents a division by zero. Only the widgets change; the tempo held by
    // m_settings stays as it was.
    if (msecs != 0)
        showTempo(60000 / msecs);
}

// ---- tempo change ------------------------------------------------------------------------------

TempoChangeInformationPanel::TempoChangeInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<TempoChangeController>(item),
                           QStringLiteral("Options for this tempo change"), QSize(600, 350))
{
    addText(QStringLiteral("A tempo change can begin on any beat and will last until the next tempo change. The "
                           "change is expressed below as a percent of the overall tempo set by the metronome "
                           "control. You can drag the symbol to change where it will take effect."),
            12);
    m_percent_slider = new QSlider(Qt::Horizontal, this);
    m_percent_slider->setRange(TempoChangeController::kMinPercent, TempoChangeController::kMaxPercent);
    m_percent_slider->setTickPosition(QSlider::TicksBelow);
    m_percent_slider->setTickInterval(4);
    body()->addWidget(m_percent_slider);
    m_percent_figure_label = addText(QString(), 14, false, true);
    m_qnotes_figure_label = addText(QString(), 14, false, true);
    m_beat_number_label = addText(QString(), 12);
    body()->addWidget(new OSXRectView(QRect(0, 0, 560, 1), this));
    m_display_as_percent_button = addRadio(QStringLiteral("Display as percent"), [this] { choseDisplay(true); });
    m_display_as_qnotes_button =
        addRadio(QStringLiteral("Display as quarter notes per minute"), [this] { choseDisplay(false); });
    // The box is the reverse of IsPrinted: checked means the change is left off the printed page.
    // After the toggle its state is read back from the controller rather than taken from the
    // click.
    m_dont_print_button = addCheckBox(QStringLiteral("Not to be printed (appears on screen only)"), [this] {
        change()->ToggleNotPrinted();
        setState(m_dont_print_button, !change()->IsPrinted());
    });
    addLabelControls(QStringLiteral("Has a text label"), false);
    configureForItem();
    // Connected after configureForItem has filled the slider. The percent figure follows each
    // move, while the quarter-note figure is recomputed only when SetPercent returns true.
    connect(m_percent_slider, &QSlider::valueChanged, this, [this](int p) {
        m_percent_figure_label->setText(QStringLiteral("%1 %").arg(p));
        if (change()->SetPercent(p))
            m_qnotes_figure_label->setText(
                QStringLiteral("%1 quarter notes per minute").arg(change()->QNotesPerMinute(p)));
    });
}

// The cast holds because the constructor gives the base class a TempoChangeController; a panel
// built with another kind of controller would break it.
TempoChangeController* TempoChangeInformationPanel::change() const
{
    return static_cast<TempoChangeController*>(controller());
}

// Reloads the controls from the item through the controller. The slider is set quietly, so its
// handler does not run and both figures have to be written here as well.
void TempoChangeInformationPanel::configureForItem()
{
    const int p = change()->Percent();
    SetQuietly(m_percent_slider, p);
    m_percent_figure_label->setText(QStringLiteral("%1 %").arg(p));
    m_qnotes_figure_label->setText(QStringLiteral("%1 quarter notes per minute").arg(change()->QNotesPerMinute(p)));
    m_beat_number_label->setText(QStringLiteral("This change begins with beat %1").arg(change()->Beat()));
    switchRadios({m_display_as_percent_button, m_display_as_qnotes_button},
                 change()->ShowsPercent() ? m_display_as_percent_button : m_display_as_qnotes_button);
    setState(m_dont_print_button, !change()->IsPrinted());
    updateLabelControl();
}

void TempoChangeInformationPanel::choseDisplay(bool asPercent)
{
    // The slider's percent goes along with the choice. If the controller refuses, switchRadios is
    // not called.
    if (change()->ChooseDisplay(asPercent, m_percent_slider->value()))
        switchRadios({m_display_as_percent_button, m_display_as_qnotes_button},
                     asPercent ? m_display_as_percent_button : m_display_as_qnotes_button);
}

// ---- chord pitches -----------------------------------------------------------------------------

ChordPitchesPanel::ChordPitchesPanel(CantavoCore::ChordObject* chord, ChordPitchesController::Locate locate,
                                     ChordPitchesController::Alter alter)
    : ItemInformationPanel(nullptr, QStringLiteral("Customize chord name and/or pitches"), QSize(400, 250)),
      m_chord(chord, std::move(locate), std::move(alter))
{
    // The base class was given no controller, since m_chord is a member of this panel, so the
    // panel itself has to arrange its closing when the controller reports the chord gone.
    m_chord.onGone = [this] { close(); };
    m_chord_name = new QLineEdit(this);
    m_chord_name->setFixedSize(100, 30);
    m_chord_name->setAlignment(Qt::AlignHCenter);
    m_chord_name->setMaxLength(static_cast<int>(ChordPitchesController::kMaxNameUnits));
    if (CantavoCore::Song* song = ::GetCurrentSong())
        if (const auto font = song->GetChordFont())
            m_chord_name->setFont(Platform::ToQFont(*font, m_chord_name->logicalDpiY()));
    m_chord_name->setText(QString::fromStdWString(m_chord.Name()));
    auto* nameRow = new QHBoxLayout;
    nameRow->addStretch(1);
    nameRow->addWidget(m_chord_name);
    nameRow->addStretch(1);
    body()->addLayout(nameRow);

    auto* pitchRow = new QHBoxLayout;
    for (std::size_t i = 0; i < m_pitch_names.size(); ++i) {
        auto* field = new QLineEdit(this);
        // Whole-number arithmetic: 400 / 6 is 66, less 10 gives 56. Six fields take 336 of the
        // panel's 400 pixels and leave 64 for spacing and margins.
        field->setFixedSize(400 / 6 - 10, 30);
        field->setText(QString::fromStdWString(ChordPitchesController::PitchText(m_chord.pitches()[i])));
        // textChanged also fires for setText, so the connection comes after the field is filled.
        // The index is captured by value because i is gone by the time the user types.
        connect(field, &QLineEdit::textChanged, this,
                [this, i](const QString& text) { m_chord.SetPitchText(static_cast<int>(i), text.toStdWString()); });
        pitchRow->addWidget(field);
        m_pitch_names[i] = field;
    }
    body()->addLayout(pitchRow);
    addText(QStringLiteral("Format for pitch names: letter name, then #, b, x (doublesharp), or bb (doubleflat) if "
                           "needed, followed by octave number (no spaces). Middle C is C4; octaves change at Abb. "
                           "Examples: Bb3, F#5, D6."),
            12);
    m_apply_button = addButton(QStringLiteral("Apply changes"), [this] { choseApply(); });
    // The shown name follows every keystroke.
    connect(m_chord_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_chord.SetName(text.toStdWString()); });
}

// The pitches are already in the controller from their own fields; only the name is handed over,
// as it stands in the field now.
void ChordPitchesPanel::choseApply() { m_chord.Apply(m_chord_name->text().toStdWString()); }
