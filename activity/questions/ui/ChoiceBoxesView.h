#pragma once
// The answer boxes of choice questions over the score: a title line, up to
// twelve boxes in rows of four (box n tagged 7654 + n), a close button; and,
// in a subclass, the one-line message strip. The main view makes, places,
// shows and removes them; a chosen box goes to the running activity.

#include "notation/ui/DraggableView.h"

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class NSLabel;
class OSXButton;
class ChoiceBoxesView;

// One answer box, drawn by itself: green when marked correct, red when
// marked incorrect, with a thick white edge while depressed. It tracks the
// mouse itself, with its panel's depressed box as the shared state.
class OSXChoiceButton : public QAbstractButton {
    // Its own meta-object, so a search of the panel's children for answer
    // boxes does not take the close button (any QAbstractButton) for one.
    Q_OBJECT

public:
    static constexpr int kCorrect = 1;
    static constexpr int kIncorrect = 2;
    static constexpr int kDepressed = 4;

    explicit OSXChoiceButton(const QRect& frame, QWidget* parent = nullptr);
    // A box whose font was never set titles in the system font of 13.
    void setTitle(const QString& title);
    void setTitleFont(const QFont& font);
    bool titleMatches(const QString& text) const { return this->text() == text; }
    void setChoiceState(int state);
    int choiceState() const { return m_state; }
    void markAsCorrect() { setChoiceState(m_state | kCorrect); }
    void markAsIncorrect() { setChoiceState(m_state | kIncorrect); }
    void markAsNormal() { setChoiceState(0); }
    void markAsDepressed(bool depressed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ChoiceBoxesView* panel() const;
    // The title's font made smaller, down to a least size, until the title
    // fits the box on one line.
    void fitTitle();

    int m_state = 0;
    bool m_title_font_set = false;
};

class ChoiceBoxesView : public DraggableView {
public:
    static constexpr int kFirstBoxTag = 7654;
    // The most boxes laid out: five rows of four.
    static constexpr int kMaxBoxes = 20;

    explicit ChoiceBoxesView(const QRect& frame, QWidget* parent = nullptr);

    // One box per label, up to twenty; no box chosen. The panel keeps its frame.
    void initLabels(const QStringList& labels);
    // The same for the core's texts: empty ones get no box and do not count,
    // and the panel grows to hold the rows laid out.
    void initStandardLabels(const std::vector<std::wstring>& labels);
    void setBoxTag(int32_t) {}
    int32_t getBoxTag() const { return 0; }
    // Sets the title line's text and shows the panel.
    void setTitle(const QString& title);
    QString title() const;
    bool hasMessage() const { return !title().isEmpty(); }
    int32_t getBoxCount() const { return static_cast<int32_t>(m_labels.size()); }
    // Box n (from 1), or null.
    OSXChoiceButton* box(int32_t n) const;
    void enableChoiceBoxes();
    void disableChoiceBoxes() {}
    int32_t getChosenBox() const { return m_chosen_box; }
    void selectBox(int32_t n);
    void unselectChosenBox();
    int32_t getNumberOfMatchingBox(const std::wstring& text) const;
    void setStickyState(bool sticky) { m_sticky = sticky; }
    bool isSticky() const { return m_sticky; }
    void setPracticeMaterialsHidden(bool hidden);
    bool practiceMaterialsHidden() const;
    // Compact, the panel is as short as its texts let it be: the title's own
    // height above the boxes, no empty band above or below them. For a score
    // too short to show the panel beside what it asks about.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The close button: the panel hides, unless the activity waits for a click.
    void choseDismiss();
    // A message alone: no answer boxes, no practice button.
    bool isMessageOnly() const { return getBoxCount() == 0 && practiceMaterialsHidden(); }
    // The message is done with (clicked, or its song left): it goes, its text
    // with it, unless the activity waits for a click on it.
    void dismissMessage();
    // The arrow keys (28 left, 29 right, 30 up, 31 down) move the chosen box
    // in sticky mode; true when they did.
    bool handleArrowKey(int32_t key);
    void setDepressedBox(OSXChoiceButton* box) { m_currently_depressed_box = box; }
    OSXChoiceButton* getDepressedBox() const { return m_currently_depressed_box; }
    // A box's action: the box becomes the chosen one and the activity hears of it.
    void choseBox(OSXChoiceButton* sender);
    // The change practice choices button.
    OSXChoiceButton* practiceButton() const { return m_change_practice_materials_button; }
    OSXButton* dismissButton() const { return m_dismiss_button; }

protected:
    // A click on the background (not a drag): no box is chosen, no tool is
    // current, and an activity waiting for a click goes on.
    void mouseReleaseEvent(QMouseEvent* event) override;

    NSLabel* m_title_label = nullptr;
    OSXButton* m_dismiss_button = nullptr;

private:
    // The answer boxes, without the practice materials button.
    QList<OSXChoiceButton*> answerBoxes() const;
    void choseChangeMaterials();
    // Boxes for the first n titles, centred, in rows of four.
    void layOutBoxes(int n);
    // The title and the boxes where the panel's state puts them, compact or not.
    void placeTitleAndBoxes();

    QStringList m_labels;
    int32_t m_chosen_box = 0;
    QPointer<OSXChoiceButton> m_currently_depressed_box;
    OSXChoiceButton* m_change_practice_materials_button = nullptr;
    bool m_sticky = false;
    bool m_compact = false;
    int m_full_height = 0; // the height the panel had before it was made compact
};

// The one-line message strip: a smaller title and close button.
class SmallMessageView : public ChoiceBoxesView {
public:
    explicit SmallMessageView(const QRect& frame, QWidget* parent = nullptr);
    // The strip grows to hold every line of a message that wraps, and is
    // 40 high for one line.
    void fitToTitle();
};
