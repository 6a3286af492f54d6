#pragma once
// The staff transforms, score transpose and chord transpose panels. All
// three show the same real transposition controls (direction, semitones,
// the start note's two spellings and what they lead to) over the shared
// rules; the staff panel adds the tonal transposition, the inversions and
// the reversals.

#include "panels/items/ItemInformationPanel.h"
#include "panels/options/transpose/TransposeControllers.h"

class QSpinBox;

// The real transposition rows of a transposition panel.
struct RealTranspositionControls {
    QRadioButton* up = nullptr;
    QRadioButton* down = nullptr;
    NSLabel* count = nullptr;
    QSpinBox* stepper = nullptr;
    NSLabel* destination = nullptr;
    QRadioButton* leftSwitch = nullptr;
    NSLabel* leftLabel = nullptr;
    QRadioButton* rightSwitch = nullptr;
    NSLabel* rightLabel = nullptr;
    NSLabel* result = nullptr; // the new key or root

    // The controls show the rules' state.
    void show(const CantavoCore::TranspositionRules& rules, const std::wstring& destination,
              const std::wstring& result) const;
};

class TranspositionPanel : public ItemInformationPanel {
public:
    const RealTranspositionControls& controls() const { return m_controls; }
    QPushButton* applyButton() const { return m_apply_button; }

protected:
    TranspositionPanel(std::unique_ptr<ItemPanels::ItemPanelController> controller, const QString& title,
                       const QSize& content);
    // Builds the rows into the body; each control changes the rules and recomputes.
    void addRealTranspositionRows(CantavoCore::TranspositionRules& rules, QCheckBox* realSwitch = nullptr);
    // The whole body of a panel that transposes by a real interval alone:
    // its note, the rows between rules and "Apply now".
    void addRealTranspositionBody(const QString& note, CantavoCore::TranspositionRules& rules,
                                  const std::function<void()>& apply);
    // Recomputes and shows the result.
    virtual void calculate() = 0;
    // Runs after a direction or count change made by the user.
    std::function<void()> m_before_calculate;
    RealTranspositionControls m_controls;
    QPushButton* m_apply_button = nullptr;
};

class StaffTransformsPanel : public TranspositionPanel {
public:
    StaffTransformsPanel(CantavoCore::Song* song, OptionPanels::StaffTransformsController::StaffFinder findStaff);

    OptionPanels::StaffTransformsController* transforms() const;
    QCheckBox* realTranspositionSwitch() const { return m_real_transposition_switch; }
    QCheckBox* includeKeySignatureSwitch() const { return m_include_key_signature_switch; }
    QCheckBox* tonalTranspositionSwitch() const { return m_tonal_transposition_switch; }
    QRadioButton* tonalUpSwitch() const { return m_tonal_up_switch; }
    QRadioButton* tonalDownSwitch() const { return m_tonal_down_switch; }
    NSLabel* tonalStepCount() const { return m_tonal_step_count; }
    QSpinBox* tonalStepStepper() const { return m_tonal_step_stepper; }
    QCheckBox* realInversionSwitch() const { return m_real_inversion_switch; }
    QCheckBox* tonalInversionSwitch() const { return m_tonal_inversion_switch; }
    QCheckBox* reversePitchesSwitch() const { return m_reverse_pitches_switch; }
    QCheckBox* reverseRhythmsSwitch() const { return m_reverse_rhythms_switch; }

    void choseApply();

protected:
    void calculate() override;

private:
    QCheckBox* m_real_transposition_switch = nullptr;
    QCheckBox* m_include_key_signature_switch = nullptr;
    QCheckBox* m_tonal_transposition_switch = nullptr;
    QRadioButton* m_tonal_up_switch = nullptr;
    QRadioButton* m_tonal_down_switch = nullptr;
    NSLabel* m_tonal_step_count = nullptr;
    QSpinBox* m_tonal_step_stepper = nullptr;
    QCheckBox* m_real_inversion_switch = nullptr;
    QCheckBox* m_tonal_inversion_switch = nullptr;
    QCheckBox* m_reverse_pitches_switch = nullptr;
    QCheckBox* m_reverse_rhythms_switch = nullptr;
};

class ScoreTransposePanel : public TranspositionPanel {
public:
    explicit ScoreTransposePanel(CantavoCore::Song* song);
    OptionPanels::ScoreTransposeController* transpose() const;
    void choseApply();

protected:
    void calculate() override;
};

class ChordTransposePanel : public TranspositionPanel {
public:
    explicit ChordTransposePanel(CantavoCore::Song* song);
    OptionPanels::ChordTransposeController* transpose() const;
    void choseApply();

protected:
    void calculate() override;
};
