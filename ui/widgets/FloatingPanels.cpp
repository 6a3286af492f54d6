#include "ui/widgets/FloatingPanels.h"

#include "ui/hub/Cantavo.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <map>

namespace FloatingPanels {

namespace {

std::map<std::string, QPointer<QWidget>>& Panels()
{
    static std::map<std::string, QPointer<QWidget>> panels;
    return panels;
}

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
}

void Present(QWidget* panel)
{
    panel->show();
    panel->raise();
    panel->activateWindow();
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

QWidget* PanelParent(QWidget* near)
{
    if (QWidget* main = Cantavo::cantavo()->mainWindow())
        return main;
    return near ? near->window() : nullptr;
}

void Show(QWidget* panel, const std::string& kind, QWidget* near)
{
    Adopt(panel, kind, near);
    panel->setGeometry(KeepOnScreen(panel->geometry(), ScreenFrame()));
    Present(panel);
}

void ShowAt(QWidget* panel, const std::string& kind, QWidget* near, const QRectF& bottomLeftContent)
{
    Adopt(panel, kind, near);
    panel->setGeometry(PlaceOnScreen(bottomLeftContent, ScreenFrame()));
    Present(panel);
}

QWidget* OpenPanel(const std::string& kind)
{
    const auto it = Panels().find(kind);
    return it == Panels().end() ? nullptr : it->second.data();
}

} // namespace FloatingPanels
