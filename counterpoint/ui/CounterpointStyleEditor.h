#pragma once
// The counterpoint style editor: the preset radios, the buttons that open the
// family panels, Cancel and Finished. It edits a copy of the activity's style
// and writes it back on Finished while the activity still lives; a window
// close or Escape counts as Cancel and closes the family panels with it.

#include "counterpoint/style/CounterpointStyle.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QPushButton;
class QRadioButton;
class StyleFamilyPanel;
struct StyleFamily;

namespace CantavoCore {
class Activity;
struct ActivityToken;
}

class CounterpointStyleEditor : public QWidget {
public:
    static constexpr int kWidth = 650;
    static constexpr int kHeight = 500;
    static constexpr const char* kPanelKind = "CounterpointStyleEditor";

    enum Radio { kPalestrina, kBachVocal, kBachInstrumental, kCustom, kFirst, kSecond, kThird, kFourth, kFifth,
                 kRadioCount };

    explicit CounterpointStyleEditor(CantavoCore::Activity* activity);
    ~CounterpointStyleEditor() override;

    // Shows which preset the working style is; the other radios go off.
    void adjustButtonsForStyle();
    // A click on a radio, as the radio shows after the click.
    void choseRadio(Radio radio);
    // Opens (or refreshes) the panel of the family on the working style.
    StyleFamilyPanel* openFamily(const StyleFamily& family);
    // A family's OK: the family's two words of `style` into the working style.
    void commitFamily(const StyleFamily& family, const CantavoCore::CounterpointStyle& style);
    void cancel();
    void finished();

    QRadioButton* radio(Radio radio) const { return m_radios[radio]; }
    const std::vector<QPushButton*>& familyButtons() const { return m_family_buttons; }
    const CantavoCore::CounterpointStyle* workingStyle() const { return m_working.get(); }
    StyleFamilyPanel* familyPanel(const StyleFamily& family) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void closeFamilyPanels();
    void refreshFamilyPanels();

    std::weak_ptr<CantavoCore::ActivityToken> m_token;
    std::unique_ptr<CantavoCore::CounterpointStyle> m_working;
    std::array<QRadioButton*, kRadioCount> m_radios{};
    std::vector<QPushButton*> m_family_buttons;
    std::vector<std::pair<const StyleFamily*, QPointer<StyleFamilyPanel>>> m_family_panels;
};

// Opens the editor on the activity's style as the main view's floating panel
// of its kind (an earlier editor closes); returns it.
CounterpointStyleEditor* OpenCounterpointStyleEditor(CantavoCore::Activity* activity, QWidget* near);
