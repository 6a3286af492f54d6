/*
 * Builds the widgets of six item panels and connects them to their controllers. Each constructor
 * hands a controller to the base class, adds controls from top to bottom, then fills them from the
 * controller's current values. From then on a click or an edit calls the controller, and the panel
 * shows the outcome by setting its own controls. The tuplet maker differs: it has no controller
 * object and passes its texts to static functions. The label editor also lends itself to the
 * shared font panel and must withdraw from it when destroyed.
 */
#include "panels/items/ItemPanels.h"

#include "core/items/ItemServices.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QtAccess.h"
#include "ui/widgets/FontPanel.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

using ItemPanels::FermataController;
using ItemPanels::LabelEditController;
using ItemPanels::SymbolController;
using ItemPanels::TieSlurController;
using ItemPanels::TupletMakerController;
using ItemPanels::TupletOptionsController;

// fromStdWString reads wide text as UTF-16 or UCS-4 according to the size of wchar_t, so the
// panels need no platform cases.
QString FromW(const std::wstring& text) { return QString::fromStdWString(text); }

} // namespace

// ---- label editor -------------------------------------------------------------------------------

LabelEditingPanel::LabelEditingPanel(CantavoCore::StaffItem* item, const QSize& requested)
    : ItemInformationPanel(std::make_unique<LabelEditController>(item), QStringLiteral("Edit label text"),
                           QSize(requested.width(), kHeight), false)
{
    // The base was given false for its esc hint, and only the width of the requested size is used;
    // the height is replaced by kHeight.
    addText(QStringLiteral("Labels are brief (limit 31 characters) text items that can be attached to a staff "
                           "symbol and will move and copy with the symbol. They can be dragged to adjust their "
                           "position relative to the symbol, and they can be drawn using any font and color."),
            12);
    // Creates a field and appends it to the body at once, so the order of the calls is the order
    // on screen: the label text first, the three alternates further down.
    auto makeField = [this] {
        auto* field = new QLineEdit(this);
        // What a label record keeps of a text (UTF-16 units, as Qt counts).
        field->setMaxLength(static_cast<int>(LabelEditController::kMaxTextUnits));
        body()->addWidget(field);
        return field;
    };
    m_fields[0] = makeField();
    auto* row = new QHBoxLayout;
    m_draw_box_button = new QCheckBox(QStringLiteral("Draw box around text"), this);
    auto* font = new QPushButton(QStringLiteral("Choose font/color"), this);
    font->setAutoDefault(false);
    row->addWidget(m_draw_box_button);
    row->addWidget(font);
    row->addStretch(1);
    body()->addLayout(row);
    // ToggleBox takes no state: the check box and the controller each flip on their own. They
    // agree only because configureForItem sets the box from drawsBox() at the start, so set this
    // box with setState and not by a simulated click.
    connect(m_draw_box_button, &QCheckBox::clicked, this, [this] { labelController()->ToggleBox(); });
    connect(font, &QPushButton::clicked, this, [this] { chooseLabelFont(); });
    addText(QStringLiteral("For Tirelo Cantavo example files, the below alternate titles can serve as 'wrong "
                           "choices' for multiple choice. There must be at least one alternate if used for that "
                           "purpose."),
            12);
    for (int i = 1; i < 4; ++i)
        m_fields[i] = makeField();
    auto* buttons = new QHBoxLayout;
    auto* finished = new QPushButton(QStringLiteral("Finished"), this);
    auto* apply = new QPushButton(QStringLiteral("Apply changes"), this);
    finished->setAutoDefault(false);
    apply->setAutoDefault(false);
    buttons->addWidget(finished);
    buttons->addStretch(1);
    buttons->addWidget(apply);
    body()->addLayout(buttons);
    // Finished closes the window without calling applyLabel, so text typed since the last Apply
    // changes is not handed to the controller by this button.
    connect(finished, &QPushButton::clicked, this, [this] { cancel(); });
    connect(apply, &QPushButton::clicked, this, [this] { applyLabel(); });
    // Comes last because it writes into all four fields and the check box, which must exist by
    // then.
    configureForItem();
}

// The callbacks given to FontPanel in chooseLabelFont capture this panel. Clearing the target here
// keeps the font panel from calling into a destroyed object.
LabelEditingPanel::~LabelEditingPanel() { FontPanel::clearTarget(this); }

// The cast holds because the constructor gives the base a LabelEditController and the base keeps
// its pointer private, with no setter.
LabelEditController* LabelEditingPanel::labelController() const
{
    return static_cast<LabelEditController*>(controller());
}

