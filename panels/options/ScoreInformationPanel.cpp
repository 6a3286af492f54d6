/*
 * Builds the score options panel and ties its widgets to the controller. The constructor takes the
 * layout from the controller, sizes the window by it, creates only those optional controls that
 * are offered, and ends with configureForSong, which shows the song's values. A change by the user
 * goes to the controller first or last depending on the handler; check boxes then reread
 * everything, while the spacing, scaling and radio handlers update just their own widgets. Signals
 * are blocked wherever code sets a connected spin box or slider, so that showing a value is not
 * taken for an edit.
 */
#include "panels/options/ScoreInformationPanel.h"

#include "core/song/Song.h"
#include "panels/options/transpose/TransposePanels.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QtAccess.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/FontPanel.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"
#include "ui/widgets/TextFit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using OptionPanels::ScoreInformationController;

namespace {

// The controls stand where the panel's grid puts them; the title above
// them is the panel's own.
constexpr int kContentTop = 35;
// The check box rows are written out with the same step (159, 185, 211 and so on), so changing
// this alone would put the two sides out of line.
constexpr int kRowStep = 26;
// The least space kept between the two check box columns when the right one is moved.
constexpr int kColumnGap = 6;

// The base class takes the controller in its own constructor, so it has to be built within the
// initializer list, before any member of the panel exists.
std::unique_ptr<ScoreInformationController> MakeController(CantavoCore::Song* song, CantavoCore::Activity* activity,
                                                           ScoreInformationController::FeatureTest features)
{
    return std::make_unique<ScoreInformationController>(song, activity, std::move(features));
}

// Takes y in the panel's grid and turns it into the content widget's, which starts kContentTop
// lower: y 35 becomes 0 and y 449 becomes 414. The control must therefore be a child of the
// content widget. It is returned so that creating and placing fit in one expression.
template <class Control>
Control* Place(Control* control, int x, int y, int width, int height)
{
    control->setGeometry(x, y - kContentTop, width, height);
    return control;
}

} // namespace

