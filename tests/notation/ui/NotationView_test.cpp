// The notation view on the offscreen platform: its text in black or in its
// own colour, the redraw flag the pending task reads, the context it hands
// the hub for one paint, its size rules, its page drawing and its listeners.

#include "notation/ui/NotationView.h"

#include "activity/engine/Activity.h"
#include "counterpoint/markers/ErrorView.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Notation.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/QPainterContext.h"
#include "platform/graphics/QtAccess.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/GeometryCompare.h"
#include "tests/support/RecordingHub.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// The members are built in the order written: the hub, the headless set-up on it, the controller,
// and last the view of 800 by 600 that gets the controller's address. Tests either call grab(),
// which makes Qt paint the widget at once without an event loop, or draw into a recording context
// and read back its calls.
struct NotationViewFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {800, 600}});

    NotationViewFixture() { view->setNotation(&notation); }
    // The song is let go while the view still exists, and the view goes before the controller it
    // points to. Any song local to a test is already destroyed by now, so such a test has to call
    // ClearSong() itself.
    ~NotationViewFixture() override
    {
        notation.ClearSong();
        view.reset();
    }
};

// The drawing functions take the font by address, so it has to outlive each call. Being a local
// static, it is made on first use inside a test, after the fixture's set-up has run.
const Platform::Font& TextFont()
{
    static const Platform::Font font = Platform::Font::SystemFont(16);
    return font;
}

// Gives the fill in force at the last call of that name, so a second "DrawText" hides the first.
// With no such call it returns -1s, which no colour contains, and the comparison fails instead of
// passing as black.
std::array<double, 4> FillOfText(const Platform::RecordingContext& context, const std::string& name)
{
    const std::vector<Platform::RecordedCall> calls = context.CallsNamed(name);
    return calls.empty() ? std::array<double, 4>{-1, -1, -1, -1} : calls.back().state.fill;
}

int CountPixels(const QImage& image, bool (*test)(QRgb))
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                ++count;
    return count;
}

// The two tests leave a gap between them: a half-covered edge on white, about (255, 128, 128) for
// red or (128, 128, 128) for black, counts as neither. Only solid ink is counted.
bool Reddish(QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }
bool Dark(QRgb p) { return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90; }

} // namespace

// ---- text --------------------------------------------------------------------------------------

TEST_F(NotationViewFixture, PlainTextIsBlackAndTextWithAttributesTakesItsColour)
{
    Platform::RecordingContext context;
    Platform::ScopedCurrentContext current(&context);
    // Red is set first because the recorder starts out black; with the default fill, plain text
    // would pass even if it never set its own colour.
    context.SetFillRGBA(1, 0, 0, 1);

    ::DrawNotationText(L"plain", &TextFont(), 16, 10, 20);
    EXPECT_EQ(FillOfText(context, "DrawText"), (std::array<double, 4>{0, 0, 0, 1}));
    ::DrawWTextInRect(L"centred", &TextFont(), {{0, 0}, {100, 20}});
    EXPECT_EQ(FillOfText(context, "DrawTextInRect"), (std::array<double, 4>{0, 0, 0, 1}));

    ::DrawTextInRectWithAttributes(L"label", {{10, 18}, {80, 48}}, &TextFont(), 0, 0, 1, 1, 2);
    const std::vector<Platform::RecordedCall> aligned = context.CallsNamed("DrawTextAligned");
    ASSERT_EQ(aligned.size(), 1u);
    EXPECT_EQ(aligned[0].state.fill, (std::array<double, 4>{0, 0, 1, 1}));
    // The rectangle comes first, then 16 as in the font's size, then the call's last argument, 2,
    // unchanged.
    EXPECT_EQ(aligned[0].args, (std::vector<double>{10, 18, 80, 48, 16, 2}));
    EXPECT_EQ(aligned[0].text, "label");

    ::DrawTextWithAttributes(L"red", {5, 6}, &TextFont(), 1, 0, 0, 1);
    EXPECT_EQ(FillOfText(context, "DrawText"), (std::array<double, 4>{1, 0, 0, 1}));
    // The caller's colour is in force again after every text.
    EXPECT_EQ(context.State().fill, (std::array<double, 4>{1, 0, 0, 1}));
    // A depth of 0 means every saved state was restored. A missing restore could go unseen in the
    // colour alone.
    EXPECT_EQ(context.State().saveDepth, 0);
}