// Loads the controller from the item, then copies its values into the widgets. Configure must run
// first, since the font, texts, colour and box state read below come from the controller. An item
// without a font of its own gets a default QFont, and without a colour the field keeps its
// palette.
void LabelEditingPanel::configureForItem()
{
    LabelEditController* c = labelController();
    c->Configure();
    QFont font = c->font() ? Platform::ToQFont(*c->font(), 72) : QFont();
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setText(FromW(c->texts()[i]));
    // Only the label text is shown in the label's font; the three alternate titles stay in the
    // normal field font.
    m_fields[0]->setFont(font);
    if (c->colour()) {
        const auto& rgba = *c->colour();
        // Takes the same path as a colour picked by the user, so the controller receives its own
        // colour again while the field is tinted.
        changeAttributes(QColor::fromRgbF(rgba[0], rgba[1], rgba[2], rgba[3]));
    }
    setState(m_draw_box_button, c->drawsBox());
}

// Starts the font panel from the font the field shows now. Later picks arrive through the two
// callbacks, one for the font and one for the colour, for as long as this panel remains the
// target.
void LabelEditingPanel::chooseLabelFont()
{
    FontPanel::showFor(this, m_fields[0]->font(), [this](const QFont& font) { changeFont(font); },
                       [this](const QColor& colour) { changeAttributes(colour); });
}

void LabelEditingPanel::changeFont(const QFont& font)
{
    // Qt reports a point size of -1 for a font whose size was set in pixels; such a font is taken
    // as 12 points.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
    ItemPanels::FontRef chosen = CantavoCore::ItemServices::NamedFont(font.family().toStdString(), size);
    // A family that ItemServices cannot supply falls back to the system font at the same size, so
    // the pick still has a size effect.
    if (!chosen)
        chosen = CantavoCore::ItemServices::SystemFont(size);
    // The field follows only when the controller accepted the font, so a refused change leaves the
    // old look in place.
    if (labelController()->ChangeFont(chosen))
        m_fields[0]->setFont(Platform::ToQFont(*chosen, 72));
}

void LabelEditingPanel::changeAttributes(const QColor& colour)
{
    labelController()->ChangeColour({static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
                                     static_cast<float>(colour.blueF()), static_cast<float>(colour.alphaF())});
    // The palette is copied, changed in its text role alone and set again, which leaves the other
    // colours of the field as they were.
    QPalette palette = m_fields[0]->palette();
    palette.setColor(QPalette::Text, colour);
    m_fields[0]->setPalette(palette);
}

// Collects the fields in the order the controller uses: index 0 is the label itself, 1 to 3 are
// the alternate titles. All four are passed in one call, so unchanged texts are sent along with
// the edited ones.
void LabelEditingPanel::applyLabel()
{
    std::array<std::wstring, 4> texts;
    for (int i = 0; i < 4; ++i)
        texts[i] = m_fields[i]->text().toStdWString();
    labelController()->Apply(texts);
}

// ---- tie and slur -------------------------------------------------------------------------------

TieInformationPanel::TieInformationPanel(CantavoCore::StaffItem* note, TieSlurController::Curve kind)
    : ItemInformationPanel(std::make_unique<TieSlurController>(note, kind),
                           kind == TieSlurController::Curve::Tie ? QStringLiteral("Options for this tie")
                                                                 : QStringLiteral("Options for this slur"),
                           QSize(500, 200))
{
    const bool tie = kind == TieSlurController::Curve::Tie;
    // The action names both buttons through this panel's members, which are read at the click.
    // That is why the first radio may refer to the second, which is created only afterwards.
    m_solid_line_button = addRadio(QStringLiteral("Draw with solid line"), [this] {
        // The switch of the pair depends on the controller's answer, so the panel does not mark a
        // line style that ChooseDashed turned down.
        if (curve()->ChooseDashed(false))
            switchRadios({m_solid_line_button, m_dashed_line_button}, m_solid_line_button);
    });
    m_dashed_line_button = addRadio(QStringLiteral("Draw with dashed line"), [this] {
        if (curve()->ChooseDashed(true))
            switchRadios({m_solid_line_button, m_dashed_line_button}, m_dashed_line_button);
    });
    addText(tie ? QStringLiteral("A tie with a dashed line represents an editorial suggestion that the performer "
                                 "may or may not observe. This program will still treat it as a real tie with "
                                 "regard to sound.")
                : QStringLiteral("A slur with a dashed line represents an editorial suggestion that the performer "
                                 "may or may not observe. This program will still treat it as a real slur with "
                                 "regard to text syllables."),
            12, true);
    m_remove_button = addButton(tie ? QStringLiteral("Remove this tie") : QStringLiteral("Remove this slur"),
                                [this] { curve()->Remove(); });
    // The starting choice is set here, after both radios exist, and comes from the curve;
    // switchRadios does not run the radios' actions, so opening the panel writes nothing.
    switchRadios({m_solid_line_button, m_dashed_line_button},
                 curve()->IsDashed() ? m_dashed_line_button : m_solid_line_button);
}

