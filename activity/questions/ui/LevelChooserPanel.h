#pragma once
// The level chooser of a multi-part activity: a floating panel listing the
// levels by name, a green dot on the chosen one, "Cancel" and "OK". "OK"
// moves the activity that opened the panel to the chosen level, while it is
// still the running one; otherwise the panel only closes.

#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class NSLabel;
class QPropertyAnimation;
class QPushButton;
class LevelChooserPanel;
class LevelListView;

namespace CantavoCore {
class Activity;
struct ActivityToken;
}

// One level: a press marks it touched, the release chooses it.
class LevelView : public QWidget {
public:
    LevelView(const QRect& frame, LevelListView* parentList, QWidget* parent);
    void setLevel(int32_t level, const std::wstring& name);
    int32_t getLevel() const { return m_level; }
    void setSelectState(bool selected);
    bool selected() const { return m_selected; }
    NSLabel* label() const { return m_level_label; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    NSLabel* m_level_label = nullptr;
    int32_t m_level = 0;
    bool m_touching = false;
    bool m_selected = false;
    LevelListView* m_parent_list = nullptr;
};

class LevelListView : public QWidget {
public:
    explicit LevelListView(LevelChooserPanel* panel);
    void setSelectedLevel(int32_t level) { m_currently_selected_level = level; }
    int32_t selectedLevel() const { return m_currently_selected_level; }
    void selectLevel(int32_t level);

private:
    int32_t m_currently_selected_level = 0;
    LevelChooserPanel* m_parent_panel = nullptr;
};

class LevelChooserScrollView : public QScrollArea {
public:
    LevelChooserScrollView(const QRect& frame, LevelChooserPanel* panel, QWidget* parent);
    void setActivity(CantavoCore::Activity* activity);
    void setCurrentLevel(int32_t level) { m_current_level = level; }
    // Selects the level and scrolls its entry to the top in half a second.
    void scrollToCurrentLevel(int32_t level);
    const std::vector<LevelView*>& levelViews() const { return m_level_views; }
    LevelListView* listView() const { return m_list; }
    QPropertyAnimation* scrollAnimation() const { return m_animation; }

private:
    std::vector<LevelView*> m_level_views;
    int32_t m_current_level = 0;
    LevelChooserPanel* m_parent_panel = nullptr;
    LevelListView* m_list = nullptr;
    QPropertyAnimation* m_animation = nullptr;
};

class LevelContentView : public QWidget {
public:
    LevelContentView(const QRect& frame, LevelChooserPanel* panel, QWidget* parent);
    void setActivity(CantavoCore::Activity* activity);
    void setSelectedLevel(int32_t level) { m_selected_level = level; }
    int32_t selectedLevel() const { return m_selected_level; }
    void scrollToCurrentLevel(int32_t level);
    void cancelLevelChange();
    void doLevelChange();
    LevelChooserScrollView* scrollView() const { return m_level_scroll_view; }
    QPushButton* cancelButton() const { return m_cancel_button; }
    QPushButton* okButton() const { return m_ok_button; }

private:
    LevelChooserScrollView* m_level_scroll_view = nullptr;
    LevelChooserPanel* m_parent_panel = nullptr;
    std::weak_ptr<CantavoCore::ActivityToken> m_activity;
    int32_t m_selected_level = 0;
    QPushButton* m_cancel_button = nullptr;
    QPushButton* m_ok_button = nullptr;
};

class LevelChooserPanel : public QWidget {
public:
    static constexpr int kWidth = 350;
    static constexpr int kHeight = 250;

    explicit LevelChooserPanel(QWidget* parent = nullptr);
    LevelContentView* contentView() const { return m_content; }
    void setActivity(CantavoCore::Activity* activity) { m_content->setActivity(activity); }
    void setSelectedLevel(int32_t level) { m_content->setSelectedLevel(level); }
    void scrollToCurrentLevel(int32_t level) { m_content->scrollToCurrentLevel(level); }

private:
    LevelContentView* m_content = nullptr;
};
