#pragma once
// The floating panel of one score item: a title at the top, the panel's own
// controls, "esc closes this window" at the bottom, all over a controller
// that does the work. Later item panels derive from it and only add their
// controls. A panel whose item goes closes (closePanelsOf), and an action
// that finds its item gone closes the panel instead of acting.

#include "panels/items/ItemPanelController.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class NSLabel;
class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class LabelEditingPanel;

namespace CantavoCore {
class StaffItem;
}

class ItemInformationPanel : public QWidget {
public:
    // A panel of `content` size over the controller (none for a panel that
    // edits no single item); `title` is shown at the top.
    ItemInformationPanel(std::unique_ptr<ItemPanels::ItemPanelController> controller, const QString& title,
                         const QSize& content, bool escHint = true);
    ~ItemInformationPanel() override;

    ItemPanels::ItemPanelController* controller() const { return m_controller.get(); }
    LabelEditingPanel* labelEditingPanel() const;

    // Every open panel (label editors included) that shows the item closes.
    static void closePanelsOf(const CantavoCore::StaffItem* item);
    // The panels now open, oldest first.
    static std::vector<ItemInformationPanel*> openPanels();

    // Opens a new label editor for the panel's item, closing the one opened before.
    LabelEditingPanel* editLabel();

protected:
    void keyPressEvent(class QKeyEvent* event) override;
    // Shown, the panel's sliders and fields group their writes into steps.
    void showEvent(class QShowEvent* event) override;

    // The panel's own controls go in here, top to bottom.
    QVBoxLayout* body() const { return m_body; }
    // A row of two columns in the body; controls added after setColumn go
    // into that column (or row) until setColumn(nullptr).
    std::pair<QVBoxLayout*, QVBoxLayout*> addColumns();
    void setColumn(QBoxLayout* column) { m_column = column; }
    QBoxLayout* target() const;
    NSLabel* addText(const QString& text, double pointSize, bool centred = false, bool bold = false);
    QRadioButton* addRadio(const QString& text, const std::function<void()>& action);
    QCheckBox* addCheckBox(const QString& text, const std::function<void()>& action);
    QPushButton* addButton(const QString& text, const std::function<void()>& action);
    // The label check box and "Edit label" button that most panels share; a
    // removed label is redrawn at once when asked.
    void addLabelControls(const QString& checkText, bool refreshOnRemove);
    // Sets a control's state without running its action.
    static void setState(QAbstractButton* button, bool on);
    // Of a group of radios, `on` alone is on.
    static void switchRadios(const std::vector<QRadioButton*>& group, QRadioButton* on);
    void updateLabelControl();

private:
    std::unique_ptr<ItemPanels::ItemPanelController> m_controller;
    QVBoxLayout* m_body = nullptr;
    QBoxLayout* m_column = nullptr;
    QCheckBox* m_has_label_button = nullptr;
    QPointer<QWidget> m_label_editing_panel;
};
