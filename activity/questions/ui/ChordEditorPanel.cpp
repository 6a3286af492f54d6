/*
 * Lets the user edit the chord choices of an activity: a scrolling list with one row per choice,
 * and below it the controls for the choice whose options were opened. Opening a row loads its
 * entry into the controls, and later clicks and finished text edits are written back into that
 * entry. The activity is held by token and the entry by index, both looked up again at each use,
 * since either may go while the panel is open. Rows report clicks to the content view, which keeps
 * the shown index in step with removals and tells the parent editor of changes. The controls are
 * built when the activity is set, so that call comes before the others.
 */
#include "activity/questions/ui/ChordEditorPanel.h"

#include "activity/engine/Activity.h"
#include "activity/questions/ui/ActivityPanels.h"
#include "core/music/ChordArithmetic.h"
#include "core/music/ChordEntry.h"
#include "core/music/PitchNames.h"
#include "framework/strings/LocalizedLists.h"
#include "framework/text/UniString.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"
#include "ui/widgets/SelectMarker.h"
#include "ui/widgets/ViewTag.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>

#include <algorithm>
#include <cstddef>

using CantavoCore::ChordEntry;

namespace {

// Row i starts at 30 * i; the widgets and the divider must fit within this height.
constexpr int kRowHeight = 30;
// Sets apart two widgets of one class in the same row. In row 3 the type label is tagged 3 and the
// name label 1003; the Options and Remove buttons are told apart the same way. The lookups by tag
// rely on there being fewer than 1000 rows.
constexpr int kNameTagOffset = 1000;
// The longest display name stored, in UTF-16 units, which is what QString::left counts.
constexpr size_t kNameCharacters = 31;

// Vertical centring is added here, so callers pass only the horizontal alignment.
NSLabel* MakeLabel(const QRect& frame, const QString& text, Qt::Alignment alignment, QWidget* parent,
                   double size = 12)
{
    auto* label = new NSLabel(frame, parent);
    label->setFontSize(size);
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setText(text);
    return label;
}

QPushButton* MakePush(const QRect& frame, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setGeometry(frame);
    // An auto-default button in a dialog can be pressed by Return typed in a text field; this
    // rules that out.
    button->setAutoDefault(false);
    return button;
}

void Divider(const QRect& frame, QWidget* parent)
{
    auto* line = new OSXRectView(frame, parent);
    line->setColor(OSXRectView::kGrey);
}

// The quality name of a chord type from list 800; empty outside 1 to 72.
QString ChordTypeName(int32_t type)
{
    if (type < 1 || type > 72)
        return QString();
    return QString::fromStdWString(GetLocalizedListString(800, type));
}

// Reads up to the first zero or the end of the array, whichever comes first, so a name that fills
// the array with no terminator is still read within bounds.
QString DisplayName(const ChordEntry& entry)
{
    size_t length = 0;
    while (length < std::size(entry.displayName) && entry.displayName[length] != 0)
        ++length;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(entry.displayName), static_cast<qsizetype>(length));
}

// The text is cut before it is converted, and the array's size goes along as the limit for the
// write.
void SetDisplayName(ChordEntry& entry, const QString& text)
{
    WStringToUTF16Field(entry.displayName, text.left(kNameCharacters).toStdWString(),
                        static_cast<int32_t>(std::size(entry.displayName)));
}

// Blocks the button's signals while code sets its state, so loading an entry is not taken for a
// choice by the user. The blocker restores the signals when it leaves scope.
void SetChecked(QAbstractButton* button, bool on)
{
    const QSignalBlocker quiet(button);
    button->setChecked(on);
}

} // namespace

// ---- the parent editor --------------------------------------------------------------------------

LevelEditorView::~LevelEditorView() = default;

// The editor owns the panel: resetting the pointer destroys an earlier panel, and the returned
// pointer is only borrowed, good until the panel is closed or opened anew. The parent is set
// before the activity, so the content can already report to the editor when its controls come up.
ChordEditorPanel* LevelEditorView::openChordChoices(CantavoCore::Activity* activity)
{
    auto* panel = new ChordEditorPanel(QSize(kPanelWidth, kPanelHeight));
    m_panel.reset(panel);
    ActivityPanels::Float(panel, nullptr, false);
    panel->setParentView(this);
    panel->setCurrentActivity(activity);
    panel->show();
    panel->raise();
    return panel;
}

