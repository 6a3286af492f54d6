/*
 * Builds the option panels for a note and for a rest, and wires each box, slider, radio and field
 * to a controller that reads and changes the item. Each constructor creates the controller in the
 * base class, lays out the widgets, connects them, writes the item's values into them and finishes
 * with configureForNote or configureForRest. From then on a user action calls the controller, and
 * the configure method reads the states back from it, so the widgets keep no truth of their own.
 * Values set by code go through helpers that block signals, so that showing a value isn't taken
 * for a user's change. Fields store on each edit, but a field that is corrected gets its new text
 * only when editing ends.
 */
#include "panels/items/NoteRestPanels.h"

#include "core/items/StaffItem.h"
#include "framework/bridge/BridgeForwards.h"
#include "panels/items/ItemPanels.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using ItemPanels::NoteController;
using ItemPanels::RestController;

QString FromW(const std::wstring& text) { return QString::fromStdWString(text); }

// Moves the slider without emitting valueChanged. Without the blocker, showing a value would run
// the slider's handler, which stores the value again and rewrites the field beside it.
void SetValue(QSlider* slider, int value)
{
    const QSignalBlocker blocker(slider);
    slider->setValue(value);
}

// Counterpart of SetValue for fields. The text boxes here listen to textEdited and
// editingFinished, which setText doesn't emit; the blocker silences textChanged as well.
void SetText(QLineEdit* field, const QString& text)
{
    const QSignalBlocker blocker(field);
    field->setText(text);
}

QLineEdit* NumberField(QWidget* parent, int width)
{
    auto* field = new QLineEdit(parent);
    field->setFixedWidth(width);
    return field;
}

void AddRule(QVBoxLayout* layout, QWidget* parent)
{
    layout->addWidget(new OSXRectView(QRect(0, 0, 560, 1), parent));
}

// Opens the marking panel of the tuplet that starts at the item.
void ShowTupletOf(ItemPanels::ItemPanelController* controller)
{
    // The liveness test comes before item() is used, since the panel can still be open when the
    // item is gone. An item without a tuplet gives null, and the click then does nothing.
    if (controller->IsAlive())
        if (CantavoCore::Tuplet* tuplet = controller->item()->GetTupletObject())
            ::ShowInfoForTuplet(tuplet);
}

} // namespace

// ---- note ---------------------------------------------------------------------------------------

