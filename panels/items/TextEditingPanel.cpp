/*
 * Shows the widgets for editing one text item and leaves the rules to TextEditingController. The
 * toggles change the controller's working copy, and where one choice affects others the panel
 * redraws the group from the controller. The text itself stays in the edit area until applyText
 * hands it over. Both constructors run initContent and then configure, an order they need because
 * configure writes to the widgets initContent makes.
 */
#include "panels/items/TextEditingPanel.h"

#include "core/items/ItemServices.h"
#include "core/items/text/TextItem.h"
#include "panels/items/TextItemView.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/QtAccess.h"
#include "ui/widgets/FontPanel.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"

#include <QCheckBox>
#include <QColor>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Edit text");

} // namespace

TextEditingPanel::TextEditingPanel(CantavoCore::TextItem* item)
    : ItemInformationPanel(std::make_unique<ItemPanels::TextEditingController>(item), kTitle, QSize(kWidth, kHeight),
                           false)
{
    initContent();
    configure();
}

// For a new text. The controller gets only the view's handle; a null view gives a null handle, and
// then Apply can make no item.
TextEditingPanel::TextEditingPanel(TextItemView* view)
    : ItemInformationPanel(std::make_unique<ItemPanels::TextEditingController>(view ? view->handle() : nullptr),
                           kTitle, QSize(kWidth, kHeight), false),
      m_parent_text_view(view)
{
    // The panel holds the new text's view; it goes with the panel.
    if (view) {
        view->hide();
        view->setParent(this);
        view->hide();
        view->setHeldByPanel(true);
    }
    initContent();
    configure();
}

// The font panel is given callbacks that capture this panel, so they must be dropped before it is
// gone.
TextEditingPanel::~TextEditingPanel() { FontPanel::clearTarget(this); }

ItemPanels::TextEditingController* TextEditingPanel::textController() const
{
    return static_cast<ItemPanels::TextEditingController*>(controller());
}

void TextEditingPanel::initContent()
{
    auto help = [this](const char* text) { addText(QString::fromUtf8(text), 12); };
    help("Text items can be dragged to change their position on the page. Note that text items are part of the "
         "'text world' of the staff that is active when you enter the text, and will move if that staff moves. ");
    help("If text is dragged to one of the green 'lyric lines' for a staff it will be treated as lyric text and will "
         "automatically space itself to follow the notes. Syllables in lyric text are separated by spaces or "
         "hyphens. It's best to keep a lyric text item to a easily-handed length - like a couple of lines of "
         "poetry.");
    help("To copy and paste in this window, right-click (or control-click) in the edit area to see the edit menu.");
    m_text_field = new QTextEdit(this);
    m_text_field->setFixedHeight(120);
    m_text_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Pasted formatting is dropped: applyText reads plain text, and the item has a single font.
    m_text_field->setAcceptRichText(false);
    body()->addWidget(m_text_field);
    body()->addWidget(new OSXRectView(QRect(0, 0, kWidth - 40, 1), this));

    // Captured below as a plain pointer, so the controller must live as long as the check boxes
    // that use it.
    ItemPanels::TextEditingController* c = textController();
    m_free_text_button = addCheckBox(QStringLiteral("Treat text as 'free' even if on lyric line"), [c] { c->ToggleFree(); });
    m_choose_font_button = addButton(QStringLiteral("Choose font/size/color"), [this] {
        // Opens on the working font, or on the edit area's font when there is none. 72 is the same
        // resolution the edit area's font is made with.
        QFont shown = m_text_field->font();
        if (const ItemPanels::TextFontRef& font = textController()->font())
            shown = Platform::ToQFont(*font, 72);
        FontPanel::showFor(this, shown, [this](const QFont& font) { changeFont(font); },
                           [this](const QColor& colour) { changeAttributes(colour); });
    });
    auto* row = new QHBoxLayout;
    // Controls added from here go into the row until setColumn(nullptr) sends later ones back to
    // the body.
    setColumn(row);
    m_left_align_button = addCheckBox(QStringLiteral("Left-align in page"), [this] {
        // Turning one alignment on turns the others off in the controller, so all three boxes are
        // redrawn.
        textController()->ToggleLeft();
        showAlignment();
    });
    m_center_align_button = addCheckBox(QStringLiteral("Center in page"), [this] {
        textController()->ToggleCentred();
        showAlignment();
    });
    m_right_align_button = addCheckBox(QStringLiteral("Right-align in page"), [this] {
        textController()->ToggleRight();
        showAlignment();
    });
    setColumn(nullptr);
    body()->addLayout(row);
    m_invisible_button = addCheckBox(
        QStringLiteral("Text is invisible (in a Tirelo Cantavo activity it will become visible after evaluation)"),
        [c] { c->ToggleInvisible(); });
    m_follow_all_tracks_button =
        addRadio(QStringLiteral("If on lyric line, text follows notes of associated staff regardless of voice number"),
                 [this] {
                     textController()->FollowAll();
                     showVoice();
                 });
    auto* voiceRow = new QHBoxLayout;
    setColumn(voiceRow);
    m_follow_one_track_button = addRadio(QString(), [this] {
        textController()->FollowOne();
        showVoice();
    });
    m_track_stepper = new QSpinBox(this);
    // 0 is in the range because showVoice puts it here when the text follows all voices. Stepping
    // down from 1 does not choose that: StepVoice turns 0 into 1 and showVoice puts the 1 back.
    m_track_stepper->setRange(0, 8);
    m_track_stepper->setWrapping(false);
    m_track_stepper->setFixedWidth(60);
    voiceRow->addWidget(m_track_stepper);
    voiceRow->addStretch(1);
    setColumn(nullptr);
    body()->addLayout(voiceRow);
    connect(m_track_stepper, &QSpinBox::valueChanged, this, [this](int value) {
        textController()->StepVoice(value);
        showVoice();
    });
    m_apply_changes_button = addButton(QStringLiteral("Apply changes"), [this] { applyText(); });
}

