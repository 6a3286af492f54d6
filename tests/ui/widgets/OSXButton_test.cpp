// The image button and the drawn button, rendered to images and read by
// pixel: which look each shows by type, state and press; the plain box of a
// button without images; clicks by button type; keys on a drawn button.

#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/OSXDrawnButton.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace {

// QPixmap needs a running QApplication, so the test program must have created one before any test
// here calls this.
QPixmap Filled(QColor colour, QSize size = QSize(10, 10))
{
    QPixmap pixmap(size);
    pixmap.fill(colour);
    return pixmap;
}

// A press and a release at the centre, as the window delivers them.
void MouseClick(QWidget& widget)
{
    const QPointF centre(widget.width() / 2.0, widget.height() / 2.0);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The sixth argument is the set of buttons held once the event has happened: left during
        // the press, none at the release.
        QMouseEvent event(type, centre, centre, widget.mapToGlobal(centre), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so callers can check states and counters straight
        // after the click without running the event loop.
        QApplication::sendEvent(&widget, &event);
    }
}

// What the widget itself draws, over transparent pixels: a pixel it leaves
// alone stays 0.
QImage Drawn(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill, pixels the widget leaves alone
    // would hold garbage instead of 0.
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background and child widgets, both of which render
    // draws by default. The widget need not be shown for this.
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Reads the one pixel at half the width and height, (20, 30) for a 40 by 60 button, so what is
// drawn must cover the middle for the answer to mean anything.
QRgb Centre(QWidget& widget)
{
    const QImage image = Drawn(widget);
    return image.pixel(image.width() / 2, image.height() / 2);
}

// Written as 0xAARRGGBB, the order QImage::pixel returns. Full alpha means the premultiplied
// format leaves these values unchanged and they can be compared exactly.
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kDarkGrey = 0xFF555555;

} // namespace

TEST(OSXButton, WithoutANormalImageItIsAWhiteBoxOutlinedDarkGreyBlueWhileOnAndUntitled)
{
    QWidget superview;
    superview.resize(200, 100);
    OSXButton* button = OSXButton::buttonWithType(OSXButton::kOnOffButton, &superview);
    // The frame lies away from the superview's origin while the checks use the button's own
    // coordinates, so a box drawn at the frame's position would miss them. Its size puts the last
    // pixel at (39, 29).
    button->setGeometry(60, 30, 40, 30);
    // Both titles and an on image are given so that the pixel loop proves they are left out as
    // long as the normal image is missing.
    button->setButtonTitle("Title", OSXButton::kStateOff);
    button->setButtonAlternateTitle("Alternate");
    button->setButtonImage(Filled(Qt::red), OSXButton::kStateOn);
    for (const int state : {0, 1, -1}) {
        button->setState(state);
        const QImage image = Drawn(*button);
        // Only state 1 turns the box blue; the mixed state, -1, is white like off.
        const QRgb fill = state == 1 ? kBlue : kWhite;
        EXPECT_EQ(image.pixel(0, 0), kDarkGrey) << state;
        EXPECT_EQ(image.pixel(39, 29), kDarkGrey) << state;
        // No title: every inner pixel is the fill.
        for (int y = 1; y < 29; ++y)
            for (int x = 1; x < 39; ++x)
                ASSERT_EQ(image.pixel(x, y), fill) << state << " " << x << "," << y;
    }
}

// Type 1 takes the on look from either the state or the press, type 5 from the press alone: {1, 1,
// false} is red, while {5, 1, false} stays blue.
TEST(OSXButton, MomentaryShowsTheAlternateOnlyWhilePressedOnOffWhileOnOrPressed)
{
    const struct {
        int type;
        int state;
        bool pressed;
        QRgb shown;
    } cases[] = {
        {1, 0, false, kBlue}, {1, 1, false, kRed}, {1, 0, true, kRed}, {1, 1, true, kRed},
        {5, 0, false, kBlue}, {5, 1, false, kBlue}, {5, 0, true, kRed}, {5, 1, true, kRed},
        {0, 1, false, kRed},  {6, 0, true, kRed},
    };
    for (const auto& c : cases) {
        std::unique_ptr<OSXButton> button(OSXButton::buttonWithType(OSXButton::kMomentaryChangeButton));
        // The frame comes before the images because an image set on a framed button is scaled to
        // it; the 10 by 10 fills then cover the centre.
        button->setGeometry(0, 0, 40, 60);
        button->setOSXButtonType(c.type);
        button->setButtonImage(Filled(Qt::blue), OSXButton::kStateOff);
        // No image is set under kStateOn: the alternate one serves both as the pressed look and as
        // the look of type 1 while on.
        button->setButtonImage(Filled(Qt::red), OSXButton::kStateAlternate);
        button->setState(c.state);
        // setDown gives the pressed look without a mouse event, so the state stays as the row set
        // it.
        button->setDown(c.pressed);
        // showsOnImage is the decision and the centre pixel its result; checking both tells a
        // wrong choice from wrong drawing.
        EXPECT_EQ(button->showsOnImage(), c.shown == kRed) << c.type << c.state << c.pressed;
        EXPECT_EQ(Centre(*button), c.shown) << c.type << c.state << c.pressed;
    }
}

