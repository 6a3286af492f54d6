/*
 * Builds the window that shows and edits one staff's options, a notation type list, and three
 * small panels for the staff's brackets, label and transposition. Clicks and slider moves go to a
 * controller, and a handler that shows the outcome does so after the controller has answered. The
 * main panel must first build its controls from the layout, then connect them by kind, and then
 * load the staff's values with signals blocked. A kind that the layout leaves out has no widget,
 * so a lookup by kind can give null. The small panels close on activation once their controller no
 * longer finds the staff.
 */
#include "panels/options/StaffInfoPanel.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "instruments/ui/InstrumentChooser.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"
#include "ui/widgets/TextFit.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using OptionPanels::StaffControl;
using OptionPanels::StaffInfoController;

namespace {

// The controls stand where the layout puts them; the title above them is
// the panel's own.
constexpr int kContentTop = 35;
// In this panel the value only picks the caption of the edit lock box; the layout and the
// controller receive the edition as well.
constexpr int kCounterpointEdition = 567;
// The limit place() passes on when it shrinks text to a control's frame, in points like the sizes
// given to MakeText.
constexpr double kLeastStaffTextSize = 7.5;

// The size is only a starting size for labels that go through place(), which may reduce it once
// the frame is known.
NSLabel* MakeText(const QString& text, double size, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new NSLabel(parent);
    label->setText(text);
    label->setFontSize(size);
    label->setTextAlignment(alignment);
    return label;
}

QRadioButton* MakeRadio(const QString& text, QWidget* parent)
{
    // The parent owns the button, so callers keep a plain pointer and never delete it.
    auto* radio = new QRadioButton(text, parent);
    // The view switches a group by hand, as the panels do.
    radio->setAutoExclusive(false);
    // With exclusion off, a click simply toggles the clicked button, and clicking the chosen one
    // clears it. Each group therefore needs a handler that sets all its buttons again after a
    // click.
    return radio;
}

QPushButton* MakeCommand(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // Where the window is a dialog, Qt lets Enter press an auto-default button. Turning that off
    // keeps Enter in a spin box from starting a command such as deleting the staff.
    button->setAutoDefault(false);
    return button;
}

// Shows a state without reporting it as a user's choice. A null button is accepted because a
// lookup gives null for a control the layout left out.
void SetState(QAbstractButton* button, bool on)
{
    if (!button)
        return;
    // setChecked emits toggled whenever the state changes; the blocker holds that back until the
    // end of the function and then restores the earlier signal state.
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

// A small panel brought back to the front after its staff went closes.
bool CloseWhenGone(ItemInformationPanel* panel, const OptionPanels::StaffPanelController* controller, QEvent* event)
{
    // Only activation is looked at, so a panel whose staff disappears while it stays in front
    // remains open until it is next activated.
    if (event->type() == QEvent::WindowActivate && controller && !controller->staff()) {
        // The close waits for the event loop, because the panel is still inside its own event
        // handler here. Passing the panel as context drops the call if the panel is destroyed
        // first.
        QTimer::singleShot(0, panel, [panel] { panel->close(); });
        return true;
    }
    return false;
}

} // namespace

// ---- the notation type chooser -----------------------------------------------------------------

NotationTypesView::NotationTypesView(const QRect& frame, int currentType, std::function<void(int)> choose,
                                     QWidget* parent)
    : QWidget(parent), m_current_notation_type(currentType), m_choose(std::move(choose))
{
    // The view places its children by hand from the frame's width and uses no layout, so the
    // positions below are fixed at construction.
    setGeometry(frame);
    const int W = frame.width();
    MakeText(QStringLiteral("Notation:"), 12, Qt::AlignLeft, this)->setGeometry(10, 10, W / 3, 20);
    m_scroll_view = new QScrollArea(this);
    m_scroll_view->setGeometry(W / 4, 0, static_cast<int>(0.75 * W), 70);
    m_scroll_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    // The list takes the view's width less both frame edges and the scroll bar, so nothing is
    // hidden sideways, where scrolling is off. With W 400, a frame of 1 and a bar of 16 it is 300
    // - 2 - 16 = 282.
    const int listWidth = static_cast<int>(0.75 * W) - 2 * m_scroll_view->frameWidth() -
                          m_scroll_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll_view);
    // The height has to hold every row: the sixth title, index 5, starts at 10 + 20 * 5 = 110 and
    // is 30 high, so it ends at 140. A further type needs a taller list. The width is kept at 1 or
    // more for a very narrow frame.
    list->resize(std::max(listWidth, 1), 150);
    const QString titles[kTypes] = {QStringLiteral("Standard notation"),
                                    QStringLiteral("Shape notes, 4 shapes (Sacred Harp)"),
                                    QStringLiteral("Shape notes, 7 shapes (doremi)"),
                                    QStringLiteral("Percussion (x head)"),
                                    QStringLiteral("Stick notation (no heads)"),
                                    QStringLiteral("Stemless (liturgical)")};
    for (int type = 0; type < kTypes; ++type) {
        QRadioButton* radio = MakeRadio(titles[type], list);
        radio->setGeometry(10, 10 + 20 * type, std::max(listWidth - 10, 1), 30);
        // The view marks the type first and then tells its owner. The callback is called from here
        // and not from setCurrentNotationType, so loading a staff's type does not write it back.
        connect(radio, &QRadioButton::clicked, this, [this, type] {
            setCurrentNotationType(type);
            if (m_choose)
                m_choose(type);
        });
        m_notation_type_buttons[static_cast<size_t>(type)] = radio;
    }
    // The scroll area takes ownership of the list, which was made without a parent. This must come
    // before setCurrentNotationType, which scrolls to a button inside the list.
    m_scroll_view->setWidget(list);
    setCurrentNotationType(currentType);
}

