/*
 * Lets the user edit a private working copy of an activity's counterpoint style, and writes it
 * back only on Finished. The radios replace the rule words of the copy with a preset, and the
 * family buttons open panels that are handed the same copy. commitFamily takes one family's words
 * back into it and then works out again which radio to light. Every way of closing the editor also
 * closes its panels, and the activity is reached through a token, so it may go away while the
 * editor is open.
 */
#include "counterpoint/ui/CounterpointStyleEditor.h"

#include "activity/engine/Activity.h"
#include "counterpoint/ui/StyleFamilyView.h"
#include "ui/widgets/FloatingPanels.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

using CantavoCore::CounterpointPreset;
using CantavoCore::CounterpointStyle;

namespace {

// The radios' presets, in the order the working style is tested against them.
constexpr std::pair<CounterpointStyleEditor::Radio, CounterpointPreset> kPresetOrder[] = {
    {CounterpointStyleEditor::kPalestrina, CounterpointPreset::kPalestrina},
    {CounterpointStyleEditor::kBachVocal, CounterpointPreset::kBachVocal},
    {CounterpointStyleEditor::kBachInstrumental, CounterpointPreset::kBachInstrumental},
    {CounterpointStyleEditor::kFirst, CounterpointPreset::kFirstSpecies},
    {CounterpointStyleEditor::kSecond, CounterpointPreset::kSecondSpecies},
    {CounterpointStyleEditor::kThird, CounterpointPreset::kThirdSpecies},
    {CounterpointStyleEditor::kFourth, CounterpointPreset::kFourthSpecies},
    {CounterpointStyleEditor::kFifth, CounterpointPreset::kFifthSpecies},
};

// The families in the order of the editor's buttons.
const std::vector<const StyleFamily*>& Families()
{
    // Built on first use and kept for the whole run, so the button handlers can hold on to the
    // family pointers. familyPanel compares families by address, which needs each family to be one
    // lasting object.
    static const std::vector<const StyleFamily*> families = {&MelodicStyleFamily(), &RhythmicStyleFamily(),
                                                             &IndependenceStyleFamily(), &DissonanceStyleFamily(),
                                                             &HarmonicStyleFamily()};
    return families;
}

// The editor and family panels hide the title bar's buttons; window managers
// may show them anyway, and a close then counts as Cancel.
void HideTitleButtons(QWidget* panel)
{
    // Changing the window flags hides a widget in Qt, so it must be shown again afterwards, even
    // when it was already on screen.
    panel->setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    panel->show();
}

// A point of the layout is a pixel, as in the family panels: so is a point
// of the text, which in points would outgrow its frame.
QLabel* AddLabel(QWidget* parent, const char* text, QRect frame, int size, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(size);
    label->setFont(font);
    label->setAlignment(alignment | Qt::AlignTop);
    // Frames taller than one text line wrap: the 45-pixel paragraphs do, the 20-pixel title and
    // the 25-pixel hint do not.
    label->setWordWrap(frame.height() > 25);
    label->setGeometry(frame);
    return label;
}

void AddSeparator(QWidget* parent, int top, int width)
{
    auto* line = new QFrame(parent);
    line->setGeometry(0, top, width, 1);
    line->setStyleSheet("background-color: grey");
}

} // namespace

