/*
 * Builds and runs a draggable panel of tool buttons. setToolList asks the layout for the button
 * frames, makes a ToolView child for each, adds the help line if there is one and resizes the
 * panel to hold them. Buttons are later found by searching the children for their tool, so
 * selection and chord names need no list of their own. Dismissing works through free functions
 * that take the tool set's id, so setToolList or setTag must have set it.
 */
#include "notation/ui/tools/ToolPaletteView.h"

#include "activity/engine/Activity.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "core/items/chords/ChordObject.h"
#include "framework/bridge/BridgeForwards.h"
#include "notation/ToolPaletteLayout.h"
#include "notation/ToolTable.h"
#include "notation/ui/tools/ToolView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace {

// In the palette's own coordinates; keepDismissButtonInside reads it too, so changing it also
// changes how far the palette can be dragged.
constexpr QRect kDismissFrame(1, 1, 20, 20);

} // namespace

ToolPaletteView::ToolPaletteView(const QRect& frame, QWidget* parent) : DraggableView(frame, parent)
{
    setFocusPolicy(Qt::ClickFocus);
    m_dismiss_button = OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton, this);
    m_dismiss_button->setOSXButtonType(OSXButton::kMomentaryChangeButton);
    m_dismiss_button->setGeometry(kDismissFrame);
    const int inset = static_cast<int>(CantavoCore::kToolImageCapInset);
    m_dismiss_button->setCapInsets(QMargins(inset, inset, inset, inset));
    m_dismiss_button->setButtonImage(Cantavo::getImageByName("whitexenabled.png"), OSXButton::kStateOff);
    m_dismiss_button->setButtonImage(Cantavo::getImageByName("whitexselected.png"), OSXButton::kStateOn);
    m_dismiss_button->setState(false);
    m_dismiss_button->addTarget([this] { choseDismiss(); });
}

ToolPaletteView::~ToolPaletteView() = default;

void ToolPaletteView::setToolList(const std::vector<int32_t>& toolList, ToolSetID toolSet)
{
    m_tool_set_id = toolSet;
    const CantavoCore::ToolPaletteLayout layout =
        CantavoCore::LayOutToolPalette(toolList, toolSet, ::GetCurrentActivity());
    for (const CantavoCore::ToolPlacement& placement : layout.tools) {
        const QRect frame(static_cast<int>(placement.frame.origin.x), static_cast<int>(placement.frame.origin.y),
                          static_cast<int>(placement.frame.size.width),
                          static_cast<int>(placement.frame.size.height));
        auto* view = new ToolView(frame, this);
        view->setToolID(placement.tool);
        view->setParentID(toolSet);
        view->setEnabled(placement.enabled);
        if (!placement.title.empty())
            view->setTitle(QString::fromStdString(placement.title));
        // Qt leaves a child hidden when it is added to a parent already on screen, so each button
        // is shown explicitly.
        view->show();
    }
    QSize size(static_cast<int>(layout.width), static_cast<int>(layout.height));
    if (layout.help) {
        const CantavoCore::PaletteHelpLine& help = *layout.help;
        auto* label = new QLabel(QString::fromStdString(help.text), this);
        QFont font = label->font();
        // Sizes in pixels, as the score's own text takes its point sizes.
        font.setPixelSize(static_cast<int>(std::lround(help.fontSize)));
        font.setBold(help.bold);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setProperty("tag", help.tag);
        // Presses on the text fall through to the palette, so it can be dragged there as well.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The fit measures the text with the label's font, so the font must be set by now.
        size = fitHelpLine(label, help, layout, size);
        label->show();
    }
    // The dismiss button stays on top of the buttons.
    m_dismiss_button->raise();
    resize(size);
}

QSize ToolPaletteView::fitHelpLine(QLabel* label, const CantavoCore::PaletteHelpLine& help,
                                   const CantavoCore::ToolPaletteLayout& layout, QSize size)
{
    const QRect frame(static_cast<int>(help.frame.origin.x), static_cast<int>(help.frame.origin.y),
                      static_cast<int>(help.frame.size.width), static_cast<int>(help.frame.size.height));
    const int margin = static_cast<int>(CantavoCore::kPaletteButtonMargin);
    // The room up to the palette's right edge, which clips what lies beyond.
    const int room = size.width() - margin - frame.x();
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + 1;
    // In a palette 100 wide with, say, a margin of 4 and the line at x 10, the room is 86: text 80
    // wide stays on one line and the label takes all 86.
    if (textWidth <= room) {
        label->setGeometry(frame.x(), frame.y(), room, frame.height());
        return size;
    }
    // With no tools at all this is true, and the palette widens.
    const bool aboveTheButtons = std::all_of(layout.tools.begin(), layout.tools.end(),
                                             [&](const CantavoCore::ToolPlacement& tool) {
                                                 // QRect::bottom() is y + height - 1, so adding 1
                                                 // gives the first row under the line; a button
                                                 // starting exactly there counts as below it.
                                                 return tool.frame.origin.y >= frame.bottom() + 1;
                                             });
    if (aboveTheButtons) {
        // Nothing below it may move: the palette widens to the line.
        label->setGeometry(frame.x(), frame.y(), textWidth, frame.height());
        // Text 120 wide at x 10 with a margin of 4 makes the palette 134 wide.
        return {frame.x() + textWidth + margin, size.height()};
    }
    // Below the buttons it wraps, and the palette grows down to it.
    label->setWordWrap(true);
    // The room is zero or negative when the line starts at or past the right margin; the wrap
    // needs a width of at least 1.
    const int width = std::max(room, 1);
    // heightForWidth gives a height only once word wrap is on, hence the order. The layout's own
    // height stays the least the line gets.
    const int height = std::max(frame.height(), label->heightForWidth(width));
    label->setGeometry(frame.x(), frame.y(), width, height);
    return {size.width(), std::max(size.height(), frame.y() + height + margin)};
}

