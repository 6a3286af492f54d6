/*
 * Shows one staff's lyric settings in a window of fixed size and passes each user action to the
 * controller. Values loaded by configureForStaff() are set with signals blocked, so that showing a
 * staff does not edit it; after most edits the widgets are set again from the outcome. If an edit
 * finds the staff gone, the controller's onGone leads to staffGone(). Closing merely hides the
 * window, so the same panel can be configured for another staff and shown again.
 */
#include "panels/options/LyricOptionsPanel.h"

#include "core/items/ItemServices.h"
#include "panels/items/PanelUndo.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QtAccess.h"
#include "ui/widgets/FontPanel.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace {

NSLabel* Label(QWidget* parent, const QRect& frame, const QString& text, double size, Qt::Alignment alignment)
{
    auto* label = new NSLabel(frame, parent);
    label->setText(text);
    label->setFontSize(size);
    label->setTextAlignment(alignment);
    label->setWordWrap(true);
    return label;
}

// The handlers here listen to clicked, which setChecked does not send; the blocker silences
// toggled as well.
void SetState(QAbstractButton* button, bool on)
{
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

} // namespace

// The widgets are all made before configureForStaff() runs at the end, since it writes into them
// without testing for null.
LyricOptionsPanel::LyricOptionsPanel(int32_t staffId, QWidget* parent) : QWidget(parent), m_controller(staffId)
{
    constexpr int W = kWidth;
    constexpr int H = kHeight;
    setWindowTitle(QStringLiteral("Lyric options"));
    setFixedSize(W, H);
    m_controller.onGone = [this] { staffGone(); };
    Label(this, QRect(0, 10, W, 30), QStringLiteral("Lyric/text options for this staff"), 16, Qt::AlignHCenter);
    m_lock_text_button = new QCheckBox(QStringLiteral("Lock text positions (avoid accidental drags)"), this);
    m_lock_text_button->setGeometry(10, 50, W - 20, 25);
    connect(m_lock_text_button, &QCheckBox::clicked, this, [this] { toggleDragLock(); });
    m_vocal_style_button = new QCheckBox(QStringLiteral("Lyrics use vocal style (treat beams like slurs)"), this);
    m_vocal_style_button->setGeometry(10, 75, W - 20, 25);
    connect(m_vocal_style_button, &QCheckBox::clicked, this, [this] { toggleVocalStyle(); });
    m_center_lyrics_button = new QRadioButton(QStringLiteral("Center lyric words under notes (approximately)"), this);
    m_center_lyrics_button->setGeometry(10, 100, W - 20, 25);
    // Qt would otherwise group the two radio buttons and refuse to uncheck the chosen one from
    // code. The handlers keep the pair opposite themselves.
    m_center_lyrics_button->setAutoExclusive(false);
    connect(m_center_lyrics_button, &QRadioButton::clicked, this, [this] { choseCenteredLyrics(); });
    m_uncentered_lyrics_button = new QRadioButton(QStringLiteral("Begin lyric words at or a little before notes"), this);
    m_uncentered_lyrics_button->setGeometry(10, 125, W - 20, 25);
    m_uncentered_lyrics_button->setAutoExclusive(false);
    connect(m_uncentered_lyrics_button, &QRadioButton::clicked, this, [this] { choseUncenteredLyrics(); });
    m_lyric_line_count_text = Label(this, QRect(5, 155, 30, 30), QString(), 16, Qt::AlignHCenter);
    m_lyric_line_count_stepper = new QSpinBox(this);
    m_lyric_line_count_stepper->setGeometry(30, 150, 20, 30);
    m_lyric_line_count_stepper->setRange(OptionPanels::LyricOptionsController::kMinLines,
                                         OptionPanels::LyricOptionsController::kMaxLines);
    m_lyric_line_count_stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Only the arrows are meant to be seen; the number stands in the label to the left.
    m_lyric_line_count_stepper->setStyleSheet(QStringLiteral("QSpinBox { color: transparent; }"));
    connect(m_lyric_line_count_stepper, &QSpinBox::valueChanged, this, [this](int n) { steppedLyricLineCount(n); });
    Label(this, QRect(50, 155, W / 2, 30), QStringLiteral("Number of lyric lines"), 12, Qt::AlignLeft);
    // The label's words need more than half the width in the system font:
    // the slider starts past them so the label stays on one line.
    Label(this, QRect(10, 185, W / 2 + 30, 30), QStringLiteral("Spacing between lyric lines:"), 12, Qt::AlignLeft);
    m_lyric_line_spacing_slider = new QSlider(Qt::Horizontal, this);
    m_lyric_line_spacing_slider->setGeometry(W / 2 + 40, 185, W / 2 - 60, 30);
    // Raising the minimum to 5 moves the new slider from 0 to 5 and signals it. The connection is
    // made afterwards, so this never reaches spacingChanged().
    m_lyric_line_spacing_slider->setRange(OptionPanels::LyricOptionsController::kMinSpacing,
                                          OptionPanels::LyricOptionsController::kMaxSpacing);
    m_lyric_line_spacing_slider->setTickPosition(QSlider::TicksBelow);
    m_lyric_line_spacing_slider->setTickInterval(1);
    connect(m_lyric_line_spacing_slider, &QSlider::valueChanged, this, [this](int v) { spacingChanged(v); });
    new OSXRectView(QRect(0, 215, W, 1), this);
    m_choose_font_button = new QPushButton(QStringLiteral("Choose font/size/color for all or selected text"), this);
    m_choose_font_button->setGeometry(10, 220, W - 20, 25);
    m_choose_font_button->setAutoDefault(false);
    connect(m_choose_font_button, &QPushButton::clicked, this, [this] { chooseTextFont(); });
    new OSXRectView(QRect(0, 250, W, 1), this);
    Label(this, QRect(0, H - 24, W, 24), QStringLiteral("esc closes this window"), 12, Qt::AlignHCenter);
    configureForStaff(staffId);
    PanelUndo::Watch(this);
}

