#pragma once
// The chord choices of a chord exercise, as its author edits them: a list of
// the entries with "Options" and "Remove" on each row, and below it the
// options of the shown entry (name, type, positions, voicing, direction,
// presentation, note value, root mode and pitches), "Add chord" and
// "Finished". Every click is written into the entry at once; a typed name or
// pitch when its field ends editing, and again at "Finished".
//
// The panel keeps the shown entry's index, never the entry: a removal frees
// the entry, and the index is moved along with the rows.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class NSLabel;
class QAbstractButton;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class SelectMarker;
class ChordChoicesView;
class ChordEditorPanel;

namespace CantavoCore {
class Activity;
struct ActivityToken;
struct ChordEntry;
}

// The editor that opens the panel, is told of every change and closes it.
class LevelEditorView {
public:
    static constexpr int kPanelWidth = 600;
    static constexpr int kPanelHeight = 720;

    virtual ~LevelEditorView();
    // A new panel for the activity's chord choices, over the main window.
    ChordEditorPanel* openChordChoices(CantavoCore::Activity* activity);
    ChordEditorPanel* chordChoicesPanel() const;
    virtual void setChangedState(bool changed) { m_changed = m_changed || changed; }
    bool changedState() const { return m_changed; }
    virtual void closeChordChoices();

private:
    std::unique_ptr<QWidget> m_panel;
    bool m_changed = false;
};

// The rows of the entries.
class ChordListView : public QWidget {
public:
    ChordListView(const QRect& frame, ChordChoicesView* parentEditor, QWidget* parent);
    void setCurrentActivity(CantavoCore::Activity* activity);
    void formChordButtonList();
    void showChordOptions(int32_t index);
    void removeChord(int32_t index);
    NSLabel* getIndexedChordNameLabel(int32_t i) const;
    NSLabel* getIndexedChordTypeLabel(int32_t i) const;
    SelectMarker* getIndexedSelectMarker(int32_t i) const;
    QPushButton* optionsButton(int32_t i) const;
    QPushButton* removeButton(int32_t i) const;

private:
    std::weak_ptr<CantavoCore::ActivityToken> m_current_activity;
    ChordChoicesView* m_parent_editor = nullptr;
};

class ChordChoicesView : public QWidget {
public:
    ChordChoicesView(const QRect& frame, QWidget* parent);
    void setParentEditorView(LevelEditorView* editor) { m_parent_editor_view = editor; }
    // Builds the view; sent once.
    void setCurrentActivity(CantavoCore::Activity* activity);
    void showChordOptions(int32_t index);
    // The chord type chooser's answer.
    void setChosenChordType(int32_t type);
    // A row went: the shown entry's index follows its row; the shown row going hides the options.
    void chordRemoved(int32_t index);

    // The controls' actions.
    void addChord();
    void changeType();
    void choseRootPosition() { flipPosition(0x0001); }
    void choseFirstInversion() { flipPosition(0x0002); }
    void choseSecondInversion() { flipPosition(0x0004); }
    void choseThirdInversion() { flipPosition(0x0008); }
    void toggleOpenVoicing() { flipVoicing(0x0040); }
    void toggleCloseVoicing() { flipVoicing(0x0080); }
    void toggleAscending() { flipVoicing(0x4000); }
    void toggleDescending() { flipVoicing(0x1000); }
    void choseHarmonic() { flipPlayType(1); }
    void choseMelodic() { flipPlayType(2); }
    void choseWhole() { choseNoteValue(33); }
    void choseHalf() { choseNoteValue(34); }
    void choseQuarter() { choseNoteValue(35); }
    void choseEighth() { choseNoteValue(36); }
    void choseAnyRoot() { choseRoot(0, 0x2A00, 0x0200); }
    void choseAppropriateRoot() { choseRoot(1, 0xAA00, 0x8A00); }
    void choseRootForSecondaries() { choseRoot(2, 0x2A00, 0x2200); }
    void choseNoTranspose() { choseRoot(3, 0x2A00, 0); }
    void closeChordChoices();
    // The text fields: typed into, and done with.
    void textChanged(QLineEdit* field);
    void textEditingEnded(QLineEdit* field);

    ChordListView* listView() const { return m_chord_list_view; }
    // The shown entry, or null.
    CantavoCore::ChordEntry* shownEntry() const;
    int32_t shownIndex() const { return m_current_chord_index; }
    QLineEdit* nameField() const { return m_chord_name_text_field; }
    QLineEdit* pitchField(int k) const { return m_pitch_text[static_cast<size_t>(k)]; }
    QPushButton* typeButton() const { return m_chord_type_button; }
    QPushButton* addButton() const { return m_add_button; }
    QPushButton* finishedButton() const { return m_finished_button; }
    // 0-3 root position to third inversion, 4 open, 5 close, 6 ascending, 7 descending, 8 harmonic, 9 melodic.
    QCheckBox* optionBox(int i) const { return m_option_boxes[static_cast<size_t>(i)]; }
    // 0 wholes, 1 halves, 2 quarters.
    QRadioButton* noteValueButton(int i) const { return m_note_value_buttons[static_cast<size_t>(i)]; }
    // 0 any scale tone, 1 appropriate, 2 secondary dominants, 3 do not transpose.
    QRadioButton* rootButton(int i) const { return m_root_buttons[static_cast<size_t>(i)]; }
    // Whether the options of an entry are on view.
    bool optionsShown() const;

private:
    CantavoCore::Activity* activity() const;
    void changed();
    void setOptionsHidden(bool hidden);
    void flipPosition(uint16_t bit);
    void flipVoicing(uint16_t bit);
    void flipPlayType(int bit);
    void choseNoteValue(int16_t value);
    void choseRoot(int button, uint16_t clear, uint16_t set);
    void showRootMode(uint16_t voicing);
    void storeName(const QString& text);

    std::weak_ptr<CantavoCore::ActivityToken> m_current_activity;
    LevelEditorView* m_parent_editor_view = nullptr;
    ChordListView* m_chord_list_view = nullptr;
    QScrollArea* m_scroll_view = nullptr;
    int32_t m_current_top = 10;
    int32_t m_current_voicing = 0;
    int32_t m_current_note_value = 0;
    int32_t m_current_play_type = 0;
    bool m_has_entry = false;
    int32_t m_current_chord_index = 0;
    NSLabel* m_chord_name_label = nullptr;
    QLineEdit* m_chord_name_text_field = nullptr;
    QPushButton* m_chord_type_button = nullptr;
    NSLabel* m_position_label = nullptr;
    std::vector<QCheckBox*> m_option_boxes;
    std::vector<QRadioButton*> m_note_value_buttons;
    NSLabel* m_roots_label = nullptr;
    std::vector<QRadioButton*> m_root_buttons;
    NSLabel* m_pitches_label = nullptr;
    std::vector<QLineEdit*> m_pitch_text;
    QPushButton* m_add_button = nullptr;
    QPushButton* m_finished_button = nullptr;
    bool m_chord_name_changed = false;
    bool m_pitches_changed = false;
};

class ChordEditorPanel : public QWidget {
public:
    explicit ChordEditorPanel(const QSize& content, QWidget* parent = nullptr);
    void setParentView(LevelEditorView* editor);
    void setCurrentActivity(CantavoCore::Activity* activity) { m_content->setCurrentActivity(activity); }
    ChordChoicesView* contentView() const { return m_content; }

private:
    LevelEditorView* m_parent_editor_view = nullptr;
    ChordChoicesView* m_content = nullptr;
};
