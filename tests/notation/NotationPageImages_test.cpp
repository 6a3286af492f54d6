// The page images of page-view playback without a view: one white image of
// 1.1 times the page for every page, each page drawn through the drawing
// pass with the image as the hub's context; the held images reused until
// an edit, a new song or the bridge's clear lets them go; a page outside
// the images draws nothing; Play and Record render them in page view only.
// The song is a generated score of six staves, laid out on several pages.

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/RecordingContext.h"
#include "playback/PlayRecord.h"
#include "tests/notation/NotationStage.h"
#include "tests/support/GeneratedScore.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Which context the hub gave the drawing pass of each page it drew.
class PageSpy : public HeadlessTextMeasure {
public:
    // Draws nothing and only notes what it was given. Both contexts have to be read here, during
    // the call, because the earlier context is back in place once RenderPageImages returns. The
    // four vectors grow together, so index i in each belongs to the same drawn page.
    bool DrawPage(Song*, int32_t page, const Platform::CGRect& rect) override
    {
        pages.push_back(page);
        rects.push_back(rect);
        hubContexts.push_back(::GetCurrentDrawingContext());
        currentContexts.push_back(Platform::CurrentDrawingContext());
        return true;
    }
    void ChangeViewSize(double width, double height) override { viewSizes.push_back({width, height}); }
    void FillBeatMarkerRectArray() override { ++beatRectFills; }
    std::vector<Platform::CGSize> viewSizes;
    int beatRectFills = 0;
    std::vector<int32_t> pages;
    std::vector<Platform::CGRect> rects;
    std::vector<Platform::DrawingContext*> hubContexts;
    std::vector<Platform::DrawingContext*> currentContexts;
};

// Members are destroyed in reverse order: notation goes before activity, which deletes the song,
// and bridge goes last, after headless, which was built on it. The destructor's body runs while
// all of them still exist.
struct NotationPageImages : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    PageSpy view;
    Activity activity; // deletes the song it holds
    Notation notation;
    Song* song = nullptr;

    NotationPageImages()
    {
        bridge.setReceiver<NotationViewReceiver>(&view);
        TestSupport::AttachActivity(bridge, activity);
        song = NewSong();
    }
    ~NotationPageImages() override { TestSupport::EndNotationStage(bridge, headless, activity, notation); }
    // A shown song of several pages in page view, on its second page.
    Song* NewSong()
    {
        // The previous song stays alive until notation and activity both point to the new one, so
        // neither is left holding a deleted song. Deleting a null pointer does nothing.
        Song* old = activity.songs.song;
        auto* made = new Song;
        TestSupport::FillGeneratedScore(*made, 6, 80);
        made->SetActiveStaff(made->staves.front());
        made->SetTempoPeriod(500);
        notation.SetSong(made);
        activity.songs.song = made;
        delete old;
        notation.SetNotationPlayMode(kPlayModeNormal);
        made->SetViewMode(kPageView);
        made->GoToPage(2);
        // Showing the song may already have set the view's size; emptied so that a test counts
        // only the sizes its own rendering sets.
        view.viewSizes.clear();
        return made;
    }
    size_t Pages() const { return static_cast<size_t>(song->layout.pageCount); }
    double PageWidth() const { return song->GetPageWidthAndZoom().width; }
    double PageHeight() const { return song->GetPageHeight(); }
};

TEST_F(NotationPageImages, EveryPageIsDrawnIntoAWhiteImageOfOnePointOneTimesThePage)
{
    ASSERT_GT(PageWidth(), 0);
    ASSERT_GT(PageHeight(), 0);
    // With three pages or more, page 2 is neither the first nor the last, so a render that ended
    // on either of those without turning back would fail the page check below.
    ASSERT_GE(Pages(), 3u);
    ASSERT_EQ(song->layout.currentPage, 2);
    Platform::RecordingContext painting;
    bridge.setCurrentDrawingContext(&painting);
    notation.RenderPageImages();

    ASSERT_EQ(notation.GetPageImageCount(), Pages());
    const double width = PageWidth() * 1.1;
    const double height = PageHeight() * 1.1;
    for (int32_t page = 1; page <= song->layout.pageCount; ++page) {
        const Platform::Image* image = notation.GetPageImage(page);
        ASSERT_NE(image, nullptr);
        // The image's size may be off by up to one unit, while the rectangle handed to DrawPage
        // has to match the computed size exactly.
        EXPECT_NEAR(image->Size().width, width, 1.0);
        EXPECT_NEAR(image->Size().height, height, 1.0);
        // The spy puts nothing on the page, so this pixel shows the fill the image had before
        // drawing: opaque white.
        EXPECT_EQ(image->PixelAt(1, 1), 0xFFFFFFFFu) << "white paper";
    }
    std::vector<int32_t> every(Pages());
    // Gives 1, 2, 3 and so on up to the page count. Comparing whole vectors checks the order too,
    // and that no page is skipped or drawn twice.
    std::iota(every.begin(), every.end(), 1);
    EXPECT_EQ(view.pages, every);
    for (size_t i = 0; i < view.pages.size(); ++i) {
        EXPECT_EQ(view.rects[i].size.width, width);
        EXPECT_EQ(view.rects[i].size.height, height);
        // The page is drawn into its image, not into the pass in progress.
        ASSERT_NE(view.hubContexts[i], nullptr);
        EXPECT_NE(view.hubContexts[i], &painting);
        EXPECT_EQ(view.currentContexts[i], view.hubContexts[i]);
    }
    // The view is resized once for the whole run of pages, not once a page.
    ASSERT_EQ(view.viewSizes.size(), 1u);
    EXPECT_EQ(view.viewSizes[0].width, width);
    EXPECT_EQ(view.viewSizes[0].height, height);
    EXPECT_EQ(view.beatRectFills, 1);
    EXPECT_EQ(song->layout.currentPage, 2) << "the page shown before";
    EXPECT_EQ(bridge.GetCurrentDrawingContext(), &painting) << "the pass in progress gets its context back";
    EXPECT_TRUE(painting.Calls().empty());
    EXPECT_EQ(notation.pageImageSong, song);
    EXPECT_FALSE(notation.pageImagesStale);
    // painting is a local, while the bridge lives on into the fixture's destructor, so its pointer
    // must not stay behind.
    bridge.setCurrentDrawingContext(nullptr);
}

