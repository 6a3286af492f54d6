// How often the score is painted for one edit in the program's window, and
// what the window shows afterwards: a note click in a new song paints the
// score once, in panorama and in page view, with the insertion caret at its
// new place; a caret's blink repaints the caret alone; a note typed on the
// computer keyboard and the centred title of an imported tune show up.
//
// What the window shows is read from the window's own backing store (the
// offscreen screen's grab copies it), not from a fresh rendering: pixels a
// paint left stale would show.

#include "tests/app/LaunchedView.h"

#include "app/panes/RightPanel.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/timers/Timer.h"
#include "notation/ToolTable.h"
#include "notation/ui/NotationScrollView.h"
#include "notation/ui/NotationView.h"
#include "notation/ui/markers/InsertionPointView.h"
#include "tests/support/TestPdf.h"
#include "ui/widgets/PanelAnimator.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

using CantavoCore::Song;
using CantavoCore::Staff;
using CantavoCore::StaffItem;

namespace {

// Counts the paints the score's viewport receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* watched) : m_watched(watched) { watched->installEventFilter(this); }
    ~PaintCounter() override
    {
        if (m_watched)
            m_watched->removeEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_watched && event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_watched;
};

// The score's two view modes.
constexpr struct {
    int mode;
    const char* name;
} kViewModes[] = {{1, "panorama"}, {2, "page view"}};

struct ScorePaints : ::testing::Test {
    std::unique_ptr<LaunchedView> launched;
    Song* song = nullptr;
    Staff* staff = nullptr;

    ScorePaints() { PanelAnimator::setInstant(true); }
    // The program with a new song, or with the song of the file.
    void Start(const std::string& songToOpen = std::string())
    {
        launched = std::make_unique<LaunchedView>(TestSupport::BuiltResourceDir(), songToOpen);
        // Wide enough that a click after the caret scrolls nothing.
        launched->window->resize(1800, 900);
        launched->window->show();
        Settle(*launched);
        launched->view->rightPanel()->closeWithAnimation();
        Settle(*launched);
        song = ::GetCurrentSong();
        staff = song ? song->GetActiveStaff() : nullptr;
    }
    // The song in the view mode with the quarter note tool chosen, settled,
    // the caret not blinking.
    void ReadyToEnter(int mode)
    {
        song->SetViewMode(mode);
        launched->view->setSelectedTool(kToolQuarterNote, kToolSetNoteRest);
        Wait(300);
        StopBlinking();
    }
    ~ScorePaints() override
    {
        if (AppEngine::Timer* timer = ::GetBlinkTimer())
            timer->Stop();
        launched.reset();
        PanelAnimator::setInstant(false);
    }

    NotationScrollView* Scroll() const { return launched->view->notationScrollView(); }
    QWidget* Viewport() const { return Scroll()->viewport(); }
    InsertionPointView* Caret() const { return Scroll()->notationView()->insertionPoint(); }

    // Events and the main queue carried out for a while; a blink timer
    // stopped beforehand adds nothing.
    void Wait(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        do {
            Settle(*launched);
            QTest::qWait(10);
        } while (clock.elapsed() < ms);
    }
    // The caret stays as it is: its blinks are no paints of the edit.
    void StopBlinking()
    {
        if (AppEngine::Timer* timer = ::GetBlinkTimer())
            timer->Stop();
        Wait(50);
    }

    // A document rectangle in the viewport's pixels.
    static QRect ToViewport(const Platform::CGRect& rect)
    {
        const Platform::CGRect bounds = ::GetBoundsRect();
        const double zoom = ::GetZoomFactor();
        return QRectF((rect.origin.x - bounds.origin.x) * zoom, (rect.origin.y - bounds.origin.y) * zoom,
                      rect.size.width * zoom, rect.size.height * zoom)
            .toAlignedRect();
    }
    // What the window shows now of the viewport, from its backing store.
    QImage Shown() const
    {
        QWidget* top = launched->window.get();
        const QPoint at = Viewport()->mapTo(top, QPoint(0, 0));
        return top->screen()
            ->grabWindow(top->winId(), at.x(), at.y(), Viewport()->width(), Viewport()->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // Pixels of the caret's green in a rectangle of the image.
    static int GreenPixels(const QImage& image, const QRect& rect)
    {
        int green = 0;
        const QRect inside = rect.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                green += c.green() > c.red() + 20 && c.green() > c.blue() + 20;
            }
        return green;
    }
    // Dark pixels (note heads, stems) in a rectangle of the image.
    static int DarkPixels(const QImage& image, const QRect& rect)
    {
        int dark = 0;
        const QRect inside = rect.intersected(image.rect());
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                dark += qGray(image.pixel(x, y)) < 100;
        return dark;
    }
    static int Notes(const Staff* staff)
    {
        int notes = 0;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            notes += item->kind == CantavoCore::kStaffItemNote;
        return notes;
    }
    static StaffItem* LastNote(const Staff* staff)
    {
        StaffItem* last = nullptr;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
            if (item->kind == CantavoCore::kStaffItemNote)
                last = item;
        return last;
    }
};

} // namespace

TEST_F(ScorePaints, ANoteClickPaintsTheScoreOnceWithTheCaretAtItsNewPlace)
{
    Start();
    ASSERT_TRUE(song && staff);
    for (const auto& [mode, name] : kViewModes) {
        SCOPED_TRACE(name);
        ReadyToEnter(mode);
        // The caret where a blinker starts, not where the last paint left it.
        ::StartInsertionBlinker(song, static_cast<int32_t>(staff->staffId));
        StopBlinking();
        const Platform::CGRect before = Caret()->frame();
        ASSERT_TRUE(Caret()->shown());
        // After the caret, on the staff's middle line.
        const QRect caret = ToViewport(before);
        const int notes = Notes(staff);
        PaintCounter paints(Viewport());
        const QPoint at(caret.center().x() + 30, caret.center().y());
        QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, at);
        Wait(300);
        ASSERT_EQ(Notes(staff), notes + 1) << "the click entered its note";
        EXPECT_EQ(paints.count, 1) << "one paint for the click";

        const Platform::CGRect after = Caret()->frame();
        EXPECT_GT(after.origin.x, before.origin.x) << "the caret moved on past the new note";
        const QImage shown = Shown();
        EXPECT_GT(GreenPixels(shown, ToViewport(after)), 20) << "the caret shows at its new place";
        EXPECT_EQ(GreenPixels(shown, ToViewport(before)), 0) << "and not at its old one";
        EXPECT_GT(DarkPixels(shown, ToViewport(LastNote(staff)->Marks().frameRect)), 10) << "the new note shows";
    }
}