// The cast relies on m_panel holding what openChordChoices put there; the result is null once the
// panel has been closed.
ChordEditorPanel* LevelEditorView::chordChoicesPanel() const { return static_cast<ChordEditorPanel*>(m_panel.get()); }

void LevelEditorView::closeChordChoices()
{
    // "Finished" is what asks: the panel goes once its click is over.
    if (QWidget* panel = m_panel.release()) {
        // Ownership has already been given up, so a second call finds null and does nothing.
        // Hiding comes first because the deletion waits for the event loop, and deleting at once
        // would destroy the button whose click is still being handled.
        panel->hide();
        panel->deleteLater();
    }
}

// ---- the rows -----------------------------------------------------------------------------------

ChordListView::ChordListView(const QRect& frame, ChordChoicesView* parentEditor, QWidget* parent)
    : QWidget(parent), m_parent_editor(parentEditor)
{
    setGeometry(frame);
}

// A null activity gives an empty token, and the list is then built with no rows.
void ChordListView::setCurrentActivity(CantavoCore::Activity* activity)
{
    m_current_activity = activity ? activity->Token() : std::weak_ptr<CantavoCore::ActivityToken>();
    formChordButtonList();
}

// Builds the rows afresh from the activity's choices. Tags and captured indices are positions in
// that list, so they hold only until a choice is removed, and then the rows must be rebuilt. As it
// deletes the row buttons, it must not run inside one of their clicks.
void ChordListView::formChordButtonList()
{
    // The search returns a list of its own, so deleting while looping over it does not disturb the
    // loop. Only direct children are taken: a grandchild dies with its parent and would leave a
    // dangling pointer in the list.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    CantavoCore::Activity* activity = CantavoCore::LiveActivity(m_current_activity);
    const int n = activity ? static_cast<int>(activity->playBar.chordChoices.size()) : 0;
    const int wl = width();
    for (int i = 0; i < n; ++i) {
        const ChordEntry& entry = *activity->playBar.chordChoices[static_cast<size_t>(i)];
        const int y = kRowHeight * i;
        auto* marker = new SelectMarker(QRect(5, y + 3, 20, 25), this);
        marker->setTag(i);
        NSLabel* type = MakeLabel(QRect(30, y + 3, wl / 4 - 20, 25), ChordTypeName(entry.chordType), Qt::AlignLeft, this);
        ViewTag::Set(type, i);
        NSLabel* name = MakeLabel(QRect(wl / 4 + 10, y + 3, wl / 4 - 20, 25), DisplayName(entry), Qt::AlignLeft, this);
        ViewTag::Set(name, i + kNameTagOffset);
        QPushButton* options = MakePush(QRect(wl / 2, y, wl / 4 - 10, 25), QStringLiteral("Options"), this);
        ViewTag::Set(options, i);
        connect(options, &QPushButton::clicked, this, [this, i] { showChordOptions(i); });
        QPushButton* remove = MakePush(QRect(3 * wl / 4, y, wl / 4 - 10, 25), QStringLiteral("Remove"), this);
        ViewTag::Set(remove, i + kNameTagOffset);
        connect(remove, &QPushButton::clicked, this, [this, i] { removeChord(i); });
        Divider(QRect(0, y + 27, wl, 1), this);
        // Widgets added to a parent that is already visible stay hidden until shown, which is the
        // case when the rows are rebuilt in an open panel.
        for (QWidget* made : std::initializer_list<QWidget*>{marker, type, name, options, remove})
            made->show();
    }
    // The scroll area does not resize its widget, so this height sets the scroll range. Three rows
    // give 190, which fits the 200 high area; four give 220 and scroll.
    resize(wl, kRowHeight * n + 100);
}

void ChordListView::showChordOptions(int32_t index)
{
    if (m_parent_editor)
        m_parent_editor->showChordOptions(index);
}