TEST(OSXButton, MomentaryWithoutAnAlternateImageKeepsItsNormalLookWhilePressed)
{
    OSXButton button;
    button.setGeometry(0, 0, 20, 20);
    button.setOSXButtonType(OSXButton::kMomentaryChangeButton);
    button.setButtonImage(Filled(Qt::blue), OSXButton::kStateOff);
    button.setDown(true);
    // The press falls back to the normal image; drawing nothing would give 0 here.
    EXPECT_EQ(Centre(button), kBlue);
}

TEST(OSXButton, TheMixedStateDrawsItsImageOrNothing)
{
    OSXButton button;
    button.setGeometry(0, 0, 20, 20);
    button.setOSXButtonType(1);
    button.setButtonImage(Filled(Qt::blue), OSXButton::kStateOff);
    button.setButtonImage(Filled(Qt::red), OSXButton::kStateOn);
    // With a title and both other images present, an empty picture shows that the mixed state
    // falls back on none of them.
    button.setButtonTitle("M", OSXButton::kStateOff);
    button.setState(OSXButton::kStateMixed);
    const QImage nothing = Drawn(button);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(nothing.pixel(x, y), 0u) << x << "," << y;
    // The image is as large as the frame, so pixel (1, 1) is covered with no scaling needed.
    button.setImageForMixedState(Filled(Qt::green, QSize(20, 20)));
    EXPECT_EQ(Drawn(button).pixel(1, 1), kGreen);
}

TEST(OSXButton, ADisabledButtonWithADisabledImageDrawsItAlone)
{
    OSXButton button;
    button.setGeometry(0, 0, 20, 20);
    button.setOSXButtonType(1);
    button.setButtonImage(Filled(Qt::blue), OSXButton::kStateOff);
    button.setButtonImage(Filled(Qt::green), OSXButton::kStateDisabled);
    EXPECT_EQ(Centre(button), kBlue);
    // The flag alone leaves the control enabled but draws the disabled look.
    button.setDisabled(true);
    // QWidget's own setDisabled(true) would make isEnabled false. The button's version is a
    // separate flag, so the two calls cannot be swapped for each other.
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(Centre(button), kGreen);
    button.setEnabled(false);
    // Clearing the flag also undoes the setEnabled(false) before it, although setting the flag did
    // not disable the control.
    button.setDisabled(false);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(Centre(button), kBlue);
    // Without a disabled image a disabled button draws as usual and ignores clicks.
    OSXButton plain;
    plain.setGeometry(0, 0, 20, 20);
    plain.setButtonImage(Filled(Qt::blue), OSXButton::kStateOff);
    int clicks = 0;
    plain.addTarget([&clicks] { ++clicks; });
    plain.setEnabled(false);
    MouseClick(plain);
    EXPECT_EQ(clicks, 0);
    // The missing disabled image falls back to the normal one, not to an empty button.
    EXPECT_EQ(Centre(plain), kBlue);
}

