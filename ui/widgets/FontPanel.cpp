/*
 * Keeps one font panel for the whole program and routes its picks to the widget that asked last.
 * showFor makes or reuses the panel, loads the target's font and installs two handlers; the change
 * signals of the dialogs then run through chooseFont and chooseColour, which call a handler only
 * while the target lives. clearTarget ends that link early.
 */
#include "ui/widgets/FontPanel.h"

#include "ui/widgets/FloatingPanels.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The QPointer turns null when the panel is deleted, so the next showFor makes a new one instead
// of using a dead pointer.
QPointer<FontPanel>& Instance()
{
    static QPointer<FontPanel> panel;
    return panel;
}

} // namespace

FontPanel::FontPanel(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Fonts"));
    auto* layout = new QVBoxLayout(this);
    m_font_dialog = new QFontDialog(this);
    // A QFontDialog is a window of its own even with a parent; the plain widget flag lets the
    // layout embed it, which a native dialog would not allow.
    m_font_dialog->setWindowFlags(Qt::Widget);
    m_font_dialog->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    layout->addWidget(m_font_dialog);
    auto* colour = new QPushButton(QStringLiteral("Colour..."), this);
    layout->addWidget(colour);
    connect(m_font_dialog, &QFontDialog::currentFontChanged, this, [this](const QFont& font) { chooseFont(font); });
    connect(colour, &QPushButton::clicked, this, [this] {
        QColorDialog* dialog = colourDialog();
        dialog->show();
        dialog->raise();
    });
}

QColorDialog* FontPanel::colourDialog()
{
    // Made on first use, then kept with its current colour.
    if (!m_colour_dialog) {
        m_colour_dialog = new QColorDialog(this);
        m_colour_dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        m_colour_dialog->setWindowFlags(Qt::Tool);
        connect(m_colour_dialog, &QColorDialog::currentColorChanged, this,
                [this](const QColor& colour) { chooseColour(colour); });
    }
    return m_colour_dialog;
}

FontPanel* FontPanel::instance() { return Instance().data(); }

FontPanel* FontPanel::showFor(QWidget* target, const QFont& font, FontChanged changeFont, ColourChanged changeAttributes)
{
    FontPanel* panel = Instance().data();
    if (!panel) {
        panel = new FontPanel(nullptr);
        Instance() = panel;
    }
    // No pick reaches a target while the panel shows the target's own font.
    panel->m_target = nullptr;
    {
        // setCurrentFont emits currentFontChanged, which would otherwise come back as a pick.
        const QSignalBlocker blocker(panel->m_font_dialog);
        panel->m_font_dialog->setCurrentFont(font);
    }
    panel->m_target = target;
    panel->m_change_font = std::move(changeFont);
    panel->m_change_attributes = std::move(changeAttributes);
    // Over the main window, never inside the target, which may go first.
    FloatingPanels::Show(panel, "FontPanel", nullptr);
    return panel;
}

void FontPanel::clearTarget(QWidget* target)
{
    FontPanel* panel = instance();
    // Only the current target may clear: a widget that goes after another took over must not cut
    // off its successor.
    if (panel && panel->m_target == target) {
        panel->m_target = nullptr;
        panel->m_change_font = nullptr;
        panel->m_change_attributes = nullptr;
    }
}

void FontPanel::chooseFont(const QFont& font)
{
    if (m_target && m_change_font)
        m_change_font(font);
}

void FontPanel::chooseColour(const QColor& colour)
{
    if (m_target && m_change_attributes)
        m_change_attributes(colour);
}
