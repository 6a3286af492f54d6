/*
 * Keeps pointers to the controls of a whole-score options panel and hands them out through plain
 * accessors. Construction takes a song, an activity and a feature test, and configureForSong
 * brings the controls to the song's values. Since the controls a panel holds can differ, each
 * pointer starts null, and a null accessor result has to be expected. The transposition panel is
 * tracked apart from the controls because it may be destroyed while this panel lives on.
 */
#pragma once
// The score information panel: the options of the whole score. The running
// activity decides which optional controls are built, and the panel takes
// the height of what it shows. Every control acts at once.

#include "panels/items/ItemInformationPanel.h"
#include "panels/options/ScoreInformationController.h"

#include <QPointer>

class QLineEdit;
class QSlider;
class QSpinBox;
class ScoreTransposePanel;

class ScoreInformationPanel : public ItemInformationPanel {
public:
    ScoreInformationPanel(CantavoCore::Song* song, CantavoCore::Activity* activity,
                          OptionPanels::ScoreInformationController::FeatureTest features = {});

    OptionPanels::ScoreInformationController* score() const;
    // Computes nothing: it reads 0 until the built height has been stored in m_panel_height.
    int32_t getPanelHeight() const { return m_panel_height; }
    // Shows the song's values (and the hub's).
    void configureForSong();

    NSLabel* spacingLabel() const { return m_spacing_label; }
    QSpinBox* spacingStepper() const { return m_spacing_stepper; }
    QSlider* spacingSlider() const { return m_spacing_slider; }
    QLineEdit* printScalingField() const { return m_print_scaling_field; }
    QSpinBox* scalingStepper() const { return m_scaling_stepper; }
    // The numbering radios in the order of their modes 0 to 5.
    QRadioButton* numberingRadio(int32_t mode) const { return m_numbering[mode]; }
    QCheckBox* beatMarkersButton() const { return m_beat_markers_button; }
    QCheckBox* bassIntervalsButton() const { return m_bass_intervals_button; }
    QCheckBox* voiceLeadingButton() const { return m_show_voice_leading_button; }
    QCheckBox* soundNotesAtEntryButton() const { return m_sound_notes_at_entry_button; }
    QCheckBox* observeRepeatsButton() const { return m_observe_repeats_button; }
    QCheckBox* loopPlaybackButton() const { return m_loop_playback_button; }
    QCheckBox* oneBarForNothingButton() const { return m_1_bar_for_nothing_button; }
    QCheckBox* twoBarsForNothingButton() const { return m_2_bars_for_nothing_button; }
    QCheckBox* pageNumbersButton() const { return m_show_page_numbers_button; }
    QCheckBox* chordLineControlButton() const { return m_show_chord_line_control_button; }
    QPushButton* measureNumberFontButton() const { return m_measure_number_font_button; }
    QPushButton* transposeScoreButton() const { return m_transpose_score_button; }
    QPushButton* reinterpretAccidentalsButton() const { return m_reinterpret_accidentals_button; }
    QPushButton* suggestChordsButton() const { return m_suggest_chords_button; }
    QPushButton* convertChordsButton() const { return m_convert_chords_button; }
    NSLabel* optionsRemovedLabel() const { return m_options_removed_label; }
    QRadioButton* a440Button() const { return m_A440_button; }
    QRadioButton* a415Button() const { return m_A415_button; }
    // Answers null again once that panel has been deleted, so fetch it anew instead of keeping the
    // pointer.
    ScoreTransposePanel* scoreTransposePanel() const { return m_score_transpose_panel.data(); }

    void showTransposeOptions();
    void chooseMeasureNumberFont();

private:
    // Nothing here deletes these raw pointers; in Qt a widget belongs to its parent, which deletes
    // it.
    QWidget* m_content = nullptr;
    int32_t m_panel_height = 0;
    NSLabel* m_spacing_label = nullptr;
    QSpinBox* m_spacing_stepper = nullptr;
    QSlider* m_spacing_slider = nullptr;
    QLineEdit* m_print_scaling_field = nullptr;
    QSpinBox* m_scaling_stepper = nullptr;
    // The empty braces set all six entries to null, so a radio that was not built can be told
    // apart.
    QRadioButton* m_numbering[6] = {};
    QCheckBox* m_beat_markers_button = nullptr;
    QCheckBox* m_bass_intervals_button = nullptr;
    QCheckBox* m_show_voice_leading_button = nullptr;
    QCheckBox* m_sound_notes_at_entry_button = nullptr;
    QCheckBox* m_observe_repeats_button = nullptr;
    QCheckBox* m_loop_playback_button = nullptr;
    QCheckBox* m_1_bar_for_nothing_button = nullptr;
    QCheckBox* m_2_bars_for_nothing_button = nullptr;
    QCheckBox* m_show_page_numbers_button = nullptr;
    QCheckBox* m_show_chord_line_control_button = nullptr;
    QPushButton* m_measure_number_font_button = nullptr;
    QPushButton* m_transpose_score_button = nullptr;
    QPushButton* m_reinterpret_accidentals_button = nullptr;
    QPushButton* m_suggest_chords_button = nullptr;
    QPushButton* m_convert_chords_button = nullptr;
    NSLabel* m_transpose_info_label = nullptr;
    NSLabel* m_options_removed_label = nullptr;
    // Qt makes radio buttons under one parent exclude each other, so this pair needs a parent or
    // button group apart from the numbering radios, or a choice here would clear the numbering.
    QRadioButton* m_A440_button = nullptr;
    QRadioButton* m_A415_button = nullptr;
    // A QPointer turns null by itself when its object is destroyed; a raw pointer would be left
    // dangling.
    QPointer<ScoreTransposePanel> m_score_transpose_panel;
};
