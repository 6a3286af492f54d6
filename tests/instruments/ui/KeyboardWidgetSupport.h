#pragma once
// What the instrument widget tests share: mouse events sent as the platform
// sends them, and contact images saved under build/contact for a look by eye.

#include "framework/geometry/Geometry.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace KeyboardWidgets {

// A left-button event of that type at the point, sent to the widget.
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The event's position as the instruments take it.
inline Point2D PointOf(const QMouseEvent* event)
{
    return {static_cast<float>(event->position().x()), static_cast<float>(event->position().y())};
}

inline void SaveContact(const QImage& image, const std::string& name)
{
    const std::string folder = std::string(MELVANE_BINARY_DIR) + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString(folder + "/" + name)));
}

} // namespace KeyboardWidgets