void ChordListView::removeChord(int32_t index)
{
    CantavoCore::Activity* activity = CantavoCore::LiveActivity(m_current_activity);
    if (!activity)
        return;
    // The entry goes first, then the rebuild is queued, then the content view is told. It is told
    // at once, not with the rebuild, so its index is right before another event can use it. The
    // queued call has this view as context and is dropped if the view is destroyed first.
    activity->RemoveChordChoice(index);
    // The rows go with the click that removed one: rebuilt once it is over.
    QMetaObject::invokeMethod(this, [this] { formChordButtonList(); }, Qt::QueuedConnection);
    if (m_parent_editor)
        m_parent_editor->chordRemoved(index);
}

// Found by tag rather than kept in a member, so no pointer goes stale when the rows are rebuilt.
// Null when there is no such row, which callers must test.
NSLabel* ChordListView::getIndexedChordNameLabel(int32_t i) const
{
    for (NSLabel* label : findChildren<NSLabel*>(Qt::FindDirectChildrenOnly))
        if (ViewTag::Of(label) == i + kNameTagOffset)
            return label;
    return nullptr;
}

// The bare index finds the type label, as the name labels' tags start at 1000.
NSLabel* ChordListView::getIndexedChordTypeLabel(int32_t i) const
{
    for (NSLabel* label : findChildren<NSLabel*>(Qt::FindDirectChildrenOnly))
        if (ViewTag::Of(label) == i)
            return label;
    return nullptr;
}

// Markers carry their own tag, set by setTag, not one set through ViewTag.
SelectMarker* ChordListView::getIndexedSelectMarker(int32_t i) const
{
    for (SelectMarker* marker : findChildren<SelectMarker*>(Qt::FindDirectChildrenOnly))
        if (marker->getTag() == i)
            return marker;
    return nullptr;
}

// The caption is part of the search, here and in removeButton, so a caption changed in
// formChordButtonList must be changed in both.
QPushButton* ChordListView::optionsButton(int32_t i) const
{
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (button->text() == QStringLiteral("Options") && ViewTag::Of(button) == i)
            return button;
    return nullptr;
}

QPushButton* ChordListView::removeButton(int32_t i) const
{
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (button->text() == QStringLiteral("Remove") && ViewTag::Of(button) == i + kNameTagOffset)
            return button;
    return nullptr;
}

// ---- the content --------------------------------------------------------------------------------

ChordChoicesView::ChordChoicesView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
}

// Null once the activity is gone, so the result is for use at once and not to be kept between
// events.
CantavoCore::Activity* ChordChoicesView::activity() const { return CantavoCore::LiveActivity(m_current_activity); }

// The index alone is not enough: after the shown entry is removed it would name a neighbour, so
// m_has_entry must hold as well. The edit handlers test the result and store nothing when it is
// null.
ChordEntry* ChordChoicesView::shownEntry() const
{
    CantavoCore::Activity* running = activity();
    return running && m_has_entry ? running->GetChordChoice(m_current_chord_index) : nullptr;
}

void ChordChoicesView::changed()
{
    if (m_parent_editor_view)
        m_parent_editor_view->setChangedState(true);
}

