#pragma once
// The staff information panel of a staff's handle: sound, volume,
// instrument, lines, bar line connections, visibility, edit lock, measure
// numbers, note labels, exercise roles, notation type and transposition,
// and the staff commands. The running activity decides which groups are
// built; the panel takes the height of what it built. It acts on the score
// header's active staff, looked up at each action.
//
// Beside it, the small panels of one staff that it opens: the bracket and
// brace chooser, the staff label panel, and the staff transposition panel
// that the score header opens. Each closes, doing nothing, once its staff
// is no longer in the open song.

#include "panels/items/ItemInformationPanel.h"
#include "panels/options/StaffInfoController.h"

#include <QPointer>

#include <array>
#include <functional>

class InstrumentHeader;
class InstrumentTableController;
class QLineEdit;
class QScrollArea;
class QSlider;
class QSpinBox;

// The notation type chooser: six radios in a small scrolling list.
class NotationTypesView : public QWidget {
public:
    static constexpr int kTypes = 6;
    // `choose` is sent the type the user picks.
    NotationTypesView(const QRect& frame, int currentType, std::function<void(int)> choose, QWidget* parent);
    // Shows the type without acting.
    void setCurrentNotationType(int type);
    int currentNotationType() const { return m_current_notation_type; }
    QRadioButton* button(int type) const { return m_notation_type_buttons[static_cast<size_t>(type)]; }
    QScrollArea* scrollView() const { return m_scroll_view; }

private:
    int m_current_notation_type = 0;
    std::array<QRadioButton*, kTypes> m_notation_type_buttons{};
    QScrollArea* m_scroll_view = nullptr;
    std::function<void(int)> m_choose;
};

class StaffConnectionsPanel : public ItemInformationPanel {
public:
    StaffConnectionsPanel(CantavoCore::Song* song, int32_t staffId);
    OptionPanels::StaffConnectionsController* connections() const;
    // In the order of the bits 1 to 4, then "Neither ...".
    QRadioButton* choice(int index) const { return m_buttons[static_cast<size_t>(index)]; }
    void choose(int index);
    // Shows the staff's present choice.
    void configureForStaff();

protected:
    bool event(QEvent* event) override;

private:
    std::array<QRadioButton*, 5> m_buttons{};
};

class StaffLabelPanel : public ItemInformationPanel {
public:
    StaffLabelPanel(CantavoCore::Song* song, int32_t staffId);
    OptionPanels::StaffLabelController* label() const;
    QLineEdit* textField() const { return m_label_text_field; }
    QCheckBox* repeatSwitch() const { return m_repeat_switch; }
    QCheckBox* blueSwitch() const { return m_blue_switch; }
    QSpinBox* fontSizeStepper() const { return m_font_size_stepper; }
    NSLabel* fontSizeLabel() const { return m_font_size_label; }

    void applyLabel();

protected:
    bool event(QEvent* event) override;

private:
    QLineEdit* m_label_text_field = nullptr;
    QCheckBox* m_repeat_switch = nullptr;
    QCheckBox* m_blue_switch = nullptr;
    QSpinBox* m_font_size_stepper = nullptr;
    NSLabel* m_font_size_label = nullptr;
};

class StaffTranspositionPanel : public ItemInformationPanel {
public:
    // `changed` runs after each move (the staff panel's text follows).
    StaffTranspositionPanel(CantavoCore::Song* song, int32_t staffId, std::function<void()> changed);
    OptionPanels::StaffTranspositionController* transposition() const;
    QSlider* slider() const { return m_slider; }
    NSLabel* tickLabel(int position) const { return m_tick_labels[static_cast<size_t>(position)]; }
    void transpositionChanged(int position);

protected:
    bool event(QEvent* event) override;

private:
    QSlider* m_slider = nullptr;
    std::array<NSLabel*, OptionPanels::StaffTranspositionController::kPositions> m_tick_labels{};
    std::function<void()> m_changed;
};

class StaffInfoPanel : public ItemInformationPanel {
public:
    // What the panel reaches in the score header.
    struct Host {
        // The header shows the staff buttons again (a staff's sound changed).
        std::function<void(CantavoCore::Song*)> configureHeader;
        // The active staff's handle made active, then its panel opened.
        std::function<void()> showStaffTranspositionPanel;
        std::function<void()> showStaffTransformsPanel;
    };
    using Features = OptionPanels::StaffInfoLayout::Features;
    static constexpr int kWidth = 480;

    StaffInfoPanel(OptionPanels::StaffInfoController::StaffFinder findStaff, Features features, int32_t edition,
                   Host host);

    OptionPanels::StaffInfoController& staffInfo() { return m_staff_info; }
    const OptionPanels::StaffInfoLayout& layout() const { return m_layout; }
    int getViewHeight() const { return m_layout.height; }

    // Shows the staff's values.
    void configureForStaff(CantavoCore::Staff* staff);
    // The transposition text of the active staff again.
    void resetTranspositionLabel();

    // The widget of a control; null when it was not built.
    QWidget* control(OptionPanels::StaffControl kind) const;
    template <class W>
    W* control(OptionPanels::StaffControl kind) const
    {
        return dynamic_cast<W*>(control(kind));
    }
    InstrumentHeader* instrumentHeader() const { return m_instrument_header; }
    InstrumentTableController* instruments() const { return m_instruments_controller; }
    NotationTypesView* notationTypes() const { return m_notation_types_view; }
    int exportTrack() const { return m_export_track; }
    StaffConnectionsPanel* staffConnectionsPanel() const { return m_staff_connections_panel.data(); }
    StaffLabelPanel* staffLabelPanel() const { return m_staff_label_edit_panel.data(); }

    // ---- the commands that open panels or read the track controls
    void showStaffConnections();
    void editStaffLabel();
    void extractPart();
    void steppedExtractTrack(int value);

private:
    void build();
    void connectActions();
    QWidget* place(OptionPanels::StaffControl kind, QWidget* widget);
    void setChecked(OptionPanels::StaffControl kind, bool on);
    void showConnectionMode(int32_t mode);
    void showLabelling(int32_t mode);

    OptionPanels::StaffInfoController m_staff_info;
    OptionPanels::StaffInfoLayout m_layout;
    Host m_host;
    int32_t m_edition;
    QWidget* m_content = nullptr;
    std::vector<std::pair<OptionPanels::StaffControl, QWidget*>> m_controls;
    InstrumentHeader* m_instrument_header = nullptr;
    InstrumentTableController* m_instruments_controller = nullptr;
    NotationTypesView* m_notation_types_view = nullptr;
    int m_export_track = 1;
    QPointer<StaffConnectionsPanel> m_staff_connections_panel;
    QPointer<StaffLabelPanel> m_staff_label_edit_panel;
};