// Shows a type without calling m_choose. A type outside 0 to kTypes - 1 is remembered but leaves
// every button off and the list where it was.
void NotationTypesView::setCurrentNotationType(int type)
{
    m_current_notation_type = type;
    // All buttons are set, not just the new one, since a click on the button already chosen has
    // just switched it off.
    for (int each = 0; each < kTypes; ++each)
        SetState(m_notation_type_buttons[static_cast<size_t>(each)], each == type);
    if (type >= 0 && type < kTypes)
        m_scroll_view->ensureWidgetVisible(m_notation_type_buttons[static_cast<size_t>(type)], 0, 0);
}

// ---- brackets and braces -----------------------------------------------------------------------

StaffConnectionsPanel::StaffConnectionsPanel(CantavoCore::Song* song, int32_t staffId)
    : ItemInformationPanel(std::make_unique<OptionPanels::StaffConnectionsController>(song, staffId),
                           QStringLiteral("Brackets and braces"), QSize(400, 220), false)
{
    const QString titles[5] = {QStringLiteral("Start a downward bracket at this staff"),
                               QStringLiteral("End a downward bracket at this staff"),
                               QStringLiteral("Start a downward brace at this staff"),
                               QStringLiteral("End a downward brace at this staff"),
                               QStringLiteral("Neither start nor end a bracket or brace at this staff")};
    // The position of a title is the number handed to the controller and compared with
    // shownChoice(), so the titles cannot be reordered on their own.
    for (int index = 0; index < 5; ++index)
        m_buttons[static_cast<size_t>(index)] = addRadio(titles[index], [this, index] { choose(index); });
    configureForStaff();
}

OptionPanels::StaffConnectionsController* StaffConnectionsPanel::connections() const
{
    // The cast holds because the constructor gave the base class exactly this controller type. The
    // label and transposition panels reach their controllers in the same way.
    return static_cast<OptionPanels::StaffConnectionsController*>(controller());
}

void StaffConnectionsPanel::configureForStaff()
{
    // The controller works out which of the five choices describes the staff; a number outside 0
    // to 4 would leave all five off.
    const int shown = connections()->shownChoice();
    for (int index = 0; index < 5; ++index)
        SetState(m_buttons[static_cast<size_t>(index)], index == shown);
}

void StaffConnectionsPanel::choose(int index)
{
    // The controller has to accept the choice before the group is redrawn around it.
    if (!connections()->choose(index))
        return;
    for (int each = 0; each < 5; ++each)
        SetState(m_buttons[static_cast<size_t>(each)], each == index);
}

bool StaffConnectionsPanel::event(QEvent* event)
{
    // The close is only queued, so the panel is still alive when the base class handles the same
    // event on the next line.
    CloseWhenGone(this, connections(), event);
    return ItemInformationPanel::event(event);
}

// ---- the staff label ---------------------------------------------------------------------------

