#pragma once
// One tool on a tool palette: an image button built from the tool's row of
// the tool table. A click asks the running activity whether the tool acts at
// once or stays chosen for the next click in the score, and tells the main
// view which tool, accidental or stem preference is now in force.

#include "core/music/ToolID.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class OSXButton;
class ToolPaletteView;

namespace CantavoCore {
class Activity;
}

class ToolView : public QWidget {
public:
    explicit ToolView(const QRect& frame, QWidget* parent = nullptr);

    // Builds the image button; none for a value that is no tool or whose
    // image is missing.
    void setToolID(ToolID tool);
    ToolID getToolID() const { return tool_id; }
    void setParentID(ToolSetID toolSet) { parent_tool_set_id = toolSet; }
    ToolSetID getParentID() const { return parent_tool_set_id; }
    OSXButton* getButton() const { return tool_button; }

    void setSelected(bool selected);
    // The on image while the button is selected, else a null image.
    QPixmap getOnImage() const;
    void setEnabled(bool enabled);
    void setTitle(const QString& title);

    // The button's action.
    void toolTouched();
    // Switches the stem preference to this stem tool's direction, as a click
    // on it would, without asking the activity.
    void stemDirectionToolTouched();

    // What the buttons ask whether a tool stays chosen. By default the
    // running activity's tool handler; tests put their own in place.
    using ToolHandler = std::function<bool(CantavoCore::Activity& activity, ToolID tool, ToolSetID toolSet)>;
    static void setToolHandler(ToolHandler handler);

private:
    ToolPaletteView* palette() const;
    // Gives the stem tool of that id on this palette the normal image and turns it off.
    void showStemTool(ToolView* view, const char* normalImage);

    ToolID tool_id = 0;
    OSXButton* tool_button = nullptr;
    ToolSetID parent_tool_set_id = 0;
};

// Puts a tool handler in place for its lifetime (tests).
class ScopedToolHandler {
public:
    explicit ScopedToolHandler(ToolView::ToolHandler handler);
    ~ScopedToolHandler();
    ScopedToolHandler(const ScopedToolHandler&) = delete;
    ScopedToolHandler& operator=(const ScopedToolHandler&) = delete;
};
