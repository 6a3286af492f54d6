#pragma once
// The text editing panel: the edit area and the working copy of a text
// item's flags, font and voice over a TextEditingController; "Apply
// changes" writes them. Opened for an existing item or for a new text's
// editor view, which the panel then holds and which goes with it.

#include "panels/items/ItemInformationPanel.h"
#include "panels/items/TextEditingController.h"

#include <QPointer>

class QCheckBox;
class QFont;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextEdit;
class TextItemView;

namespace CantavoCore {
class TextItem;
}

class TextEditingPanel : public ItemInformationPanel {
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 550;

    explicit TextEditingPanel(CantavoCore::TextItem* item);
    explicit TextEditingPanel(TextItemView* view);
    ~TextEditingPanel() override;

    ItemPanels::TextEditingController* textController() const;
    TextItemView* textView() const { return m_parent_text_view.data(); }

    QTextEdit* editArea() const { return m_text_field; }
    QCheckBox* freeTextButton() const { return m_free_text_button; }
    QPushButton* chooseFontButton() const { return m_choose_font_button; }
    QCheckBox* leftAlignButton() const { return m_left_align_button; }
    QCheckBox* centerAlignButton() const { return m_center_align_button; }
    QCheckBox* rightAlignButton() const { return m_right_align_button; }
    QCheckBox* invisibleButton() const { return m_invisible_button; }
    QRadioButton* followAllTracksButton() const { return m_follow_all_tracks_button; }
    QRadioButton* followOneTrackButton() const { return m_follow_one_track_button; }
    QSpinBox* trackStepper() const { return m_track_stepper; }
    QPushButton* applyChangesButton() const { return m_apply_changes_button; }

    // Loads the controls from the working copy.
    void configure();
    void applyText();
    // The font panel's picks: the font goes to the working copy (and the
    // item at once), a colour to the edit area only.
    void changeFont(const QFont& font);
    void changeAttributes(const class QColor& colour);

private:
    void initContent();
    void showAlignment();
    void showVoice();

    QPointer<TextItemView> m_parent_text_view;
    QTextEdit* m_text_field = nullptr;
    QCheckBox* m_free_text_button = nullptr;
    QPushButton* m_choose_font_button = nullptr;
    QCheckBox* m_left_align_button = nullptr;
    QCheckBox* m_center_align_button = nullptr;
    QCheckBox* m_right_align_button = nullptr;
    QCheckBox* m_invisible_button = nullptr;
    QRadioButton* m_follow_all_tracks_button = nullptr;
    QRadioButton* m_follow_one_track_button = nullptr;
    QSpinBox* m_track_stepper = nullptr;
    QPushButton* m_apply_changes_button = nullptr;
};
