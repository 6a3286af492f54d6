/*
 * Declares the windows in which a user edits one label, curve, fermata, symbol or tuplet, and the
 * one that makes tuplets. Each class adds its controls to ItemInformationPanel and keeps plain
 * pointers to them; those widgets are owned by Qt's parent chain, not by the class. A private or
 * public accessor returns the base's controller in its concrete type, and all changes to the score
 * go through it. The other accessors expose the controls to callers.
 */
#pragma once
// The item panels of the label, tie, slur, tuplet, fermata and symbol kinds,
// and the tuplet maker of the bottom panel.

#include "panels/items/ItemControllers.h"
#include "panels/items/ItemInformationPanel.h"

class QLineEdit;
class QSlider;
class QTextEdit;

namespace CantavoCore {
class Tuplet;
}

// Edits a label and its three alternate titles. Texts wait in the fields until applyLabel sends
// them, while box, font and colour go to the controller as soon as they are chosen.
class LabelEditingPanel : public ItemInformationPanel {
public:
    static constexpr int kHeight = 400;
    // Always 400 high, as wide as asked.
    LabelEditingPanel(CantavoCore::StaffItem* item, const QSize& requested);
    ~LabelEditingPanel() override;

    ItemPanels::LabelEditController* labelController() const;
    // The index is not checked and must be 0 to 3: 0 is the label text, the others are the
    // alternates.
    QLineEdit* textField(int index) const { return m_fields[index]; }
    QCheckBox* drawBoxButton() const { return m_draw_box_button; }

    // Refills all controls from the item, so texts typed but not yet applied are overwritten.
    void configureForItem();
    void chooseLabelFont();
    void changeFont(const QFont& font);
    void changeAttributes(const QColor& colour);
    void applyLabel();
    // Closes without applying; nothing already sent to the controller is taken back.
    void cancel() { close(); }

private:
    QLineEdit* m_fields[4] = {};
    QCheckBox* m_draw_box_button = nullptr;
};

// One class serves ties and slurs. The kind given at construction selects the wording and is
// passed to the controller, so it cannot change while the panel is open.
class TieInformationPanel : public ItemInformationPanel {
public:
    TieInformationPanel(CantavoCore::StaffItem* note, ItemPanels::TieSlurController::Curve curve);
    QRadioButton* solidButton() const { return m_solid_line_button; }
    QRadioButton* dashedButton() const { return m_dashed_line_button; }
    QPushButton* removeButton() const { return m_remove_button; }

private:
    ItemPanels::TieSlurController* curve() const;
    QRadioButton* m_solid_line_button = nullptr;
    QRadioButton* m_dashed_line_button = nullptr;
    QPushButton* m_remove_button = nullptr;
};

class FermataInformationPanel : public ItemInformationPanel {
public:
    explicit FermataInformationPanel(CantavoCore::StaffItem* fermata);
    QSlider* percentSlider() const { return m_percent_slider; }
    NSLabel* percentFigure() const { return m_percent_figure_label; }
    QCheckBox* visualOnlyButton() const { return m_visual_only_button; }
    NSLabel* beatLabel() const { return m_beat_label; }

private:
    ItemPanels::FermataController* fermata() const;
    QSlider* m_percent_slider = nullptr;
    NSLabel* m_percent_figure_label = nullptr;
    QCheckBox* m_visual_only_button = nullptr;
    NSLabel* m_beat_label = nullptr;
};

// Serves several symbols with one layout; the field, number note, visual-only box and beat line
// are visible only for an ending.
class SymbolInformationPanel : public ItemInformationPanel {
public:
    explicit SymbolInformationPanel(CantavoCore::StaffItem* item);
    NSLabel* hintLabel() const { return m_drag_info_label; }
    QLineEdit* endingField() const { return m_ending_number_text_field; }
    QCheckBox* visualOnlyButton() const { return m_visual_only_button; }
    NSLabel* beatLabel() const { return m_beat_number_label; }

private:
    ItemPanels::SymbolController* symbol() const;
    NSLabel* m_drag_info_label = nullptr;
    QLineEdit* m_ending_number_text_field = nullptr;
    NSLabel* m_number_label = nullptr;
    QCheckBox* m_visual_only_button = nullptr;
    NSLabel* m_beat_number_label = nullptr;
};

class TupletOptionsPanel : public ItemInformationPanel {
public:
    explicit TupletOptionsPanel(CantavoCore::Tuplet* tuplet);
    // The marking is the array index and must be 0 to 3.
    QRadioButton* radio(int marking) const { return m_radios[marking]; }
    QPushButton* makeDefaultButton() const { return m_make_default_button; }

private:
    ItemPanels::TupletOptionsController* tuplet() const;
    QRadioButton* m_radios[4] = {};
    QPushButton* m_make_default_button = nullptr;
};

// The tuplet maker: groups the song's selection, so it has no item.
class TupletInfoPanel : public ItemInformationPanel {
public:
    // Passes no controller to the base, so controller() is null here and must not be used.
    TupletInfoPanel();
    QLineEdit* numeratorField() const { return m_numerator_field; }
    QLineEdit* denominatorField() const { return m_denominator_field; }
    QCheckBox* noMarkingButton() const { return m_no_marking_button; }
    QPushButton* applyButton() const { return m_apply_button; }
    void applyTuplet();

private:
    QLineEdit* m_numerator_field = nullptr;
    QLineEdit* m_denominator_field = nullptr;
    QCheckBox* m_no_marking_button = nullptr;
    QPushButton* m_apply_button = nullptr;
};