NoteInformationPanel::NoteInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<NoteController>(item), QStringLiteral("Options for this note"),
                           QSize(600, 575))
{
    // Volume and tuning: a field beside a slider, each with its caption.
    auto addLevel = [this](QLineEdit*& field, QSlider*& slider, int minimum, int maximum, int ticks,
                           const QString& caption) {
        auto* row = new QHBoxLayout;
        // Field and slider are references to the panel's members, so this assignment fills the
        // members. The connections further down depend on it and must stay after the addLevel
        // calls.
        field = NumberField(this, 50);
        slider = new QSlider(Qt::Horizontal, this);
        slider->setRange(minimum, maximum);
        slider->setTickPosition(QSlider::TicksBelow);
        // Integer division of the span by the wanted number of ticks: volume gives 200 / 50 = 4
        // per tick, tuning gives (100 - -100) / 100 = 2.
        slider->setTickInterval((maximum - minimum) / ticks);
        row->addWidget(field);
        // The stretch of 1 gives the slider the width that is left beside the fixed 50-pixel
        // field.
        row->addWidget(slider, 1);
        body()->addLayout(row);
        addText(caption, 12);
    };
    addLevel(m_volume_text, m_volume_slider, 0, NoteController::kMaxSliderVolume, 50,
             QStringLiteral("Volume as percent of staff volume"));
    addLevel(m_tuning_text, m_tuning_slider, -NoteController::kMaxTuning, NoteController::kMaxTuning, 100,
             QStringLiteral("Tuning (cents += from equal temperament)"));
    // Runs for the user's own moves of the slider only, because code moves it through SetValue.
    // The field follows only if SetVolume reports true, and it can then show up to 200, more than
    // may be typed into it.
    connect(m_volume_slider, &QSlider::valueChanged, this, [this](int value) {
        if (note()->SetVolume(value))
            SetText(m_volume_text, QString::number(value));
    });
    connect(m_tuning_slider, &QSlider::valueChanged, this, [this](int value) {
        if (note()->SetTuning(value))
            SetText(m_tuning_text, QString::number(value));
    });
    // Shared by both signals of the field. While typing goes on, the value is stored and the
    // slider follows, but the text is left alone so that the cursor and half-typed numbers aren't
    // disturbed. Typing 150 stores the field's limit of 100 and puts the slider there; the field
    // still reads 150 until editing ends, then shows 100.
    auto volumeTyped = [this](bool ended) {
        const int velocity = note()->TypeVolume(m_volume_text->text().toStdWString());
        SetValue(m_volume_slider, velocity);
        if (ended)
            SetText(m_volume_text, QString::number(velocity));
    };
    // Same scheme as volumeTyped, with a range of -100 to 100 cents.
    auto tuningTyped = [this](bool ended) {
        const int cents = note()->TypeTuning(m_tuning_text->text().toStdWString());
        SetValue(m_tuning_slider, cents);
        if (ended)
            SetText(m_tuning_text, QString::number(cents));
    };
    // The lambdas are captured by copy because volumeTyped and tuningTyped are locals that end
    // with the constructor, while the connections live on.
    connect(m_volume_text, &QLineEdit::textEdited, this, [volumeTyped] { volumeTyped(false); });
    connect(m_volume_text, &QLineEdit::editingFinished, this, [volumeTyped] { volumeTyped(true); });
    connect(m_tuning_text, &QLineEdit::textEdited, this, [tuningTyped] { tuningTyped(false); });
    connect(m_tuning_text, &QLineEdit::editingFinished, this, [tuningTyped] { tuningTyped(true); });
    addButton(QStringLiteral("Apply volume to all selected notes"), [this] { note()->ApplyVolumeToSelected(); });
    AddRule(body(), this);

    auto* instrumentRow = new QHBoxLayout;
    // The number box alone sets the change: the box only shows it.
    m_instrument_change_button = new QCheckBox(QStringLiteral("Change instrument here, to"), this);
    // Qt has already flipped the box when clicked arrives, so the handler puts it back to what the
    // item says: checked exactly when the instrument number isn't 0.
    connect(m_instrument_change_button, &QCheckBox::clicked, this,
            [this] { setState(m_instrument_change_button, note()->Instrument() != 0); });
    m_instrument_number_box = NumberField(this, 50);
    m_instrument_name_label = new NSLabel(this);
    instrumentRow->addWidget(m_instrument_change_button);
    instrumentRow->addWidget(m_instrument_number_box);
    instrumentRow->addWidget(m_instrument_name_label, 1);
    body()->addLayout(instrumentRow);
    // Each keystroke stores a number, so typing 41 passes through 4 first, and the box and the
    // name follow each step. The name is read back from the controller, so it belongs to the
    // stored number rather than to the typed text.
    connect(m_instrument_number_box, &QLineEdit::textEdited, this, [this](const QString& text) {
        note()->TypeInstrument(text.toStdWString());
        setState(m_instrument_change_button, note()->Instrument() != 0);
        m_instrument_name_label->setText(FromW(note()->InstrumentName()));
    });
    AddRule(body(), this);

    const auto [left, right] = addColumns();
    setColumn(left);
    m_cue_button = addToggle(QStringLiteral("Cue note (small, inaudible, counted in measure rhythm unless 'visual "
                                            "only' is set below)"),
                             &NoteController::ToggleCue);
    m_grace_button =
        addToggle(QStringLiteral("Grace note (small, audible, not counted in measure rhythm)"), &NoteController::ToggleGrace);
    m_grace_sounds_at_following_button = addToggle(QStringLiteral("Sounds at following note time rather than before"),
                                                   &NoteController::ToggleSoundsAtFollowing);
    m_draw_grace_slash_button = addToggle(QStringLiteral("Draw slash through flag"), &NoteController::ToggleSlash);
    m_draw_small_button = addToggle(QStringLiteral("Small note (but still audible)"), &NoteController::ToggleSmall);
    // The states are refreshed whatever the controller answers, unlike the toggles, which refresh
    // only on true.
    addButton(QStringLiteral("Apply grace/cue options to all selected notes"), [this] {
        note()->ApplyGraceCueToSelected();
        configureForNote();
    });
    m_invisible_button = addToggle(QStringLiteral("Invisible"), &NoteController::ToggleInvisible);
    m_precautionary_button =
        addToggle(QStringLiteral("Carries precautionary accidental"), &NoteController::TogglePrecautionary);
    m_red_circle_button = addToggle(QStringLiteral("Marked with red circle"), &NoteController::ToggleRedCircle);
    m_blue_circle_button = addToggle(QStringLiteral("Marked with blue circle"), &NoteController::ToggleBlueCircle);
    m_beat_label = addText(QString(), 12);

    setColumn(right);
    addText(QStringLiteral("Tremolo marks (lines through stem):"), 12);
    auto* tremoloRow = new QHBoxLayout;
    const QString tremoloTexts[4] = {QStringLiteral("None"), QStringLiteral("1"), QStringLiteral("2"),
                                     QStringLiteral("3")};
    // The row is nested in the right column first and then made the current column, so that the
    // four radios land side by side in it. The right column is set again after the loop for the
    // controls that follow.
    right->addLayout(tremoloRow);
    setColumn(tremoloRow);
    for (int strokes = 0; strokes < 4; ++strokes) {
        // The stroke count is captured by value, so each button keeps its own number from 0 to 3,
        // which is also its index in m_tremolo_buttons.
        m_tremolo_buttons[strokes] = addRadio(tremoloTexts[strokes], [this, strokes] {
            if (note()->ChooseTremolo(strokes))
                configureForNote();
        });
    }
    setColumn(right);
    m_stemless_button = addToggle(QStringLiteral("Stemless"), &NoteController::ToggleStemless);
    m_visual_only_button =
        addToggle(QStringLiteral("Visual only (takes no part in beat count)"), &NoteController::ToggleVisualOnly);
    addText(QStringLiteral("(For example, an ambitus indication)"), 12);
    m_percussion_button = addToggle(QStringLiteral("Percussion (X head)"), &NoteController::TogglePercussionHead);
    m_stem_down_button = addToggle(QStringLiteral("Stem down"), &NoteController::ToggleStemDown);
    m_carries_flag_button = addToggle(QStringLiteral("Carries stem/flag"), &NoteController::ToggleCarriesFlag);
    m_head_offset_left_button = addToggle(QStringLiteral("Offset note to left"), &NoteController::ChooseOffsetLeft);
    m_head_offset_right_button = addToggle(QStringLiteral("Offset note to right"), &NoteController::ChooseOffsetRight);
    m_head_flipped_button =
        addToggle(QStringLiteral("Notehead is 'flipped' if in a chord"), &NoteController::ToggleHeadFlip);
    addButton(QStringLiteral("Edit item label"), [this] {
        // One label editor for this panel, shown again when asked again.
        if (LabelEditingPanel* editor = labelEditingPanel()) {
            editor->show();
            editor->raise();
        } else {
            editLabel();
        }
    });
    // Leaves the two columns; the rule and the pitch row that follow are added to the body across
    // the full width.
    setColumn(nullptr);
    AddRule(body(), this);

    addText(QStringLiteral("For wrong-pitch exercises:"), 12);
    auto* pitchRow = new QHBoxLayout;
    auto caption = [this](const QString& text) {
        auto* label = new NSLabel(this);
        label->setText(text);
        return label;
    };
    m_pitch_name_label = new NSLabel(this);
    m_alternate_pitch_text_field = NumberField(this, 60);
    // Made by hand instead of with addToggle, because it has to sit inside pitchRow after its
    // caption.
    m_play_alternate_button = new QCheckBox(this);
    // Refreshes even if the toggle reports false, so the box returns to the stored state after any
    // click.
    connect(m_play_alternate_button, &QCheckBox::clicked, this, [this] {
        note()->TogglePlayAlternate();
        configureForNote();
    });
    pitchRow->addWidget(caption(QStringLiteral("Pitch:")));
    pitchRow->addWidget(m_pitch_name_label);
    pitchRow->addWidget(caption(QStringLiteral("Alternate pitch:")));
    pitchRow->addWidget(m_alternate_pitch_text_field);
    pitchRow->addWidget(caption(QStringLiteral("Play alternate:")));
    pitchRow->addWidget(m_play_alternate_button);
    pitchRow->addStretch(1);
    body()->addLayout(pitchRow);
    // Both signals store the text in the same way. The value that comes back isn't used, so the
    // field keeps what was typed.
    auto alternateTyped = [this] { note()->TypeAlternatePitch(m_alternate_pitch_text_field->text().toStdWString()); };
    connect(m_alternate_pitch_text_field, &QLineEdit::textEdited, this, alternateTyped);
    connect(m_alternate_pitch_text_field, &QLineEdit::editingFinished, this, alternateTyped);
    m_triplet_options_button = addButton(QStringLiteral("Options for triplet/tuplet that begins here"),
                                         [this] { ShowTupletOf(controller()); });

    // The values once; the states again after each action.
    SetValue(m_volume_slider, note()->Volume());
    SetText(m_volume_text, QString::number(note()->Volume()));
    SetValue(m_tuning_slider, note()->Tuning());
    SetText(m_tuning_text, QString::number(note()->Tuning()));
    SetText(m_instrument_number_box, QString::number(note()->Instrument()));
    m_instrument_name_label->setText(FromW(note()->InstrumentName()));
    // BeatText isn't a const method: filling this label can itself change a note whose beat is
    // negative.
    m_beat_label->setText(FromW(note()->BeatText()));
    m_pitch_name_label->setText(FromW(note()->PitchName()));
    SetText(m_alternate_pitch_text_field, FromW(note()->AlternateText()));
    // Decided once, when the panel opens; configureForNote doesn't revisit it. ShowTupletOf looks
    // for the tuplet again at the click, so one that has since gone is harmless.
    m_triplet_options_button->setEnabled(note()->HasTuplet());
    // Has to come last, since it touches nearly all the widgets created above.
    configureForNote();
}