// Besides taking the activity, this makes the controls and fills the vectors that other methods
// index by position. It is therefore called once for a view, and before showChordOptions or
// addChord, which use the list without a null test.
void ChordChoicesView::setCurrentActivity(CantavoCore::Activity* activity)
{
    m_current_activity = activity ? activity->Token() : std::weak_ptr<CantavoCore::ActivityToken>();
    const int w = width();
    const int h = height();
    const int q = w / 4;
    MakeLabel(QRect(10, 10, w - 20, 20), QStringLiteral("Choose chords"), Qt::AlignHCenter, this, 16);
    NSLabel* help = MakeLabel(
        QRect(10, 40, w - 20, 60),
        QStringLiteral("You can select the chords to be included in this exercise and optionally can specify their "
                       "position and voicing or create arbitrary chords. If this activity uses multiple choice boxes "
                       "the 'displayed name' is what will appear in the box."),
        Qt::AlignLeft, this);
    help->setWordWrap(true);
    MakeLabel(QRect(20, 100, q, 25), QStringLiteral("Type"), Qt::AlignLeft, this);
    MakeLabel(QRect(q, 100, q, 25), QStringLiteral("Displayed name"), Qt::AlignLeft, this);
    Divider(QRect(0, 125, w, 1), this);
    m_scroll_view = new QScrollArea(this);
    m_scroll_view->setGeometry(10, 135, w - 20, 200);
    m_scroll_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget hands it to the scroll area, which then owns it.
    m_chord_list_view = new ChordListView(QRect(0, 0, w - 20, 200), this, nullptr);
    m_scroll_view->setWidget(m_chord_list_view);
    m_chord_list_view->setCurrentActivity(activity);
    Divider(QRect(0, 345, w, 1), this);

    m_chord_name_label = MakeLabel(QRect(20, 358, q, 25), QStringLiteral("Display name:"), Qt::AlignLeft, this);
    m_chord_name_text_field = new QLineEdit(this);
    m_chord_name_text_field->setGeometry(w / 5, 355, q - 10, 25);
    m_chord_type_button = MakePush(QRect(w / 2, 355, w / 2 - 20, 25), QStringLiteral("Change type"), this);
    connect(m_chord_type_button, &QPushButton::clicked, this, [this] { changeType(); });
    m_position_label =
        MakeLabel(QRect(0, 395, w, 25), QStringLiteral("Position/voicing/presentation:"), Qt::AlignHCenter, this);

    struct BoxSpec {
        QRect frame;
        const char* title;
        void (ChordChoicesView::*action)();
    };
    // The order is a contract with showChordOptions, which addresses the boxes by position: 0 to 3
    // are the positions, 4 to 7 match the remaining voicing bits, 8 and 9 are the harmonic and
    // melodic play types. flipPosition also counts on the first four.
    const BoxSpec boxes[] = {
        {{20, 420, q - 20, 25}, "Root position", &ChordChoicesView::choseRootPosition},
        {{q, 420, q - 20, 25}, "1st inversion", &ChordChoicesView::choseFirstInversion},
        {{w / 2, 420, q - 20, 25}, "2nd inversion", &ChordChoicesView::choseSecondInversion},
        {{3 * w / 4, 420, q - 20, 25}, "3rd inversion", &ChordChoicesView::choseThirdInversion},
        {{20, 450, q - 20, 25}, "Open", &ChordChoicesView::toggleOpenVoicing},
        {{q, 450, q - 20, 25}, "Close", &ChordChoicesView::toggleCloseVoicing},
        {{w / 2, 450, q - 20, 25}, "Ascending", &ChordChoicesView::toggleAscending},
        {{3 * w / 4, 450, q - 20, 25}, "Descending", &ChordChoicesView::toggleDescending},
        {{20, 480, w / 2 - 20, 25}, "Present harmonically", &ChordChoicesView::choseHarmonic},
        {{w / 2, 480, w / 2 - 20, 25}, "Present melodically", &ChordChoicesView::choseMelodic},
    };
    for (const BoxSpec& spec : boxes) {
        auto* box = new QCheckBox(QString::fromUtf8(spec.title), this);
        box->setGeometry(spec.frame);
        // The action is copied into the lambda, since the table is a local that is gone by the
        // time a box is clicked.
        connect(box, &QCheckBox::clicked, this, [this, action = spec.action] { (this->*action)(); });
        m_option_boxes.push_back(box);
    }
    // Radio buttons that the actions switch by hand, as groups of their own.
    auto radio = [this](const QRect& frame, const char* title, void (ChordChoicesView::*action)()) {
        auto* button = new QRadioButton(QString::fromUtf8(title), this);
        button->setGeometry(frame);
        // Radio buttons under one parent exclude each other by default, so without this a note
        // value and a root mode could not be chosen together.
        button->setAutoExclusive(false);
        connect(button, &QRadioButton::clicked, this, [this, action] { (this->*action)(); });
        return button;
    };
    // Button order follows the note values, 33 to 35 for positions 0 to 2; choseNoteValue turns a
    // value into a position by subtracting 33.
    m_note_value_buttons = {
        radio(QRect(20, 510, w / 7 - 10, 25), "wholes", &ChordChoicesView::choseWhole),
        radio(QRect(w / 7 + 20, 510, w / 7 - 10, 25), "halves", &ChordChoicesView::choseHalf),
        radio(QRect(2 * w / 7 + 10, 510, w / 7 - 10, 25), "quarters", &ChordChoicesView::choseQuarter),
    };
    m_roots_label = MakeLabel(QRect(0, 540, w, 25), QStringLiteral("Roots:"), Qt::AlignHCenter, this);
    m_root_buttons = {
        radio(QRect(20, 565, q, 25), "Any scale tone", &ChordChoicesView::choseAnyRoot),
        radio(QRect(q, 565, q, 25), "Appropriate for chord", &ChordChoicesView::choseAppropriateRoot),
        radio(QRect(w / 2, 565, q, 25), "For secondary dominants", &ChordChoicesView::choseRootForSecondaries),
        radio(QRect(3 * w / 4, 565, q - 20, 25), "Do not transpose", &ChordChoicesView::choseNoTranspose),
    };
    m_pitches_label = MakeLabel(
        QRect(0, 595, w, 25),
        QStringLiteral("Pitches in root position (allows arbitrary chords). Letter name + octave, e.g. C#4, Eb3"),
        Qt::AlignHCenter, this);
    // One field for each of the entry's six pitches, in order. At a width of 600 they start at 10,
    // 100, 200, 300, 396 and 499, each 80 wide.
    const int pitchX[] = {10, w / 6, w / 3, w / 2, static_cast<int>(0.66 * w), static_cast<int>(0.833 * w)};
    for (int x : pitchX) {
        auto* field = new QLineEdit(this);
        field->setGeometry(x, 623, w / 6 - 20, 25);
        m_pitch_text.push_back(field);
    }
    for (QLineEdit* field : m_pitch_text) {
        // textEdited comes only from typing, not from setText, so loading an entry does not set
        // the changed flags. editingFinished comes on Return or when the field loses focus.
        connect(field, &QLineEdit::textEdited, this, [this, field] { textChanged(field); });
        connect(field, &QLineEdit::editingFinished, this, [this, field] { textEditingEnded(field); });
    }
    connect(m_chord_name_text_field, &QLineEdit::textEdited, this, [this] { textChanged(m_chord_name_text_field); });
    connect(m_chord_name_text_field, &QLineEdit::editingFinished, this,
            [this] { textEditingEnded(m_chord_name_text_field); });
    m_add_button = MakePush(QRect(10, 650, w - 20, 25), QStringLiteral("Add chord"), this);
    connect(m_add_button, &QPushButton::clicked, this, [this] { addChord(); });
    m_finished_button = MakePush(QRect(10, h - 40, w - 20, 25), QStringLiteral("Finished"), this);
    connect(m_finished_button, &QPushButton::clicked, this, [this] { closeChordChoices(); });
    m_current_top = 675;
    // No entry is shown yet, so the controls stay hidden until showChordOptions finds one.
    setOptionsHidden(true);
}