TEST_F(NotationViewFixture, RedTextReachesThePixelsAndPlainTextStaysBlack)
{
    Platform::Image image = Platform::FromQImage(QImage(300, 80, QImage::Format_ARGB32_Premultiplied));
    // A QImage made from a size has undefined pixels, so it is filled before anything is counted.
    // White is neither Reddish nor Dark.
    Platform::ToQImage(image).fill(Qt::white);
    {
        // The inner block ends the painting on the image before its pixels are read below.
        Platform::ImageContext context(image);
        Platform::ScopedCurrentContext current(&context);
        context.SetFillRGBA(1, 0, 0, 1);
        const Platform::Font big = Platform::Font::BoldSystemFont(36);
        ::DrawNotationText(L"MMM", &big, 36, 5, 5);
        ::DrawTextWithAttributes(L"MMM", {150, 5}, &big, 1, 0, 0, 1);
    }
    const QImage& pixels = Platform::ToQImage(image);
    // The image is read in halves: columns 150 to 299 hold the text started at x 150, columns 0 to
    // 149 the plain one. The context's fill was red for both, so a plain text that took it would
    // show up as red on the left.
    EXPECT_GT(CountPixels(pixels.copy(150, 0, 150, 80), Reddish), 50);
    EXPECT_EQ(CountPixels(pixels.copy(0, 0, 150, 80), Reddish), 0);
    EXPECT_GT(CountPixels(pixels.copy(0, 0, 150, 80), Dark), 50);
}

TEST_F(NotationViewFixture, TheSelectionRectangleIsTranslucentBlueAndKeepsTheState)
{
    Platform::RecordingContext context;
    Platform::ScopedCurrentContext current(&context);
    ::DrawSelectionRectangle({{1, 2}, {3, 4}});
    const std::vector<Platform::RecordedCall> fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].state.fill, (std::array<double, 4>{0.1, 0.1, 0.8, 0.5}));
    // A recorded call keeps the state of its own moment, while State() is the state now: blue at
    // the fill, black again afterwards.
    EXPECT_EQ(context.State().fill, (std::array<double, 4>{0, 0, 0, 1}));
}

// ---- redraws and painting ----------------------------------------------------------------------------

TEST_F(NotationViewFixture, TheViewNeedsDisplayOnlyForARedrawAskedAfterThePaintBegan)
{
    view->requestRedraw();
    EXPECT_FALSE(NotationViewDrawingDone());
    view->grab();
    EXPECT_TRUE(NotationViewDrawingDone());

    // A song whose slurs ask to be laid out again asks for a redraw from
    // inside the paint: the view needs display after it.
    Activity activity;
    bridge.SetCurrentActivity(&activity);
    activity.songs.song = new Song;
    activity.songs.song->AddStaff(0);
    notation.SetSong(activity.songs.song);
    // This makes the first paint ask for another. After that grab() the flag is still false and
    // task 88 is kept; the second paint asks for nothing, so the flag turns true and the task
    // drops to 0.
    activity.songs.song->layout.slurCurvesPending = 1;
    notation.SetPendingTask(&activity, 88);
    view->grab();
    EXPECT_FALSE(NotationViewDrawingDone());
    EXPECT_EQ(notation.pendingTask, 88);
    view->grab();
    EXPECT_TRUE(NotationViewDrawingDone());
    EXPECT_EQ(notation.pendingTask, 0);
    // The controller and the hub outlive the local activity, so both let go of the song and the
    // activity before it is stopped and destroyed.
    notation.ClearSong();
    bridge.SetCurrentActivity(nullptr);
    activity.Stop();
}

TEST_F(NotationViewFixture, TheHubHoldsThePaintsContextOnlyDuringThePaint)
{
    view->grab();
    EXPECT_EQ(bridge.GetCurrentDrawingContext(), nullptr);
}

TEST_F(NotationViewFixture, RedrawEventsReachTheViewOnTheMainThreadAndNotAfterItWent)
{
    // Painting first turns the flag true, so the change to false after Pump() can only come from
    // the event. Until the queue is pumped the flag stays true, which shows the event is not
    // handled inside FireEvent.
    view->grab();
    AppEngine::FireEvent(AppEngine::kEventRedrawNotation);
    EXPECT_TRUE(NotationViewDrawingDone());
    headless.mainQueue().Pump();
    EXPECT_FALSE(NotationViewDrawingDone());

    view->grab();
    // The view is destroyed between the event and the pump, so whatever the event queued has to
    // run without it. That pump also empties the queue, and the 0 at the end then shows that the
    // last event queued nothing.
    AppEngine::FireEvent(AppEngine::kEventPausePlay);
    view.reset();
    headless.mainQueue().Pump();
    AppEngine::FireEvent(AppEngine::kEventRedrawNotation);
    EXPECT_EQ(headless.mainQueue().Pending(), 0u);
}