TEST_F(ScorePaints, ABlinkRepaintsTheCaretAloneOverTheScoreAsItWas)
{
    Start();
    ASSERT_TRUE(song && staff);
    ReadyToEnter(1);
    ::StartInsertionBlinker(song, static_cast<int32_t>(staff->staffId));
    StopBlinking();
    // A note before the caret, so that the score lies under and beside it.
    const QRect start = ToViewport(Caret()->frame());
    QTest::mouseClick(Viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(start.center().x() + 30, start.center().y()));
    Wait(300);
    const QRect caret = ToViewport(Caret()->frame());
    const QImage before = Shown();
    ASSERT_GT(GreenPixels(before, caret), 20);

    PaintCounter paints(Viewport());
    // Every drawing of the score sets the mark again.
    song->layout.drawnOnce = 0;
    Caret()->blink();
    Wait(100);
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(song->layout.drawnOnce, 0) << "the blink did not draw the score again";
    song->layout.drawnOnce = 1;
    const QImage blinked = Shown();
    EXPECT_NE(blinked.copy(caret), before.copy(caret)) << "the caret's shade changed";
    EXPECT_GT(GreenPixels(blinked, caret), 20);
    QImage outside = blinked;
    QImage outsideBefore = before;
    for (QImage* image : {&outside, &outsideBefore})
        for (int y = caret.top(); y <= caret.bottom(); ++y)
            for (int x = caret.left(); x <= caret.right(); ++x)
                image->setPixel(x, y, 0);
    EXPECT_EQ(outside, outsideBefore) << "nothing else changed";

    Caret()->blink();
    Wait(100);
    EXPECT_EQ(paints.count, 2);
    EXPECT_EQ(Shown(), before) << "the second blink gives the first look back, score and all";

    // Hidden, the caret leaves the score under it as it was drawn.
    ::HideInsertionBlinker();
    Wait(100);
    EXPECT_EQ(GreenPixels(Shown(), caret), 0);
}

TEST_F(ScorePaints, ANoteTypedOnTheComputerKeyboardShows)
{
    Start();
    ASSERT_TRUE(song && staff);
    for (const auto& [mode, name] : kViewModes) {
        SCOPED_TRACE(name);
        ReadyToEnter(mode);
        const int notes = Notes(staff);
        Scroll()->setFocus();
        // The letter of middle C on the computer keyboard's piano.
        QTest::keyClick(Scroll(), Qt::Key_A);
        Wait(300);
        ASSERT_EQ(Notes(staff), notes + 1) << "the key entered its note";
        StaffItem* note = LastNote(staff);
        const QImage shown = Shown();
        EXPECT_GT(DarkPixels(shown, ToViewport(note->Marks().frameRect)), 10) << "the new note shows";
        EXPECT_GT(GreenPixels(shown, ToViewport(Caret()->frame())), 20) << "and the caret after it";
    }
}

TEST_F(ScorePaints, TheTitleOfAnImportedTuneShowsCentred)
{
    const std::string path = TestSupport::FreshTempFolder("score-paints") + "Tune.abc";
    {
        std::ofstream file(path, std::ios::binary);
        file << "X:1\nT:A Tune With A Long Title\nM:4/4\nL:1/4\nK:C\nC D E F | G A B c |]\n";
    }
    Start(path);
    ASSERT_NE(song, nullptr);
    Wait(300);
    StopBlinking();
    const CantavoCore::TextItem* title = nullptr;
    for (Staff* staff : song->staves)
        for (CantavoCore::TextItem* text = staff ? staff->firstTextItem : nullptr; text;
             text = static_cast<CantavoCore::TextItem*>(text->GetNext()))
            if (text->flags & CantavoCore::TextItem::kTextCentred)
                title = text;
    ASSERT_NE(title, nullptr);
    // Centred on the page, by the page's width (not by the window's).
    const double pageWidth = song->GetPageWidthAndZoom().width;
    EXPECT_NEAR(title->Marks().frameRect.origin.x + (title->Marks().frameRect.size.width - 5) / 2, pageWidth / 2, 3);
    // The window shows it there: dark pixels in the middle of the title's
    // band, none at the left margin.
    const QRect band = ToViewport(title->Marks().frameRect);
    const QImage shown = Shown();
    EXPECT_GT(DarkPixels(shown, band), 20) << "the title shows where it was laid out";
    EXPECT_EQ(DarkPixels(shown, QRect(0, band.top(), band.left() - 2, band.height())), 0)
        << "and not at the left margin";
}
