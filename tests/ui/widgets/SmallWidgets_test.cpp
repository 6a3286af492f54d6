// The small views: the label's text, width and markup shown as text, the grey rectangle, the line
// placeholder shown only by placing it, the selection dot's pixels, the
// pattern view, and the tempo panel's keys reaching the on-screen keyboard.

#include "ui/hub/Cantavo.h"
#include "ui/widgets/DividerLineView.h"
#include "ui/widgets/NSLabel.h"
#include "ui/widgets/OSXRectView.h"
#include "ui/widgets/PanelContentView.h"
#include "ui/widgets/SelectMarker.h"
#include "ui/widgets/TempoInfoPanel.h"
#include "tests/support/ui/LiteralText.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Gives only the widget's own painting: the empty render flags leave out children and the window
// background, which a default render would include.
QImage Drawn(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // QImage does not clear its memory, and the tests rely on untouched pixels being exactly 0.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

class KeyRecorder : public QWidget {
public:
    std::vector<int> pressed;
    std::vector<int> released;
    // Whether a press is accepted; releases are recorded without touching the event's flag.
    bool takes = true;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        pressed.push_back(event->key());
        event->setAccepted(takes);
    }
    void keyReleaseEvent(QKeyEvent* event) override { released.push_back(event->key()); }
};

// Installs a recording keyboard view for one test.
struct ScopedKeyboard {
    KeyRecorder view;
    ScopedKeyboard() { Cantavo::cantavo()->setKeyboardView(&view); }
    // The destructor body runs before the members are destroyed, so the shared pointer is cleared
    // while view still exists, even when a test leaves early on a failed assertion.
    ~ScopedKeyboard() { Cantavo::cantavo()->setKeyboardView(nullptr); }
};

} // namespace