// Keeps the activity's token instead of the bare pointer, because the activity is needed again
// only in finished(). With a null activity the working style has every switch off, which matches
// no preset, so Custom is lit.
CounterpointStyleEditor::CounterpointStyleEditor(CantavoCore::Activity* activity)
    : m_token(activity ? activity->Token() : std::weak_ptr<CantavoCore::ActivityToken>()),
      m_working(std::make_unique<CounterpointStyle>())
{
    if (activity)
        *m_working = *activity->GetCounterpointStyle();
    constexpr int W = kWidth;
    constexpr int H = kHeight;
    // Three lines of the 12-pixel text; the family buttons below still end
    // above Cancel and Finished.
    constexpr int kWrappedHeight = 45;
    // The layout is fixed and runs downwards through top. The family buttons start at 305 and step
    // by 30, so the fifth ends at 425 + 25 = 450, which has to stay above the bottom row at H -
    // 40. Adding height anywhere above moves them all.
    setFixedSize(W, H);
    setWindowTitle("Counterpoint Style");
    int top = 10;
    AddLabel(this, "Counterpoint Style Choices", QRect(10, top, W - 20, 20), 16, Qt::AlignHCenter);
    top += 30;
    AddLabel(this,
             "Principles of counterpoint are represented below both as separate rules and as style sets that "
             "automatically select certain of the rules. If desired you can use a style set as the starting point "
             "for a custom style.",
             QRect(10, top, W - 20, kWrappedHeight), 12, Qt::AlignLeft);
    top += kWrappedHeight;
    AddLabel(this,
             "Control over each of these rules allows you to specify conditions for either modal or tonal "
             "counterpoint, both free and in species. The rules will be applied to all staves whose sound is "
             "'on'; silent staves will be ignored.",
             QRect(10, top, W - 20, kWrappedHeight), 12, Qt::AlignLeft);
    top += kWrappedHeight;
    AddSeparator(this, top, W);
    top += 10;
    AddLabel(this, "Free counterpoint styles:", QRect(10, top, W - 20, 40), 12, Qt::AlignHCenter);
    top += 30;
    const auto addRadio = [this](Radio which, const char* text, QRect frame) {
        auto* radio = new QRadioButton(text, this);
        QFont font = radio->font();
        font.setPixelSize(12);
        radio->setFont(font);
        // Radios with the same parent are exclusive by default, and Qt then refuses to uncheck the
        // lit one. With that off, a click flips the radio, which choseRadio relies on to tell
        // whether it was lit, and the code itself keeps a single radio on.
        radio->setAutoExclusive(false);
        radio->setGeometry(frame);
        // Qt emits clicked for user clicks but not for setChecked, so lighting a radio from code
        // does not start choseRadio.
        connect(radio, &QRadioButton::clicked, this, [this, which] { choseRadio(which); });
        m_radios[which] = radio;
    };
    addRadio(kPalestrina, "Palestrina", QRect(W / 16, top, 11 * W / 64 + 10, 25));
    addRadio(kBachVocal, "Bach vocal", QRect(19 * W / 64, top, 11 * W / 64 + 10, 25));
    // The longest label reaches to the next radio.
    addRadio(kBachInstrumental, "Bach instrumental", QRect(34 * W / 64 + 10, top, 15 * W / 64 - 10, 25));
    addRadio(kCustom, "Custom style", QRect(49 * W / 64, top, 11 * W / 64 + 10, 25));
    top += 30;
    AddLabel(this, "Species counterpoint styles:", QRect(10, top, W - 20, 40), 12, Qt::AlignHCenter);
    top += 30;
    const char* species[] = {"1st Species", "2nd Species", "3rd Species", "4th Species", "5th Species"};
    // Needs kFirst to kFifth to be consecutive. Each radio is 10 pixels narrower than its step of
    // 3 * W / 16, which leaves a gap between neighbours.
    for (int i = 0; i < 5; ++i)
        addRadio(static_cast<Radio>(kFirst + i), species[i], QRect((1 + 3 * i) * W / 16, top, 3 * W / 16 - 10, 25));
    top += 35;
    AddSeparator(this, top, W);
    top += 10;
    AddLabel(this, "Click the below buttons to change or view rules for the current style", QRect(0, top, W, 25), 12,
             Qt::AlignHCenter);
    top += 30;
    for (const StyleFamily* family : Families()) {
        auto* button = new QPushButton(family->buttonTitle, this);
        button->setGeometry(30, top, W - 60, 25);
        connect(button, &QPushButton::clicked, this, [this, family] { openFamily(*family); });
        m_family_buttons.push_back(button);
        top += 30;
    }
    auto* cancelButton = new QPushButton("Cancel", this);
    cancelButton->setGeometry(10, H - 40, W / 2 - 20, 25);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    auto* finishedButton = new QPushButton("Finished", this);
    finishedButton->setGeometry(W / 2 + 10, H - 40, W / 2 - 20, 25);
    connect(finishedButton, &QPushButton::clicked, this, [this] { finished(); });
    // Must come after all radios exist, since it goes through every entry of m_radios.
    adjustButtonsForStyle();
}

CounterpointStyleEditor::~CounterpointStyleEditor() { closeFamilyPanels(); }

// Lights the radio of the preset whose ten words all equal the working style's. A single differing
// bit in any word leaves Custom lit.
void CounterpointStyleEditor::adjustButtonsForStyle()
{
    Radio shown = kCustom;
    for (auto [radio, preset] : kPresetOrder)
        if (m_working->IsPreset(preset)) {
            shown = radio;
            break;
        }
    for (int i = 0; i < kRadioCount; ++i) {
        const QSignalBlocker blocker(m_radios[i]);
        m_radios[i]->setChecked(i == shown);
    }
}

