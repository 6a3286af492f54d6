#pragma once
// A small half-transparent panel over the score holding the tool buttons of
// one tool set, laid out by the rules of that set. It is dragged by its
// background, closes through its dismiss button, and keeps the main view's
// choice of tool shown on its buttons. The computer keyboard keeps playing
// while a palette has the focus.

#include "core/music/ToolID.h"
#include "notation/ui/DraggableView.h"

#include <QPoint>
#include <QSize>
#include <QPointer>

#include <vector>

namespace CantavoCore {
struct PaletteHelpLine;
struct ToolPaletteLayout;
} // namespace CantavoCore

class OSXButton;
class QLabel;
class ToolView;

class ToolPaletteView : public DraggableView {
public:
    explicit ToolPaletteView(const QRect& frame, QWidget* parent = nullptr);
    ~ToolPaletteView() override;

    // Makes the tool buttons of the list and takes the size they need.
    void setToolList(const std::vector<int32_t>& toolList, ToolSetID toolSet);
    void setTag(ToolSetID toolSet);
    ToolSetID getTag() const { return m_tool_set_id; }
    ToolSetID getID() const { return m_tool_set_id; }

    ToolView* getToolViewByID(ToolID tool) const;
    void selectTool(ToolID tool);
    void unselectTool(ToolID tool);
    ToolView* getSelectedToolView() const { return m_selected_tool; }
    void setSelectedToolView(ToolView* view) { m_selected_tool = view; }
    // The chord buttons take the names of the activity's chords.
    void reformChordNames();
    void choseDismiss();
    QPoint getOrigin() const { return pos(); }
    OSXButton* dismissButton() const { return m_dismiss_button; }
    // The help line, or null.
    QLabel* helpLine() const;

    // Keeps the dismiss button inside the parent, then moves as the base does.
    void offsetLocationByX(float dx, float dy) override;
    // Moves the palette back so that its dismiss button lies inside its parent.
    void keepDismissButtonInside();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // Places the help line so that its whole text shows: on one line where
    // the palette has room, else above the buttons the palette widens to it
    // and below them it wraps, the palette growing down. The palette's size
    // with the line.
    QSize fitHelpLine(QLabel* label, const CantavoCore::PaletteHelpLine& help,
                      const CantavoCore::ToolPaletteLayout& layout, QSize size);
    // Hands a copy of the key event to the keyboard view; false without one.
    bool forwardToKeyboard(QKeyEvent* event);

    QPointer<ToolView> m_selected_tool;
    ToolSetID m_tool_set_id = 0;
    OSXButton* m_dismiss_button = nullptr;
};
