#pragma once
// The list of an activity's stored examples: a floating panel with a row per
// example (its name and, where the activity keeps score, the student's
// points), a green dot on the chosen row, "Cancel" and "Open". Opening
// hands the chosen example's identifier to the activity that made the panel,
// while it is still the running one; otherwise the panel only closes.

#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NSLabel;
class QPushButton;
class ExampleListPanelContentView;

namespace CantavoCore {
class Activity;
struct ActivityToken;
}

// One row: a press marks it touched, the release chooses it.
class ExampleNameView : public QWidget {
public:
    ExampleNameView(const QRect& frame, ExampleListPanelContentView* parentView, QWidget* parent);
    void setExampleNameData(uint32_t identifier, uint32_t points, uint32_t possiblePoints, const std::wstring& name);
    void setScoreString(const QString& text);
    void setSelectedState(bool selected);
    bool selected() const { return m_selected; }
    uint32_t getExampleIdentifier() const { return m_example_identifier; }
    NSLabel* scoreLabel() const { return m_example_score_label; }
    NSLabel* nameLabel() const { return m_example_label; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    NSLabel* m_example_score_label = nullptr;
    std::wstring m_example_name;
    NSLabel* m_example_label = nullptr;
    uint32_t m_example_identifier = 0;
    ExampleListPanelContentView* m_parent_view = nullptr;
    bool m_selected = false;
    bool m_touching = false;
};

class ExampleListScrollView : public QScrollArea {
public:
    explicit ExampleListScrollView(const QRect& frame, QWidget* parent);
    QWidget* documentView() const { return widget(); }
    std::vector<ExampleNameView*> rows() const;
    void updateExampleScore(uint32_t identifier, const QString& score);
    // Highlights the row at the number (from 1), and no other.
    ExampleNameView* setSelectedExampleNumber(int32_t number);
};

class ExampleListPanelContentView : public QWidget {
public:
    ExampleListPanelContentView(const QRect& frame, QWidget* parent);
    void setParentActivity(CantavoCore::Activity* activity);
    CantavoCore::Activity* getActivity() const;
    void addExample(uint32_t identifier, uint32_t points, uint32_t possiblePoints, const std::wstring& name);
    void updateExampleScore(uint32_t identifier, uint32_t points, uint32_t possiblePoints);
    void setSelectedExampleNumber(int32_t number);
    // Whether the rows show the student's points: a pass threshold and not the document-like activity.
    bool activityKeepsScore() const { return m_keeps_score; }
    void enableOpenButton();
    void setCurrentExample(ExampleNameView* row);
    void unselectCurrentExample();
    void setChosenNameView(ExampleNameView* row);
    void selectExample(uint32_t identifier);
    ExampleNameView* chosenRow() const { return m_chosen_name_view; }
    ExampleListScrollView* scrollView() const { return m_examples_scroll_view; }
    QPushButton* openButton() const { return m_open_button; }
    QPushButton* cancelButton() const { return m_cancel_button; }
    int32_t exampleCount() const { return m_example_count; }

private:
    // The activity that made the panel while it is the running one, else null.
    CantavoCore::Activity* runningActivity() const;
    void open();
    void cancel();

    int32_t m_example_count = 0;
    ExampleNameView* m_chosen_name_view = nullptr;
    std::weak_ptr<CantavoCore::ActivityToken> m_parent_activity;
    bool m_keeps_score = false;
    ExampleListScrollView* m_examples_scroll_view = nullptr;
    QPushButton* m_open_button = nullptr;
    QPushButton* m_cancel_button = nullptr;
};

class ExampleListViewPanel : public QWidget {
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 350;

    explicit ExampleListViewPanel(QWidget* parent = nullptr);
    ExampleListPanelContentView* contentView() const { return m_content; }
    void setParentActivity(CantavoCore::Activity* activity) { m_content->setParentActivity(activity); }
    void addExample(uint32_t identifier, uint32_t points, uint32_t possiblePoints, const std::wstring& name);
    void updateExampleScore(uint32_t identifier, uint32_t points, uint32_t possiblePoints)
    {
        m_content->updateExampleScore(identifier, points, possiblePoints);
    }
    void setSelectedExampleNumber(int32_t number) { m_content->setSelectedExampleNumber(number); }
    // The identifier at the position (from 0) of addition; 0 outside the list.
    uint32_t getIndexedExampleID(int32_t index) const;
    void setChosenNameView(ExampleNameView* row) { m_content->setChosenNameView(row); }

private:
    std::vector<uint32_t> exampleIDs;
    ExampleListPanelContentView* m_content = nullptr;
};