// Covers the controls that edit a single entry; the list and the Add and Finished buttons stay
// visible. A new control for an entry has to be added here too.
void ChordChoicesView::setOptionsHidden(bool hidden)
{
    std::vector<QWidget*> options{m_chord_name_label, m_chord_name_text_field, m_chord_type_button, m_position_label,
                                  m_roots_label, m_pitches_label};
    options.insert(options.end(), m_option_boxes.begin(), m_option_boxes.end());
    options.insert(options.end(), m_note_value_buttons.begin(), m_note_value_buttons.end());
    options.insert(options.end(), m_root_buttons.begin(), m_root_buttons.end());
    options.insert(options.end(), m_pitch_text.begin(), m_pitch_text.end());
    for (QWidget* option : options)
        option->setHidden(hidden);
}

// The position label stands for the whole group, since setOptionsHidden switches them together.
// False before the controls are made.
bool ChordChoicesView::optionsShown() const { return m_position_label && !m_position_label->isHidden(); }

void ChordChoicesView::showChordOptions(int32_t index)
{
    // 1.
    if (index != m_current_chord_index)
        if (SelectMarker* old = m_chord_list_view->getIndexedSelectMarker(m_current_chord_index))
            old->setSelectState(false);
    if (SelectMarker* marker = m_chord_list_view->getIndexedSelectMarker(index))
        marker->setSelectState(true);
    // 2.
    CantavoCore::Activity* running = activity();
    ChordEntry* entry = running ? running->GetChordChoice(index) : nullptr;
    // Both are set before the test below, so when the index has no entry shownEntry gives null and
    // no later edit lands in the entry shown before.
    m_current_chord_index = index;
    m_has_entry = entry != nullptr;
    if (!entry)
        return;
    // 3.
    setOptionsHidden(false);
    m_chord_name_text_field->setText(DisplayName(*entry));
    // The flip methods change these copies and then write them to the entry whole, so they must be
    // reloaded for each entry; otherwise one click would carry the previous entry's bits over.
    m_current_voicing = entry->voicing;
    m_current_note_value = entry->noteValue;
    m_current_play_type = entry->playType;
    // 4.
    const uint16_t bits[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0040, 0x0080, 0x4000, 0x1000};
    // Each bit belongs to the box at the same position. A voicing of 0x0041 ticks box 0, "Root
    // position", and box 4, "Open".
    for (size_t i = 0; i < std::size(bits); ++i)
        SetChecked(m_option_boxes[i], (entry->voicing & bits[i]) != 0);
    // The two play type bits are independent: 1 ticks harmonic, 2 melodic, 3 both.
    SetChecked(m_option_boxes[8], (entry->playType & 1) != 0);
    SetChecked(m_option_boxes[9], (entry->playType & 2) != 0);
    // 5.
    int noteButton = -1;
    // 33, 34 and 35 pick wholes, halves and quarters. 36 is valid but has no button, so none is
    // chosen. Another value is replaced by 33 in the entry as well as in the copy.
    switch (entry->noteValue) {
    case 33: noteButton = 0; break;
    case 34: noteButton = 1; break;
    case 35: noteButton = 2; break;
    case 36: break;
    default:
        entry->noteValue = 33;
        m_current_note_value = 33;
        noteButton = 0;
        break;
    }
    for (int i = 0; i < 3; ++i)
        SetChecked(m_note_value_buttons[static_cast<size_t>(i)], i == noteButton);
    if (noteButton == 0 || noteButton == 1)
        SetChecked(m_option_boxes[8], true);
    // 36 goes with melodic presentation only. The play type becomes 2 in the entry and in the copy
    // alike, so a later flip starts from what the boxes show: adding harmonic gives 2 ^ 1 = 3.
    if (entry->noteValue == 36) {
        SetChecked(m_option_boxes[8], false);
        SetChecked(m_option_boxes[9], true);
        entry->playType = 2;
        m_current_play_type = 2;
    }
    // 6.
    showRootMode(entry->voicing);
    // 7.
    for (size_t k = 0; k < m_pitch_text.size(); ++k)
        m_pitch_text[k]->setText(QString::fromStdString(PitchNameWithOctave(entry->pitches[k])));
}

