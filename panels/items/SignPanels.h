/*
 * Declares five panels, each constructed for one StaffItem and reaching a typed controller from
 * ItemPanels through an accessor, so the panels' own fields are just widget pointers. Every
 * pointer starts out null and the accessors return it unchecked, which lets outside code work on a
 * control directly. The custom key, clef and bar line panels also offer a public configure method,
 * while the meter panel's showMeter is private. The custom key and meter panels carry an apply
 * button.
 */
#pragma once
// The key signature, custom key, clef, time signature and bar line panels.

#include "panels/items/ItemInformationPanel.h"
#include "panels/items/SignControllers.h"

#include <array>

// Forward declarations are enough because these types appear here only as pointers. Code that
// calls methods on what the accessors return has to include the widget headers itself.
class OSXButton;
class QLineEdit;
class QSlider;
class QSpinBox;

class KeySignatureInformationPanel : public ItemInformationPanel {
public:
    explicit KeySignatureInformationPanel(CantavoCore::StaffItem* keyItem);
    QCheckBox* invisibleButton() const { return m_invisible_button; }
    QPushButton* editNonstandardButton() const { return m_edit_nonstandard_button; }
    void editSignature();

private:
    ItemPanels::KeySignatureController* key() const;
    QCheckBox* m_invisible_button = nullptr;
    QPushButton* m_edit_nonstandard_button = nullptr;
};

class CustomKeyEditPanel : public ItemInformationPanel {
public:
    // The main view's name of this panel kind.
    static constexpr const char* kKind = "CustomKeyEditPanel";
    // The grid's first row of toggles starts this far from the top.
    static constexpr int kGridTop = 156;

    explicit CustomKeyEditPanel(CantavoCore::StaffItem* keyItem);
    // Public, while the controller accessors of the other four panels are private, so outside code
    // can work on the custom key without going through a widget.
    ItemPanels::CustomKeyController* customKey() const;
    // Letter 0 (A) to 6 (G); choice 0 sharp, 1 natural, 2 flat.
    OSXButton* toggle(int letter, int choice) const { return m_toggles[letter][choice]; }
    // Takes the same letter numbers as toggle, so 2 is C. The array does not check its index, so
    // the letter must stay within 0 to 6.
    QRadioButton* tonicButton(int letter) const { return m_tonic_buttons[letter]; }
    QPushButton* applyButton() const { return m_apply_button; }
    void configureForItem();

private:
    // The outer index is the letter and the inner one the choice: m_toggles[2][0] is C sharp,
    // m_toggles[6][2] is G flat.
    std::array<std::array<OSXButton*, 3>, 7> m_toggles{};
    std::array<QRadioButton*, 7> m_tonic_buttons{};
    QPushButton* m_apply_button = nullptr;
};

class ClefInformationPanel : public ItemInformationPanel {
public:
    explicit ClefInformationPanel(CantavoCore::StaffItem* clefItem);
    QCheckBox* smallButton() const { return m_small_button; }
    // By clef number, 1 to 11.
    QRadioButton* clefButton(int number) const { return m_clef_buttons[number - 1]; }
    void configureForClef();

private:
    ItemPanels::ClefController* clef() const;
    QCheckBox* m_small_button = nullptr;
    // Stored from index 0 while clef numbers begin at 1: clef 1 sits at 0 and clef 11 at 10.
    // Callers must not pass 0 to mean "no clef", since it would index outside the array.
    std::array<QRadioButton*, 11> m_clef_buttons{};
};

class MeterInformationPanel : public ItemInformationPanel {
public:
    explicit MeterInformationPanel(CantavoCore::StaffItem* meterItem);
    QCheckBox* invisibleButton() const { return m_invisible_button; }
    QSpinBox* numeratorStepper() const { return m_numerator_stepper; }
    QSpinBox* denominatorStepper() const { return m_denominator_stepper; }
    NSLabel* numeratorLabel() const { return m_numerator_label; }
    NSLabel* denominatorLabel() const { return m_denominator_label; }
    NSLabel* beatsLabel() const { return m_measure_beats_label; }
    QRadioButton* simpleButton() const { return m_simple_meter_button; }
    QRadioButton* compoundButton() const { return m_compound_meter_button; }
    QPushButton* applyButton() const { return m_apply_changes_button; }

private:
    ItemPanels::MeterController* meter() const;
    void showMeter();
    QCheckBox* m_invisible_button = nullptr;
    NSLabel* m_numerator_label = nullptr;
    NSLabel* m_denominator_label = nullptr;
    NSLabel* m_measure_beats_label = nullptr;
    QSpinBox* m_numerator_stepper = nullptr;
    QSpinBox* m_denominator_stepper = nullptr;
    QRadioButton* m_simple_meter_button = nullptr;
    QRadioButton* m_compound_meter_button = nullptr;
    QPushButton* m_apply_changes_button = nullptr;
};

class BarlineInformationPanel : public ItemInformationPanel {
public:
    explicit BarlineInformationPanel(CantavoCore::StaffItem* bar);
    QSlider* measureSizeSlider() const { return m_measure_size_slider; }
    NSLabel* measureSizeText() const { return m_measure_size_as_text; }
    QLineEdit* numberField() const { return m_bar_number_text_field; }
    // The panel holds two separate radio choices, this pair and the three segment buttons. Qt
    // makes radio buttons with the same parent exclusive by default, so the two sets need
    // different parents or button groups.
    QRadioButton* fromStartButton() const { return m_count_bars_from_start_button; }
    QRadioButton* fromHereButton() const { return m_count_bars_from_here_button; }
    QSpinBox* repeatStepper() const { return m_repeat_count_stepper; }
    NSLabel* repeatCountLabel() const { return m_repeat_count_label; }
    QCheckBox* lineBreakButton() const { return m_line_break_button; }
    QCheckBox* pageBreakButton() const { return m_page_break_button; }
    // The enum value is the array index, so the segments must be numbered 0 to 2; another segment
    // needs a larger m_segment_buttons.
    QRadioButton* segmentButton(ItemPanels::BarController::Segment segment) const
    {
        return m_segment_buttons[static_cast<int>(segment)];
    }
    void configureForBarline();

private:
    ItemPanels::BarController* bar() const;
    void numberTyped(bool ended);
    QSlider* m_measure_size_slider = nullptr;
    NSLabel* m_measure_size_as_text = nullptr;
    QLineEdit* m_bar_number_text_field = nullptr;
    QRadioButton* m_count_bars_from_start_button = nullptr;
    QRadioButton* m_count_bars_from_here_button = nullptr;
    NSLabel* m_repeat_count_label = nullptr;
    QSpinBox* m_repeat_count_stepper = nullptr;
    QCheckBox* m_line_break_button = nullptr;
    QCheckBox* m_page_break_button = nullptr;
    // This checkbox and the five after it have no accessor, so only the panel's own code can reach
    // them.
    QCheckBox* m_invisible_button = nullptr;
    QCheckBox* m_draw_number_button = nullptr;
    QCheckBox* m_da_capo_button = nullptr;
    QCheckBox* m_dal_segno_button = nullptr;
    QCheckBox* m_fine_button = nullptr;
    QCheckBox* m_connect_button = nullptr;
    std::array<QRadioButton*, 3> m_segment_buttons{};
};