// An empty name matches any label; the direct-children option keeps out labels nested inside the
// buttons.
QLabel* ToolPaletteView::helpLine() const { return findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly); }

void ToolPaletteView::setTag(ToolSetID toolSet)
{
    // This id is the one getTag returns here. The base keeps a tag of its own, which setToolList
    // does not touch, so both are set.
    m_tool_set_id = toolSet;
    DraggableView::setTag(toolSet);
}

ToolView* ToolPaletteView::getToolViewByID(ToolID tool) const
{
    // The children also include the dismiss button and perhaps the help line; the cast passes over
    // whatever is not a ToolView.
    for (QObject* child : children())
        if (auto* view = dynamic_cast<ToolView*>(child); view && view->getToolID() == tool)
            return view;
    return nullptr;
}

void ToolPaletteView::selectTool(ToolID tool)
{
    if (tool == 0)
        return;
    ToolView* view = getToolViewByID(tool);
    if (view) {
        view->setSelected(true);
        view->update();
    }
    // A tool with no button here clears the remembered selection. The button selected before keeps
    // its look until unselectTool is called for it.
    m_selected_tool = view;
}

void ToolPaletteView::unselectTool(ToolID tool)
{
    if (tool == 0)
        return;
    if (ToolView* view = getToolViewByID(tool)) {
        view->setSelected(false);
        view->update();
    }
    // Cleared whichever tool was named, even if its button is not on this palette.
    m_selected_tool = nullptr;
}

void ToolPaletteView::reformChordNames()
{
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    // Counts on the seven chord tools having consecutive ids: chord 2 of the activity names the
    // button kToolChordI + 2. A button without a chord keeps its title.
    for (int32_t i = 0; i < 7; ++i) {
        ToolView* view = getToolViewByID(kToolChordI + i);
        const CantavoCore::ChordObject* chord = activity ? activity->GetChordObject(i) : nullptr;
        if (view && chord)
            view->setTitle(QString::fromStdString(chord->GetDisplayName()));
    }
    update();
}

void ToolPaletteView::choseDismiss()
{
    // Copied so that the calls below read no member, even if removing the palette ends its life.
    const ToolSetID toolSet = m_tool_set_id;
    ::UnselectToolForPalette(toolSet);
    ::RemoveToolsPalette(toolSet);
    ::UnselectToolButton(toolSet);
    ::SetAppropriateCursor();
}

void ToolPaletteView::offsetLocationByX(float dx, float dy)
{
    DraggableView::offsetLocationByX(dx, dy);
    // Comes after the base's move, so that it corrects the new position and not the old one.
    keepDismissButtonInside();
}

void ToolPaletteView::keepDismissButtonInside()
{
    const QWidget* host = parentWidget();
    if (!host)
        return;
    // The dismiss button's frame within the parent must lie inside the parent.
    const int lowX = -kDismissFrame.x(), lowY = -kDismissFrame.y();
    // The button spans 1 to 20, so in a host 300 wide the palette's x may run from -1 to 279. In a
    // host narrower than the button the upper limit is raised to the lower one, since std::clamp
    // needs its bounds in order.
    const int highX = std::max(lowX, host->width() - kDismissFrame.right() - 1);
    const int highY = std::max(lowY, host->height() - kDismissFrame.bottom() - 1);
    const QPoint kept(std::clamp(x(), lowX, highX), std::clamp(y(), lowY, highY));
    if (kept != pos())
        move(kept);
}

bool ToolPaletteView::forwardToKeyboard(QKeyEvent* event)
{
    QWidget* keyboard = Cantavo::cantavo()->keyboardView();
    if (!keyboard)
        return false;
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()));
    // sendEvent delivers at once and takes no ownership, so a copy on the stack is enough; the
    // original event's accepted flag is left alone.
    QApplication::sendEvent(keyboard, &copy);
    // True says that there is a keyboard view, not that it used the key; the callers then skip the
    // base's handling.
    return true;
}

void ToolPaletteView::keyPressEvent(QKeyEvent* event)
{
    // Playing from the computer keyboard goes on while a palette is focused.
    if (!forwardToKeyboard(event))
        DraggableView::keyPressEvent(event);
}

void ToolPaletteView::keyReleaseEvent(QKeyEvent* event)
{
    // Key up too, so that a note started while the palette was focused ends.
    if (!forwardToKeyboard(event))
        DraggableView::keyReleaseEvent(event);
}
