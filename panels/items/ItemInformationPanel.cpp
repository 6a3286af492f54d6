/*
 * Builds the window that item panels share: a title, a body of controls and, if wanted, a hint
 * about Escape, around a controller the panel owns. The add helpers put their controls into the
 * current column if one is set, otherwise into the body. Each panel enters itself in a common list
 * for as long as it lives, through which closePanelsOf finds the panels of an item. The label
 * controls open a separate editor window, and the check box is set from the item again after each
 * click on it.
 */
#include "panels/items/ItemInformationPanel.h"

#include "panels/items/ItemPanels.h"
#include "panels/items/PanelUndo.h"
#include "ui/widgets/FloatingPanels.h"
#include "ui/widgets/NSLabel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The pointers are not owned: the constructor adds a panel and the destructor takes it out, so
// none outlives its panel.
std::vector<ItemInformationPanel*>& Panels()
{
    static std::vector<ItemInformationPanel*> panels;
    return panels;
}

} // namespace

ItemInformationPanel::ItemInformationPanel(std::unique_ptr<ItemPanels::ItemPanelController> controller,
                                           const QString& title, const QSize& content, bool escHint)
    : m_controller(std::move(controller))
{
    // Closing also deletes the panel, by way of the event loop, so no plain pointer to it may be
    // kept after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 8);
    // This has to come before m_body is made: addText would otherwise put the title into the body,
    // and it would be laid out twice.
    layout->addWidget(addText(title, 16, true));
    m_body = new QVBoxLayout;
    layout->addLayout(m_body);
    // The stretch takes the spare height of the fixed window and so keeps the hint at the bottom.
    layout->addStretch(1);
    if (escHint) {
        auto* hint = new NSLabel(this);
        hint->setText(QStringLiteral("esc closes this window"));
        hint->setFontSize(12);
        hint->setTextAlignment(Qt::AlignHCenter);
        layout->addWidget(hint);
    }
    // The callback may hold a bare pointer to the panel because the panel owns the controller.
    if (m_controller)
        m_controller->onGone = [this] { close(); };
    Panels().push_back(this);
}

ItemInformationPanel::~ItemInformationPanel() { std::erase(Panels(), this); }

// Callers get a copy, so they can close panels while going through it.
std::vector<ItemInformationPanel*> ItemInformationPanel::openPanels() { return Panels(); }

void ItemInformationPanel::closePanelsOf(const CantavoCore::StaffItem* item)
{
    if (!item)
        return;
    // Closing defers the deletion: the list stays as it is meanwhile.
    for (ItemInformationPanel* panel : std::vector<ItemInformationPanel*>(Panels())) {
        if (panel->m_controller && panel->m_controller->Shows(item)) {
            // A closed panel lives on until the event loop deletes it, so its controller has to
            // let go of the item first.
            panel->m_controller->Detach();
            panel->close();
        }
    }
}

void ItemInformationPanel::showEvent(QShowEvent* event)
{
    PanelUndo::Watch(this);
    QWidget::showEvent(event);
}