TEST_F(NotationPageImages, HeldImagesServeUntilAnEditANewSongOrTheBridgesClear)
{
    notation.RenderPageImages();
    notation.RenderPageImages();
    EXPECT_EQ(view.pages.size(), Pages()) << "held images are not drawn again";

    struct Case {
        const char* name;
        // A plain function pointer takes only lambdas without captures, which is why each case
        // gets the fixture as its argument.
        void (*release)(NotationPageImages&);
    } cases[] = {
        {"InvalidatePageImages", [](NotationPageImages& t) { t.notation.InvalidatePageImages(); }},
        {"a song edit's undo snapshot", [](NotationPageImages& t) { t.song->SaveUndoState(); }},
        {"the bridge's ClearNotationObjectList", [](NotationPageImages&) { ::ClearNotationObjectList(); }},
        {"the staff handle's stale flag", [](NotationPageImages& t) { t.notation.pageImagesStale = true; }},
        {"another song", [](NotationPageImages& t) { t.song = t.NewSong(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with the images rendered by the one before it, or by the calls above.
        // With the list emptied, a count of Pages() means one full redraw; held images would leave
        // it at 0.
        view.pages.clear();
        c.release(*this);
        notation.RenderPageImages();
        EXPECT_EQ(view.pages.size(), Pages()) << "drawn again";
        EXPECT_EQ(notation.pageImageSong, song);
        EXPECT_EQ(notation.GetPageImageCount(), Pages());
    }
    notation.ClearSong();
    EXPECT_EQ(notation.GetPageImageCount(), 0u) << "no images without a song";
}

TEST_F(NotationPageImages, OnlyAHeldPageIsDrawnAndInTheGivenRectangle)
{
    notation.RenderPageImages();
    Platform::RecordingContext context;
    // Declared after context, so it is undone first and the current context never points to a
    // destroyed object.
    Platform::ScopedCurrentContext current(&context);
    // Pages count from 1, so 0 is already outside, and pageCount + 1 is the first number past the
    // end.
    for (int32_t page : {0, -1, song->layout.pageCount + 1, 100})
        notation.DrawPageImages(page, {{0, 0}, {100, 100}});
    EXPECT_TRUE(context.Calls().empty());
    notation.DrawPageImages(3, {{0, 0}, {330, 440}});
    const auto drawn = context.CallsNamed("DrawImageInRect");
    ASSERT_EQ(drawn.size(), 1u);
    // The first four arguments are compared as x, y, width and height; whatever the call records
    // after them is left out.
    EXPECT_EQ(std::vector<double>(drawn[0].args.begin(), drawn[0].args.begin() + 4),
              (std::vector<double>{0, 0, 330, 440}));
}

TEST_F(NotationPageImages, PlayAndRecordRenderThemInPageViewAndAnEditDuringPlayLetsThemGo)
{
    notation.Play(kPlayModeNormal);
    EXPECT_EQ(notation.GetPageImageCount(), Pages());
    song->SaveUndoState();
    // No render comes between the edit and this check, so the images go at the edit itself and not
    // at the next play.
    EXPECT_EQ(notation.GetPageImageCount(), 0u) << "the edit during the play";
    notation.Stop(false);
    notation.Play(kPlayModeNormal);
    EXPECT_EQ(notation.GetPageImageCount(), Pages()) << "the next play renders them again";
    notation.Stop(false);

    // Without this release the images of the play before would still be held, and the count could
    // not show that Record renders its own.
    notation.ReleasePageImages();
    notation.Record();
    EXPECT_EQ(notation.GetPageImageCount(), Pages());
    notation.Stop(false);

    notation.ReleasePageImages();
    // The images are released first, since a leftover set would hide whether this play renders
    // any. The beat rectangles are counted from 0 because the page-view runs above may have filled
    // them too; panorama still needs them filled once.
    song->layout.viewMode = 1;
    view.beatRectFills = 0;
    notation.Play(kPlayModeNormal);
    EXPECT_EQ(notation.GetPageImageCount(), 0u) << "panorama plays without page images";
    EXPECT_EQ(view.beatRectFills, 1);
    notation.Stop(false);
}

} // namespace
