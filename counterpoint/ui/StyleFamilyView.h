#pragma once
// The frame shared by the five family panels of the counterpoint style
// editor: a heading, a scrolled view of check boxes built from the family's
// table, and Cancel and OK. The view works on its own copy of the style; OK
// hands the family's two words to the editor that opened the panel.

#include "counterpoint/style/CounterpointStyle.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class CounterpointStyleEditor;

// One bit of a style word; word -1 names no bit.
struct StyleBit {
    int8_t word = -1;
    int8_t bit = 0;
    bool operator==(const StyleBit&) const = default;
};

// One entry of a family table, in display order.
struct StyleFamilyEntry {
    // A gap ends a group like a separator but draws no rule and adds nothing.
    enum class Kind { kBox, kRadio, kLabel, kSeparator, kGap, kEnd };
    Kind kind = Kind::kBox;
    const char* label = "";
    StyleBit bit;
    // Left edge and width: factor times W plus offset, truncated.
    double xFactor = 0, xOffset = 0, widthFactor = 0, widthOffset = 0;
    int row = 1;                     // row within the group, from 1
    std::vector<StyleBit> alsoSets;  // set, and their boxes shown on, when this turns on
    std::vector<StyleBit> excludes;  // cleared, and their boxes shown off, when this turns on
    std::vector<StyleBit> shownWhile; // shows its bit only while one of these is set
    std::vector<StyleBit> shownUnless; // shows off while one of these is set
    std::vector<StyleBit> alsoSetsUnless; // alsoSets is skipped while one of these is set
    int advance = 30;                // a separator's or the end's advance before the rule
};

struct StyleFamily {
    const char* panelKind;   // the floating panel's kind
    const char* buttonTitle; // the editor's button
    const char* heading;
    std::array<int, 2> words; // the two words the family's OK writes
    std::vector<StyleFamilyEntry> entries;
};

// The melodic family (w0, w1).
const StyleFamily& MelodicStyleFamily();
// The rhythmic family (w2, w3).
const StyleFamily& RhythmicStyleFamily();
// The dissonance family (w4, w5).
const StyleFamily& DissonanceStyleFamily();
// The harmonic family (w6, w7).
const StyleFamily& HarmonicStyleFamily();
// The independence family (w8, w9).
const StyleFamily& IndependenceStyleFamily();

// The scrolled document of a family panel: one button per box of the table.
class StyleFamilyView : public QWidget {
public:
    StyleFamilyView(const StyleFamily& family, int width, QWidget* parent);

    // Copies `target` into the working style (null keeps it) and shows it.
    void setTargetStyle(const CantavoCore::CounterpointStyle* target);
    const CantavoCore::CounterpointStyle& getStyle() const { return m_style; }
    void adjustButtonsForStyle();
    // What a click on the entry's button does, the button shown as it is now.
    void clicked(size_t entry);

    // The button of a table entry, null for labels and separators.
    QAbstractButton* button(size_t entry) const { return m_buttons[entry]; }
    const StyleFamily& family() const { return m_family; }
    // Where the rows ended while the view was built.
    int currentTop() const { return m_current_top; }

private:
    bool bitSet(StyleBit bit) const;
    void setBit(StyleBit bit, bool on);
    void showBit(StyleBit bit, bool on);
    void showFollowers(StyleBit rule);
    void showDependents(StyleBit bit, const std::vector<StyleBit> StyleFamilyEntry::*condition);
    bool anySet(const std::vector<StyleBit>& bits) const;
    bool shownOn(const StyleFamilyEntry& entry) const;

    const StyleFamily& m_family;
    CantavoCore::CounterpointStyle m_style;
    std::vector<QAbstractButton*> m_buttons;
    int m_current_top = 10;
};

// A family panel: heading, scroll area over the view, Cancel and OK. A
// window close or Escape counts as Cancel.
class StyleFamilyPanel : public QWidget {
public:
    static constexpr int kWidth = 700;
    static constexpr int kHeight = 650;

    StyleFamilyPanel(const StyleFamily& family, CounterpointStyleEditor* editor);

    StyleFamilyView* view() const { return m_view; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QLabel* heading() const { return m_heading; }
    void cancel();
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<CounterpointStyleEditor> m_editor;
    QLabel* m_heading;
    QScrollArea* m_scroll;
    StyleFamilyView* m_view;
};
