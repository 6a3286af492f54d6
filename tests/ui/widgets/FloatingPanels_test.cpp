// Floating panels land inside the screen with their title bar shown, float
// over the main window only and inside it (a panel taller than the window
// scrolls its page), a new panel of a kind closes the earlier, and the panel
// shown or activated last is the frontmost.

#include "ui/widgets/FloatingPanels.h"

#include "ui/hub/Cantavo.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Content rectangles measure y upwards from the screen's bottom edge, frames downwards from the
// top. For {200, -350, 600, 575} on a screen 1000 high the flipped top is 1000 - (-350 + 575) =
// 775; the bottom would then be at 1350, so the frame moves up to 1000 - 575 = 425. On the shifted
// screen the offset is added: 50 + 600 - 100 = 550.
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
        // The frame leaves out the title bar, which stands above it. A frame touching the screen's
        // top edge would hide the bar, so the highest frames in the table start at 22.
        EXPECT_GE(frame.top() - FloatingPanels::kTitleBarHeight, row.screen.top()) << "the title bar shows";
    }
}

// The panels are held by QPointer, which turns null when its widget is destroyed, so the test can
// see that a closed panel is really deleted and not just hidden.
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
    // The closed panel is deleted by a posted event and no event loop runs in this test, so the
    // deletion has to be sent by hand before `first` can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "closed and gone";
    EXPECT_TRUE(second);
    EXPECT_TRUE(other) << "another kind stays";
    EXPECT_EQ(FloatingPanels::OpenPanel("Info"), second.data());
    // A panel placed by its opener keeps its place, inside the screen.
    QPointer<QWidget> placed = new QWidget;
    // Show takes no rectangle: it starts from the geometry the widget already has, here far
    // outside the screen, and has to bring it inside.
    placed->setGeometry(5000, 5000, 200, 100);
    FloatingPanels::Show(placed, "Placed", nullptr);
    EXPECT_TRUE(FloatingPanels::ScreenFrame().contains(placed->geometry()));
    for (QWidget* panel : {second.data(), other.data(), placed.data()})
        panel->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FloatingPanels::OpenPanel("Info"), nullptr);
    // The main window is a local and the hub is shared, so the hub must forget it before it is
    // destroyed.
    Cantavo::cantavo()->setMainWindow(nullptr);
}

// The panel is 760 high and the window 480, so the panel cannot keep its fixed height. The second
// panel, 200 high, shows that one which fits is left at its size.
TEST(FloatingPanels, APanelTallerThanTheWindowFitsInsideItAndScrollsItsPage)
{
    QWidget mainWindow;
    mainWindow.setGeometry(40, 30, 700, 480);
    mainWindow.show();
    Cantavo::cantavo()->setMainWindow(&mainWindow);
    const QRect area = FloatingPanels::PanelArea(&mainWindow);
    ASSERT_FALSE(area.isEmpty());

    // A panel of one size, 760 high, its buttons on a scrolling page.
    QPointer<QWidget> panel = new QWidget;
    // A fixed size sets both the minimum and the maximum, so the panel can only become lower if
    // ShowAt lifts that limit.
    panel->setFixedSize(600, 760);
    auto* frame = new QVBoxLayout(panel);
    frame->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = FloatingPanels::ScrollingPage(panel);
    frame->addWidget(scroll);
    // The rows go on the scroll area's inner widget; laid out on the panel itself they would not
    // scroll.
    auto* rows = new QVBoxLayout(scroll->widget());
    std::vector<QPushButton*> buttons;
    // Twenty buttons of 34 make 680 before any spacing, more than the 480 of the window, so the
    // page must scroll.
    for (int i = 0; i < 20; ++i) {
        buttons.push_back(new QPushButton(QString("Button %1").arg(i)));
        buttons.back()->setFixedHeight(34);
        rows->addWidget(buttons.back());
    }
    // The small one keeps its size; both stand inside the window, title bars shown.
    QPointer<QWidget> small = new QWidget;
    small->setFixedSize(300, 200);
    FloatingPanels::ShowAt(panel, "Tall", nullptr, QRectF(200, -350, 600, 760));
    FloatingPanels::ShowAt(small, "Small", nullptr, QRectF(200, -350, 300, 200));
    // Lets the showing and the layout take effect before any geometry is read.
    QApplication::processEvents();
    for (QWidget* shown : {panel.data(), small.data()}) {
        EXPECT_TRUE(area.contains(shown->geometry())) << shown->geometry().y() << " " << shown->height();
        // (The offscreen platform keeps a window a pixel or two off where it is put.)
        EXPECT_GE(shown->y() - FloatingPanels::kTitleBarHeight, area.top() - 2);
    }
    EXPECT_EQ(small->size(), QSize(300, 200));
    EXPECT_LE(panel->height(), area.height() - FloatingPanels::kTitleBarHeight);
    // Every button can be scrolled into the panel's view.
    for (QPushButton* button : buttons) {
        scroll->ensureWidgetVisible(button, 0, 0);
        QApplication::processEvents();
        // The button's place is turned into viewport coordinates, which change with the scrolling,
        // and its whole rectangle must lie inside, not just an edge of it.
        const QRect inView(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << button->text().toStdString();
    }
    // Shows that the page really had to scroll; if it all fitted, the loop above would pass
    // without testing anything.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    for (QWidget* shown : {panel.data(), small.data()})
        shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Cantavo::cantavo()->setMainWindow(nullptr);
}

// Starts by expecting no frontmost panel, so earlier tests must have closed theirs.
TEST(FloatingPanels, TheFrontmostIsThePanelShownOrActivatedLast)
{
    QWidget mainWindow;
    mainWindow.resize(700, 480);
    Cantavo::cantavo()->setMainWindow(&mainWindow);
    EXPECT_EQ(FloatingPanels::Frontmost(), nullptr);
    QPointer<QWidget> first = new QWidget;
    QPointer<QWidget> second = new QWidget;
    FloatingPanels::ShowAt(first, "First", nullptr, QRectF(10, 10, 100, 100));
    FloatingPanels::ShowAt(second, "Second", nullptr, QRectF(300, 10, 100, 100));
    EXPECT_EQ(FloatingPanels::Frontmost(), second.data());
    // The activation is sent straight to the panel, so the test does not depend on the platform
    // giving it focus. sendEvent returns after delivery, so the event may be a local.
    QEvent activated(QEvent::WindowActivate);
    QApplication::sendEvent(first, &activated);
    EXPECT_EQ(FloatingPanels::Frontmost(), first.data());
    first->close();
    // The posted deletion has not run yet, so a panel must leave the order when it closes, not
    // when it is destroyed. The same holds for the null expected after the second close.
    EXPECT_EQ(FloatingPanels::Frontmost(), second.data());
    second->close();
    EXPECT_EQ(FloatingPanels::Frontmost(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Cantavo::cantavo()->setMainWindow(nullptr);
}
