/*
 * Declares three widgets that show a controller's values and pass the user's edits to it.
 * TempoInfoView and ChordPitchesPanel hold their controller as a member, while
 * TempoChangeInformationPanel hands its own to the base class and reaches it through change(). The
 * accessors return raw pointers to widgets that belong to the panels, so callers must not delete
 * them.
 */
#pragma once
// The tempo settings view (the content of the right panel's tempo panel),
// the tempo change panel and the chord pitches panel.

#include "panels/items/ItemInformationPanel.h"
#include "panels/items/TempoControllers.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QSlider;
class QSpinBox;

class TempoInfoView : public QWidget {
public:
    TempoInfoView(const QRect& frame, QWidget* parent, ItemPanels::TempoSettingsHost host);

    // A reference into the view, valid only while the view lives.
    ItemPanels::TempoSettingsController& settings() { return m_settings; }
    NSLabel* tempoFigure() const { return m_tempo_figure; }
    QSpinBox* tempoStepper() const { return m_tempo_stepper; }
    QSlider* tempoSlider() const { return m_tempo_slider; }
    QSlider* volumeSlider() const { return m_volume_slider; }
    QCheckBox* metronomeSwitch() const { return m_metronome_switch; }
    QCheckBox* dividedTicksSwitch() const { return m_divided_ticks_switch; }
    QCheckBox* beatMarkersSwitch() const { return m_beat_markers_switch; }

    // The slider's and the stepper's handlers. Each passes the value to the settings and then
    // shows the tempo they hold.
    void tempoChanged(int value);
    void tempoStepped(int value);
    // Shows a period in milliseconds per quarter note as its tempo; 0 is ignored.
    void setTempoMSecsPerQNote(int msecs);

private:
    // Display only: m_settings is not written.
    void showTempo(int tempo);

    ItemPanels::TempoSettingsController m_settings;
    NSLabel* m_tempo_figure = nullptr;
    QSpinBox* m_tempo_stepper = nullptr;
    QSlider* m_tempo_slider = nullptr;
    QSlider* m_volume_slider = nullptr;
    QCheckBox* m_metronome_switch = nullptr;
    QCheckBox* m_divided_ticks_switch = nullptr;
    QCheckBox* m_beat_markers_switch = nullptr;
};

class TempoChangeInformationPanel : public ItemInformationPanel {
public:
    explicit TempoChangeInformationPanel(CantavoCore::StaffItem* item);

    QSlider* percentSlider() const { return m_percent_slider; }
    NSLabel* percentFigure() const { return m_percent_figure_label; }
    NSLabel* qnotesFigure() const { return m_qnotes_figure_label; }
    NSLabel* beatLabel() const { return m_beat_number_label; }
    QRadioButton* percentButton() const { return m_display_as_percent_button; }
    QRadioButton* qnotesButton() const { return m_display_as_qnotes_button; }
    QCheckBox* notPrintedButton() const { return m_dont_print_button; }

    // Writes to the widgets without checking for null, so it may run only after the constructor
    // has made them.
    void configureForItem();

private:
    ItemPanels::TempoChangeController* change() const;
    void choseDisplay(bool asPercent);

    QSlider* m_percent_slider = nullptr;
    NSLabel* m_percent_figure_label = nullptr;
    NSLabel* m_qnotes_figure_label = nullptr;
    NSLabel* m_beat_number_label = nullptr;
    QRadioButton* m_display_as_percent_button = nullptr;
    QRadioButton* m_display_as_qnotes_button = nullptr;
    QCheckBox* m_dont_print_button = nullptr;
};

class ChordPitchesPanel : public ItemInformationPanel {
public:
    ChordPitchesPanel(CantavoCore::ChordObject* chord, ItemPanels::ChordPitchesController::Locate locate,
                      ItemPanels::ChordPitchesController::Alter alter);

    ItemPanels::ChordPitchesController& chordPitches() { return m_chord; }
    QLineEdit* nameField() const { return m_chord_name; }
    // index must be from 0 to 5; it is not checked here.
    QLineEdit* pitchField(int index) const { return m_pitch_names[static_cast<std::size_t>(index)]; }
    QPushButton* applyButton() const { return m_apply_button; }
    void choseApply();

private:
    // Constructed before the fields are, since the constructor body reads the name and pitches
    // from it.
    ItemPanels::ChordPitchesController m_chord;
    QLineEdit* m_chord_name = nullptr;
    // Null until the constructor fills them. Slot i is the field for the controller's pitch i.
    std::array<QLineEdit*, 6> m_pitch_names{};
    QPushButton* m_apply_button = nullptr;
};
