#pragma once
// The lyric options panel of the score header: one for the run of the
// program, reconfigured for the staff whose lyric handle opened it and for
// each staff that becomes active. Changes act at once; closing only hides it.

#include "panels/options/LyricOptionsController.h"

#include <QWidget>

class NSLabel;
class QCheckBox;
class QFont;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

class LyricOptionsPanel : public QWidget {
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 340;

    explicit LyricOptionsPanel(int32_t staffId, QWidget* parent = nullptr);
    ~LyricOptionsPanel() override;

    void configureForStaff(int32_t staffId);
    OptionPanels::LyricOptionsController& controller() { return m_controller; }

    QCheckBox* lockTextButton() const { return m_lock_text_button; }
    QCheckBox* vocalStyleButton() const { return m_vocal_style_button; }
    QRadioButton* centerLyricsButton() const { return m_center_lyrics_button; }
    QRadioButton* uncenteredLyricsButton() const { return m_uncentered_lyrics_button; }
    NSLabel* lyricLineCountText() const { return m_lyric_line_count_text; }
    QSpinBox* lyricLineCountStepper() const { return m_lyric_line_count_stepper; }
    QSlider* lyricLineSpacingSlider() const { return m_lyric_line_spacing_slider; }
    QPushButton* chooseFontButton() const { return m_choose_font_button; }

    void toggleDragLock();
    void toggleVocalStyle();
    void choseCenteredLyrics();
    void choseUncenteredLyrics();
    void steppedLyricLineCount(int count);
    void spacingChanged(int spacing);
    void chooseTextFont();
    void changeFont(const QFont& font);

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    // Closing only hides it: the header shows the same panel again.
    void closeEvent(class QCloseEvent* event) override;

private:
    // An action found its staff gone: the panel hides and acts no more until reconfigured.
    void staffGone();

    OptionPanels::LyricOptionsController m_controller;
    QCheckBox* m_lock_text_button = nullptr;
    QCheckBox* m_vocal_style_button = nullptr;
    QRadioButton* m_center_lyrics_button = nullptr;
    QRadioButton* m_uncentered_lyrics_button = nullptr;
    NSLabel* m_lyric_line_count_text = nullptr;
    QSpinBox* m_lyric_line_count_stepper = nullptr;
    QSlider* m_lyric_line_spacing_slider = nullptr;
    QPushButton* m_choose_font_button = nullptr;
};
