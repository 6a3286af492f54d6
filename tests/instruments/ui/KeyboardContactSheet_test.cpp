// The piano and the enharmonic keyboard painted by a widget on the offscreen
// platform with the built key images, played with the mouse:
// build/contact/keyboard_piano.png and build/contact/keyboard_enharmonic.png,
// looked at by eye once (labels, middle C, a pressed key, the x-mark and the
// blue dot). The tests check that the keys sound under the mouse and that a
// pressed key draws in its pressed image.

#include "instruments/EnharmonicKeyboard.h"
#include "instruments/Key.h"
#include "instruments/Keyboard.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/instruments/KeyboardTestSupport.h"
#include "tests/instruments/ui/KeyboardWidgetSupport.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace CantavoCore;

namespace {

// A plain host for an instrument: it answers the keyboard view's operations,
// paints the keys and hands the mouse to the instrument.
class KeyboardHost : public KeyboardWidgets::ReceiverHost {
public:
    using ReceiverHost::ReceiverHost;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        if (!keyboard)
            return;
        Platform::QPainterContext context(&painter);
        Platform::ScopedCurrentContext current(&context);
        keyboard->Draw(Rect({0, 0}, {static_cast<float>(width()), static_cast<float>(height())}));
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_last = Point(event);
        keyboard->MouseDown(m_last);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const Point2D now = Point(event);
        keyboard->MouseDragged(now, m_last);
        m_last = now;
    }
    void mouseReleaseEvent(QMouseEvent* event) override { keyboard->MouseUp(Point(event)); }

private:
    static Point2D Point(QMouseEvent* event) { return KeyboardWidgets::PointOf(event); }
    Point2D m_last;
};

using KeyboardWidgets::SendMouse;

void Save(const QImage& image, const std::string& name) { KeyboardWidgets::SaveContact(image, name); }

// How many pixels of the row between the two x are darker than light grey.
int DarkPixels(const QImage& image, int y, int fromX, int toX)
{
    int dark = 0;
    for (int x = fromX; x < toX; ++x)
        if (qGray(image.pixel(x, y)) < 128)
            ++dark;
    return dark;
}

} // namespace

TEST(KeyboardContactSheet, ThePianoDrawsAndSoundsUnderTheMouse)
{
    KeyboardTests::Bench bench;
    KeyboardHost host(1400, 160);
    bench.bridge.setReceiver<KeyboardViewReceiver>(&host);
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    host.keyboard = piano.get();
    ASSERT_NE(piano->whiteKeys.front()->upImage, nullptr) << "the key images were not built";

    // Note names, marks, and a key held by the mouse.
    piano->SetLabelStyle(1);
    piano->HighlightPitch(KeyboardTests::PitchOfNote(64));
    piano->MarkPitch(KeyboardTests::PitchOfNote(67));
    Key* d = piano->KeyForNoteNumber(62, 1);
    const QPoint onD(static_cast<int>(d->rect.origin.x) + 10, 140);
    SendMouse(&host, QEvent::MouseButtonPress, onD);
    EXPECT_EQ(bench.sampler.SoundingNotes(), std::vector<int32_t>{62});
    EXPECT_GT(host.invalidations, 0);
    const QImage image = host.grab().toImage();
    Save(image, "keyboard_piano.png");

    // The black keys are dark across their upper half, white keys light.
    const Key* fSharp = piano->blackKeys.front();
    EXPECT_GT(DarkPixels(image, 30, static_cast<int>(fSharp->rect.origin.x) + 2,
                         static_cast<int>(fSharp->rect.corner.x) - 2),
              15);
    EXPECT_EQ(DarkPixels(image, 130, 2, 30), 0);

    SendMouse(&host, QEvent::MouseButtonRelease, onD);
    EXPECT_TRUE(bench.sampler.sounding.empty());
    bench.bridge.setReceiver<KeyboardViewReceiver>(nullptr);
}

TEST(KeyboardContactSheet, TheEnharmonicKeyboardDrawsAndSoundsUnderTheMouse)
{
    KeyboardTests::Bench bench;
    KeyboardHost host(static_cast<int>(EnharmonicKeyboard::kWidth), static_cast<int>(EnharmonicKeyboard::kHeight));
    bench.bridge.setReceiver<KeyboardViewReceiver>(&host);
    std::unique_ptr<EnharmonicKeyboard> keys;
    bench.Make(keys);
    host.keyboard = keys.get();
    ASSERT_NE(keys->whiteKeys.front()->upImage, nullptr) << "the key images were not built";

    keys->MarkPitch(180);
    keys->HighlightPitch(195);
    // A click low in the C column above middle C plays D double flat.
    const QPoint low(47 * 18 + 10, 240);
    SendMouse(&host, QEvent::MouseButtonPress, low);
    EXPECT_EQ(bench.sampler.SoundingNotes(), std::vector<int32_t>{60});
    EXPECT_EQ(keys->KeyForPitch(78 + 108, 0)->pressed, 1);
    const QImage image = host.grab().toImage();
    Save(image, "keyboard_enharmonic.png");
    EXPECT_GT(DarkPixels(image, 30, 47 * 18 + 33, 47 * 18 + 55), 10); // the C sharp key
    SendMouse(&host, QEvent::MouseButtonRelease, low);
    EXPECT_TRUE(bench.sampler.sounding.empty());
    bench.bridge.setReceiver<KeyboardViewReceiver>(nullptr);
}

// The x-mark PNG comes from the generator of the normal build only.
TEST(KeyboardContactSheet, MarksDrawTheXMarkAtSixTenthsOrTheBlueDot)
{
    KeyboardTests::Bench bench;
    std::unique_ptr<Keyboard> piano;
    bench.Make(piano);
    Platform::RecordingContext context;
    Platform::ScopedCurrentContext current(&context);
    Key* key = piano->KeyForNoteNumber(62, 1);
    const float w = key->rect.corner.x - key->rect.origin.x;
    piano->HighlightPitch(KeyboardTests::PitchOfNote(62));
    piano->MarkPitch(KeyboardTests::PitchOfNote(62));
    key->Draw();
    const auto xmarks = context.CallsNamed("DrawImageInRectWithOpacity");
    ASSERT_EQ(xmarks.size(), 1u);
    EXPECT_DOUBLE_EQ(xmarks[0].args[0], key->rect.origin.x);
    EXPECT_DOUBLE_EQ(xmarks[0].args[1], key->rect.corner.y - w);
    EXPECT_DOUBLE_EQ(xmarks[0].args[6], 0.6);
    EXPECT_TRUE(context.CallsNamed("FillEllipse").empty()); // the x-mark wins over the dot

    piano->ClearMarks();
    piano->MarkPitch(KeyboardTests::PitchOfNote(62));
    context.Clear();
    key->Draw();
    EXPECT_TRUE(context.CallsNamed("DrawImageInRectWithOpacity").empty());
    EXPECT_EQ(context.CallsNamed("FillEllipse").size(), 1u);
}