StaffLabelPanel::StaffLabelPanel(CantavoCore::Song* song, int32_t staffId)
    : ItemInformationPanel(std::make_unique<OptionPanels::StaffLabelController>(song, staffId),
                           QStringLiteral("Edit staff label"), QSize(400, 300), false)
{
    OptionPanels::StaffLabelController* c = label();
    addText(QStringLiteral("Staff labels are brief (maximum 15 characters) text that can appear at the left of a "
                           "staff. These can optionally repeat on each printed page and are useful for "
                           "identifying instruments."),
            12);
    // The text goes in before the limit is set. QLineEdit cuts a text that exceeds a new limit, so
    // a longer stored label appears shortened, and applying it passes on the shortened text.
    m_label_text_field = new QLineEdit(QString::fromStdWString(c->text()), this);
    // What the song file keeps of a label.
    m_label_text_field->setMaxLength(static_cast<int>(OptionPanels::StaffLabelController::kMaximumLength));
    QFont font = m_label_text_field->font();
    font.setPointSizeF(14);
    m_label_text_field->setFont(font);
    body()->addWidget(m_label_text_field);

    auto [left, right] = addColumns();
    setColumn(left);
    // Repeat, colour and font size go to the controller as soon as they are changed. Only the
    // label's text waits for the apply button.
    m_repeat_switch = addCheckBox(QStringLiteral("Repeat on each page"), [this] { label()->toggleRepeat(); });
    // After the toggle the box is set from the controller's value, so it shows what the staff now
    // has rather than what the click did to the box.
    m_blue_switch = addCheckBox(QStringLiteral("Draw in blue"), [this] {
        label()->toggleBlue();
        setState(m_blue_switch, label()->blue());
    });
    setColumn(right);
    addText(QStringLiteral("Font size:"), 14);
    auto* sizeRow = new QHBoxLayout;
    // This label shows the stored size exactly, while the stepper beside it is clamped to its
    // range. A size above kMaximumSize therefore reads correctly here with the stepper standing at
    // its maximum.
    m_font_size_label = MakeText(QString::number(c->fontSize()), 14, Qt::AlignLeft, this);
    m_font_size_stepper = new QSpinBox(this);
    m_font_size_stepper->setRange(OptionPanels::StaffLabelController::kMinimumSize,
                                  OptionPanels::StaffLabelController::kMaximumSize);
    m_font_size_stepper->setValue(
        std::clamp(c->fontSize(), OptionPanels::StaffLabelController::kMinimumSize,
                   OptionPanels::StaffLabelController::kMaximumSize));
    // Without this a typed number would be reported while it is still being entered; now it is
    // reported once the entry is finished.
    m_font_size_stepper->setKeyboardTracking(false);
    sizeRow->addWidget(m_font_size_label);
    sizeRow->addWidget(m_font_size_stepper);
    sizeRow->addStretch(1);
    right->addLayout(sizeRow);
    setColumn(nullptr);
    setState(m_repeat_switch, c->repeats());
    setState(m_blue_switch, c->blue());
    // Connected only after the starting value is in place, so opening the panel on a size outside
    // the range does not write the clamped value to the staff.
    connect(m_font_size_stepper, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) {
        // The number is read back from the controller, and the label keeps the old one if the
        // controller refuses.
        if (label()->setFontSize(value))
            m_font_size_label->setText(QString::number(label()->fontSize()));
    });

    auto [finishedColumn, applyColumn] = addColumns();
    setColumn(finishedColumn);
    // This handler only closes the panel and does not call applyLabel(), so text typed since the
    // last apply is not handed to the controller.
    addButton(QStringLiteral("Finished"), [this] { close(); });
    setColumn(applyColumn);
    addButton(QStringLiteral("Apply changes"), [this] { applyLabel(); });
    setColumn(nullptr);
}

OptionPanels::StaffLabelController* StaffLabelPanel::label() const
{
    return static_cast<OptionPanels::StaffLabelController*>(controller());
}

// Hands over the field's text as it stands, which may be empty; setMaxLength has already limited
// its length.
void StaffLabelPanel::applyLabel() { label()->apply(m_label_text_field->text().toStdWString()); }

bool StaffLabelPanel::event(QEvent* event)
{
    CloseWhenGone(this, label(), event);
    return ItemInformationPanel::event(event);
}

// ---- the staff transposition -------------------------------------------------------------------