void TextEditingPanel::configure()
{
    ItemPanels::TextEditingController* c = textController();
    c->Configure();
    m_text_field->setPlainText(QString::fromStdWString(c->text()));
    if (c->font())
        m_text_field->setFont(Platform::ToQFont(*c->font(), 72));
    setState(m_free_text_button, c->free());
    setState(m_invisible_button, c->invisible());
    showAlignment();
    showVoice();
}

void TextEditingPanel::showAlignment()
{
    ItemPanels::TextEditingController* c = textController();
    setState(m_left_align_button, c->left());
    setState(m_center_align_button, c->centred());
    setState(m_right_align_button, c->right());
}

void TextEditingPanel::showVoice()
{
    ItemPanels::TextEditingController* c = textController();
    switchRadios({m_follow_all_tracks_button, m_follow_one_track_button},
                 c->followsAll() ? m_follow_all_tracks_button : m_follow_one_track_button);
    m_follow_one_track_button->setText(QString::fromStdWString(c->oneVoiceTitle()));
    // Needed when all voices are chosen. Setting 0 over, say, 3 would otherwise emit valueChanged,
    // StepVoice would turn the 0 into 1, and the choice would flip to one voice.
    const QSignalBlocker blocker(m_track_stepper);
    m_track_stepper->setValue(c->voice());
}

void TextEditingPanel::applyText()
{
    // The text goes over untrimmed; the controller trims its own copy, so the edit area keeps the
    // spaces as typed.
    textController()->Apply(m_text_field->toPlainText().toStdWString());
}

void TextEditingPanel::changeFont(const QFont& font)
{
    // pointSizeF is -1 for a font sized in pixels; 12 points is used then.
    const double size = font.pointSizeF() > 0 ? font.pointSizeF() : 12;
    ItemPanels::TextFontRef chosen = CantavoCore::ItemServices::NamedFont(font.family().toStdString(), size);
    if (!chosen)
        chosen = CantavoCore::ItemServices::SystemFont(size);
    // The edit area changes only if the controller took the font, which it refuses once it is
    // detached.
    if (textController()->ChangeFont(chosen))
        m_text_field->setFont(Platform::ToQFont(*chosen, 72));
}

void TextEditingPanel::changeAttributes(const QColor& colour)
{
    // The item has no colour: the pick shows in the edit area only.
    QPalette palette = m_text_field->palette();
    // Only the text role of the copied palette changes; the controller is not told, so applyText
    // does not carry the colour.
    palette.setColor(QPalette::Text, colour);
    m_text_field->setPalette(palette);
}
