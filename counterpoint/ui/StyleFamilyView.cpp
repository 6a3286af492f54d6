/*
 * Turns a style family's table into a scrolling panel of buttons that edit a private copy of a
 * style. The view's constructor lays the entries out from top to bottom and keeps one button slot
 * per entry, so an index serves both lists. Loading a style refreshes every button from the rule
 * words; a click changes the words first and then the buttons that depend on them. Button states
 * are set with signals blocked, so these updates never count as clicks. The editor receives the
 * edited copy only when the panel is finished with OK.
 */
#include "counterpoint/ui/StyleFamilyView.h"

#include "counterpoint/ui/CounterpointStyleEditor.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>

#include <algorithm>

using CantavoCore::CounterpointStyle;

namespace {

// The cast drops the fraction: a factor of 0.125 at a width of 500 gives 62.5 and so 62.
int Scaled(double factor, double offset, int width) { return static_cast<int>(factor * width + offset); }

// The 13-point system font of the heading and labels: a point of the
// panel's layout is a pixel.
void SetLabelFont(QLabel* label)
{
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
}

// The blocker keeps listeners from hearing of a change made by the program; it ends with the
// function, so user clicks get through again.
void ShowState(QAbstractButton* button, bool on)
{
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

} // namespace

StyleFamilyView::StyleFamilyView(const StyleFamily& family, int width, QWidget* parent)
    : QWidget(parent), m_family(family), m_buttons(family.entries.size(), nullptr)
{
    // Clear words match the new buttons, which start unchecked, until a style is set.
    std::fill(std::begin(m_style.ruleWords), std::end(m_style.ruleWords), 0u);
    int groupTop = m_current_top;
    int lastRow = 1;
    for (size_t i = 0; i < family.entries.size(); ++i) {
        const StyleFamilyEntry& entry = family.entries[i];
        const int x = Scaled(entry.xFactor, entry.xOffset, width);
        const int w = Scaled(entry.widthFactor, entry.widthOffset, width);
        const int y = groupTop + (entry.row - 1) * 25;
        switch (entry.kind) {
        case StyleFamilyEntry::Kind::kBox:
        case StyleFamilyEntry::Kind::kRadio: {
            QAbstractButton* button = entry.kind == StyleFamilyEntry::Kind::kBox
                                          ? static_cast<QAbstractButton*>(new QCheckBox(entry.label, this))
                                          : new QRadioButton(entry.label, this);
            button->setCheckable(true);
            // Qt makes radio buttons under one parent exclusive by default and then refuses to
            // uncheck the chosen one through setChecked. The view handles exclusion itself, run by
            // run, so this must be off.
            if (auto* radio = qobject_cast<QRadioButton*>(button))
                radio->setAutoExclusive(false);
            button->setGeometry(x, y, w, 25);
            connect(button, &QAbstractButton::clicked, this, [this, i] { clicked(i); });
            m_buttons[i] = button;
            lastRow = entry.row;
            break;
        }
        case StyleFamilyEntry::Kind::kLabel: {
            auto* label = new QLabel(entry.label, this);
            SetLabelFont(label);
            label->setGeometry(x, y, w, 20);
            lastRow = entry.row;
            break;
        }
        case StyleFamilyEntry::Kind::kSeparator:
        case StyleFamilyEntry::Kind::kGap: {
            // Rows are 25 apart and lastRow is that of the latest box or label, so row 3 with an
            // advance of 30 gives 50 + 30 = 80 below the group's top.
            m_current_top = groupTop + (lastRow - 1) * 25 + entry.advance;
            if (entry.kind == StyleFamilyEntry::Kind::kSeparator) {
                auto* line = new QFrame(this);
                line->setGeometry(0, m_current_top, width, 1);
                line->setStyleSheet("background-color: grey");
                m_current_top += 10;
            }
            groupTop = m_current_top;
            lastRow = 1;
            break;
        }
        case StyleFamilyEntry::Kind::kEnd:
            m_current_top = groupTop + (lastRow - 1) * 25 + entry.advance;
            break;
        }
    }
    setFixedSize(width, m_current_top + 100);
}

// An entry without a bit has a negative word and counts as not set; the test must come first, as
// the word is used as an index.
bool StyleFamilyView::bitSet(StyleBit bit) const
{
    return bit.word >= 0 && (m_style.ruleWords[bit.word] & (1u << bit.bit)) != 0;
}

void StyleFamilyView::setBit(StyleBit bit, bool on)
{
    if (bit.word < 0)
        return;
    if (on)
        m_style.ruleWords[bit.word] |= 1u << bit.bit;
    else
        m_style.ruleWords[bit.word] &= ~(1u << bit.bit);
}

// Sets the buttons to `on` directly, without asking shownOn, so the caller must already have
// changed the bit.
void StyleFamilyView::showBit(StyleBit bit, bool on)
{
    for (size_t i = 0; i < m_family.entries.size(); ++i)
        if (m_buttons[i] && m_family.entries[i].bit == bit)
            ShowState(m_buttons[i], on);
}

bool StyleFamilyView::anySet(const std::vector<StyleBit>& bits) const
{
    return std::any_of(bits.begin(), bits.end(), [this](StyleBit bit) { return bitSet(bit); });
}

// A box may show off while its bit is set. An empty shownWhile puts no condition on it; otherwise
// one set bit in that list is enough, and one set bit in shownUnless hides it.
bool StyleFamilyView::shownOn(const StyleFamilyEntry& entry) const
{
    return bitSet(entry.bit) && (entry.shownWhile.empty() || anySet(entry.shownWhile)) && !anySet(entry.shownUnless);
}

// The boxes whose showing depends on `bit` through `condition` show their bits again.
void StyleFamilyView::showDependents(StyleBit bit, const std::vector<StyleBit> StyleFamilyEntry::*condition)
{
    for (size_t i = 0; i < m_family.entries.size(); ++i) {
        const std::vector<StyleBit>& bits = m_family.entries[i].*condition;
        if (m_buttons[i] && std::find(bits.begin(), bits.end(), bit) != bits.end())
            ShowState(m_buttons[i], shownOn(m_family.entries[i]));
    }
}

// A rule just switched on shows the boxes that follow it from their bits.
void StyleFamilyView::showFollowers(StyleBit rule)
{
    showDependents(rule, &StyleFamilyEntry::shownWhile);
    showDependents(rule, &StyleFamilyEntry::shownUnless);
}

// Works on a copy, so the caller's style stays unchanged while the user clicks. On null the
// current copy is kept and just shown again.
void StyleFamilyView::setTargetStyle(const CounterpointStyle* target)
{
    if (target)
        m_style = *target;
    adjustButtonsForStyle();
}

void StyleFamilyView::adjustButtonsForStyle()
{
    const auto& entries = m_family.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!m_buttons[i])
            continue;
        if (entries[i].kind != StyleFamilyEntry::Kind::kRadio) {
            ShowState(m_buttons[i], shownOn(entries[i]));
            continue;
        }
        // A run of radios shows the first whose bit is set, else the one without a bit.
        size_t end = i;
        // For the tessitura run, with Tenth and Twelfth both set, the first loop below chooses
        // Tenth. With no bit set, the second chooses Unlimited. If neither finds one, chosen stays
        // at end and all the radios go off.
        while (end < entries.size() && entries[end].kind == StyleFamilyEntry::Kind::kRadio)
            ++end;
        size_t chosen = end;
        for (size_t r = i; r < end && chosen == end; ++r)
            if (bitSet(entries[r].bit))
                chosen = r;
        for (size_t r = i; r < end && chosen == end; ++r)
            if (entries[r].bit.word < 0)
                chosen = r;
        for (size_t r = i; r < end; ++r)
            ShowState(m_buttons[r], r == chosen);
        // The loop's own increment then moves to the entry after the run.
        i = end - 1;
    }
}

