#pragma once
// The ideas panel: buttons that write melodies, chord symbols and chord
// progressions into the current song, and the generator's settings they
// use: the length in measures, the rhythmic complexity, the scales to pick
// from and the harmony level. The settings live in the view's own melody
// description, handed to the hub after every change; the generation itself
// is done by the activity's tasks, which read the hub's description.

#include <QWidget>

#include <cstdint>
#include <memory>

class MelodyDescription;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class ScalesView;

namespace CantavoCore {
class IdeaSteps;
enum class IdeaRequest;
} // namespace CantavoCore

class IdeasView : public QWidget {
public:
    static constexpr int kMinLength = 1;
    static constexpr int kMaxLength = 400;

    // Builds every control from the hub's description, for a frame of the
    // given size (620 × 500 in the panel).
    explicit IdeasView(const QRect& frame, QWidget* parent = nullptr);
    ~IdeasView() override;

    // ---- the generation buttons -------------------------------------------
    void generateMelodyAlone();
    void generateMelodyWithChords();
    void generateMelodyToChords();
    void adaptMelodyToChords();
    void generateMelodyToRhythm();
    void suggestChords();
    void generateChordProgression();

    // ---- the settings ------------------------------------------------------
    // The stepper's action: its value becomes the length and the field's text.
    void ideaLengthStepped();
    // One click on the stepper's up (+1) or down (-1) arrow; it stops at 1 and 400.
    void stepLength(int delta);
    // The length field changed or its editing ended: its leading number,
    // held within 1 to 400, becomes the length and the stepper's value; the
    // text stays as typed.
    void controlTextDidChange();
    void choseSimple();
    void choseMoreComplex();
    void choseComplex();
    void choseBasicHarmony();
    void choseBasicHarmonyPlusSevenths();
    void choseHarmonyWithSecondaries();
    void choseHarmonyWithExtended();

    // The steps the requests run on instead of the current activity's; null
    // goes back to the activity. Not owned.
    void setIdeaSteps(CantavoCore::IdeaSteps* steps) { m_idea_steps = steps; }

    MelodyDescription* melodyDescription() const { return m_melody_description.get(); }
    QLineEdit* lengthText() const { return m_length_text; }
    int stepperValue() const { return m_stepper_value; }
    QToolButton* stepperUp() const { return m_length_stepper_up; }
    QToolButton* stepperDown() const { return m_length_stepper_down; }
    QRadioButton* simpleButton() const { return m_simple_button; }
    QRadioButton* moreComplexButton() const { return m_more_complex_button; }
    QRadioButton* complexButton() const { return m_complex_button; }
    // The harmony radios by level 1 to 4; null for another level.
    QRadioButton* harmonyButton(int level) const;
    ScalesView* scalesView() const { return m_scales_view; }
    // The generation button of the request.
    QPushButton* requestButton(CantavoCore::IdeaRequest request) const;

private:
    void handOver();
    void setLength(int value);
    void chooseRhythm(QRadioButton* chosen, uint16_t rhythm);
    void chooseHarmony(QRadioButton* chosen, uint16_t level);
    void runRequest(CantavoCore::IdeaRequest request);

    QLineEdit* m_length_text = nullptr;
    QToolButton* m_length_stepper_up = nullptr;
    QToolButton* m_length_stepper_down = nullptr;
    int m_stepper_value = kMinLength;
    QRadioButton* m_simple_button = nullptr;
    QRadioButton* m_more_complex_button = nullptr;
    QRadioButton* m_complex_button = nullptr;
    QRadioButton* m_basic_harmony_button = nullptr;
    QRadioButton* m_basic_harmony_plus_sevenths_button = nullptr;
    QRadioButton* m_harmony_with_secondaries_button = nullptr;
    QRadioButton* m_harmony_with_extended_button = nullptr;
    ScalesView* m_scales_view = nullptr;
    std::unique_ptr<MelodyDescription> m_melody_description;
    QPushButton* m_request_buttons[7] = {};
    CantavoCore::IdeaSteps* m_idea_steps = nullptr;
};

// The floating panel around the view; Esc closes it.
class IdeasPanel : public QWidget {
public:
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 500;

    explicit IdeasPanel(QWidget* parent = nullptr);
    IdeasView* view() const { return m_view; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    IdeasView* m_view;
};