// The unchecked cast holds because the constructor hands the base class a NoteController. Another
// controller type there would make every call through note() undefined.
NoteController* NoteInformationPanel::note() const { return static_cast<NoteController*>(controller()); }

// Takes a pointer to a controller method, so one handler serves all the plain options. After a
// change it reads all states again, not just this box, so that an option altered along with it
// shows too.
QCheckBox* NoteInformationPanel::addToggle(const QString& text, bool (NoteController::*toggle)())
{
    return addCheckBox(text, [this, toggle] {
        if ((note()->*toggle)())
            configureForNote();
    });
}

// Brings the boxes and radios in line with the item; the number fields and sliders aren't touched.
// The flags are fetched once, so the boxes that test a bit directly all show the same moment. Safe
// to call repeatedly, as it only reads from the controller.
void NoteInformationPanel::configureForNote()
{
    NoteController* c = note();
    const uint32_t flags = c->Flags();
    setState(m_instrument_change_button, c->Instrument() != 0);
    setState(m_cue_button, c->IsCue());
    setState(m_grace_button, c->IsGrace());
    setState(m_grace_sounds_at_following_button, c->SoundsAtFollowing());
    setState(m_draw_grace_slash_button, c->HasSlash());
    setState(m_draw_small_button, c->IsSmall());
    setState(m_invisible_button, flags & CantavoCore::kItemHidden);
    setState(m_precautionary_button, flags & CantavoCore::kItemShowAccidental);
    setState(m_red_circle_button, c->HasRedCircle());
    setState(m_blue_circle_button, c->HasBlueCircle());
    // The clamp keeps the array index within 0 to 3, so a negative count selects "None".
    switchRadios({m_tremolo_buttons[0], m_tremolo_buttons[1], m_tremolo_buttons[2], m_tremolo_buttons[3]},
                 m_tremolo_buttons[std::clamp(c->Tremolo(), 0, 3)]);
    // A count above 3 has no button. With 5, the clamp first picks the button for 3, then this
    // call passes nullptr so that none is shown as chosen.
    if (c->Tremolo() > 3)
        switchRadios({m_tremolo_buttons[0], m_tremolo_buttons[1], m_tremolo_buttons[2], m_tremolo_buttons[3]},
                     nullptr);
    setState(m_stemless_button, flags & CantavoCore::kItemNoStem);
    setState(m_visual_only_button, flags & CantavoCore::kItemVisualOnly);
    setState(m_percussion_button, flags & CantavoCore::kItemPercussionHead);
    setState(m_stem_down_button, c->StemDown());
    setState(m_carries_flag_button, flags & CantavoCore::kItemOwnStem);
    setState(m_head_offset_left_button, c->OffsetLeft());
    setState(m_head_offset_right_button, c->OffsetRight());
    setState(m_head_flipped_button, flags & CantavoCore::kItemHeadDisplaced);
    setState(m_play_alternate_button, c->PlaysAlternate());
}