void CounterpointStyleEditor::choseRadio(Radio radio)
{
    const bool wasOn = !m_radios[radio]->isChecked(); // a click turns a lone radio off only when it was on
    // Also turns the clicked radio back on when the click has just switched it off.
    for (int i = 0; i < kRadioCount; ++i) {
        const QSignalBlocker blocker(m_radios[i]);
        m_radios[i]->setChecked(i == radio);
    }
    // The radios are not worked out from the style here: right after the Palestrina rules are
    // loaded, adjustButtonsForStyle would light Palestrina instead of Custom.
    if (radio == kCustom) {
        // Custom starts from Palestrina, but a second click keeps the rules built.
        if (!wasOn)
            m_working->SetPalestrinaStyle();
    } else {
        for (auto [which, preset] : kPresetOrder)
            if (which == radio)
                m_working->SetPreset(preset);
    }
    refreshFamilyPanels();
}

// Gives null both for a family not opened yet and for one whose panel is gone, as an entry can
// outlast its panel.
StyleFamilyPanel* CounterpointStyleEditor::familyPanel(const StyleFamily& family) const
{
    for (const auto& [known, panel] : m_family_panels)
        if (known == &family)
            return panel.data();
    return nullptr;
}

StyleFamilyPanel* CounterpointStyleEditor::openFamily(const StyleFamily& family)
{
    StyleFamilyPanel* panel = familyPanel(family);
    if (!panel) {
        panel = new StyleFamilyPanel(family, this);
        // Drops the entry left by an earlier panel of this family, so the list keeps one entry per
        // family and the lookup cannot stop at a dead one.
        std::erase_if(m_family_panels, [&family](const auto& entry) { return entry.first == &family; });
        m_family_panels.emplace_back(&family, panel);
        FloatingPanels::ShowAt(panel, family.panelKind, this,
                               QRectF(200, -350, StyleFamilyPanel::kWidth, StyleFamilyPanel::kHeight));
        HideTitleButtons(panel);
    } else {
        panel->show();
        panel->raise();
        panel->activateWindow();
    }
    // Done for new and already open panels alike, so a click on the family button always hands
    // over the current working rules.
    panel->view()->setTargetStyle(m_working.get());
    return panel;
}

void CounterpointStyleEditor::commitFamily(const StyleFamily& family, const CounterpointStyle& style)
{
    // Only the words listed by the family are taken. The rest of the given style is ignored, so
    // rules changed elsewhere in the working copy survive.
    for (int word : family.words)
        m_working->ruleWords[word] = style.ruleWords[word];
    adjustButtonsForStyle();
}

void CounterpointStyleEditor::refreshFamilyPanels()
{
    for (const auto& [family, panel] : m_family_panels)
        if (panel)
            panel->view()->setTargetStyle(m_working.get());
}

void CounterpointStyleEditor::closeFamilyPanels()
{
    // Closed panels are deleted, so none writes into this editor afterwards.
    auto panels = std::move(m_family_panels);
    // The list is emptied before any panel closes, so a call that comes back here meanwhile finds
    // nothing to do and the loop's own list cannot change under it.
    m_family_panels.clear();
    for (auto& [family, panel] : panels)
        if (panel)
            panel->close();
}

// Nothing is written to the activity; closeEvent takes care of the panels.
void CounterpointStyleEditor::cancel() { close(); }

void CounterpointStyleEditor::finished()
{
    // Panels go first, so none can change the working copy once it has been written. If the
    // activity no longer exists, the edits are dropped. The assignment keeps the owner of the
    // activity's style.
    closeFamilyPanels();
    if (CantavoCore::Activity* activity = CantavoCore::LiveActivity(m_token))
        *activity->GetCounterpointStyle() = *m_working;
    close();
}

void CounterpointStyleEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CounterpointStyleEditor::closeEvent(QCloseEvent* event)
{
    // Covers Cancel, Escape and a close by the window manager. After Finished the list is already
    // empty, so this does nothing.
    closeFamilyPanels();
    QWidget::closeEvent(event);
}

// Makes a new editor on every call, without looking for one already open. The title buttons are
// hidden last, since that changes the window's flags and shows it again.
CounterpointStyleEditor* OpenCounterpointStyleEditor(CantavoCore::Activity* activity, QWidget* near)
{
    auto* editor = new CounterpointStyleEditor(activity);
    FloatingPanels::ShowAt(editor, CounterpointStyleEditor::kPanelKind, near,
                           QRectF(200, -350, CounterpointStyleEditor::kWidth, CounterpointStyleEditor::kHeight));
    HideTitleButtons(editor);
    return editor;
}