void StyleFamilyView::clicked(size_t index)
{
    const StyleFamilyEntry& entry = m_family.entries[index];
    QAbstractButton* button = m_buttons[index];
    if (!button)
        return;
    // A click never turns a radio off.
    if (entry.kind == StyleFamilyEntry::Kind::kRadio)
        ShowState(button, true);
    // Qt has already toggled the button when it reports the click, so this is the new state.
    const bool on = button->isChecked();
    setBit(entry.bit, on);
    if (!on) {
        // A box it hid may show again; the exceptions of a rule switched off keep showing.
        showDependents(entry.bit, &StyleFamilyEntry::shownUnless);
        return;
    }
    // Done before alsoSetsUnless is tested, so a bit cleared here no longer holds the rules back.
    for (StyleBit other : entry.excludes) {
        setBit(other, false);
        showBit(other, false);
    }
    if (entry.kind == StyleFamilyEntry::Kind::kRadio) {
        // The other radios of its run go off.
        size_t first = index;
        while (first > 0 && m_family.entries[first - 1].kind == StyleFamilyEntry::Kind::kRadio)
            --first;
        for (size_t r = first; r < m_family.entries.size() && m_family.entries[r].kind == StyleFamilyEntry::Kind::kRadio;
             ++r)
            ShowState(m_buttons[r], r == index);
    }
    const std::vector<StyleBit> none;
    const std::vector<StyleBit>& rules = anySet(entry.alsoSetsUnless) ? none : entry.alsoSets;
    for (StyleBit rule : rules) {
        setBit(rule, true);
        showBit(rule, true);
    }
    // Runs after all the bits are set, as shownOn reads them. Clicking "Allow ascending m6" with
    // its rule off sets the rule, and a stored "Allow ascending M6" then shows again too.
    showFollowers(entry.bit);
    for (StyleBit rule : rules)
        showFollowers(rule);
    // The clicked button ends up on even if its own showing condition fails, as for "Allow more if
    // values are a beat or more" with no limit set.
    ShowState(button, true);
}

StyleFamilyPanel::StyleFamilyPanel(const StyleFamily& family, CounterpointStyleEditor* editor)
    : m_editor(editor)
{
    setFixedSize(kWidth, kHeight);
    setWindowTitle(family.buttonTitle);
    m_heading = new QLabel(family.heading, this);
    SetLabelFont(m_heading);
    m_heading->setGeometry(10, 10, kWidth - 20, 20);
    m_scroll = new QScrollArea(this);
    m_scroll->setGeometry(0, 40, kWidth, kHeight - 80);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget makes the scroll area its owner.
    m_view = new StyleFamilyView(family, kWidth, nullptr);
    m_scroll->setWidget(m_view);
    auto* cancelButton = new QPushButton("Cancel", this);
    cancelButton->setGeometry(10, kHeight - 30, kWidth / 2 - 20, 25);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    auto* okButton = new QPushButton("OK", this);
    okButton->setGeometry(kWidth / 2 + 10, kHeight - 30, kWidth / 2 - 20, 25);
    connect(okButton, &QPushButton::clicked, this, [this] { finished(); });
}

void StyleFamilyPanel::cancel() { close(); }

// Without an editor the edits go nowhere and the panel just closes.
void StyleFamilyPanel::finished()
{
    if (m_editor)
        m_editor->commitFamily(m_view->family(), m_view->getStyle());
    close();
}

void StyleFamilyPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}
