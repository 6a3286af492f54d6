// The fretboards on the offscreen platform: the neck pictures put their
// fret wires and strings where the keys are, and the pane over a host view
// draws held frets on the picture: build/contact/keyboard_fretboard.png and
// build/contact/keyboard_lhfretboard.png, looked at by eye once.

#include "framework/resources/ImageResource.h"
#include "instruments/Fretboard.h"
#include "instruments/FretboardGeometry.h"
#include "instruments/ui/FretboardPane.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/QtAccess.h"
#include "tests/instruments/KeyboardTestSupport.h"
#include "tests/instruments/ui/KeyboardWidgetSupport.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;
namespace FG = FretboardGeometry;

namespace {

QImage Picture(const char* name)
{
    auto* resource =
        dynamic_cast<AppEngine::ImageResource*>(KeyboardTests::KeyImageManager()->GetResource(name));
    if (!resource || !resource->GetImage())
        return {};
    return Platform::ToQImage(*resource->GetImage());
}

bool Silver(QRgb c) { return qGray(c) > 150 && std::abs(qRed(c) - qBlue(c)) < 20; }
bool DarkWood(QRgb c) { return qGray(c) < 90; }

// A keyboard view for a fretboard: black, the neck picture filling it, the
// pane above; the mouse goes to the instrument.
class FretboardHost : public KeyboardWidgets::ReceiverHost {
public:
    FretboardHost(int width, int height, const char* picture) : ReceiverHost(width, height), m_picture(Picture(picture))
    {
        pane = new FretboardPane(this);
    }
    FretboardPane* pane = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(rect(), m_picture);
    }
    void mousePressEvent(QMouseEvent* event) override { keyboard->MouseDown(Point(event)); }
    void mouseReleaseEvent(QMouseEvent* event) override { keyboard->MouseUp(Point(event)); }

private:
    static Point2D Point(QMouseEvent* event) { return KeyboardWidgets::PointOf(event); }
    QImage m_picture;
};

using KeyboardWidgets::SendMouse;

QPoint Middle(const Key* key)
{
    return {static_cast<int>((key->rect.origin.x + key->rect.corner.x) / 2),
            static_cast<int>((key->rect.origin.y + key->rect.corner.y) / 2)};
}

template <class F>
std::unique_ptr<F> MakeNeck(KeyboardTests::Bench& bench)
{
    auto board = std::make_unique<F>();
    board->synth = &bench.sampler;
    board->SetScale(1.0f);
    board->CreateKeys();
    return board;
}

} // namespace

// The pictures come from the generator of the normal build only.
TEST(FretboardPane, TheNeckPicturesPutFretsAndStringsWhereTheKeysAre)
{
    KeyboardTests::Bench bench(1440, 260);
    const struct {
        const char* picture;
        bool leftHanded;
    } necks[] = {{"fretboard.png", false}, {"lhfretboard.png", true}};
    for (const auto& neck : necks) {
        SCOPED_TRACE(neck.picture);
        const QImage image = Picture(neck.picture);
        ASSERT_FALSE(image.isNull()) << "the neck pictures were not built";
        EXPECT_EQ(image.size(), QSize(1440, 260));
        std::unique_ptr<Fretboard> board;
        if (neck.leftHanded)
            board = MakeNeck<LHFretboard>(bench);
        else
            board = MakeNeck<Fretboard>(bench);
        for (int32_t s = 0; s < 6; ++s)
            for (int32_t f = 0; f < FG::kFretCount; ++f) {
                const FretboardKey* key = board->stringKeys[s][f];
                const QPoint middle = Middle(key);
                // The string runs through the middle of each of its keys; the
                // wood shows just past the key's top edge.
                EXPECT_FALSE(DarkWood(image.pixel(middle))) << s << " " << f;
                const int above = static_cast<int>(key->rect.origin.y) + 2;
                const int x = f == 4 || f == 6 || f == 8 || f == 2 || f == 11 || f == 14 || f == 16
                                  ? static_cast<int>(key->rect.origin.x) + 6 // clear of an inlay dot
                                  : middle.x();
                EXPECT_TRUE(DarkWood(image.pixel(x, above))) << s << " " << f;
                // A fret wire lies in the gap between two neighbouring frets.
                if (f + 1 < FG::kFretCount) {
                    const FretboardKey* next = board->stringKeys[s][f + 1];
                    const float gapLeft = std::min(key->rect.corner.x, next->rect.corner.x);
                    const float gapRight = std::max(key->rect.origin.x, next->rect.origin.x);
                    const int wire = static_cast<int>((gapLeft + gapRight) / 2);
                    EXPECT_TRUE(Silver(image.pixel(wire, above))) << s << " " << f;
                }
            }
    }
}

TEST(FretboardPane, ThePaneDrawsHeldFretsOverTheNeckAndLetsTheMouseThrough)
{
    const struct {
        const char* picture;
        bool leftHanded;
        const char* contact;
    } necks[] = {{"fretboard.png", false, "keyboard_fretboard.png"},
                 {"lhfretboard.png", true, "keyboard_lhfretboard.png"}};
    for (const auto& neck : necks) {
        SCOPED_TRACE(neck.picture);
        KeyboardTests::Bench bench(1440, 260);
        FretboardHost host(1440, 260, neck.picture);
        bench.bridge.setReceiver<KeyboardViewReceiver>(&host);
        std::unique_ptr<Fretboard> board;
        if (neck.leftHanded)
            board = MakeNeck<LHFretboard>(bench);
        else
            board = MakeNeck<Fretboard>(bench);
        host.keyboard = board.get();
        EXPECT_EQ(host.pane->geometry(), host.rect());

        board->SetLabelStyle(2);
        board->PressPitch(64, 100, 1); // the open high E
        const FretboardKey* fret = board->stringKeys[2][4];
        // The pane takes no mouse events: a click on it reaches the view and plays.
        EXPECT_EQ(host.childAt(Middle(fret)), nullptr);
        SendMouse(&host, QEvent::MouseButtonPress, Middle(fret));
        EXPECT_EQ(bench.sampler.SoundingNotes(), (std::vector<int32_t>{64, 60}));
        EXPECT_GT(host.invalidations, 0);

        const QImage image = host.grab().toImage();
        KeyboardWidgets::SaveContact(image, neck.contact);
        // The held fret is tinted blue, its neighbour is not (looked at
        // beside the label bubble in the middle of each key).
        auto beside = [](const Key* key) { return QPoint(static_cast<int>(key->rect.origin.x) + 3, Middle(key).y() + 6); };
        const QRgb held = image.pixel(beside(fret));
        const QRgb free = image.pixel(beside(board->stringKeys[2][5]));
        EXPECT_GT(qBlue(held), qRed(held) + 40);
        EXPECT_LT(qBlue(free), qRed(free) + 40);
        // The open string is tinted along the neck, far from its key.
        const QPoint alongOpen(720, static_cast<int>(board->stringKeys[0][18]->rect.origin.y) + 4);
        EXPECT_GT(qBlue(image.pixel(alongOpen)), qRed(image.pixel(alongOpen)) + 40);

        // The mouse-up that ends the last press lets every held fret go,
        // the one MIDI holds as well.
        SendMouse(&host, QEvent::MouseButtonRelease, Middle(fret));
        EXPECT_TRUE(bench.sampler.SoundingNotes().empty());
        bench.bridge.setReceiver<KeyboardViewReceiver>(nullptr);
    }
}
