#include "app/CantavoView.h"

#include "activity/engine/Activity.h"
#include "ui/hub/Cantavo.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "notation/ToolTable.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/tools/ToolPaletteView.h"
#include "notation/ui/tools/ToolView.h"

#include <QMainWindow>
#include <QStatusBar>

#include <algorithm>
#include <optional>

CantavoView::CantavoView(QWidget* parent) : QWidget(parent)
{
    m_scroll_view = new NotationScrollView({{0, 0}, {1200, 760}}, this);
    if (BridgeHub* hub = BridgeHub::Installed())
        hub->setReceiver<MainViewReceiver>(this);
}

CantavoView::~CantavoView()
{
    for (auto& [toolSet, palette] : m_palettes)
        delete palette.data();
    m_palettes.clear();
    if (BridgeHub* hub = BridgeHub::Installed(); hub && hub->receiver<MainViewReceiver>() == this)
        hub->setReceiver<MainViewReceiver>(nullptr);
}

// ---- the tool state ------------------------------------------------------------------------------

void CantavoView::setSelectedTool(int32_t tool, int32_t toolSet)
{
    if (toolSet == kToolSetAccidentals) {
        m_selected_accidental = tool;
        m_selected_tool = tool;
    } else {
        m_selected_tool = tool;
        m_selected_tool_set = toolSet;
    }
    ::HeaderViewRequestRedraw();
}

void CantavoView::putDownCurrentTool()
{
    if (ToolPaletteView* palette = getToolsPalette(m_selected_tool_set))
        palette->unselectTool(m_selected_tool);
    m_selected_tool = 0;
    ::HeaderViewRequestRedraw();
}

void CantavoView::unselectCurrentTool()
{
    ::UnselectToolButton(kToolSetText);
    if (m_selected_tool != 0)
        putDownCurrentTool();
    setScrollViewCursor();
}

void CantavoView::unselectModifier()
{
    if (m_selected_accidental != 0) {
        if (ToolPaletteView* palette = getToolsPalette(kToolSetAccidentals))
            palette->unselectTool(m_selected_accidental);
    }
    m_selected_accidental = 0;
}

void CantavoView::unselectToolForPalette(int32_t toolSet)
{
    if (m_selected_tool == 0 || m_selected_tool_set != toolSet)
        return;
    putDownCurrentTool();
    setScrollViewCursor();
}

int8_t CantavoView::getStemDirection()
{
    if (m_stem_direction != -1 && m_stem_direction != 1)
        m_stem_direction = -1;
    return m_stem_direction;
}

void CantavoView::toggleStemDirection()
{
    const int8_t flipped = getStemDirection() == 1 ? -1 : 1;
    ToolPaletteView* actions = getToolsPalette(kToolSetAction);
    ToolView* stemTool = actions ? actions->getToolViewByID(flipped == 1 ? kToolStemDown : kToolStemUp) : nullptr;
    if (stemTool)
        stemTool->stemDirectionToolTouched();
    else
        setStemDirection(flipped);
}

int32_t CantavoView::GetSelectedNoteTool()
{
    return m_selected_tool_set == kToolSetNoteRest ? m_selected_tool : 0;
}

int32_t CantavoView::GetSelectedChordTool()
{
    return m_selected_tool_set == kToolSetChord ? m_selected_tool : 0;
}

void CantavoView::UnselectDoubleDotTool()
{
    if (ToolPaletteView* palette = getToolsPalette(kToolSetNoteRest))
        if (ToolView* doubleDot = palette->getToolViewByID(kToolDoubleDot))
            doubleDot->setSelected(false);
    ::SetDoubleDotStatus(false);
}

void CantavoView::ReformChordPalette()
{
    if (ToolPaletteView* palette = getToolsPalette(kToolSetChord))
        palette->reformChordNames();
}

void CantavoView::setScrollViewCursor()
{
    if (m_scroll_view)
        m_scroll_view->setAppropriateCursor();
}

// ---- tool palettes ------------------------------------------------------------------------------

ToolPaletteView* CantavoView::createToolsPalette(const std::vector<int32_t>& toolList, int32_t toolSet,
                                                 const QRect& frame)
{
    removeToolsPalette(toolSet);
    auto* palette = new ToolPaletteView(frame, m_scroll_view);
    palette->setToolList(toolList, toolSet);
    palette->setTag(toolSet);
    placeBesideOpenPalettes(palette);
    m_palettes[toolSet] = palette;
    palette->keepDismissButtonInside();
    palette->show();
    palette->raise();
    return palette;
}