TEST(NSLabel, ANullTextIsIgnoredAndTheLabelCannotBeSelected)
{
    NSLabel label(QRect(10, 20, 100, 18));
    label.setText("Tempo");
    // QString() is null and leaves "Tempo" in place, whereas "" is empty but not null and does
    // clear the label.
    label.setText(QString());
    EXPECT_EQ(label.text(), "Tempo");
    label.setText("");
    EXPECT_EQ(label.text(), "");
    EXPECT_EQ(label.textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_FALSE(label.autoFillBackground());
    label.setWidth(250.7f);
    // The width is cut, not rounded: 250.7 becomes 250. Position and height stay.
    EXPECT_EQ(label.geometry(), QRect(10, 20, 250, 18));
    label.setFontSize(17);
    EXPECT_DOUBLE_EQ(label.fontSize(), 17);
}

TEST(NSLabel, ShowsMarkupAsTheCharactersItIs)
{
    // Labels show names from files and servers.
    for (const QString& name : TestSupport::MarkupNames()) {
        NSLabel label(QRect(0, 0, 400, 40));
        label.setFontSize(14);
        label.setText(name);
        // A QLabel left at its default Qt::AutoText would render text that looks like HTML, and
        // the tags would vanish from the name.
        EXPECT_TRUE(TestSupport::ShowsLiterally(&label, name)) << name.toStdString();
    }
}

TEST(OSXRectView, StaysGreyWhateverColourItIsGiven)
{
    OSXRectView rect(QRect(0, 0, 30, 1));
    rect.setColor(Qt::black);
    const QImage image = Drawn(rect);
    for (int x = 0; x < 30; ++x)
        ASSERT_EQ(image.pixel(x, 0), OSXRectView::kGrey.rgb()) << x;
}

TEST(DividerLineView, StartsHiddenAndOnlyPlacingItShowsIt)
{
    QWidget superview;
    auto* line = new DividerLineView(QRect(0, 0, 200, 3), &superview);
    // isHidden tells whether the line itself is hidden. isVisible would be false throughout, as
    // the superview is never shown.
    EXPECT_TRUE(line->isHidden());
    line->setSize(QSizeF(300, 3));
    // A new size is taken over at once but never shows the line, neither before its first placing
    // nor after a later hide().
    EXPECT_TRUE(line->isHidden());
    EXPECT_EQ(line->geometry(), QRect(0, 0, 300, 3));
    line->setPosition(QPointF(40, 120));
    EXPECT_FALSE(line->isHidden());
    EXPECT_EQ(line->geometry(), QRect(40, 120, 300, 3));
    line->hide();
    line->setSize(QSizeF(100, 3));
    EXPECT_TRUE(line->isHidden());
}

TEST(SelectMarker, DrawsItsGreenDotOnlyWhileSelected)
{
    SelectMarker marker(QRect(0, 0, 20, 30));
    marker.setTag(4);
    EXPECT_EQ(marker.getTag(), 4);
    const QImage plain = Drawn(marker);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(plain.pixel(x, y), 0u) << x << "," << y;
    marker.setSelectState(true);
    const QImage dot = Drawn(marker);
    // The circle spans x 0 to 14 and y 5 to 19 (half of 30, less 10).
    EXPECT_EQ(dot.pixel(7, 12), 0xFF00FF00u);
    // The three probes lie just outside the circle: y 3 above its top at 5, y 21 below its bottom
    // at 19, and x 17 right of its edge at 14.
    EXPECT_EQ(dot.pixel(7, 3), 0u);
    EXPECT_EQ(dot.pixel(7, 21), 0u);
    EXPECT_EQ(dot.pixel(17, 12), 0u);
}

TEST(PanelContentView, TilesItsPatternFromTheTopEdge)
{
    QPixmap pattern(4, 4);
    pattern.fill(Qt::blue);
    {
        QPainter painter(&pattern);
        painter.fillRect(0, 0, 4, 1, Qt::red);
    }
    PanelContentView view(QRect(0, 0, 10, 10));
    view.setBackground(pattern);
    const QImage image = Drawn(view);
    // Counted from the top, the 4 pixel tile puts its red row at 0, 4 and 8, and y 9 is the blue
    // second row of the third tile. Aligned to the bottom of the 10 pixel view, red would fall on
    // 2 and 6.
    for (const int y : {0, 4, 8})
        EXPECT_EQ(image.pixel(5, y), 0xFFFF0000u) << y;
    EXPECT_EQ(image.pixel(5, 9), 0xFF0000FFu);
}

TEST(TempoInfoPanel, KeysTypedInThePanelReachTheKeyboardView)
{
    ScopedKeyboard keyboard;
    TempoInfoPanel panel(QRect(0, 0, 300, 200));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, Qt::NoModifier, "s");
    QApplication::sendEvent(&panel, &press);
    QApplication::sendEvent(&panel, &release);
    EXPECT_EQ(keyboard.view.pressed, std::vector<int>{Qt::Key_S});
    EXPECT_EQ(keyboard.view.released, std::vector<int>{Qt::Key_S});
    // A key equivalent is the keyboard view's to take or leave.
    QKeyEvent equivalent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    // The result follows the accept flag that the recorder sets from takes. Each call sets it
    // anew, so one event can serve both checks.
    EXPECT_TRUE(panel.performKeyEquivalent(&equivalent));
    keyboard.view.takes = false;
    EXPECT_FALSE(panel.performKeyEquivalent(&equivalent));
}

TEST(TempoInfoPanel, TakesItsContentFromTheInstalledMaker)
{
    // The maker is static and shared by all panels, so this holds only if no earlier test has left
    // one installed.
    EXPECT_FALSE(TempoInfoPanel::canMakeContent());
    EXPECT_EQ(TempoInfoPanel(QRect(0, 0, 300, 200)).contentView(), nullptr);
    QRect madeAt;
    // The lambda holds a reference to the local madeAt, so it must be removed before this test
    // returns.
    TempoInfoPanel::setContentViewMaker([&madeAt](const QRect& frame, QWidget* panel) {
        madeAt = frame;
        return new QWidget(panel);
    });
    TempoInfoPanel panel(QRect(50, 60, 300, 200));
    // An empty function removes the maker. The panel already has its content, which was made
    // during construction.
    TempoInfoPanel::setContentViewMaker({});
    EXPECT_NE(panel.contentView(), nullptr);
    // The maker receives the panel's area in its own coordinates, starting at (0, 0), not the
    // frame at (50, 60).
    EXPECT_EQ(madeAt, QRect(0, 0, 300, 200));
}