TEST(OSXButton, OnOffTypesFlipTheStateBeforeTheActionMomentaryKeepsIt)
{
    const struct {
        int type;
        int after;
    } cases[] = {{OSXButton::kOnOffButton, 1}, {OSXButton::kPushOnPushOffButton, 1},
                 {OSXButton::kMomentaryChangeButton, 0}};
    for (const auto& c : cases) {
        std::unique_ptr<OSXButton> button(OSXButton::buttonWithType(c.type));
        button->setGeometry(0, 0, 20, 20);
        // -2 is none of the states used here (-1, 0 and 1), so an action that never runs fails the
        // check below.
        int seen = -2;
        // Reading the state inside the action is what proves the order: a flip made after the
        // action would leave 0 in seen for the on/off types.
        button->addTarget([&] { seen = button->state(); });
        MouseClick(*button);
        EXPECT_EQ(seen, c.after) << c.type;
        // The second click takes an on/off type from 1 back to 0; the momentary one has stayed at
        // 0 throughout.
        MouseClick(*button);
        EXPECT_EQ(button->state(), 0) << c.type;
    }
    // The switcher type becomes a push on/off button.
    std::unique_ptr<OSXButton> switcher(
        OSXButton::buttonWithTypeInFrame(OSXButton::kSwitcherButton, QRect(0, 0, 20, 20)));
    // The requested type is not kept, so code that compares buttonType() with kSwitcherButton will
    // not recognise such a button.
    EXPECT_EQ(switcher->buttonType(), OSXButton::kPushOnPushOffButton);
    MouseClick(*switcher);
    EXPECT_EQ(switcher->state(), 1);
}

TEST(OSXButton, TakesNoFocusSoSpaceStaysWithTheKeyboard)
{
    OSXButton button;
    // Qt::NoFocus keeps both clicking and tabbing from moving the keyboard focus to the button.
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    OSXDrawnButton drawn(QRect(0, 0, 10, 10));
    EXPECT_EQ(drawn.focusPolicy(), Qt::NoFocus);
}

TEST(OSXButton, ImagesSetBeforeTheFrameKeepTheirSizeAndAreScaledWhenDrawn)
{
    OSXButton button;
    QPixmap halves(10, 10);
    halves.fill(Qt::blue);
    {
        // The inner scope ends the painter before the pixmap is handed on; a pixmap should not be
        // used elsewhere while it is being painted.
        QPainter painter(&halves);
        painter.fillRect(5, 0, 5, 10, Qt::red);
    }
    button.setButtonImage(halves, OSXButton::kStateOff);
    EXPECT_EQ(button.backgroundImageForState(OSXButton::kStateOff).size(), QSize(10, 10));
    button.setGeometry(0, 0, 40, 20);
    const QImage image = Drawn(button);
    // Scaled from 10 by 10 to 40 by 20, the colour change moves from x 5 to x 20. Drawn unscaled,
    // in the corner or centred over x 15 to 24, the image would miss both checked points.
    EXPECT_EQ(image.pixel(5, 10), kBlue);
    EXPECT_EQ(image.pixel(35, 10), kRed);
    // Set with a frame, an image takes the frame's size; a null one changes nothing.
    button.setButtonImage(Filled(Qt::green), OSXButton::kStateOn);
    EXPECT_EQ(button.backgroundImageForState(OSXButton::kStateOn).size(), QSize(40, 20));
    // A null pixmap therefore cannot be used to take an image away.
    button.setButtonImage(QPixmap(), OSXButton::kStateOn);
    EXPECT_EQ(button.backgroundImageForState(OSXButton::kStateOn).size(), QSize(40, 20));
}

