// Floating panels land inside the screen with their title bar shown, float
// over the main window only, and a new panel of a kind closes the earlier.

#include "ui/widgets/FloatingPanels.h"

#include "ui/hub/Cantavo.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

TEST(FloatingPanels, ContentRectanglesFromTheBottomLeftLandInsideTheScreen)
{
    const QRect wide(0, 0, 1600, 1000);
    const QRect square(0, 0, 800, 800);
    const QRect shifted(100, 50, 800, 600);
    const struct {
        const char* name;
        QRectF content;
        QRect screen;
        QRect frame;
    } rows[] = {
        {"below the bottom edge", {200, -350, 600, 575}, wide, {200, 425, 600, 575}},
        {"below the bottom edge, small screen", {200, -350, 600, 575}, square, {200, 225, 600, 575}},
        {"inside: only flipped", {300, 200, 400, 300}, wide, {300, 500, 400, 300}},
        {"the keyboard options, 630 high", {100, 100, 350, 630}, square, {100, 70, 350, 630}},
        {"taller than the screen: cut below the title bar", {0, 0, 2000, 1200}, square, {0, 22, 800, 778}},
        {"left of the screen", {-50, 10, 300, 200}, wide, {0, 790, 300, 200}},
        {"past the top right corner", {1500, 900, 400, 300}, wide, {1200, 22, 400, 300}},
        {"a screen not at the origin", {0, 0, 200, 100}, shifted, {100, 550, 200, 100}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QRect frame = FloatingPanels::PlaceOnScreen(row.content, row.screen);
        EXPECT_EQ(frame, row.frame);
        EXPECT_TRUE(row.screen.contains(frame));
        EXPECT_GE(frame.top() - FloatingPanels::kTitleBarHeight, row.screen.top()) << "the title bar shows";
    }
}

TEST(FloatingPanels, ANewPanelOfAKindClosesTheEarlierAndFloatsOverTheMainWindowOnly)
{
    QWidget mainWindow;
    mainWindow.resize(800, 600);
    Cantavo::cantavo()->setMainWindow(&mainWindow);
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> other = new QWidget;
    FloatingPanels::ShowAt(first, "Info", nullptr, QRectF(200, -350, 600, 575));
    FloatingPanels::ShowAt(other, "Chords", nullptr, QRectF(10, 10, 100, 100));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parentWidget(), &mainWindow);
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(FloatingPanels::ScreenFrame().contains(first->geometry()));
    EXPECT_EQ(FloatingPanels::OpenPanel("Info"), first.data());

    QPointer<QWidget> second = new QWidget;
    FloatingPanels::ShowAt(second, "Info", nullptr, QRectF(0, 0, 100, 100));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "closed and gone";
    EXPECT_TRUE(second);
    EXPECT_TRUE(other) << "another kind stays";
    EXPECT_EQ(FloatingPanels::OpenPanel("Info"), second.data());
    // A panel placed by its opener keeps its place, inside the screen.
    QPointer<QWidget> placed = new QWidget;
    placed->setGeometry(5000, 5000, 200, 100);
    FloatingPanels::Show(placed, "Placed", nullptr);
    EXPECT_TRUE(FloatingPanels::ScreenFrame().contains(placed->geometry()));
    for (QWidget* panel : {second.data(), other.data(), placed.data()})
        panel->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FloatingPanels::OpenPanel("Info"), nullptr);
    Cantavo::cantavo()->setMainWindow(nullptr);
}