ScoreInformationPanel::ScoreInformationPanel(CantavoCore::Song* song, CantavoCore::Activity* activity,
                                             ScoreInformationController::FeatureTest features)
    : ItemInformationPanel(MakeController(song, activity, std::move(features)), QStringLiteral("Score options"),
                           QSize(600, 500), false)
{
    ScoreInformationController* c = score();
    // Taken once: the height and the rows are fixed from here on, and later changes in what the
    // activity offers do not move them.
    const ScoreInformationController::Layout layout = c->layout();
    m_panel_height = layout.panelHeight;
    setFixedSize(600, m_panel_height);
    m_content = new QWidget(this);
    // Shorter than the window by the title strip and a margin of 10. A panel 509 high leaves 464,
    // and its pitch row, placed at 449 with height 22, ends at 436 inside it.
    m_content->setFixedSize(568, m_panel_height - kContentTop - 10);
    body()->addWidget(m_content);
    QWidget* v = m_content;

    // Note spacing.
    auto* spacingTitle = Place(new NSLabel(v), 200, 35, 120, 18);
    spacingTitle->setText(QStringLiteral("Note spacing:"));
    spacingTitle->setFontSize(12);
    m_spacing_label = Place(new NSLabel(v), 320, 35, 40, 18);
    m_spacing_label->setFontSize(14);
    m_spacing_label->setText(QStringLiteral("35"));
    m_spacing_stepper = Place(new QSpinBox(v), 370, 33, 60, 22);
    m_spacing_stepper->setRange(6, 200);
    m_spacing_stepper->setValue(35);
    // Typed digits are reported only when editing ends. Otherwise typing 120 could write the
    // spacings on the way to it, each with a relayout.
    m_spacing_stepper->setKeyboardTracking(false);
    m_spacing_slider = Place(new QSlider(Qt::Horizontal, v), 10, 58, 548, 22);
    m_spacing_slider->setRange(6, 200);
    m_spacing_slider->setTickPosition(QSlider::TicksBelow);
    // Integer division: 194 / 55 gives a tick every 3 units.
    m_spacing_slider->setTickInterval((200 - 6) / 55);
    m_spacing_slider->setValue(35);
    Place(new OSXRectView(QRect(0, 0, 568, 1), v), 0, 85, 568, 1);
    connect(m_spacing_stepper, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        // False means the song is gone and the panel is closing, so the other widgets are left as
        // they are.
        if (!score()->noteSpacingStepped(value))
            return;
        m_spacing_label->setText(QString::number(value));
        // Without the blocker the slider would report the new value too, and noteSpacingChanged
        // would write the same spacing a second time.
        const QSignalBlocker blocker(m_spacing_slider);
        m_spacing_slider->setValue(value);
    });
    connect(m_spacing_slider, &QSlider::valueChanged, this, [this](int value) {
        m_spacing_label->setText(QString::number(value));
        {
            const QSignalBlocker blocker(m_spacing_stepper);
            m_spacing_stepper->setValue(value);
        }
        // Comes last, with its answer unused, since nothing after it touches the panel.
        score()->noteSpacingChanged(value);
    });

    // Print scaling.
    m_print_scaling_field = Place(new QLineEdit(QStringLiteral("100"), v), 10, 105, 40, 22);
    m_scaling_stepper = Place(new QSpinBox(v), 55, 105, 60, 22);
    m_scaling_stepper->setRange(25, 400);
    m_scaling_stepper->setValue(100);
    m_scaling_stepper->setKeyboardTracking(false);
    // The texts keep their places: a font that would cut one is made smaller.
    auto* scalingText = Place(new NSLabel(v), 125, 96, 440, 54);
    scalingText->setText(QStringLiteral("Print scaling percent. Changes both note size and how many will fit on a "
                                        "line.\n Use File Menu:Page Setup to change paper size."));
    scalingText->setFontSize(12);
    scalingText->setWordWrap(true);
    scalingText->shrinkToFit(TextFit::kLeastPointSize);
    Place(new OSXRectView(QRect(0, 0, 568, 1), v), 0, 153, 568, 1);
    connect(m_scaling_stepper, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        if (score()->printScalingStepped(value))
            m_print_scaling_field->setText(QString::number(value));
    });
    // textEdited fires for the user's typing but not for setText, so the stepper and
    // configureForSong can fill the field without setting off a write-back.
    connect(m_print_scaling_field, &QLineEdit::textEdited, this, [this] { score()->printScalingEdited(); });
    // Fires on Return or when the field loses the focus; only then is the text read as a number.
    connect(m_print_scaling_field, &QLineEdit::editingFinished, this,
            [this] { score()->printScalingTyped(m_print_scaling_field->text().toStdWString()); });

    // Measure numbering, left column.
    const QString numbering[6] = {QStringLiteral("No measure numbers"),       QStringLiteral("Number every measure"),
                                  QStringLiteral("Number every 5th measure"), QStringLiteral("Number at start of each line"),
                                  QStringLiteral("Number every 3rd measure"), QStringLiteral("Number every 4th measure")};
    // Top to bottom: none, every, 3rd, 4th, 5th, line starts.
    const int rowOfMode[6] = {0, 1, 4, 5, 2, 3};
    // The index is the mode stored in the song, and rowOfMode gives its place on screen. Mode 4,
    // every 3rd measure, has row 2 and stands at 159 + 26 * 2 = 211; mode 2, every 5th, has row 4
    // and stands at 263.
    for (int mode = 0; mode < 6; ++mode) {
        auto* radio = Place(new QRadioButton(numbering[mode], v), 10, 159 + kRowStep * rowOfMode[mode], 200, 22);
        // These radios and the two pitch radios share one parent, so Qt would treat all of them as
        // a single group and a choice of pitch would clear the numbering. The handlers switch each
        // group themselves.
        radio->setAutoExclusive(false);
        m_numbering[mode] = radio;
        connect(radio, &QRadioButton::clicked, this, [this, mode] {
            // The marks move only after the controller has accepted the mode.
            if (score()->setMeasureNumbering(mode))
                switchRadios({m_numbering, m_numbering + 6}, m_numbering[mode]);
        });
    }
    m_measure_number_font_button =
        Place(new QPushButton(QStringLiteral("Measure numbering font/size"), v), 10, 315, 200, 24);
    // In a dialog, Return would press an auto-default button, for instance when it is meant to end
    // typing in the scaling field.
    m_measure_number_font_button->setAutoDefault(false);
    connect(m_measure_number_font_button, &QPushButton::clicked, this, [this] { chooseMeasureNumberFont(); });

    // The check boxes the activity offers.
    const auto box = [&](int32_t feature, const QString& text, int x, int y, auto action) -> QCheckBox* {
        // Page numbers are always offered (no feature).
        if (feature >= 0 && !c->offers(feature))
            return nullptr;
        // A box with nothing right of it takes the row's width.
        auto* check = Place(new QCheckBox(text, v), x, y, x == 215 && y == 211 ? 340 : 230, 22);
        // The action is copied into the connection because it runs long after this constructor has
        // returned. Rereading everything afterwards also settles boxes that depend on each other:
        // with 2 bars on, a click on the 1 bar box sets the hub's count to 1, and the 2 bar box
        // goes off.
        connect(check, &QCheckBox::clicked, this, [this, action] {
            action();
            configureForSong();
        });
        return check;
    };
    m_beat_markers_button = box(32, QStringLiteral("Show beat markers"), 215, 159, [this] { score()->toggleBeatMarkers(); });
    m_bass_intervals_button =
        box(42, QStringLiteral("Show intervals with bass"), 420, 159, [this] { score()->toggleIntervalsWithBass(); });
    m_show_voice_leading_button =
        box(33, QStringLiteral("Show voice leading"), 215, 185, [this] { score()->toggleVoiceLeading(); });
    m_sound_notes_at_entry_button =
        box(51, QStringLiteral("Sound notes at entry"), 420, 185, [this] { score()->toggleSoundNotesAtEntry(); });
    m_observe_repeats_button = box(34, QStringLiteral("Observe repeats and 1st/2nd endings"), 215, 211,
                                   [this] { score()->toggleObserveRepeats(); });
    m_loop_playback_button = box(35, QStringLiteral("Loop playback"), 215, 237, [this] { score()->toggleLoopPlayback(); });
    // Both count-in boxes hang on feature 36, so they are made or left out together.
    m_1_bar_for_nothing_button =
        box(36, QStringLiteral("Tick 1 'bar for nothing'"), 215, 263, [this] { score()->toggleBarsForNothing(1); });
    m_2_bars_for_nothing_button =
        box(36, QStringLiteral("Tick 2 bars"), 420, 263, [this] { score()->toggleBarsForNothing(2); });
    m_show_page_numbers_button =
        box(-1, QStringLiteral("Show page numbers"), 215, 289, [this] { score()->togglePageNumbers(); });
    m_show_chord_line_control_button =
        box(37, QStringLiteral("Show chord line control"), 215, 315, [this] { score()->toggleChordLineControl(); });
    // The right column moves left as far as its texts need, clear of the
    // left column's; a box whose text still has no room takes a smaller font.
    const std::pair<QCheckBox*, QCheckBox*> rows[] = {{m_beat_markers_button, m_bass_intervals_button},
                                                      {m_show_voice_leading_button, m_sound_notes_at_entry_button},
                                                      {m_1_bar_for_nothing_button, m_2_bars_for_nothing_button}};
    // Only rows with both boxes are measured, as a box standing alone has nothing to collide with.
    // If there is no such row both stay 0 and the column keeps x 420.
    int leftEnd = 0, rightWidth = 0;
    for (const auto& [left, right] : rows)
        if (left && right) {
            leftEnd = std::max(leftEnd, left->x() + left->sizeHint().width());
            rightWidth = std::max(rightWidth, right->sizeHint().width());
        }
    // Clearing the left texts wins over room for the right ones. With leftEnd 395 and rightWidth
    // 190 the right texts ask for 568 - 190 = 378, but the column goes to 395 + 6 = 401 and its
    // boxes get 167.
    const int rightX = std::max(leftEnd + kColumnGap, std::min(420, m_content->width() - rightWidth));
    for (const auto& [left, right] : rows) {
        // Each right box moves, even one without a left neighbour, so that the column stays
        // straight.
        if (right)
            right->setGeometry(rightX, right->y(), m_content->width() - rightX, right->height());
        // A left box ends before the right column, or the two would overlap and compete for
        // clicks; one standing alone keeps its width.
        if (left && right)
            left->resize(rightX - kColumnGap - left->x(), left->height());
    }
    // Goes through the boxes that really exist, so no test for null is needed. It has to follow
    // the resizing above, since the font is fitted to the final width.
    for (QCheckBox* check : m_content->findChildren<QCheckBox*>()) {
        check->resize(std::min(check->width(), m_content->width() - check->x()), check->height());
        TextFit::ShrinkToFit(check, TextFit::kLeastPointSize - 1);
    }
    Place(new OSXRectView(QRect(0, 0, 568, 1), v), 0, 341, 568, 1);

    // The commands the activity offers.
    const auto command = [&](const QString& text, int x, int y, int width, auto action) {
        auto* button = Place(new QPushButton(text, v), x, y, width, 24);
        button->setAutoDefault(false);
        // Unlike the check boxes, the commands are not followed by configureForSong, as they have
        // no state to show.
        connect(button, &QPushButton::clicked, this, action);
        return button;
    };
    // A row's y of -1 means it is not offered, so the tests from here on are for 0 or more.
    if (layout.transposeY >= 0) {
        m_transpose_info_label = Place(new NSLabel(v), 10, layout.transposeY, 548, 20);
        m_transpose_info_label->setText(QStringLiteral("Individual staves can be transposed or transformed using the "
                                                       "Staff Information window for each staff."));
        m_transpose_info_label->setFontSize(12);
        m_transpose_info_label->setTextAlignment(Qt::AlignHCenter);
        // The one long line of the panel may go a point smaller.
        m_transpose_info_label->shrinkToFit(TextFit::kLeastPointSize - 1);
        // Placed 24 below its note and 24 high, it ends 48 below the row's start, within the 52
        // the layout sets aside (347 to 399).
        m_transpose_score_button = command(QStringLiteral("Transpose entire score and chords"), 150,
                                           layout.transposeY + 24, 268, [this] { showTransposeOptions(); });
    }
    if (layout.reinterpretY >= 0)
        m_reinterpret_accidentals_button = command(QStringLiteral("Reinterpret accidentals according to key"), 150,
                                                   layout.reinterpretY, 268, [this] { score()->reinterpretAccidentals(); });
    // The row exists when either command is offered, so each is asked for again. A second command
    // without the first keeps its place on the right.
    if (layout.chordCommandsY >= 0) {
        if (c->offers(40))
            m_suggest_chords_button = command(QStringLiteral("Suggest chords for this music"), 10,
                                              layout.chordCommandsY, 270, [this] { score()->suggestChords(); });
        if (c->offers(41))
            m_convert_chords_button = command(QStringLiteral("Convert chords to piano accompaniment"), 288,
                                              layout.chordCommandsY, 270, [this] { score()->convertChords(); });
    }
    if (layout.optionsRemovedY >= 0) {
        m_options_removed_label = Place(new NSLabel(v), 10, layout.optionsRemovedY, 548, 20);
        m_options_removed_label->setText(QStringLiteral("(Some options may be left out depending on activity)"));
        m_options_removed_label->setFontSize(12);
        m_options_removed_label->setTextAlignment(Qt::AlignHCenter);
    }
    m_A440_button = Place(new QRadioButton(QStringLiteral("Use A440 (standard pitch)"), v), 10, layout.pitchStandardY, 220, 22);
    m_A415_button = Place(new QRadioButton(QStringLiteral("Use A415 (Early Music tuning: 1/2 step lower)"), v), 230,
                          layout.pitchStandardY, 338, 22);
    // Same reason as for the numbering radios: the pair must not share Qt's automatic group with
    // them.
    for (QRadioButton* radio : {m_A440_button, m_A415_button})
        radio->setAutoExclusive(false);
    connect(m_A440_button, &QRadioButton::clicked, this, [this] {
        if (score()->setPitchOffset(0))
            switchRadios({m_A440_button, m_A415_button}, m_A440_button);
    });
    connect(m_A415_button, &QRadioButton::clicked, this, [this] {
        if (score()->setPitchOffset(-1))
            switchRadios({m_A440_button, m_A415_button}, m_A415_button);
    });
    // Must come after all the controls are made, because it writes into them and replaces the
    // starting values 35 and 100 with the song's.
    configureForSong();
}