// Usable already inside the constructor, because the base class has taken the controller before
// the body runs.
TieSlurController* TieInformationPanel::curve() const { return static_cast<TieSlurController*>(controller()); }

// ---- fermata ------------------------------------------------------------------------------------

FermataInformationPanel::FermataInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<FermataController>(item), QStringLiteral("Options for this fermata"),
                           QSize(600, 350))
{
    addText(QStringLiteral("A fermata represents a suspension of time, usually meaning a wait of uncertain "
                           "duration. For the software you can make this fermata visual-only, or make it actually "
                           "affect playback by slowing the beat to which it applies. You can drag the symbol to "
                           "change the beat it affects."),
            12);
    m_percent_slider = new QSlider(Qt::Horizontal, this);
    m_percent_slider->setRange(FermataController::kMinPercent, FermataController::kMaxPercent);
    m_percent_slider->setTickPosition(QSlider::TicksBelow);
    // One tick for each percent of the range.
    m_percent_slider->setTickInterval(1);
    body()->addWidget(m_percent_slider);
    m_percent_figure_label = addText(QString(), 14, true, true);
    body()->addWidget(new OSXRectView(QRect(0, 0, 560, 1), this));
    m_visual_only_button = addCheckBox(QStringLiteral("Is visual only (doesn't affect playback)"), [this] {
        // The flip happens in the controller and the box is then set from what the controller
        // reports. If the toggle had no effect, the box returns to the real state.
        fermata()->ToggleVisualOnly();
        setState(m_visual_only_button, fermata()->IsVisualOnly());
    });
    m_beat_label = addText(QString(), 12);
    addLabelControls(QStringLiteral("Has a text label"), false);

    // Read once and used for both slider and figure. A value outside the slider's range would show
    // as it is in the figure, while QSlider would hold its handle at the nearer end.
    const int percent = fermata()->Percent();
    {
        const QSignalBlocker blocker(m_percent_slider);
        m_percent_slider->setValue(percent);
    }
    m_percent_figure_label->setText(QStringLiteral("%1 %").arg(percent));
    setState(m_visual_only_button, fermata()->IsVisualOnly());
    m_beat_label->setText(QStringLiteral("Affects beat %1").arg(fermata()->Beat()));
    // Connected after the starting value is set, so opening the panel does not write the
    // percentage back. From here each slider step updates the figure first and then the fermata.
    connect(m_percent_slider, &QSlider::valueChanged, this, [this](int value) {
        m_percent_figure_label->setText(QStringLiteral("%1 %").arg(value));
        fermata()->SetPercent(value);
    });
}

FermataController* FermataInformationPanel::fermata() const { return static_cast<FermataController*>(controller()); }

// ---- symbol -------------------------------------------------------------------------------------

SymbolInformationPanel::SymbolInformationPanel(CantavoCore::StaffItem* item)
    : ItemInformationPanel(std::make_unique<SymbolController>(item), QStringLiteral("Options for this symbol"),
                           QSize(500, 170))
{
    m_drag_info_label = addText(FromW(symbol()->Hint()), 13, true);
    m_ending_number_text_field = new QLineEdit(this);
    // First limit on the text, applied by the field while typing; SetEndingText may still keep
    // less, which the handler below deals with.
    m_ending_number_text_field->setMaxLength(static_cast<int>(SymbolController::kMaxEndingChars));
    body()->addWidget(m_ending_number_text_field);
    m_number_label = addText(QStringLiteral("(Number that appears in this ending symbol)"), 12);
    m_visual_only_button = addCheckBox(QStringLiteral("Symbol is visual-only (not performed)"), [this] {
        symbol()->ToggleVisualOnly();
        setState(m_visual_only_button, symbol()->IsVisualOnly());
    });
    addLabelControls(QStringLiteral("Item has a text label"), false);
    m_beat_number_label = addText(QString(), 12);

    // The controls for endings are built for every symbol and then hidden for the other kinds. The
    // members are therefore set whatever the symbol, while a symbol that is no ending shows just
    // the hint and the label controls.
    const bool ending = symbol()->IsEnding();
    m_ending_number_text_field->setVisible(ending);
    m_ending_number_text_field->setEnabled(ending);
    m_number_label->setVisible(ending);
    m_visual_only_button->setVisible(ending);
    m_beat_number_label->setVisible(ending);
    if (ending) {
        // Shows the stored text as cut by EndingTextKept, so the field starts with what the ending
        // can hold.
        m_ending_number_text_field->setText(FromW(SymbolController::EndingTextKept(symbol()->EndingText())));
        m_beat_number_label->setText(QStringLiteral("Beat number: %1").arg(symbol()->Beat()));
        setState(m_visual_only_button, symbol()->IsVisualOnly());
    }
    // Every keystroke stores the whole text, as far as the bracket keeps it.
    connect(m_ending_number_text_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        const std::wstring kept = symbol()->SetEndingText(text.toStdWString());
        // The field is rewritten only when the kept text differs, since setText moves the cursor
        // to the end and would disturb typing in the middle of the text.
        if (FromW(kept) != text) {
            // Correcting the field still emits textChanged; the blocker keeps that from listeners
            // of this field.
            const QSignalBlocker blocker(m_ending_number_text_field);
            m_ending_number_text_field->setText(FromW(kept));
        }
    });
}

