#include "ui/widgets/FloatingPanels.h"

#include "ui/hub/Cantavo.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPointer>
#include <QScreen>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace FloatingPanels {

namespace {

constexpr const char* kScrollAreaName = "FloatingPanelPage";

std::map<std::string, QPointer<QWidget>>& Panels()
{
    static std::map<std::string, QPointer<QWidget>> panels;
    return panels;
}

// The open panels, the one shown or activated last at the end.
std::vector<QPointer<QWidget>>& Order()
{
    static std::vector<QPointer<QWidget>> order;
    return order;
}

void BringToEnd(QWidget* panel)
{
    std::vector<QPointer<QWidget>>& order = Order();
    std::erase_if(order, [panel](const QPointer<QWidget>& p) { return p.isNull() || p == panel; });
    order.emplace_back(panel);
}

// Follows which panel the user brought forward last.
class ActivationWatch : public QObject {
public:
    static ActivationWatch* Shared()
    {
        static auto* watch = new ActivationWatch;
        return watch;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            if (auto* panel = qobject_cast<QWidget*>(watched))
                BringToEnd(panel);
        return QObject::eventFilter(watched, event);
    }
};

void Adopt(QWidget* panel, const std::string& kind, QWidget* near)
{
    if (QWidget* earlier = OpenPanel(kind); earlier && earlier != panel)
        earlier->close();
    QWidget* parent = PanelParent(near);
    if (panel->parentWidget() != parent || !panel->windowFlags().testFlag(Qt::Tool))
        panel->setParent(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    panel->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    Panels()[kind] = panel;
    panel->installEventFilter(ActivationWatch::Shared());
}

// Once shown, the window's frame is known: the whole frame, its borders
// too, goes inside the area, not the title bar alone.
void KeepFrameInArea(QWidget* panel)
{
    const QRect frame = panel->frameGeometry(), inner = panel->geometry();
    // Room for a title bar is kept even where the frame has none yet.
    const QMargins margins(inner.left() - frame.left(), std::max(inner.top() - frame.top(), kTitleBarHeight),
                           frame.right() - inner.right(), frame.bottom() - inner.bottom());
    const QRect area = PanelArea(panel->parentWidget());
    const QRect room = area.marginsRemoved(margins);
    if (area.isEmpty() || room.contains(inner))
        return;
    FitInto(panel, room.size());
    const QSize size = panel->size();
    const int x = std::clamp(inner.x(), room.x(), std::max(room.x(), room.x() + room.width() - size.width()));
    const int y = std::clamp(inner.y(), room.y(), std::max(room.y(), room.y() + room.height() - size.height()));
    panel->setGeometry(QRect(QPoint(x, y), size));
}

void Present(QWidget* panel)
{
    panel->show();
    KeepFrameInArea(panel);
    panel->raise();
    panel->activateWindow();
    BringToEnd(panel);
}

// A panel that keeps one size: the size it takes, whatever a recipe says.
bool FixedSize(const QWidget* panel) { return panel->minimumSize() == panel->maximumSize(); }

void PlaceInArea(QWidget* panel, QRect frame)
{
    if (FixedSize(panel))
        frame.setSize(panel->size());
    frame = KeepOnScreen(frame, PanelArea(panel->parentWidget()));
    FitInto(panel, frame.size());
    panel->setGeometry(frame);
}

} // namespace

QRect KeepOnScreen(const QRect& frame, const QRect& screen)
{
    if (screen.isEmpty())
        return frame;
    const int width = std::min(frame.width(), screen.width());
    const int height = std::min(frame.height(), screen.height() - kTitleBarHeight);
    const int x = std::clamp(frame.x(), screen.x(), screen.x() + screen.width() - width);
    const int y = std::clamp(frame.y(), screen.y() + kTitleBarHeight, screen.y() + screen.height() - height);
    return QRect(x, y, width, std::max(height, 0));
}

QRect PlaceOnScreen(const QRectF& bottomLeftContent, const QRect& screen)
{
    const int width = static_cast<int>(std::lround(bottomLeftContent.width()));
    const int height = static_cast<int>(std::lround(bottomLeftContent.height()));
    const int x = screen.x() + static_cast<int>(std::lround(bottomLeftContent.x()));
    const int top = screen.y() + screen.height() - static_cast<int>(std::lround(bottomLeftContent.y())) - height;
    return KeepOnScreen(QRect(x, top, width, height), screen);
}

QRect ScreenFrame()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect PanelArea(QWidget* window)
{
    const QRect screen = ScreenFrame();
    if (!window || !window->isVisible())
        return screen;
    const QRect frame = window->window()->geometry();
    const QRect inside = screen.isEmpty() ? frame : frame.intersected(screen);
    return inside.isEmpty() ? screen : inside;
}

namespace {

// The page fills the view, as the panel's own controls did; it is larger
// (and scrolls) only where FitInto gave it a least size.
class PageScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool viewportEvent(QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            fitPage();
        return QScrollArea::viewportEvent(event);
    }
    // A page whose texts asked for more room is fitted again once laid out.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            QMetaObject::invokeMethod(this, [this] { fitPage(); }, Qt::QueuedConnection);
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // The view's size, or more where the page's least size or its wrapped
    // texts need it.
    void fitPage()
    {
        QWidget* page = widget();
        if (!page)
            return;
        QSize size = viewport()->size().expandedTo(page->minimumSize());
        if (const QLayout* layout = page->layout(); layout && layout->hasHeightForWidth())
            size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
        page->resize(size);
    }
};

} // namespace