void ItemInformationPanel::keyPressEvent(QKeyEvent* event)
{
    // The platform panel's cancel action: close, keeping what was done.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

NSLabel* ItemInformationPanel::addText(const QString& text, double pointSize, bool centred, bool bold)
{
    auto* label = new NSLabel(this);
    label->setText(text);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextAlignment(centred ? Qt::AlignHCenter : Qt::AlignLeft);
    if (m_body)
        target()->addWidget(label);
    return label;
}

QRadioButton* ItemInformationPanel::addRadio(const QString& text, const std::function<void()>& action)
{
    auto* radio = new QRadioButton(text, this);
    // The controller switches a group: Qt's own exclusivity would fight it.
    radio->setAutoExclusive(false);
    // clicked comes from the user, not from setChecked, so switching the group does not run the
    // action again. Without exclusivity a click on the radio that is on turns it off, so the
    // action has to set the group afterwards.
    connect(radio, &QRadioButton::clicked, this, [action] { action(); });
    target()->addWidget(radio);
    return radio;
}

QCheckBox* ItemInformationPanel::addCheckBox(const QString& text, const std::function<void()>& action)
{
    auto* box = new QCheckBox(text, this);
    connect(box, &QCheckBox::clicked, this, [action] { action(); });
    target()->addWidget(box);
    return box;
}

QPushButton* ItemInformationPanel::addButton(const QString& text, const std::function<void()>& action)
{
    auto* button = new QPushButton(text, this);
    // Keeps the Enter key from pressing this button as the window's default.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [action] { action(); });
    target()->addWidget(button);
    return button;
}

QBoxLayout* ItemInformationPanel::target() const
{
    if (m_column)
        return m_column;
    return m_body;
}

// Both columns get stretch 1 and share the width evenly. The row goes into the body even while a
// column is the target, and controls reach a column only once it has been made the target.
std::pair<QVBoxLayout*, QVBoxLayout*> ItemInformationPanel::addColumns()
{
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    m_body->addLayout(row);
    return {left, right};
}

void ItemInformationPanel::setState(QAbstractButton* button, bool on)
{
    if (!button)
        return;
    // Blocks toggled while the code sets the button; the blocker lifts this when the function
    // returns.
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

// A null "on" turns the whole group off, and null entries are passed over by setState.
void ItemInformationPanel::switchRadios(const std::vector<QRadioButton*>& group, QRadioButton* on)
{
    for (QRadioButton* radio : group)
        setState(radio, radio == on);
}

void ItemInformationPanel::addLabelControls(const QString& checkText, bool refreshOnRemove)
{
    auto* row = new QHBoxLayout;
    m_has_label_button = new QCheckBox(checkText, this);
    auto* edit = new QPushButton(QStringLiteral("Edit label"), this);
    edit->setAutoDefault(false);
    row->addWidget(m_has_label_button);
    row->addWidget(edit);
    row->addStretch(1);
    target()->addLayout(row);
    updateLabelControl();
    connect(m_has_label_button, &QCheckBox::clicked, this, [this, refreshOnRemove] {
        ItemPanels::ItemPanelController* c = controller();
        // Without a label the editor opens: the label comes when a text is applied there.
        if (c && c->HasLabel()) {
            c->RemoveLabel(refreshOnRemove);
        } else {
            editLabel();
        }
        // Qt has already flipped the box on the click. With no label yet it is now checked, and
        // this unchecks it until the editor has applied a text. It also works after editLabel has
        // closed the panel, because the deletion is deferred.
        updateLabelControl();
    });
    connect(edit, &QPushButton::clicked, this, [this] { editLabel(); });
}

// The cast relies on editLabel storing nothing but a LabelEditingPanel here.
LabelEditingPanel* ItemInformationPanel::labelEditingPanel() const
{
    return static_cast<LabelEditingPanel*>(m_label_editing_panel.data());
}

void ItemInformationPanel::updateLabelControl()
{
    if (m_has_label_button && controller())
        setState(m_has_label_button, controller()->HasLabel());
}

LabelEditingPanel* ItemInformationPanel::editLabel()
{
    ItemPanels::ItemPanelController* c = controller();
    // An item that is gone cannot be edited: the controller is detached, the panel closes, and
    // callers get null.
    if (!c || !c->IsAlive()) {
        if (c)
            c->Detach();
        close();
        return nullptr;
    }
    auto* editor = new LabelEditingPanel(c->item(), QSize(400, 300));
    // The kind below contains this panel's address, so two item panels can each have an editor
    // open.
    m_label_editing_panel = editor;
    // One label editor per item panel: a new one closes the one before.
    const std::string kind = "LabelEditingPanel:" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    // Over the main window, not inside this panel: it may stay when this one closes.
    FloatingPanels::ShowAt(editor, kind, nullptr, QRectF(200, -100, 400, LabelEditingPanel::kHeight));
    return editor;
}
