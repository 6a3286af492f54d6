#pragma once
// What the instrument widget tests share: mouse events sent as the platform
// sends them, a host widget answering the keyboard view's operations, and
// contact images saved under build/contact for a look by eye.

#include "tests/support/TestPaths.h"
#include "framework/bridge/Receivers.h"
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

// A widget in the keyboard view's place: its frame, and redraws of the areas
// the instrument asks for, counted.
class ReceiverHost : public QWidget, public KeyboardViewReceiver {
public:
    ReceiverHost(int width, int height)
    {
        resize(width, height);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    CantavoCore::Keyboard* keyboard = nullptr;
    int invalidations = 0;

    Platform::CGSize KeyboardViewFrame() override { return {static_cast<double>(width()), static_cast<double>(height())}; }
    void KeyboardViewSetNeedsDisplayInRect(const Platform::CGRect& r) override
    {
        ++invalidations;
        update(QRect(static_cast<int>(r.origin.x), static_cast<int>(r.origin.y), static_cast<int>(r.size.width),
                     static_cast<int>(r.size.height)));
    }
    void KeyboardViewRequestRedraw() override { update(); }
};

inline void SaveContact(const QImage& image, const std::string& name)
{
    const std::string folder = TestSupport::BinaryDir() + "/contact";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString(folder + "/" + name)));
}

} // namespace KeyboardWidgets