TEST_F(NotationViewFixture, TheViewNeverGetsLowerThanItWasOrThanTheVisibleArea)
{
    // The height is the largest of the asked, the present and the visible one: max(300, 600, 500)
    // is 600, then max(650, 600, 700) is 700, then max(900, 700, 700) is 900. The width has no
    // such floor and may shrink to 400.
    bridge.Script("NotationScrollViewFrame", Platform::CGSize{900, 500});
    view->changeViewSize({1000, 300});
    EXPECT_EQ(view->width(), 1000);
    EXPECT_EQ(view->height(), 600);
    bridge.Script("NotationScrollViewFrame", Platform::CGSize{900, 700});
    view->changeViewSize({1200, 650});
    EXPECT_EQ(view->height(), 700);
    view->changeViewSize({1200, 900});
    EXPECT_EQ(view->height(), 900);
    view->changeViewWidth(400);
    EXPECT_EQ(view->width(), 400);
    EXPECT_EQ(view->height(), 900);
}

// ---- page drawing -------------------------------------------------------------------------------------

TEST_F(NotationViewFixture, APageWithoutStavesDrawsNothing)
{
    Platform::RecordingContext context;
    bridge.setCurrentDrawingContext(&context);
    Song song;
    EXPECT_TRUE(view->drawPage(&song, {{0, 0}, {100, 100}}, 1));
    EXPECT_TRUE(view->drawPage(nullptr, {{0, 0}, {100, 100}}, 1));
    EXPECT_TRUE(context.Calls().empty());
    // The recorder is local and the hub is not, so the pointer is taken back before the recorder
    // is destroyed.
    bridge.setCurrentDrawingContext(nullptr);
}

TEST_F(NotationViewFixture, APageOnScreenHasPaperAndShadowAndItsNumberUnderneath)
{
    Platform::RecordingContext context;
    // Both ways to a context lead to the same recorder: the scoped one, which the text functions
    // draw to, and the hub's. The number's text and the paper therefore land in one list of calls.
    Platform::ScopedCurrentContext current(&context);
    bridge.setCurrentDrawingContext(&context);
    Song song;
    song.AddStaff(0);
    song.layout.showPageNumbers = 1;
    const double width = song.GetPageWidthAndZoom().width;
    const double height = song.GetPageHeight();

    notation.zoom = 3.0f;
    EXPECT_TRUE(view->drawPage(&song, {{0, 0}, {width, height}}, 2));
    // The scroll view answers no zoom: the controller takes 1, never 0.
    EXPECT_FLOAT_EQ(notation.zoom, 1.0f);

    const std::vector<Platform::RecordedCall> fills = context.CallsNamed("FillRect");
    ASSERT_EQ(fills.size(), 1u);
    // The paper is inset by 1.5 on each side, which takes 3 off the width and the height.
    EXPECT_EQ(fills[0].args, (std::vector<double>{1.5, 1.5, width - 3, height - 3}));
    EXPECT_EQ(context.CallsNamed("StrokeRect").size(), 1u);
    EXPECT_EQ(context.CallsNamed("StrokePath").size(), 2u);
    EXPECT_EQ(context.State().lineWidth, 1.0);
    EXPECT_EQ(context.State().stroke, (std::array<double, 4>{0, 0, 0, 1}));

    const std::vector<Platform::RecordedCall> texts = context.CallsNamed("DrawText");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "2");
    const double textWidth = Platform::Font::SystemFont(16).TextSize("2").width;
    // The page's middle is an integer division: a width of 595.3 gives 595 / 2 = 297, not 297.65.
    // Half the text's width is then taken off as a double, so a rounded middle would fail here.
    EXPECT_DOUBLE_EQ(texts[0].args.at(0), static_cast<int>(width) / 2 - 0.5 * textWidth);
    EXPECT_DOUBLE_EQ(texts[0].args.at(1), height - 60);
    EXPECT_EQ(view->pageNumberString(), "2");

    // Printed: no paper, no shadow; numbers off: the last number stays.
    context.Clear();
    song.layout.showPageNumbers = 0;
    view->setPrinting(true);
    EXPECT_TRUE(view->drawPage(&song, {{0, 0}, {width, height}}, 3));
    EXPECT_TRUE(context.CallsNamed("FillRect").empty());
    EXPECT_TRUE(context.CallsNamed("StrokeRect").empty());
    EXPECT_TRUE(context.CallsNamed("DrawText").empty());
    EXPECT_EQ(view->pageNumberString(), "2");
    bridge.setCurrentDrawingContext(nullptr);
}