// The cast holds because the constructor gives the base class a ScoreInformationController, built
// by MakeController; a controller of another type must not be passed there.
ScoreInformationController* ScoreInformationPanel::score() const
{
    return static_cast<ScoreInformationController*>(controller());
}

void ScoreInformationPanel::configureForSong()
{
    ScoreInformationController* c = score();
    CantavoCore::Song* song = c->song();
    // A lost song leaves the controls as they were. This matters after a check box action, which
    // calls here whether or not the action succeeded.
    if (!c->IsAlive() || !song)
        return;
    const int32_t spacing = c->noteSpacing();
    m_spacing_label->setText(QString::number(spacing));
    {
        // The slider's handler does not compare with the present value, so without its blocker a
        // mere refresh could write to the song and mark it changed. The braces end the blocking
        // once the three values are set.
        const QSignalBlocker a(m_spacing_stepper);
        const QSignalBlocker b(m_spacing_slider);
        const QSignalBlocker d(m_scaling_stepper);
        m_spacing_stepper->setValue(spacing);
        m_spacing_slider->setValue(spacing);
        m_scaling_stepper->setValue(c->scaling());
    }
    m_print_scaling_field->setText(QString::number(c->scaling()));
    const int32_t mode = c->measureNumbering();
    // The first radio ignores bit 64 of the mode, so both 0 and 64 check it; the others compare
    // the whole value, so 3 checks only the radio for line starts.
    for (int m = 0; m < 6; ++m)
        setState(m_numbering[m], m == 0 ? (mode & ~64) == 0 : mode == m);
    // A box that was not offered is null here and in the lines below, so setState has to accept
    // null.
    setState(m_beat_markers_button, song->AreBeatMarkersShown());
    setState(m_bass_intervals_button, song->layout.showIntervalsWithBass != 0);
    setState(m_show_voice_leading_button, song->layout.showVoices != 0);
    setState(m_observe_repeats_button, song->ObservesRepeats());
    setState(m_loop_playback_button, song->playback.loopPlayback != 0);
    setState(m_show_page_numbers_button, song->layout.showPageNumbers != 0);
    setState(m_show_chord_line_control_button, song->IsChordLineShown());
    // This and the two count-in boxes show the hub's state, not the song's, so they can change
    // without any edit to the song.
    setState(m_sound_notes_at_entry_button, c->soundNotesAtEntry());
    setState(m_1_bar_for_nothing_button, c->barsForNothing() == 1);
    setState(m_2_bars_for_nothing_button, c->barsForNothing() == 2);
    setState(m_A440_button, c->pitchOffset() == 0);
    setState(m_A415_button, c->pitchOffset() == -1);
}

