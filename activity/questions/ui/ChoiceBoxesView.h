#pragma once
// The answer boxes of choice questions over the score: a title line, up to
// twelve boxes in rows of four (box n tagged 7654 + n), a close button; and,
// in a subclass, the one-line message strip. The main view makes, places,
// shows and removes them; a chosen box goes to the running activity.

#include "notation/ui/DraggableView.h"

#include <QAbstractButton>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

class NSLabel;
class OSXButton;

// One answer box, drawn by itself: green when marked correct, red when
// marked incorrect, with a thick white edge while depressed.
class OSXChoiceButton : public QAbstractButton {
    // Its own meta-object, so a search of the panel's children for answer
    // boxes does not take the close button (any QAbstractButton) for one.
    Q_OBJECT

public:
    static constexpr int kCorrect = 1;
    static constexpr int kIncorrect = 2;
    static constexpr int kDepressed = 4;

    explicit OSXChoiceButton(const QRect& frame, QWidget* parent = nullptr);
    void setTitle(const QString& title) { setText(title); }
    bool titleMatches(const QString& text) const { return this->text() == text; }
    void setChoiceState(int state);
    int choiceState() const { return m_state; }
    void markAsCorrect() { setChoiceState(m_state | kCorrect); }
    void markAsIncorrect() { setChoiceState(m_state | kIncorrect); }
    void markAsNormal() { setChoiceState(0); }
    void markAsDepressed(bool depressed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_state = 0;
};

class ChoiceBoxesView : public DraggableView {
public:
    static constexpr int kFirstBoxTag = 7654;
    static constexpr int kMaxBoxes = 12;

    explicit ChoiceBoxesView(const QRect& frame, QWidget* parent = nullptr);

    // One box per label for the first twelve; no box chosen.
    void initLabels(const QStringList& labels);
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
    // The close button: the panel hides, unless the activity waits for a click.
    void choseDismiss();

protected:
    NSLabel* m_title_label = nullptr;
    OSXButton* m_dismiss_button = nullptr;

private:
    // The answer boxes, without the practice materials button.
    QList<OSXChoiceButton*> answerBoxes() const;
    void choseBox(OSXChoiceButton* sender);
    void choseChangeMaterials();

    QStringList m_labels;
    int32_t m_chosen_box = 0;
    OSXChoiceButton* m_change_practice_materials_button = nullptr;
    bool m_sticky = false;
};

// The one-line message strip: a smaller title and close button.
class SmallMessageView : public ChoiceBoxesView {
public:
    explicit SmallMessageView(const QRect& frame, QWidget* parent = nullptr);
};
