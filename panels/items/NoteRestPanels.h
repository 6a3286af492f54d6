/*
 * Declares two Qt panels, one that edits a note and one that edits a rest, both built from a
 * single StaffItem on top of ItemInformationPanel. Each panel keeps raw pointers to its controls
 * and reaches its typed controller through a private method, so the controls hold no item data of
 * their own. The public accessors hand out the control pointers, and configureForNote and
 * configureForRest are the public entry points for bringing the controls in line with the item.
 */
#pragma once
// The note and rest panels.

#include "panels/items/ItemInformationPanel.h"
#include "panels/items/NoteRestControllers.h"

// Forward declarations are enough here because the header handles these two classes by pointer
// alone; code that calls into them must include the Qt headers itself.
class QLineEdit;
class QSlider;

class NoteInformationPanel : public ItemInformationPanel {
public:
    explicit NoteInformationPanel(CantavoCore::StaffItem* note);

    // The accessors are const but return non-const pointers, so a caller holding a const panel can
    // still change the control it gets.
    QSlider* volumeSlider() const { return m_volume_slider; }
    QLineEdit* volumeField() const { return m_volume_text; }
    QSlider* tuningSlider() const { return m_tuning_slider; }
    QLineEdit* tuningField() const { return m_tuning_text; }
    QLineEdit* instrumentField() const { return m_instrument_number_box; }
    QCheckBox* instrumentButton() const { return m_instrument_change_button; }
    NSLabel* instrumentNameLabel() const { return m_instrument_name_label; }
    QCheckBox* cueButton() const { return m_cue_button; }
    QCheckBox* graceButton() const { return m_grace_button; }
    QCheckBox* soundsAtFollowingButton() const { return m_grace_sounds_at_following_button; }
    QCheckBox* slashButton() const { return m_draw_grace_slash_button; }
    QCheckBox* smallButton() const { return m_draw_small_button; }
    // The stroke count is the array index and is not checked, so it must be 0 to 3.
    QRadioButton* tremoloButton(int strokes) const { return m_tremolo_buttons[strokes]; }
    QCheckBox* offsetLeftButton() const { return m_head_offset_left_button; }
    QCheckBox* offsetRightButton() const { return m_head_offset_right_button; }
    NSLabel* beatLabel() const { return m_beat_label; }
    NSLabel* pitchNameLabel() const { return m_pitch_name_label; }
    QLineEdit* alternateField() const { return m_alternate_pitch_text_field; }
    QPushButton* tupletButton() const { return m_triplet_options_button; }

    // The boxes and radios show the note as it now is (fields keep their typing).
    void configureForNote();

private:
    ItemPanels::NoteController* note() const;
    // Takes a NoteController member function with no arguments and a bool result, so a toggle with
    // any other signature can't be passed without a change here.
    QCheckBox* addToggle(const QString& text, bool (ItemPanels::NoteController::*toggle)());

    // The pointers start null, so a handler that runs before the constructor has assigned them
    // finds null and not an indeterminate address.
    QSlider* m_volume_slider = nullptr;
    QLineEdit* m_volume_text = nullptr;
    QSlider* m_tuning_slider = nullptr;
    QLineEdit* m_tuning_text = nullptr;
    QCheckBox* m_instrument_change_button = nullptr;
    QLineEdit* m_instrument_number_box = nullptr;
    NSLabel* m_instrument_name_label = nullptr;
    QCheckBox* m_cue_button = nullptr;
    QCheckBox* m_grace_button = nullptr;
    QCheckBox* m_grace_sounds_at_following_button = nullptr;
    QCheckBox* m_draw_grace_slash_button = nullptr;
    QCheckBox* m_draw_small_button = nullptr;
    // This box and the next three have no public accessor, unlike the ones above.
    QCheckBox* m_invisible_button = nullptr;
    QCheckBox* m_precautionary_button = nullptr;
    QCheckBox* m_red_circle_button = nullptr;
    QCheckBox* m_blue_circle_button = nullptr;
    // Four entries for 0 to 3 strokes; tremoloButton relies on this size.
    QRadioButton* m_tremolo_buttons[4] = {};
    QCheckBox* m_stemless_button = nullptr;
    QCheckBox* m_visual_only_button = nullptr;
    QCheckBox* m_percussion_button = nullptr;
    QCheckBox* m_stem_down_button = nullptr;
    QCheckBox* m_carries_flag_button = nullptr;
    QCheckBox* m_head_offset_left_button = nullptr;
    QCheckBox* m_head_offset_right_button = nullptr;
    QCheckBox* m_head_flipped_button = nullptr;
    NSLabel* m_beat_label = nullptr;
    NSLabel* m_pitch_name_label = nullptr;
    QLineEdit* m_alternate_pitch_text_field = nullptr;
    QCheckBox* m_play_alternate_button = nullptr;
    QPushButton* m_triplet_options_button = nullptr;
};

class RestInformationPanel : public ItemInformationPanel {
public:
    explicit RestInformationPanel(CantavoCore::StaffItem* rest);

    QCheckBox* invisibleButton() const { return m_invisible_button; }
    QCheckBox* smallButton() const { return m_is_small_button; }
    QRadioButton* measureValueButton() const { return m_measure_value_button; }
    QRadioButton* normalValueButton() const { return m_normal_value_button; }
    QCheckBox* multimeasureButton() const { return m_multimeasure_button; }
    QLineEdit* countField() const { return m_multiple_count_text_field; }
    QPushButton* tupletButton() const { return m_tuplet_options_button; }

    void configureForRest();

private:
    ItemPanels::RestController* rest() const;
    void countTyped(bool ended);

    QCheckBox* m_invisible_button = nullptr;
    QCheckBox* m_is_small_button = nullptr;
    QRadioButton* m_measure_value_button = nullptr;
    QRadioButton* m_normal_value_button = nullptr;
    QCheckBox* m_multimeasure_button = nullptr;
    QLineEdit* m_multiple_count_text_field = nullptr;
    QPushButton* m_tuplet_options_button = nullptr;
};