TEST_F(NotationViewFixture, APageEndsItsSystemPassesWhenNoStaffAsksForMore)
{
    Platform::RecordingContext context;
    bridge.setCurrentDrawingContext(&context);
    Song song;
    song.AddStaff(0);
    song.AddStaff(0);
    // Page 1 starts at system 0 and page 2 at system 2, so page 1 has systems 0 and 1. The index
    // must stop at 1 and not run on into page 2.
    song.layout.pageFirstSystems = {0, 2};
    song.layout.systemHeights = {250, 250, 250};
    song.layout.pageCount = 2;
    view->drawPage(&song, {{0, 0}, {500, 500}}, 1);
    EXPECT_EQ(song.layout.drawingSystemIndex, 1);
    bridge.setCurrentDrawingContext(nullptr);
}

TEST_F(NotationViewFixture, APageViewPlayShowsThePagesImageAndALiveDrawAfterwards)
{
    Song song;
    song.AddStaff(0);
    notation.SetSong(&song);
    song.layout.viewMode = 2;
    song.layout.pageCount = 2;
    song.layout.currentPage = 2;
    const double width = song.GetPageWidthAndZoom().width * 1.1;
    const double height = song.GetPageHeight() * 1.1;
    notation.RenderPageImages();
    ASSERT_EQ(notation.GetPageImageCount(), 2u);
    // The shown page's image gets a red mark the live drawing never makes
    // (the one-staff song is laid out again on one page as it is drawn).
    const int32_t shownPage = song.layout.currentPage;
    // Pages count from 1 and images from 0. A page of 0 would turn into a huge index in the cast
    // below, so the test stops here first.
    ASSERT_GE(shownPage, 1);
    {
        Platform::ImageContext mark(notation.pageImages[static_cast<size_t>(shownPage - 1)]);
        mark.SetFillRGBA(1, 0, 0, 1);
        mark.FillRect({{20, 20}, {60, 60}});
    }

    notation.playing = true;
    Platform::RecordingContext context;
    {
        Platform::ScopedCurrentContext current(&context);
        view->drawRect({{0, 0}, {800, 600}});
    }
    EXPECT_EQ(context.CallNames(), std::vector<std::string>{"DrawImageInRect"}) << "nothing else is drawn";
    const std::vector<Platform::RecordedCall> drawn = context.CallsNamed("DrawImageInRect");
    ASSERT_EQ(drawn.size(), 1u);
    // Only the first four arguments, the target rectangle, are compared; the call records more.
    EXPECT_EQ(std::vector<double>(drawn[0].args.begin(), drawn[0].args.begin() + 4),
              (std::vector<double>{0, 0, width, height}));
    const QImage shown = view->grab().toImage();
    // The mark is 60 by 60, so up to 3600 pixels could be red. Asking for 1000 leaves room for
    // scaling and soft edges.
    EXPECT_GT(CountPixels(shown.copy(20, 20, 60, 60), Reddish), 1000);

    notation.playing = false;
    EXPECT_EQ(CountPixels(view->grab().toImage().copy(20, 20, 60, 60), Reddish), 0) << "drawn live again";
    // The song is local and dies before the fixture's destructor runs, so the controller and the
    // hub both drop it here.
    notation.ClearSong();
    bridge.SetCurrentSong(nullptr);
}

// ---- counterpoint error markers --------------------------------------------------------------

TEST_F(NotationViewFixture, ErrorMarkersAreMadeMovedAndRemovedAsTheSongAsks)
{
    ::AddErrorView(3, 40, 50);
    ::AddErrorViewMessage(3, 101);
    ::AddErrorViewMessage(3, 102);
    ::AddErrorView(5, 140, 50);
    ::AddErrorViewMessage(7, 103);   // no marker at beat 7: nothing
    std::vector<ErrorView*> markers = view->errorViews();
    ASSERT_EQ(markers.size(), 2u);
    // The order of the markers is not relied on. Only beats 3 and 5 were added, so if the first is
    // not beat 3 the second is.
    ErrorView* third = markers[0]->getBeatNumber() == 3 ? markers[0] : markers[1];
    EXPECT_EQ(third->messages(), (std::vector<int32_t>{101, 102}));
    EXPECT_EQ(third->frame(), (Platform::CGRect{{40, 50}, {40, 40}}));
    EXPECT_TRUE(third->shown());

    ::MoveErrorView(3, 60, 70);
    EXPECT_EQ(third->frame().origin, (Platform::CGPoint{60, 70}));

    // The shown song's clearing of its marks removes every marker, and only those.
    Song song;
    // The song is made the hub's current one before its marks are cleared, since only the shown
    // song's clearing reaches the view's markers. `third` is not used after that.
    bridge.SetCurrentSong(&song);
    song.ClearMarks();
    EXPECT_TRUE(view->errorViews().empty());
    EXPECT_NE(view->beatMarker(), nullptr);
    EXPECT_NE(view->insertionPoint(), nullptr);
    bridge.SetCurrentSong(nullptr);
}