QScrollArea* ScrollingPage(QWidget* panel, QWidget* page)
{
    auto* area = new PageScrollArea(panel);
    area->setObjectName(kScrollAreaName);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page ? page : new QWidget);
    area->widget()->installEventFilter(area);
    return area;
}

void FitInto(QWidget* panel, const QSize& size)
{
    const QSize now = panel->size();
    if (now.width() <= size.width() && now.height() <= size.height())
        return;
    QSize fitted = now.boundedTo(size);
    // The page keeps the whole panel's extent in the direction it lost,
    // laid out yet or not; a panel cut in height grows by the scroll bar's
    // width where there is room, so that nothing narrows.
    if (auto* area = panel->findChild<QScrollArea*>(kScrollAreaName, Qt::FindDirectChildrenOnly)) {
        if (QWidget* page = area->widget()) {
            QSize least = page->minimumSize();
            if (now.height() > size.height())
                least.setHeight(std::max(least.height(), now.height()));
            if (now.width() > size.width())
                least.setWidth(std::max(least.width(), now.width()));
            page->setMinimumSize(least);
        }
        if (now.height() > size.height() && now.width() <= size.width())
            fitted.setWidth(std::min(size.width(), now.width() + area->verticalScrollBar()->sizeHint().width()));
    }
    if (FixedSize(panel))
        panel->setFixedSize(fitted);
    else
        panel->resize(fitted);
}

QWidget* PanelParent(QWidget* near)
{
    if (QWidget* main = Cantavo::cantavo()->mainWindow())
        return main;
    return near ? near->window() : nullptr;
}

void Show(QWidget* panel, const std::string& kind, QWidget* near)
{
    Adopt(panel, kind, near);
    PlaceInArea(panel, panel->geometry());
    Present(panel);
}

void ShowAt(QWidget* panel, const std::string& kind, QWidget* near, const QRectF& bottomLeftContent)
{
    Adopt(panel, kind, near);
    PlaceInArea(panel, PlaceOnScreen(bottomLeftContent, ScreenFrame()));
    Present(panel);
}

QWidget* OpenPanel(const std::string& kind)
{
    const auto it = Panels().find(kind);
    return it == Panels().end() ? nullptr : it->second.data();
}

QWidget* Frontmost()
{
    std::vector<QPointer<QWidget>>& order = Order();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (*it && (*it)->isVisible())
            return it->data();
    return nullptr;
}

} // namespace FloatingPanels