// ---- rest ---------------------------------------------------------------------------------------

RestInformationPanel::RestInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<RestController>(item), QStringLiteral("Options for this rest"),
                           QSize(600, 500))
{
    AddRule(body(), this);
    // Wraps a controller method as a click handler that refreshes after a change. The method
    // pointer is captured by copy because the returned lambda outlives this call.
    auto act = [this](bool (RestController::*action)()) {
        return [this, action] {
            if ((rest()->*action)())
                configureForRest();
        };
    };
    m_invisible_button = addCheckBox(QStringLiteral("Is invisible"), act(&RestController::ToggleInvisible));
    m_is_small_button =
        addCheckBox(QStringLiteral("Is drawn small (that is, it's part of a cue)"), act(&RestController::ToggleSmall));
    m_measure_value_button = addRadio(QStringLiteral("Has the value of a full measure"), [this] {
        if (rest()->ChooseFullMeasureValue(true))
            configureForRest();
    });
    m_normal_value_button = addRadio(QStringLiteral("Has only its notated value"), [this] {
        if (rest()->ChooseFullMeasureValue(false))
            configureForRest();
    });
    addLabelControls(QStringLiteral("Carries a label"), true);
    AddRule(body(), this);
    addText(QStringLiteral("About multiple-measure rests"), 14, true);
    addText(QStringLiteral("Multi-measure rests are useful in single orchestra parts, to save space and make reading "
                           "easier. It wouldn't make sense to put one of these in a full score, where it might be "
                           "contradicted by other simultaneous measures.\n When the program plays your music, "
                           "multiple rests will be treated like one-measure rests."),
            12);
    m_multimeasure_button =
        addCheckBox(QStringLiteral("Present this as a multi-measure rest."), act(&RestController::ToggleMultiMeasure));
    auto* countRow = new QHBoxLayout;
    auto* countCaption = new NSLabel(this);
    countCaption->setText(QStringLiteral("Number of measures:"));
    m_multiple_count_text_field = NumberField(this, 60);
    countRow->addWidget(countCaption);
    countRow->addWidget(m_multiple_count_text_field);
    countRow->addStretch(1);
    body()->addLayout(countRow);
    // Both signals lead to countTyped; the flag tells whether the user is still typing or has
    // finished.
    connect(m_multiple_count_text_field, &QLineEdit::textEdited, this, [this] { countTyped(false); });
    connect(m_multiple_count_text_field, &QLineEdit::editingFinished, this, [this] { countTyped(true); });
    m_tuplet_options_button = addButton(QStringLiteral("Options for triplet/tuplet that begins here"),
                                        [this] { ShowTupletOf(controller()); });

    SetText(m_multiple_count_text_field, QString::number(rest()->Count()));
    m_tuplet_options_button->setEnabled(rest()->HasTuplet());
    configureForRest();
}

// Valid because the constructor gives the base class a RestController.
RestController* RestInformationPanel::rest() const { return static_cast<RestController*>(controller()); }

// Stores the count on each edit, but rewrites the field only at the end. Typing 1200 stores 999
// while the field still reads 1200; when editing finishes it shows 999.
void RestInformationPanel::countTyped(bool ended)
{
    const int count = rest()->TypeCount(m_multiple_count_text_field->text().toStdWString());
    if (ended)
        SetText(m_multiple_count_text_field, QString::number(count));
    // Needed even in mid-typing: storing a count also makes the rest a multi-measure one, and its
    // check box has to follow.
    configureForRest();
}

// Reads every state back from the controller and leaves the count field alone, so it can run
// between keystrokes. It needs all the widgets, including the label controls, to exist already.
void RestInformationPanel::configureForRest()
{
    RestController* c = rest();
    setState(m_invisible_button, c->IsInvisible());
    setState(m_is_small_button, c->IsSmall());
    // The two radios show one stored yes or no, so exactly one of them is on.
    setState(m_measure_value_button, c->HasFullMeasureValue());
    setState(m_normal_value_button, !c->HasFullMeasureValue());
    setState(m_multimeasure_button, c->IsMultiMeasure());
    updateLabelControl();
}