// Bit 0x0200 is tested first: while it is clear the answer is "Do not transpose", whatever the
// other bits say. With it set, 0x0800 wins over 0x2000, and neither means any scale tone. So
// 0x0A00 picks button 1, 0x2200 button 2, 0x0200 button 0 and 0x0800 button 3.
void ChordChoicesView::showRootMode(uint16_t voicing)
{
    int chosen = 0;
    if (!(voicing & 0x0200))
        chosen = 3;
    else if (voicing & 0x0800)
        chosen = 1;
    else if (voicing & 0x2000)
        chosen = 2;
    for (int i = 0; i < 4; ++i)
        SetChecked(m_root_buttons[static_cast<size_t>(i)], i == chosen);
}

// Called after the activity has dropped the entry but before the rows are rebuilt. Removing a row
// below the shown one needs nothing, as its index does not move.
void ChordChoicesView::chordRemoved(int32_t index)
{
    if (!m_has_entry)
        return;
    if (index == m_current_chord_index) {
        // The shown entry went: nothing is shown, and no option reaches a freed entry.
        m_has_entry = false;
        setOptionsHidden(true);
    } else if (index < m_current_chord_index) {
        // The shown entry has moved up one place: with entry 4 shown, removing row 1 makes it
        // entry 3.
        --m_current_chord_index;
    }
}

