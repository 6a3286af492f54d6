#pragma once
// The "Find Passage" panel: a floating tool window whose content view holds
// the search options and the "Find next" button. It searches the hub's
// current song with its own searcher (notation/FindPassage.h); Esc closes it.

#include "platform/graphics/Types.h"

#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace CantavoCore {
class FindPassage;
class Song;
} // namespace CantavoCore

class FindPassageView : public QWidget {
    Q_OBJECT
public:
    explicit FindPassageView(const Platform::CGRect& frame, QWidget* parent = nullptr);
    ~FindPassageView() override;

    // Builds the controls for the song and starts the next search afresh.
    void setSong(CantavoCore::Song* song);
    void toggleMatchStartingPitch();
    void toggleMatchIntervals();
    void toggleMatchPitchClasses();
    void toggleMatchRhythm();
    void toggleRealIntervals();
    void toggleTonalIntervals();
    void choseFindNext();

    // The button's and the status line's state follow the hub's current
    // song's selection; asked again whenever the user comes to the panel.
    void updateSelectionState();

    uint8_t findConditions() const { return m_find_conditions; }
    QLabel* messageLabel() const { return m_message_label; }
    QPushButton* findNextButton() const { return m_find_next_button; }
    QCheckBox* startingPitchButton() const { return m_starting_pitch_button; }
    QCheckBox* intervalsButton() const { return m_intervals_button; }
    QCheckBox* pitchClassesButton() const { return m_pitch_classes_button; }
    QCheckBox* rhythmButton() const { return m_rhythm_button; }
    QRadioButton* realIntervalsButton() const { return m_real_intervals_button; }
    QRadioButton* tonalIntervalsButton() const { return m_tonal_intervals_button; }
    CantavoCore::FindPassage& search() { return *m_search; }

protected:
    bool event(QEvent* e) override;

private:
    void buildControls();
    void optionChanged(uint8_t bit);

    std::unique_ptr<CantavoCore::FindPassage> m_search;
    uint8_t m_find_conditions = 0;
    QLabel* m_message_label = nullptr;
    QCheckBox* m_starting_pitch_button = nullptr;
    QCheckBox* m_intervals_button = nullptr;
    QCheckBox* m_pitch_classes_button = nullptr;
    QCheckBox* m_rhythm_button = nullptr;
    QRadioButton* m_real_intervals_button = nullptr;
    QRadioButton* m_tonal_intervals_button = nullptr;
    QPushButton* m_find_next_button = nullptr;
};

class FindPassagePanel : public QWidget {
    Q_OBJECT
public:
    explicit FindPassagePanel(QWidget* parent = nullptr);
    void configureForSong(CantavoCore::Song* song);
    FindPassageView* view() const { return m_view; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    FindPassageView* m_view = nullptr;
};

// A new panel for the hub's current song, in front; the one shown before
// closes. The panel deletes itself when closed.
FindPassagePanel* showFindPassagePanel(QWidget* parent);
// The view's action that opens the panel: the standard Find shortcut, anywhere in the view's window.
QAction* installFindPassageAction(QWidget* view);