SymbolController* SymbolInformationPanel::symbol() const { return static_cast<SymbolController*>(controller()); }

// ---- tuplet marking -----------------------------------------------------------------------------

TupletOptionsPanel::TupletOptionsPanel(CantavoCore::Tuplet* tuplet)
    : ItemInformationPanel(std::make_unique<TupletOptionsController>(tuplet),
                           QStringLiteral("Options for this triplet/tuplet"), QSize(400, 300))
{
    // The order matters: the index of a text is the marking number passed to Choose and returned
    // by Selected, so a new text cannot be put in between without changing those numbers.
    const QString texts[4] = {QStringLiteral("Use default bracket type and numbering"),
                              QStringLiteral("Mark with bracket and number"), QStringLiteral("Mark with number only"),
                              QStringLiteral("Do not mark (but is still performed)")};
    for (int marking = 0; marking < 4; ++marking) {
        // The marking is captured by value, so each radio keeps its own number after the loop has
        // moved on.
        m_radios[marking] = addRadio(texts[marking], [this, marking] {
            // Written with this-> because the constructor's parameter has the same name as the
            // accessor and would hide it.
            if (this->tuplet()->Choose(marking))
                switchRadios({m_radios[0], m_radios[1], m_radios[2], m_radios[3]}, m_radios[marking]);
        });
    }
    m_make_default_button = addButton(QStringLiteral("Make the above the default choice for future tuplets."),
                                      [this] { this->tuplet()->MakeDefault(); });
    addText(QStringLiteral("A triplet is a group of notes/rests that all have 2/3 their normal time, so that 3 can "
                           "sound in the time of 2 ordinary notes of the same written value. 'Tuplet' is a more "
                           "general term for any irregular group, such as 5 in the time of 4."),
            12);
    // Selected() is used directly as an index, so it must lie in 0 to 3.
    switchRadios({m_radios[0], m_radios[1], m_radios[2], m_radios[3]}, m_radios[this->tuplet()->Selected()]);
}

TupletOptionsController* TupletOptionsPanel::tuplet() const
{
    return static_cast<TupletOptionsController*>(controller());
}

// ---- tuplet maker -------------------------------------------------------------------------------

TupletInfoPanel::TupletInfoPanel()
    : ItemInformationPanel(nullptr, QStringLiteral("Group the selected notes/rests so that"), QSize(400, 400))
{
    // The starting texts come from the maker's controller, so the fields open with a ready ratio
    // to edit.
    const auto [numerator, denominator] = TupletMakerController::StartTexts();
    auto makeField = [this](const std::wstring& text) {
        auto* field = new QLineEdit(FromW(text), this);
        QFont font = field->font();
        font.setPointSize(20);
        font.setBold(true);
        field->setFont(font);
        // Four characters at most for each side of the ratio; whether they form a number is left
        // to Apply.
        field->setMaxLength(4);
        body()->addWidget(field);
        return field;
    };
    m_numerator_field = makeField(numerator);
    addText(QStringLiteral("will sound in the time normally taken by"), 14);
    m_denominator_field = makeField(denominator);
    addText(QStringLiteral("notes/rests of equivalent notated value."), 14);
    addText(QStringLiteral("For example, if the notated value of the group added up to equal 5 quarter notes, 5/4 "
                           "would mean to play them in the time of 4 quarter notes."),
            12);
    // The action is empty because the box changes nothing by itself; its state is read when Apply
    // is pressed.
    m_no_marking_button =
        addCheckBox(QStringLiteral("Do not mark this group (but it will still sound as grouped)"), [] {});
    m_apply_button = addButton(QStringLiteral("Apply"), [this] { applyTuplet(); });
}

// Passes the raw texts on without checking them here: reading the numbers is the controller's
// part. The selection is not captured when the panel opens, so the call works with what is current
// at the time of the click.
void TupletInfoPanel::applyTuplet()
{
    TupletMakerController::Apply(m_numerator_field->text().toStdWString(),
                                 m_denominator_field->text().toStdWString(), m_no_marking_button->isChecked());
}