void ChordChoicesView::addChord()
{
    CantavoCore::Activity* running = activity();
    if (!running)
        return;
    ChordEntry entry = CantavoCore::Activity::NewChordChoice();
    running->AddChordChoice(&entry);
    // The rows must exist before the options are shown, because the new row's marker is looked up
    // by tag. Rebuilding at once is fine here, as the Add button is not one of the rows.
    m_chord_list_view->formChordButtonList();
    showChordOptions(static_cast<int32_t>(running->playBar.chordChoices.size()) - 1);
    changed();
}

void ChordChoicesView::changeType()
{
    ActivityPanels::ShowChordTypeChooserFor(this);
    changed();
}

// The type's name also replaces the displayed name, even one the user typed, in the text field,
// both row labels and the entry. A type outside 1 to 72 gives an empty name.
void ChordChoicesView::setChosenChordType(int32_t type)
{
    // 1.
    const QString name = ChordTypeName(type);
    m_chord_name_text_field->setText(name);
    if (NSLabel* label = m_chord_list_view->getIndexedChordNameLabel(m_current_chord_index))
        label->setText(name);
    if (NSLabel* label = m_chord_list_view->getIndexedChordTypeLabel(m_current_chord_index))
        label->setText(name);
    // 2.
    if (ChordEntry* entry = shownEntry()) {
        entry->chordType = static_cast<int16_t>(type);
        // Comes after the type is stored and before the fields are refilled, which read the
        // entry's pitches.
        RealizeChordChoicePitches(entry);
        SetDisplayName(*entry, name);
        for (size_t k = 0; k < m_pitch_text.size(); ++k) {
            const std::string pitch = PitchNameWithOctave(entry->pitches[k]);
            // A pitch with no name is shown here as "0" rather than as an empty field.
            m_pitch_text[k]->setText(pitch.empty() ? QStringLiteral("0") : QString::fromStdString(pitch));
        }
    }
    // 3.
    changed();
}

// Toggles one position bit; several may be on together, so flipping 0x0002 on a voicing of 0x0001
// gives 0x0003. The click has already changed the box, and only the copy and the entry are brought
// up to date.
void ChordChoicesView::flipPosition(uint16_t bit)
{
    changed();
    m_current_voicing ^= bit;
    if (ChordEntry* entry = shownEntry())
        entry->voicing = static_cast<uint16_t>(m_current_voicing);
    // No position at all reads as root position: the box shows it, the bit stays clear.
    if (std::none_of(m_option_boxes.begin(), m_option_boxes.begin() + 4, [](QCheckBox* b) { return b->isChecked(); }))
        SetChecked(m_option_boxes[0], true);
}

// The same toggle for the other voicing bits, with no fallback box: they may all be off.
void ChordChoicesView::flipVoicing(uint16_t bit)
{
    changed();
    m_current_voicing ^= bit;
    if (ChordEntry* entry = shownEntry())
        entry->voicing = static_cast<uint16_t>(m_current_voicing);
}

// Play types combine: flipping 2 on a value of 1 gives 3, and flipping it again returns to 1.
void ChordChoicesView::flipPlayType(int bit)
{
    changed();
    m_current_play_type ^= bit;
    if (ChordEntry* entry = shownEntry())
        entry->playType = static_cast<int16_t>(m_current_play_type);
}