TEST(OSXButton, TitlesBringTheirDefaultColoursAndFontAndDrawOverTheImage)
{
    OSXButton button;
    button.setGeometry(0, 0, 80, 30);
    button.setOSXButtonType(1);
    button.setButtonImage(Filled(Qt::blue), OSXButton::kStateOff);
    button.setButtonImage(Filled(Qt::red), OSXButton::kStateOn);
    button.setButtonTitle("WWWW", OSXButton::kStateOff);
    EXPECT_TRUE(button.hasTitle());
    EXPECT_FALSE(button.hasAlternateTitle());
    EXPECT_EQ(button.titleFont().PointSize(), 14);
    // Counts exact matches only. Smoothed glyph edges blend with the image and drop out, hence the
    // modest limit of 10 and the broad letters.
    auto count = [&button](QRgb colour) {
        const QImage image = Drawn(button);
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(count(kWhite), 10);
    // While on, the empty alternate title gives way to the title, in its own colour.
    button.setAlternateTitleColor(Qt::green);
    button.setState(1);
    EXPECT_GT(count(kWhite), 10);
    // No green shows that the alternate colour belongs to the alternate title alone, not to the on
    // state.
    EXPECT_EQ(count(kGreen), 0);
    button.setButtonAlternateTitle("WWWW");
    EXPECT_TRUE(button.hasAlternateTitle());
    // The alternate title replaces the title; were both drawn, white would remain.
    EXPECT_EQ(count(kWhite), 0);
    EXPECT_GT(count(kGreen), 10);
    button.setState(0);
    button.setButtonTitle("", OSXButton::kStateOff);
    EXPECT_FALSE(button.hasTitle());
    EXPECT_EQ(count(kWhite), 0);
}

// Pressing has opposite effects in the two modes: {true, 0, true} stays blue until the state
// changes, while {false, 0, true} turns red at once. A momentary button ignores state 1.
TEST(OSXDrawnButton, PushOnPushOffKeepsItsFillWhileOnMomentaryOnlyWhilePressed)
{
    const struct {
        bool pushOnPushOff;
        int state;
        bool pressed;
        bool onLook;
    } cases[] = {
        {true, 1, false, true},  {true, 0, false, false}, {true, 0, true, false},
        {false, 1, false, false}, {false, 0, true, true},
    };
    for (const auto& c : cases) {
        OSXDrawnButton button(QRect(0, 0, 60, 24));
        if (c.pushOnPushOff)
            button.setAsPushOnPushOff();
        button.setHighlightColor(Qt::red);
        button.setBackgroundColor(Qt::blue);
        button.setState(c.state);
        button.setDown(c.pressed);
        EXPECT_EQ(Centre(button), c.onLook ? kRed : kBlue) << c.pushOnPushOff << c.state << c.pressed;
    }
}

TEST(OSXDrawnButton, ItsBorderIsDrawnOnlyWhenWantedAndAClickFlipsOnlyPushOnPushOff)
{
    OSXDrawnButton button(QRect(0, 0, 60, 24));
    button.setFrameColor(Qt::green);
    EXPECT_EQ(Drawn(button).pixel(0, 12), kGreen);
    button.setWantsBorder(false);
    // With neither border nor background colour set, nothing is painted at the left edge, so the
    // pixel stays 0.
    EXPECT_EQ(Drawn(button).pixel(0, 12), 0u);
    MouseClick(button);
    EXPECT_EQ(button.state(), 0);
    button.setAsPushOnPushOff();
    MouseClick(button);
    EXPECT_EQ(button.state(), 1);
}

TEST(OSXDrawnButton, TheTitleFontReachesTheTitleWithItsColour)
{
    OSXDrawnButton button(QRect(0, 0, 120, 30));
    button.setBackgroundColor(Qt::blue);
    // Without the border, only title pixels can count as white in the width measurement.
    button.setWantsBorder(false);
    button.setTitle("WWWW");
    button.setTitleColor(Qt::white, 0);
    auto width = [&button] {
        const QImage image = Drawn(button);
        // These start values make a picture without white give -1 - 120 = -121, which fails the
        // first check instead of passing as a narrow title.
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == kWhite) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int at15 = width();
    EXPECT_GT(at15, 10);
    button.setTitleFont(Platform::Font::SystemFont(22));
    // setTitleFont alone changes nothing on screen; the new font shows once setTitleColor is
    // called again, so set the font first and the colour after it.
    EXPECT_EQ(width(), at15);
    button.setTitleColor(Qt::white, 0);
    EXPECT_GT(width(), at15);
}

namespace {
class KeyRecorder : public QWidget {
public:
    std::vector<int> keys;

protected:
    // QWidget's handler is not called because it ignores the event, which would let the key travel
    // on to a parent.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};
} // namespace

TEST(OSXDrawnButton, KeysGoToTheOnScreenKeyboard)
{
    KeyRecorder keyboard;
    Cantavo::cantavo()->setKeyboardView(&keyboard);
    OSXDrawnButton button(QRect(0, 0, 60, 24));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    // Sent straight to the button, since its focus policy keeps it from getting keys by a click or
    // Tab.
    QApplication::sendEvent(&button, &key);
    // The keyboard is a local object, so the shared pointer to it is cleared before the test ends.
    Cantavo::cantavo()->setKeyboardView(nullptr);
    EXPECT_EQ(keyboard.keys, std::vector<int>{Qt::Key_A});
}