void CantavoView::placeBesideOpenPalettes(ToolPaletteView* palette) const
{
    // Translucent palettes on top of one another show each other's buttons.
    constexpr int kGap = 4;
    std::vector<QRect> taken;
    for (const auto& [toolSet, open] : m_palettes)
        if (open && open != palette)
            taken.push_back(open->geometry());
    const QRect wanted = palette->geometry();
    auto isFree = [&](const QRect& frame) {
        return std::none_of(taken.begin(), taken.end(), [&](const QRect& other) {
            return frame.adjusted(-kGap, -kGap, kGap, kGap).intersects(other);
        });
    };
    if (isFree(wanted))
        return;
    // Beside or below an open palette, in line with the wanted place or another's edge.
    std::vector<int> xs{wanted.x()}, ys{wanted.y()};
    for (const QRect& other : taken) {
        xs.push_back(other.x());
        xs.push_back(other.right() + 1 + kGap);
        ys.push_back(other.y());
        ys.push_back(other.bottom() + 1 + kGap);
    }
    const QWidget* host = palette->parentWidget();
    const QRect room = host ? host->rect() : QRect();
    std::optional<QPoint> best;
    auto distance = [&](QPoint at) { return (at - wanted.topLeft()).manhattanLength(); };
    for (int x : xs)
        for (int y : ys) {
            const QRect frame(QPoint(x, y), wanted.size());
            if (x < 0 || y < 0 || (host && !room.contains(frame)) || !isFree(frame))
                continue;
            if (!best || distance(frame.topLeft()) < distance(*best))
                best = frame.topLeft();
        }
    // A window too small for all of them keeps the wanted place.
    if (best)
        palette->move(*best);
}

ToolPaletteView* CantavoView::getToolsPalette(int32_t toolSet) const
{
    const auto it = m_palettes.find(toolSet);
    return it == m_palettes.end() ? nullptr : it->second.data();
}

void CantavoView::removeToolsPalette(int32_t toolSet)
{
    const auto it = m_palettes.find(toolSet);
    if (it == m_palettes.end())
        return;
    // Its own dismiss button may be what asks: it goes once the click is over.
    if (ToolPaletteView* palette = it->second.data()) {
        palette->hide();
        palette->deleteLater();
    }
    m_palettes.erase(it);
    update();
}

std::vector<int32_t> CantavoView::openPalettes() const
{
    std::vector<int32_t> ids;
    for (const auto& [toolSet, palette] : m_palettes)
        if (palette)
            ids.push_back(toolSet);
    return ids;
}

QPixmap CantavoView::getCurrentToolImage() const
{
    if (m_selected_tool_set == 0 || m_selected_tool_set == kToolSetChord)
        return {};
    ToolPaletteView* palette = getToolsPalette(m_selected_tool_set);
    ToolView* chosen = palette ? palette->getSelectedToolView() : nullptr;
    return chosen ? chosen->getOnImage() : QPixmap();
}

ToolPaletteView* CantavoView::openPaletteFromMenu(int32_t toolSet)
{
    if (toolSet < kFirstToolSet || toolSet > kLastToolSet)
        return nullptr;
    CantavoCore::Activity* activity = ::GetCurrentActivity();
    std::vector<int32_t> list;
    if (activity)
        list = activity->playBar.toolLists[toolSet - kFirstToolSet];
    if (list.empty())
        list = CantavoCore::DefaultToolList(toolSet);
    // Where the user left it, else a little apart from the others.
    const int step = 20 * (toolSet - kFirstToolSet);
    QPoint origin(50 + step, 40 + step);
    if (activity)
        for (const CantavoCore::ViewPosition& position : activity->playBar.viewPositions)
            if (position.viewId == toolSet)
                origin = QPoint(position.x, position.y);
    return createToolsPalette(list, toolSet, QRect(origin, QSize(200, 300)));
}

// ---- messages ------------------------------------------------------------------------------------

void CantavoView::ShowSmallMessage(const std::wstring& text)
{
    if (auto* window = qobject_cast<QMainWindow*>(this->window()))
        window->statusBar()->showMessage(QString::fromStdWString(text));
}

void CantavoView::EndSmallMessage()
{
    if (auto* window = qobject_cast<QMainWindow*>(this->window()))
        window->statusBar()->clearMessage();
}

// ---- the keyboard view ---------------------------------------------------------------------------

void CantavoView::placeKeyboardView(QWidget* keyboardView)
{
    keyboardView->setParent(this);
    m_keyboard_view = keyboardView;
    m_keyboard_height = keyboardView->height();
    layOut();
    keyboardView->show();
}

void CantavoView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void CantavoView::layOut()
{
    // The instrument spans the width below the score, at its own height
    // while the score keeps at least half of the window.
    const int keys = m_keyboard_view ? std::min(m_keyboard_height, height() / 2) : 0;
    m_scroll_view->setGeometry(0, 0, width(), height() - keys);
    if (m_keyboard_view)
        m_keyboard_view->setGeometry(0, height() - keys, width(), keys);
}