void ScoreInformationPanel::showTransposeOptions()
{
    ScoreInformationController* c = score();
    // Tested before the song's pointer is handed to a new panel.
    if (!c->IsAlive()) {
        c->WriteBack(0, nullptr); // closes this panel
        return;
    }
    auto* panel = new ScoreTransposePanel(c->song());
    // Each click makes a new panel, and the member follows the latest one.
    m_score_transpose_panel = panel;
    FloatingPanels::ShowAt(panel, "ScoreTransposePanel", this, QRectF(200, -350, 500, 300));
}

void ScoreInformationPanel::chooseMeasureNumberFont()
{
    ScoreInformationController* c = score();
    if (!c->IsAlive()) {
        c->WriteBack(0, nullptr);
        return;
    }
    c->song()->unsaved = 1;
    QFont shown = font();
    // The font panel opens on the score text font, which is the one changed below; a song without
    // one starts from this widget's own font.
    if (const CantavoCore::FontRef current = c->song()->GetScoreTextFont())
        shown = Platform::ToQFont(*current, 72);
    FontPanel::showFor(
        this, shown,
        [this](const QFont& chosen) {
            // pointSizeF is -1 for a font sized in pixels, and 12 then stands in. The colour
            // callback is empty because only the font is used.
            score()->setScoreTextFont(chosen.family().toStdString(), chosen.pointSizeF() > 0 ? chosen.pointSizeF() : 12);
        },
        [](const QColor&) {});
}