// All three buttons are set by hand because automatic exclusion is off, and a click on the chosen
// one would otherwise uncheck it. A value of 36 gives position 3, which matches no button and
// clears them all.
void ChordChoicesView::choseNoteValue(int16_t value)
{
    changed();
    const int chosen = value - 33;
    for (int i = 0; i < 3; ++i)
        SetChecked(m_note_value_buttons[static_cast<size_t>(i)], i == chosen);
    m_current_note_value = value;
    if (ChordEntry* entry = shownEntry())
        entry->noteValue = value;
}

// Clears the old mode's bits and then sets the new ones, so a bit given in both ends up set; other
// voicing bits are kept. For 0x0A41, clearing 0x0800 and setting 0x2000 gives 0x2241, which
// showRootMode reads as button 2.
void ChordChoicesView::choseRoot(int button, uint16_t clear, uint16_t set)
{
    changed();
    for (int i = 0; i < 4; ++i)
        SetChecked(m_root_buttons[static_cast<size_t>(i)], i == button);
    m_current_voicing = (m_current_voicing & ~clear) | set;
    if (ChordEntry* entry = shownEntry())
        entry->voicing = static_cast<uint16_t>(m_current_voicing);
}

// Only notes which kind of text was typed; the text itself is stored when editing ends or the
// panel closes.
void ChordChoicesView::textChanged(QLineEdit* field)
{
    if (field == m_chord_name_text_field)
        m_chord_name_changed = true;
    else if (std::find(m_pitch_text.begin(), m_pitch_text.end(), field) != m_pitch_text.end())
        m_pitches_changed = true;
    changed();
}

void ChordChoicesView::storeName(const QString& text)
{
    if (NSLabel* label = m_chord_list_view->getIndexedChordNameLabel(m_current_chord_index))
        label->setText(text);
    if (ChordEntry* entry = shownEntry())
        SetDisplayName(*entry, text);
}

// With no entry shown the text is dropped, so a field that loses focus after its entry was removed
// changes nothing.
void ChordChoicesView::textEditingEnded(QLineEdit* field)
{
    ChordEntry* entry = shownEntry();
    if (!entry)
        return;
    // The field's place in the vector is the index of the pitch it edits: the third field writes
    // pitches[2].
    const auto pitch = std::find(m_pitch_text.begin(), m_pitch_text.end(), field);
    if (pitch != m_pitch_text.end())
        entry->pitches[pitch - m_pitch_text.begin()] =
            static_cast<int16_t>(ParsePitchName(field->text().toStdString()));
    else if (field == m_chord_name_text_field)
        storeName(field->text());
}

// Stores the typed text once more before closing, so that it is kept even if editingFinished has
// not come for a field. The parent's call comes last, as it gives the panel up for deletion.
void ChordChoicesView::closeChordChoices()
{
    // 1.
    if (m_chord_name_changed) {
        changed();
        storeName(m_chord_name_text_field->text());
    }
    // 2.
    if (ChordEntry* entry = shownEntry(); entry && m_pitches_changed) {
        // Reached only when a pitch was typed, so an entry whose pitches were left alone is not
        // identified anew.
        changed();
        for (size_t k = 0; k < m_pitch_text.size(); ++k)
            entry->pitches[k] = static_cast<int16_t>(ParsePitchName(m_pitch_text[k]->text().toStdString()));
        // All the pitches are stored before the chord is identified, so it is judged on the
        // complete set.
        if (CantavoCore::Activity* running = activity())
            running->IdentifyChordChoice(entry);
    }
    // 3.
    if (m_parent_editor_view)
        m_parent_editor_view->closeChordChoices();
}

// ---- the panel ----------------------------------------------------------------------------------

ChordEditorPanel::ChordEditorPanel(const QSize& content, QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Chord choices"));
    // The content is laid out at positions worked out once from this size and is not laid out
    // again, so the panel cannot be resized.
    setFixedSize(content);
    m_content = new ChordChoicesView(QRect(QPoint(0, 0), content), this);
}

// The content needs the editor as well: it reports changes to it and asks it to close the panel.
// Neither owns the editor.
void ChordEditorPanel::setParentView(LevelEditorView* editor)
{
    m_parent_editor_view = editor;
    m_content->setParentEditorView(editor);
}