// The font panel's callback captured this panel and must not outlive it.
LyricOptionsPanel::~LyricOptionsPanel() { FontPanel::clearTarget(this); }

// For a staff that is not found this shows the defaults, with the uncentred button checked, and
// does not close the panel.
void LyricOptionsPanel::configureForStaff(int32_t staffId)
{
    m_controller.ConfigureForStaff(staffId);
    SetState(m_lock_text_button, m_controller.dragLock());
    SetState(m_vocal_style_button, m_controller.vocalStyle());
    SetState(m_center_lyrics_button, m_controller.centred());
    SetState(m_uncentered_lyrics_button, !m_controller.centred());
    m_lyric_line_count_text->setText(QString::number(m_controller.lineCount()));
    {
        // Unblocked, setValue would call steppedLyricLineCount() and so add an undo step just for
        // showing the staff.
        const QSignalBlocker blocker(m_lyric_line_count_stepper);
        m_lyric_line_count_stepper->setValue(m_controller.lineCount());
    }
    // Blocks until the function ends. The slider holds values to its range, so a stored spacing of
    // 100 would show as 80 while the staff keeps 100 until the slider is moved.
    const QSignalBlocker blocker(m_lyric_line_spacing_slider);
    m_lyric_line_spacing_slider->setValue(m_controller.lineSpacing());
}

void LyricOptionsPanel::staffGone()
{
    // Needed here besides the destructor, because the close that follows only hides the panel and
    // its font callback would stay in place.
    FontPanel::clearTarget(this);
    close();
}

void LyricOptionsPanel::toggleDragLock()
{
    if (!m_controller.ToggleDragLock())
        return;
    // The click has already flipped the box; this sets it to what the staff now holds, so the two
    // cannot drift apart.
    SetState(m_lock_text_button, m_controller.dragLock());
}

void LyricOptionsPanel::toggleVocalStyle()
{
    if (!m_controller.ToggleVocalStyle())
        return;
    SetState(m_vocal_style_button, m_controller.vocalStyle());
}

void LyricOptionsPanel::choseCenteredLyrics()
{
    SetState(m_uncentered_lyrics_button, false);
    // Clicking the button that is already chosen unchecks it, as the pair is not exclusive, so it
    // is checked again after the edit.
    if (m_controller.ChooseCentred(true))
        SetState(m_center_lyrics_button, true);
}

void LyricOptionsPanel::choseUncenteredLyrics()
{
    SetState(m_center_lyrics_button, false);
    if (m_controller.ChooseCentred(false))
        SetState(m_uncentered_lyrics_button, true);
}

void LyricOptionsPanel::steppedLyricLineCount(int count)
{
    // The number is read back from the controller, so the label shows the count as stored after
    // clamping.
    if (m_controller.StepLineCount(count))
        m_lyric_line_count_text->setText(QString::number(m_controller.lineCount()));
}

// The result is not needed: no label shows the spacing, and a missing staff is handled through
// onGone.
void LyricOptionsPanel::spacingChanged(int spacing) { m_controller.ChangeSpacing(spacing); }

void LyricOptionsPanel::chooseTextFont()
{
    const auto font = m_controller.CurrentFont();
    // A default QFont stands in when the staff has no font to give. The colour callback does
    // nothing, so a colour picked there changes no text.
    FontPanel::showFor(this, font ? Platform::ToQFont(*font, 72) : QFont(),
                       [this](const QFont& chosen) { changeFont(chosen); }, [](const QColor&) {});
}

void LyricOptionsPanel::changeFont(const QFont& font)
{
    // A font sized in pixels reports -1 points and is taken as 12.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
    // When no font comes back for the family name, the system font of the same size is used, so
    // the choice of size still counts.
    CantavoCore::FontRef chosen = CantavoCore::ItemServices::NamedFont(font.family().toStdString(), size);
    if (!chosen)
        chosen = CantavoCore::ItemServices::SystemFont(size);
    m_controller.ChangeFont(chosen);
}

void LyricOptionsPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Ignoring the event stops Qt from finishing the close, and the window is hidden instead. Escape
// and staffGone() come through here too, as both call close().
void LyricOptionsPanel::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}