StaffTranspositionPanel::StaffTranspositionPanel(CantavoCore::Song* song, int32_t staffId,
                                                 std::function<void()> changed)
    : ItemInformationPanel(std::make_unique<OptionPanels::StaffTranspositionController>(song, staffId),
                           QStringLiteral("Set staff transposition"), QSize(500, 300), false),
      m_changed(std::move(changed))
{
    using OptionPanels::StaffTranspositionController;
    NSLabel* explanation = addText(
        QStringLiteral("Transposing instruments are those whose music is written in one key while sounding in "
                       "another. For example, the part for a Bb clarinet sounds a major second lower than it is "
                       "written. If the music is in F, you would write the Bb clarinet part a second higher in G, "
                       "and set the staff transposition so that C4 sounds as Bb. The staff will then appear in the "
                       "key of G but will sound a second lower."),
        12);
    explanation->setMinimumHeight(100);
    addText(QStringLiteral("If a written pitch is C4, it will sound as"), 16);
    m_slider = new QSlider(Qt::Horizontal, this);
    // The slider holds a position index, not an interval. The controller translates between the
    // two, and the tick labels below use the same index.
    m_slider->setRange(0, StaffTranspositionController::kPositions - 1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    // One page step equals one position, because QSlider's default of 10 would jump over most of a
    // short scale.
    m_slider->setPageStep(1);
    m_slider->setFixedHeight(25);
    {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(transposition()->position());
    }
    body()->addWidget(m_slider);
    auto* ticks = new QWidget(this);
    ticks->setFixedHeight(14);
    auto* tickRow = new QHBoxLayout(ticks);
    // No margins, no spacing and an equal stretch for each label divide the row into cells of the
    // same width, which spreads the names evenly beneath the slider.
    tickRow->setContentsMargins(0, 0, 0, 0);
    tickRow->setSpacing(0);
    for (int position = 0; position < StaffTranspositionController::kPositions; ++position) {
        NSLabel* tick = MakeText(QString::fromStdWString(StaffTranspositionController::tickLabel(position)), 12,
                                 Qt::AlignHCenter, ticks);
        // A name too wide for its narrow cell must not break onto a second line, as the row is
        // only 14 high.
        tick->setWordWrap(false);
        tickRow->addWidget(tick, 1);
        m_tick_labels[static_cast<size_t>(position)] = tick;
    }
    body()->addWidget(ticks);
    // Made last, after the staff's own position has been set, so opening the panel changes
    // nothing.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) { transpositionChanged(position); });
}

OptionPanels::StaffTranspositionController* StaffTranspositionPanel::transposition() const
{
    return static_cast<OptionPanels::StaffTranspositionController*>(controller());
}

void StaffTranspositionPanel::transpositionChanged(int position)
{
    // The owner is told only after the controller has accepted a position, so it can read the new
    // transposition at once. An empty callback is allowed.
    if (transposition()->setPosition(position) && m_changed)
        m_changed();
}

bool StaffTranspositionPanel::event(QEvent* event)
{
    CloseWhenGone(this, transposition(), event);
    return ItemInformationPanel::event(event);
}

// ---- the staff information panel ---------------------------------------------------------------

StaffInfoPanel::StaffInfoPanel(StaffInfoController::StaffFinder findStaff, Features features, int32_t edition,
                               Host host)
    : ItemInformationPanel(nullptr, QStringLiteral("Options for this staff"), QSize(kWidth + 32, 760), false),
      m_staff_info(std::move(findStaff), edition),
      m_layout(OptionPanels::StaffInfoLayout::Build(kWidth, features, edition)),
      m_host(std::move(host)),
      m_edition(edition)
{
    // The layout's height replaces the 760 given to the base class, and the size is fixed because
    // the controls have absolute positions that would not follow a resize.
    setFixedSize(kWidth + 32, m_layout.height);
    m_content = new QWidget(this);
    // The content leaves out the title's strip above and 10 below: a layout 700 high gives 700 -
    // 35 - 10 = 655.
    m_content->setFixedSize(kWidth, m_layout.height - kContentTop - 10);
    body()->addWidget(m_content);
    // The order matters: connectActions() finds widgets that build() has recorded, and
    // configureForStaff() fills the same widgets. Loading comes after connecting, so it has to
    // block the signals of the slider and the stepper.
    build();
    connectActions();
    // Without a staff the controls stay as build() left them.
    if (CantavoCore::Staff* staff = m_staff_info.staff())
        configureForStaff(staff);
}

// Gives a widget its frame from the layout and records it under its kind, which is what makes it
// reachable through control(). A kind the layout does not know keeps its default geometry but is
// still recorded.
QWidget* StaffInfoPanel::place(StaffControl kind, QWidget* widget)
{
    const OptionPanels::PlacedControl* at = m_layout.find(kind);
    if (at) {
        // Layout positions count from the top of the panel and the widget lives in m_content, so a
        // control at y 100 goes to 65. The geometry must be set before the text is fitted to it.
        widget->setGeometry(at->x, at->y - kContentTop, at->width, at->height);
        // A text its frame would cut takes a smaller font.
        TextFit::ShrinkToFit(widget, kLeastStaffTextSize);
    }
    m_controls.emplace_back(kind, widget);
    return widget;
}

// A linear search that returns the first widget recorded for the kind, or null. Titles and
// separators are never recorded, so they are not found either.
QWidget* StaffInfoPanel::control(StaffControl kind) const
{
    for (const auto& [each, widget] : m_controls)
        if (each == kind)
            return widget;
    return nullptr;
}

void StaffInfoPanel::build()
{
    QWidget* v = m_content;
    CantavoCore::Staff* staff = m_staff_info.staff();
    // The layout decides which controls exist, since only its entries get a widget. Supporting a
    // new kind takes a case here, and a connection if it has to react.
    for (const OptionPanels::PlacedControl& at : m_layout.controls) {
        const QRect frame(at.x, at.y - kContentTop, at.width, at.height);
        switch (at.control) {
        case StaffControl::Title: break; // the panel's own title
        case StaffControl::Separator: new OSXRectView(frame, v); break;
        case StaffControl::SoundSwitch: place(at.control, new QCheckBox(QStringLiteral("Sound on/off"), v)); break;
        case StaffControl::VolumeSlider: {
            auto* slider = new QSlider(Qt::Horizontal, v);
            // The slider ends at 100 although a staff's volume can be higher; such a volume is
            // shown in full only by the text.
            slider->setRange(0, 100);
            slider->setTickPosition(QSlider::TicksBelow);
            slider->setTickInterval(5);
            place(at.control, slider);
            break;
        }
        case StaffControl::VolumeText: place(at.control, MakeText(QString(), 12, Qt::AlignHCenter, v)); break;
        case StaffControl::MidiNote:
            place(at.control, MakeText(QStringLiteral("(For MIDI see keyboard options)"), 12, Qt::AlignHCenter, v));
            break;
        case StaffControl::VolumeCaption:
            place(at.control, MakeText(QStringLiteral("Volume"), 12, Qt::AlignHCenter, v));
            break;
        case StaffControl::InstrumentHeader:
            // The header and the table receive their frame in the constructor and are recorded
            // directly, so place() neither moves them nor shrinks their text.
            m_instrument_header = new InstrumentHeader(frame, v);
            m_controls.emplace_back(at.control, m_instrument_header);
            break;
        case StaffControl::InstrumentTable:
            m_instruments_controller = new InstrumentTableController(frame, v);
            m_controls.emplace_back(at.control, m_instruments_controller);
            break;
        case StaffControl::LinesCaption:
            place(at.control, MakeText(QStringLiteral("Staff lines:"), 12, Qt::AlignLeft, v));
            break;
        case StaffControl::FiveLines: place(at.control, MakeRadio(QStringLiteral("5"), v)); break;
        case StaffControl::OneLine: place(at.control, MakeRadio(QStringLiteral("1"), v)); break;
        case StaffControl::NoLines: place(at.control, MakeRadio(QStringLiteral("None"), v)); break;
        case StaffControl::ConnectBarlines:
            place(at.control, new QCheckBox(QStringLiteral("Connect bar lines with those in next staff"), v));
            break;
        case StaffControl::StaffConnections:
            // A single ampersand in a button's text marks a shortcut key; the doubled one is drawn
            // as one plain ampersand.
            place(at.control, MakeCommand(QStringLiteral("Brackets && braces"), v));
            break;
        case StaffControl::ConnectAtLineEnds:
            place(at.control, new QCheckBox(QStringLiteral("Connect bar lines only at line ends"), v));
            break;
        case StaffControl::HideTextControls:
            place(at.control, new QCheckBox(QStringLiteral("Hide text controls"), v));
            break;
        case StaffControl::HideStaff:
            place(at.control, new QCheckBox(QStringLiteral("Hide staff and contents"), v));
            break;
        case StaffControl::EditLock:
            place(at.control, new QCheckBox(m_edition == kCounterpointEdition ? QStringLiteral("Cantus firmus (locked)")
                                                                               : QStringLiteral("Edit lock staff"),
                                            v));
            break;
        case StaffControl::MeasureNumbers:
            place(at.control,
                  new QCheckBox(QStringLiteral("Show measure numbers in this staff (see Score Options for more)"), v));
            break;
        case StaffControl::NoLabels: place(at.control, MakeRadio(QStringLiteral("No labels"), v)); break;
        case StaffControl::MoveableDo: place(at.control, MakeRadio(QStringLiteral("Moveable Do"), v)); break;
        case StaffControl::FixedDo: place(at.control, MakeRadio(QStringLiteral("Fixed Do"), v)); break;
        case StaffControl::DegreeNumbers: place(at.control, MakeRadio(QStringLiteral("Degrees"), v)); break;
        case StaffControl::PitchNames: place(at.control, MakeRadio(QStringLiteral("Pitch names"), v)); break;
        case StaffControl::ExampleStaff: place(at.control, MakeRadio(QStringLiteral("Example staff"), v)); break;
        case StaffControl::StudentStaff: place(at.control, MakeRadio(QStringLiteral("Student staff"), v)); break;
        case StaffControl::PlaysWithStudent:
            place(at.control, new QCheckBox(QStringLiteral("Plays with student work"), v));
            break;
        case StaffControl::NotationTypes:
            // The view starts on type 0 when there is no staff yet, and configureForStaff() sets
            // it again later. A choice goes straight to the controller, as the view has already
            // marked its own buttons.
            m_notation_types_view = new NotationTypesView(
                frame, staff ? static_cast<int>(staff->GetNotationType()) : 0,
                [this](int type) { m_staff_info.setNotationType(type); }, v);
            m_controls.emplace_back(at.control, m_notation_types_view);
            break;
        case StaffControl::TranspositionText:
            place(at.control, MakeText(QString(), 12, Qt::AlignLeft, v));
            break;
        case StaffControl::ChangeTransposition: place(at.control, MakeCommand(QStringLiteral("Change"), v)); break;
        case StaffControl::Transforms:
            place(at.control, MakeCommand(QStringLiteral("Transpose or transform music in this staff"), v));
            break;
        case StaffControl::Merge: place(at.control, MakeCommand(QStringLiteral("Merge with another staff"), v)); break;
        case StaffControl::Duplicate: place(at.control, MakeCommand(QStringLiteral("Duplicate this staff"), v)); break;
        case StaffControl::AddStaff: place(at.control, MakeCommand(QStringLiteral("Add staff below this"), v)); break;
        case StaffControl::DeleteStaff: place(at.control, MakeCommand(QStringLiteral("Delete this staff"), v)); break;
        case StaffControl::Extract:
            place(at.control, MakeCommand(QStringLiteral("Extract as orchestra part:"), v));
            break;
        case StaffControl::AllTracks: place(at.control, MakeRadio(QStringLiteral("All tracks"), v)); break;
        case StaffControl::OneTrack: place(at.control, MakeRadio(QStringLiteral("Track 1"), v)); break;
        case StaffControl::TrackStepper: {
            auto* stepper = new QSpinBox(v);
            // Only track 1 can be chosen until configureForStaff() sets the range from the staff's
            // track count.
            stepper->setRange(1, 1);
            stepper->setKeyboardTracking(false);
            place(at.control, stepper);
            break;
        }
        case StaffControl::ResetPositions:
            place(at.control, MakeCommand(QStringLiteral("Reset staff item positions"), v));
            break;
        case StaffControl::RemoveBarlines: place(at.control, MakeCommand(QStringLiteral("Remove bar lines"), v)); break;
        case StaffControl::Reinterpret: place(at.control, MakeCommand(QStringLiteral("Reinterpret accidentals"), v)); break;
        case StaffControl::EditLabel: place(at.control, MakeCommand(QStringLiteral("Add or edit staff label"), v)); break;
        case StaffControl::Autobeam: place(at.control, MakeCommand(QStringLiteral("Autobeam this staff"), v)); break;
        case StaffControl::Autobar: place(at.control, MakeCommand(QStringLiteral("Autobar this staff"), v)); break;
        case StaffControl::Autostem: place(at.control, MakeCommand(QStringLiteral("Autostem this staff"), v)); break;
        case StaffControl::LeftOutNote:
            place(at.control, MakeText(QStringLiteral("(Some options may be left out depending on activity)"), 12,
                                       Qt::AlignHCenter, v));
            break;
        case StaffControl::EscHint:
            place(at.control, MakeText(QStringLiteral("esc closes this window"), 12, Qt::AlignHCenter, v));
            break;
        }
    }
    // The two are joined after the loop because the layout may list them in either order or leave
    // one out.
    if (m_instrument_header && m_instruments_controller) {
        m_instrument_header->setTableController(m_instruments_controller);
        m_instruments_controller->setHeaderView(m_instrument_header);
    }
}

void StaffInfoPanel::connectActions()
{
    // The handlers capture this member by reference, which works because their connections use the
    // panel as context and end with it.
    StaffInfoController& c = m_staff_info;
    // Skips a kind that has no button, so the list below need not know what the layout left out.
    // It listens to clicked rather than toggled, so setting a state from code never runs an
    // action, and it drops the checked argument.
    const auto onClick = [this](StaffControl kind, std::function<void()> action) {
        if (auto* button = control<QAbstractButton>(kind))
            connect(button, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    };
    onClick(StaffControl::SoundSwitch, [this, &c] {
        auto* box = control<QCheckBox>(StaffControl::SoundSwitch);
        // The click has already switched the box, so isChecked() is the state being asked for. The
        // host's header is refreshed only if the controller accepts it.
        if (!c.setSoundOn(box->isChecked()))
            return;
        if (CantavoCore::Staff* staff = c.staff(); staff && m_host.configureHeader)
            m_host.configureHeader(staff->song);
    });
    if (auto* slider = control<QSlider>(StaffControl::VolumeSlider)) {
        // Reacts to any change of the slider's value, including one made by code, so loading a
        // staff has to block this signal.
        connect(slider, &QSlider::valueChanged, this, [this, &c](int value) {
            if (!c.setVolume(value))
                return;
            if (auto* text = control<NSLabel>(StaffControl::VolumeText))
                text->setText(QString::number(value));
        });
    }
    const std::pair<StaffControl, int> lines[] = {
        {StaffControl::FiveLines, 5}, {StaffControl::OneLine, 1}, {StaffControl::NoLines, 0}};
    for (const auto& [kind, count] : lines) {
        // A structured binding cannot be captured directly in C++17, so count is copied into a
        // capture of its own. The labelling loop does the same with mode.
        onClick(kind, [this, &c, count = count] {
            if (!c.setLineCount(count))
                return;
            setChecked(StaffControl::FiveLines, count == 5);
            setChecked(StaffControl::OneLine, count == 1);
            setChecked(StaffControl::NoLines, count == 0);
        });
    }
    // Both boxes show one stored mode. Either toggle returns the resulting mode, and both boxes
    // are redrawn from it.
    onClick(StaffControl::ConnectBarlines, [this, &c] { showConnectionMode(c.toggleConnectBarlines()); });
    onClick(StaffControl::ConnectAtLineEnds, [this, &c] { showConnectionMode(c.toggleConnectAtLineEnds()); });
    onClick(StaffControl::HideTextControls, [&c] { c.toggleHideTextControls(); });
    onClick(StaffControl::HideStaff, [&c] { c.toggleHideStaff(); });
    // The box is set from the staff after the toggle, so it follows the staff's lock and not the
    // click.
    onClick(StaffControl::EditLock, [this, &c] {
        c.toggleEditLock();
        if (CantavoCore::Staff* staff = c.staff())
            setChecked(StaffControl::EditLock, staff->IsEditLocked());
    });
    onClick(StaffControl::MeasureNumbers, [&c] { c.toggleMeasureNumbers(); });
    // The numbers are the staff's labelling modes and do not follow the order of the buttons:
    // degrees are 4 and pitch names 3. showLabelling() must use the same pairs.
    const std::pair<StaffControl, int> labelling[] = {{StaffControl::NoLabels, 0},
                                                      {StaffControl::MoveableDo, 1},
                                                      {StaffControl::FixedDo, 2},
                                                      {StaffControl::DegreeNumbers, 4},
                                                      {StaffControl::PitchNames, 3}};
    for (const auto& [kind, mode] : labelling) {
        onClick(kind, [this, &c, mode = mode] {
            if (c.setLabelling(mode))
                showLabelling(mode);
        });
    }
    // Choosing one role switches off the other's button by hand, since the radios do not exclude
    // each other.
    onClick(StaffControl::ExampleStaff, [this, &c] {
        if (!c.choseExampleStaff())
            return;
        setChecked(StaffControl::ExampleStaff, true);
        setChecked(StaffControl::StudentStaff, false);
    });
    onClick(StaffControl::StudentStaff, [this, &c] {
        if (!c.choseStudentStaff())
            return;
        setChecked(StaffControl::StudentStaff, true);
        setChecked(StaffControl::ExampleStaff, false);
    });
    onClick(StaffControl::PlaysWithStudent, [&c] { c.togglePlaysWithStudent(); });

    onClick(StaffControl::ChangeTransposition, [this] {
        StaffInfoController::stopPausedPlay();
        // The host may leave a callback unset, and calling an empty std::function throws, so it is
        // tested together with the staff.
        if (m_staff_info.staff() && m_host.showStaffTranspositionPanel)
            m_host.showStaffTranspositionPanel();
    });
    onClick(StaffControl::Transforms, [this] {
        if (m_staff_info.staff() && m_host.showStaffTransformsPanel)
            m_host.showStaffTransformsPanel();
    });
    onClick(StaffControl::StaffConnections, [this] { showStaffConnections(); });
    onClick(StaffControl::Merge, [&c] { c.mergeStaves(); });
    // These commands pass a task code to the controller and touch no widget; the panel does not
    // update itself after them.
    onClick(StaffControl::Duplicate, [&c] { c.queueStaffTask(CantavoCore::Activity::kTaskDuplicateStaff); });
    onClick(StaffControl::AddStaff, [&c] { c.queueStaffTask(CantavoCore::Activity::kTaskAddStaff); });
    onClick(StaffControl::DeleteStaff, [&c] { c.queueStaffTask(CantavoCore::Activity::kTaskDeleteStaff); });
    onClick(StaffControl::ResetPositions, [&c] { c.queueStaffTask(CantavoCore::Activity::kTaskResetPositions); });
    onClick(StaffControl::RemoveBarlines, [&c] { c.queueStaffTask(CantavoCore::Activity::kTaskRemoveBarlines); });
    onClick(StaffControl::Extract, [this] { extractPart(); });
    // The two track buttons change nothing in the staff. They are only a setting that
    // extractPart() reads later.
    onClick(StaffControl::AllTracks, [this] {
        setChecked(StaffControl::AllTracks, true);
        setChecked(StaffControl::OneTrack, false);
    });
    onClick(StaffControl::OneTrack, [this] {
        setChecked(StaffControl::OneTrack, true);
        setChecked(StaffControl::AllTracks, false);
    });
    if (auto* stepper = control<QSpinBox>(StaffControl::TrackStepper))
        connect(stepper, qOverload<int>(&QSpinBox::valueChanged), this, [this](int value) { steppedExtractTrack(value); });
    onClick(StaffControl::Reinterpret, [&c] { c.interpretAccidentals(); });
    onClick(StaffControl::EditLabel, [this] { editStaffLabel(); });
    onClick(StaffControl::Autobeam, [&c] { c.autobeam(); });
    onClick(StaffControl::Autobar, [&c] { c.autobar(); });
    onClick(StaffControl::Autostem, [&c] { c.autostem(); });
}

void StaffInfoPanel::setChecked(StaffControl kind, bool on) { SetState(control<QAbstractButton>(kind), on); }

// Mode 0 marks the first box and mode 1 the second, while a higher mode clears both. A negative
// mode leaves the boxes as they are.
void StaffInfoPanel::showConnectionMode(int32_t mode)
{
    if (mode < 0)
        return;
    setChecked(StaffControl::ConnectBarlines, mode == 0);
    setChecked(StaffControl::ConnectAtLineEnds, mode == 1);
}

// At most one of the five buttons ends up on; a mode outside 0 to 4 clears them all.
void StaffInfoPanel::showLabelling(int32_t mode)
{
    setChecked(StaffControl::NoLabels, mode == 0);
    setChecked(StaffControl::MoveableDo, mode == 1);
    setChecked(StaffControl::FixedDo, mode == 2);
    setChecked(StaffControl::PitchNames, mode == 3);
    setChecked(StaffControl::DegreeNumbers, mode == 4);
}

// Loads every control from the staff and can be called again for another one. A null staff leaves
// the panel showing what it had. Controls missing from the layout are skipped.
void StaffInfoPanel::configureForStaff(CantavoCore::Staff* staff)
{
    if (!staff)
        return;
    // Goes back to 1 together with the stepper further down; as that stepper is blocked, it cannot
    // update this field itself.
    m_export_track = 1;
    setChecked(StaffControl::SoundSwitch, staff->soundOn != 0);
    if (auto* slider = control<QSlider>(StaffControl::VolumeSlider)) {
        // A volume of 110 would move the slider to its end at 100, and the unblocked signal would
        // then write 100 to the staff merely by showing it.
        const QSignalBlocker blocker(slider);
        slider->setValue(staff->volume);
    }
    // The exact number, also above the slider's end (a new staff has 110).
    if (auto* text = control<NSLabel>(StaffControl::VolumeText))
        text->setText(QString::number(staff->volume));
    if (m_instruments_controller) {
        m_instruments_controller->setStaff(staff);
        m_instruments_controller->setChosenInstrument(staff->instrument);
        m_instrument_header->setInstrumentNumber(staff->instrument);
    }
    const int lines = staff->GetLineCount();
    // A line count other than 5, 1 or 0 leaves all three buttons off.
    setChecked(StaffControl::FiveLines, lines == 5);
    setChecked(StaffControl::OneLine, lines == 1);
    setChecked(StaffControl::NoLines, lines == 0);
    showConnectionMode(staff->barConnection);
    setChecked(StaffControl::HideStaff, StaffInfoController::hidden(*staff));
    setChecked(StaffControl::EditLock, staff->IsEditLocked());
    setChecked(StaffControl::HideTextControls, staff->hideTextControls != 0);
    setChecked(StaffControl::MeasureNumbers, staff->showMeasureNumbers != 0);
    showLabelling(staff->GetLabelling());
    // Each button follows its own bit, so unlike a click, loading does not force one role to
    // exclude the other.
    setChecked(StaffControl::ExampleStaff, (staff->flags & CantavoCore::kStaffExample) != 0);
    setChecked(StaffControl::StudentStaff, (staff->flags & CantavoCore::kStaffStudent) != 0);
    setChecked(StaffControl::PlaysWithStudent, (staff->flags & StaffInfoController::kPlaysWithStudentBit) != 0);
    if (m_notation_types_view)
        m_notation_types_view->setCurrentNotationType(static_cast<int>(staff->GetNotationType()));
    if (auto* text = control<NSLabel>(StaffControl::TranspositionText))
        text->setText(QString::fromStdWString(OptionPanels::StaffTranspositionText(staff->transposition)));
    if (QWidget* merge = control(StaffControl::Merge))
        merge->setEnabled(StaffInfoController::mergeEnabled(*staff));
    const int tracks = StaffInfoController::trackCount(*staff);
    // Each load starts again from exporting all tracks, whatever was picked for the staff before.
    setChecked(StaffControl::AllTracks, true);
    setChecked(StaffControl::OneTrack, false);
    if (auto* one = control<QRadioButton>(StaffControl::OneTrack)) {
        // Picking a single track makes sense only from two tracks up, so below that this button
        // and the stepper are disabled.
        one->setEnabled(tracks >= 2);
        one->setText(QStringLiteral("Track 1"));
    }
    if (auto* stepper = control<QSpinBox>(StaffControl::TrackStepper)) {
        // If the stepper stood at 3, going back to 1 would otherwise run steppedExtractTrack() and
        // move the choice from all tracks to one track.
        const QSignalBlocker blocker(stepper);
        stepper->setRange(1, tracks);
        stepper->setValue(1);
        stepper->setEnabled(tracks >= 2);
    }
}

// Refreshes this one text from the staff. A full configureForStaff() would also put the export
// choice back to all tracks and track 1.
void StaffInfoPanel::resetTranspositionLabel()
{
    CantavoCore::Staff* staff = m_staff_info.staff();
    auto* text = control<NSLabel>(StaffControl::TranspositionText);
    if (!staff || !text)
        return;
    text->setText(QString::fromStdWString(OptionPanels::StaffTranspositionText(staff->transposition)));
}

void StaffInfoPanel::showStaffConnections()
{
    CantavoCore::Staff* staff = m_staff_info.staff();
    if (!staff)
        return;
    // The panel gets the song and the staff's id rather than the staff pointer, and its controller
    // is asked for the staff again on activation. Each call makes a new panel, and the member
    // points to the latest.
    auto* panel = new StaffConnectionsPanel(staff->song, staff->staffId);
    m_staff_connections_panel = panel;
    FloatingPanels::ShowAt(panel, "StaffConnectionsPanel", nullptr, QRectF(200, -300, 400, 220));
}

void StaffInfoPanel::editStaffLabel()
{
    CantavoCore::Staff* staff = m_staff_info.staff();
    if (!staff)
        return;
    auto* panel = new StaffLabelPanel(staff->song, staff->staffId);
    m_staff_label_edit_panel = panel;
    // Always 300 high, whatever height it is opened with.
    FloatingPanels::ShowAt(panel, "StaffLabelPanel", nullptr, QRectF(200, -100, 400, 300));
}

// Track 0 stands for all tracks. With the stepper at 3 this passes 3 while the one track button is
// on, and 0 otherwise, also when the layout has no such button.
void StaffInfoPanel::extractPart()
{
    auto* one = control<QRadioButton>(StaffControl::OneTrack);
    m_staff_info.extractPart(one && one->isChecked() ? m_export_track : 0);
}

// Stepping implies wanting a single track, so the choice moves to that button without a click. The
// caption follows the value from 1 to 8, while m_export_track takes any value.
void StaffInfoPanel::steppedExtractTrack(int value)
{
    m_export_track = value;
    setChecked(StaffControl::OneTrack, true);
    setChecked(StaffControl::AllTracks, false);
    if (auto* one = control<QRadioButton>(StaffControl::OneTrack); one && value >= 1 && value <= 8)
        one->setText(QStringLiteral("Track %1").arg(value));
}
