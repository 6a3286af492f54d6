/*
 * Shows the allowed scales as a scrolling column of check boxes and writes each click into the
 * caller's melody description. The list holds the current choice as a bit mask, `m_scales`; a
 * click flips one bit there, the boxes are redrawn from the mask, and the description is then
 * updated and handed to the hub. The outer view only sizes and scrolls the list and forwards calls
 * to it. The list must have its width before it is given a description, because the rows are laid
 * out at that moment.
 */
#include "generation/panels/ScalesView.h"

#include "framework/bridge/BridgeForwards.h"
#include "generation/description/MelodyDescription.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include <iterator>

namespace {

// `bit` is the row's bit in `allowedScales`; it also goes into the check box as its tag, so a
// click can be traced back to its scale.
struct ScaleRow {
    const char* text;
    uint32_t bit;
};

// Top to bottom; the screen order is not the bit order.
constexpr ScaleRow kRows[] = {
    {"Major", 0x1},
    {"Natural minor", 0x4},
    {"Harmonic minor", 0x10},
    {"Melodic minor", 0x20},
    {"Major pentatonic", 0x40},
    {"Minor pentatonic", 0x80},
    {"WholeTone", 0x100},
    {"Octatonic", 0x200},
    {"Dorian", 0x400},
    {"Phrygian", 0x800},
    {"Lydian", 0x1000},
    {"Mixolydian", 0x2000},
    {"Aeolian", 0x8},
    {"Locrian", 0x8000},
    {"Chromatic", 0x4000},
    {"One-note", 0x2},
    {"Arbitrary scale", ScalesList::kArbitraryScale},
    {"Arbitrary fixed pitch set", ScalesList::kArbitraryFixedPitchSet},
};
static_assert(std::size(kRows) == ScalesList::kRowCount);

// Rows are 30 high but only 20 apart, so neighbours overlap by 10. The last of the 18 rows starts
// at 10 + 20 * 17 = 350 and ends at 380, the list's height; another row needs a taller list.
constexpr int kRowSpacing = 20;
constexpr int kRowHeight = 30;
constexpr int kListHeight = 380;

// A missing button or tag gives 0, which toggleButton takes as "not a scale row".
uint32_t BitOf(const QCheckBox* button)
{
    return button ? button->property(ScalesList::kTagProperty).toUInt() : 0;
}

void ShowCheck(QCheckBox* button, bool on)
{
    if (!button)
        return;
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

} // namespace

ScalesList::ScalesList(QWidget* parent) : QWidget(parent) {}

void ScalesList::setMelodyDescription(MelodyDescription* description)
{
    // The description is kept by pointer, not copied, so it must stay alive while the list can be
    // clicked. Null is allowed: the boxes start unchecked and clicks then change only the list.
    m_melody_description = description;
    m_scales = description ? description->allowedScales : 0;
    m_scale_buttons.clear();
    // Taken from the list's present width: 216 in the ideas panel gives rows of 206.
    const float rowWidth = static_cast<float>(width()) - 10.0f;
    for (int i = 0; i < kRowCount; ++i) {
        auto* button = new QCheckBox(QString::fromUtf8(kRows[i].text), this);
        button->setGeometry(10, 10 + kRowSpacing * i, static_cast<int>(rowWidth), kRowHeight);
        button->setProperty(kTagProperty, kRows[i].bit);
        button->setChecked((m_scales & kRows[i].bit) != 0);
        connect(button, &QCheckBox::clicked, this, [this, button] { toggleButton(button); });
        m_scale_buttons.push_back(button);
        if (kRows[i].bit == kArbitraryScale)
            m_arbitrary_scale_button = button;
        else if (kRows[i].bit == kArbitraryFixedPitchSet)
            m_arbitrary_fixed_scale_button = button;
    }
    resize(static_cast<int>(rowWidth), kListHeight);
}

void ScalesList::toggleButton(QCheckBox* button)
{
    const uint32_t bit = BitOf(button);
    if (bit == 0)
        return;
    // The mask decides, not the box's own state: with 0x5 set, a click on "Natural minor" (0x4)
    // leaves 0x1, and the box is then set to match.
    if (m_scales & bit) {
        m_scales &= ~bit;
    } else {
        m_scales |= bit;
        // The two arbitrary rows exclude each other.
        if (bit == kArbitraryFixedPitchSet) {
            m_scales &= ~kArbitraryScale;
            ShowCheck(m_arbitrary_scale_button, false);
        } else if (bit == kArbitraryScale) {
            m_scales &= ~kArbitraryFixedPitchSet;
            ShowCheck(m_arbitrary_fixed_scale_button, false);
        }
    }
    ShowCheck(button, (m_scales & bit) != 0);
    if (!m_melody_description)
        return;
    // The mask is stored before the hand-over so that the hub is given the new choice.
    m_melody_description->allowedScales = m_scales;
    ::SetMelodyDescription(m_melody_description);
}

// Changes only what is shown; the description is not written. The next click starts from this mask
// and stores it with that click's change, including bits that have no row.
void ScalesList::setChosenScales(uint32_t mask)
{
    m_scales = mask;
    for (QCheckBox* button : m_scale_buttons)
        ShowCheck(button, (m_scales & BitOf(button)) != 0);
}

ScalesView::ScalesView(const QRect& frame, QWidget* parent) : QScrollArea(parent), m_list(new ScalesList)
{
    setGeometry(frame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // Gives the list the width that setMelodyDescription reads later. The scroll area takes
    // ownership of the list in setWidget and, not being set to resize it, leaves the list at its
    // own height so that it can scroll.
    m_list->resize(frame.size());
    setWidget(m_list);
}

void ScalesView::setMelodyDescription(MelodyDescription* description) { m_list->setMelodyDescription(description); }

void ScalesView::setChosenScales(uint32_t mask) { m_list->setChosenScales(mask); }
