// The image button: which image it shows by behaviour type, state and
// press; its selected flag apart from its state; a disabled button draws as
// usual and ignores clicks; titles.

#include "ui/widgets/OSXButton.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

QPixmap Filled(QColor colour)
{
    QPixmap pixmap(10, 10);
    pixmap.fill(colour);
    return pixmap;
}

// A press and a release at the centre, as the window delivers them.
void MouseClick(QWidget& widget)
{
    const QPointF centre(widget.width() / 2.0, widget.height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, centre, centre, widget.mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
}

QRgb CentrePixel(OSXButton& button)
{
    const QImage image = button.grab().toImage();
    return image.pixel(image.width() / 2, image.height() / 2);
}

} // namespace

TEST(OSXButton, LatchingShowsOnWhileOnOrPressedMomentaryOnlyWhilePressed)
{
    const struct {
        int type;
        bool on, pressed, showsOn;
    } cases[] = {
        {1, false, false, false}, {1, true, false, true}, {1, false, true, true}, {1, true, true, true},
        {5, false, false, false}, {5, true, false, false}, {5, false, true, true}, {5, true, true, true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<OSXButton> button(OSXButton::buttonWithType(OSXButton::kOnOffButton));
        button->setGeometry(0, 0, 40, 60);
        button->setOSXButtonType(c.type);
        button->setButtonImage(Filled(Qt::blue), OSXButton::kStateOff);
        button->setButtonImage(Filled(Qt::red), OSXButton::kStateOn);
        button->setState(c.on);
        button->setDown(c.pressed);
        EXPECT_EQ(button->showsOnImage(), c.showsOn) << c.type << c.on << c.pressed;
        EXPECT_EQ(CentrePixel(*button), c.showsOn ? QColor(Qt::red).rgb() : QColor(Qt::blue).rgb())
            << c.type << c.on << c.pressed;
    }
}

TEST(OSXButton, ImagesTakeTheButtonsSizeAndANullImageLeavesNone)
{
    OSXButton button;
    button.setGeometry(0, 0, 40, 60);
    button.setButtonImage(Filled(Qt::green), OSXButton::kStateOff);
    EXPECT_EQ(button.backgroundImageForState(OSXButton::kStateOff).size(), QSize(40, 60));
    button.setButtonImage(QPixmap(), OSXButton::kStateOn);
    EXPECT_TRUE(button.backgroundImageForState(OSXButton::kStateOn).isNull());
}

TEST(OSXButton, SelectedIsItsOwnFlagAndOnlyOnOffButtonsKeepAState)
{
    std::unique_ptr<OSXButton> onOff(OSXButton::buttonWithType(OSXButton::kOnOffButton));
    EXPECT_FALSE(onOff->selected());
    onOff->setSelected(true);
    EXPECT_TRUE(onOff->selected());
    EXPECT_FALSE(onOff->state());
    onOff->setState(true);
    EXPECT_TRUE(onOff->state());
    std::unique_ptr<OSXButton> momentary(OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton));
    momentary->setState(true);
    EXPECT_FALSE(momentary->state());
}

TEST(OSXButton, ADisabledButtonDrawsAsUsualAndIgnoresClicks)
{
    OSXButton button;
    button.setGeometry(0, 0, 40, 40);
    button.setButtonImage(Filled(Qt::blue), OSXButton::kStateOff);
    int clicks = 0;
    button.addTarget([&clicks] { ++clicks; });
    MouseClick(button);
    EXPECT_EQ(clicks, 1);
    const QRgb enabled = CentrePixel(button);
    button.setEnabled(false);
    MouseClick(button);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(CentrePixel(button), enabled);
}

TEST(OSXButton, TitlesAreKeptPerState)
{
    OSXButton button;
    button.setButtonTitle("type", OSXButton::kStateOff);
    button.setButtonTitle("root", OSXButton::kStateOn);
    EXPECT_EQ(button.buttonTitle(OSXButton::kStateOff), "type");
    EXPECT_EQ(button.buttonTitle(OSXButton::kStateOn), "root");
}
