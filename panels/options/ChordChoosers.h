#pragma once
// The chord type, root and play-pattern choosers: a heading over a
// scrolling list of choices, one view per choice. A click marks the choice
// with a green dot and hands the value on; the type chooser hands on only a
// change from a type already marked, the other two every choice, the one
// the opening marks included.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class NSLabel;
class QPropertyAnimation;
class QScrollArea;

enum class ChordChooserKind { Type, Root, Pattern };

class ChordChoiceList;

// One choice: its label or image, and the green dot while selected.
class ChordChoiceView : public QWidget {
public:
    static constexpr int kDotSize = 14;
    ChordChoiceView(ChordChooserKind kind, int32_t value, const QRect& frame, ChordChoiceList* list);

    int32_t value() const { return m_value; }
    bool isSelected() const { return m_selected; }
    void setSelectState(bool selected);
    // Where the dot stands in the view.
    QRect dotRect() const;
    // The image the choice shows, null when it shows its name alone.
    bool hasImage() const { return m_has_image; }
    NSLabel* nameLabel() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ChordChooserKind m_kind;
    int32_t m_value;
    ChordChoiceList* m_parent_list;
    bool m_touching = false;
    bool m_selected = false;
    bool m_has_image = false;
    NSLabel* m_label = nullptr;
};

class ChordChoiceList : public QWidget {
public:
    ChordChoiceList(ChordChooserKind kind, int width, QWidget* parent);

    ChordChooserKind kind() const { return m_kind; }
    int32_t selected() const { return m_currently_selected; }
    const std::vector<ChordChoiceView*>& choices() const { return m_choices; }
    ChordChoiceView* choiceFor(int32_t value) const;
    // Marks the value and, as the kind says, hands it on.
    void select(int32_t value);
    // The top of the value's row, or -1 when no row has it.
    int rowTop(int32_t value) const;

    std::function<void(int32_t)> onChosen;

    // The values in list order.
    static std::vector<int32_t> Values(ChordChooserKind kind);

private:
    ChordChooserKind m_kind;
    int32_t m_currently_selected = 0;
    std::vector<ChordChoiceView*> m_choices;
};

class ChordChooserPanel : public QWidget {
public:
    // `onChosen` gets every value the list hands on.
    ChordChooserPanel(ChordChooserKind kind, std::function<void(int32_t)> onChosen);

    static QSize ContentSize(ChordChooserKind kind);

    ChordChoiceList* list() const { return m_list; }
    QScrollArea* scrollView() const { return m_scroll_view; }
    // Marks the chord's present value and scrolls (animated) to its row.
    void scrollToCurrent(int32_t value);
    // The scroll position the last scroll moves to.
    int scrollTarget() const { return m_scroll_target; }
    // The type chooser is closed only by "Finished" or Escape.
    void hideTitleBarButtons();
    void choseFinished() { close(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ChordChooserKind m_kind;
    QScrollArea* m_scroll_view = nullptr;
    ChordChoiceList* m_list = nullptr;
    QPointer<QPropertyAnimation> m_animation;
    int m_scroll_target = 0;
};
