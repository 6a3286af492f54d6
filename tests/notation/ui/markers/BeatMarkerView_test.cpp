// The beat marker on the offscreen platform: its colour and its places, when
// it paints, and the notation view moving it beat by beat as a play fires
// the beat event.

#include "notation/ui/markers/BeatMarkerView.h"

#include "activity/engine/Activity.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "notation/Markers.h"
#include "notation/Notation.h"
#include "notation/ui/NotationView.h"
#include "playback/PlayRecord.h"
#include "tests/support/GeometryCompare.h"
#include "tests/support/RecordingHub.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

struct BeatMarkerFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    Notation notation;
    std::unique_ptr<NotationView> view = std::make_unique<NotationView>(Platform::CGRect{{0, 0}, {800, 600}});
    Song* song = new Song;
    Activity activity; // deletes the song it holds

    BeatMarkerFixture()
    {
        view->setNotation(&notation);
        activity.songs.song = song;
        bridge.SetCurrentActivity(&activity);
        song->AddStaff(0)->SetYPosition(100);
        song->AddStaff(0)->SetYPosition(200);
        song->layout.viewMode = 1;
        song->layout.systemHeights = {150};
        song->timing.songLengthBeats = 4;
        for (int beat = 1; beat <= 5; ++beat)
            song->beatTable->records[static_cast<size_t>(beat)].x = 50 * beat;
        notation.song = song;
    }
    ~BeatMarkerFixture() override
    {
        notation.playRecord = nullptr;
        notation.ClearSong();
        bridge.SetCurrentActivity(nullptr);
        view.reset();
    }
    BeatMarkerView& marker() { return *view->beatMarker(); }
    // The marker's own paint, over transparency.
    QColor PaintedColour()
    {
        QImage image(marker().size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        marker().render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
};

} // namespace

TEST_F(BeatMarkerFixture, TheMarkerStartsHiddenInTranslucentBlue)
{
    EXPECT_FALSE(marker().shown());
    const std::array<float, 4> blue{0, 64.0f / 255, 205.0f / 255, 0.5f};
    EXPECT_EQ(marker().backgroundColor(), blue);
    EXPECT_FALSE(marker().drawsNow());
}

TEST_F(BeatMarkerFixture, TargetsAndDepthsPlaceTheMarker)
{
    ::SetBeatMarkerXPosition(33);
    ::SetBeatMarkerTarget(song->staves[1]);
    EXPECT_EQ(marker().getTargetStaff(), song->staves[1]);
    EXPECT_EQ(marker().frame(), (Platform::CGRect{{33, 200 - 91 + 150}, {10, 48}}));
    // Lifting the limit leaves the marker where it is.
    ::SetBeatMarkerTarget(nullptr);
    EXPECT_EQ(marker().getTargetStaff(), nullptr);
    EXPECT_EQ(marker().frame().origin.y, 259);

    ::SetBeatMarkerPosition(120, 180);
    EXPECT_EQ(marker().frame(), (Platform::CGRect{{33, 120}, {10, 180}}));
    // The widget stands where the frame lies (the view hosts its own overlays).
    EXPECT_EQ(marker().geometry(), QRect(33, 120, 10, 180));
}

TEST_F(BeatMarkerFixture, TheMarkerPaintsOnlyWhenShownOutsideType35AndNotWhilePrinting)
{
    ::SetBeatMarkerPosition(0, 48);
    ::ShowBeatMarker();
    EXPECT_TRUE(marker().drawsNow());
    const QColor colour = PaintedColour();
    EXPECT_NEAR(colour.alphaF(), 0.5, 0.01);
    EXPECT_EQ(colour.red(), 0);
    EXPECT_NEAR(colour.blue(), 205, 1);

    view->setPrinting(true);
    EXPECT_FALSE(marker().drawsNow());
    EXPECT_EQ(PaintedColour().alpha(), 0);
    view->setPrinting(false);

    activity.identity.activityType = 35;
    EXPECT_FALSE(marker().drawsNow());
    activity.identity.activityType = 0;

    ::HideBeatMarker();
    EXPECT_FALSE(marker().drawsNow());
    EXPECT_EQ(PaintedColour().alpha(), 0);
}

TEST_F(BeatMarkerFixture, TheBeatEventMovesTheMarkerToTheRectangleBeforeTheBeat)
{
    ::FillBeatMarkerRectArray();
    ASSERT_EQ(view->beatMarkerRects().size(), 5u);
    // The first system's margin is 72: beat 2 lies at 72 + 100.
    EXPECT_EQ(::GetBeatMarkerRect(1), (Platform::CGRect{{172, 100 + 150 - 91}, {8, 148}}));
    EXPECT_EQ(::GetBeatMarkerRect(5), Platform::CGRect{});

    PlayRecord record;
    record.playMode = 1;
    notation.playRecord = &record;
    record.currentBeat = 2;
    AppEngine::FireEvent(AppEngine::kEventBeat);
    EXPECT_FALSE(marker().shown()) << "moved on the main thread only";
    headless.mainQueue().Pump();
    EXPECT_TRUE(marker().shown());
    EXPECT_EQ(marker().frame(), view->beatMarkerRects()[1]);
    EXPECT_EQ(view->beatMarkerRect(), view->beatMarkerRects()[1]);

    // Beat L + 1, a beat before 1 and play modes above 7 leave it where it is.
    for (const auto& [mode, beat] : {std::pair{1, 5}, std::pair{1, 0}, std::pair{8, 3}}) {
        record.playMode = mode;
        record.currentBeat = beat;
        AppEngine::FireEvent(AppEngine::kEventBeat);
        headless.mainQueue().Pump();
        EXPECT_EQ(marker().frame(), view->beatMarkerRects()[1]) << mode << " " << beat;
    }
    // Without a record nothing moves either.
    notation.playRecord = nullptr;
    AppEngine::FireEvent(AppEngine::kEventBeat);
    headless.mainQueue().Pump();
    EXPECT_EQ(marker().frame(), view->beatMarkerRects()[1]);
}

TEST_F(BeatMarkerFixture, AMarkerLimitedToAStaffGivesRectanglesAtThatStaff)
{
    ::SetBeatMarkerTarget(song->staves[0]);
    ::FillBeatMarkerRectArray();
    for (const Platform::CGRect& rect : view->beatMarkerRects()) {
        EXPECT_EQ(rect.size.height, 48);
        EXPECT_EQ(rect.origin.y, 159);
    }
    // Without a song the list empties.
    notation.song = nullptr;
    ::FillBeatMarkerRectArray();
    EXPECT_TRUE(view->beatMarkerRects().empty());
    EXPECT_EQ(::GetBeatMarkerRect(0), Platform::CGRect{});
}

// A staff deleted after it limited the marker (the next exercise's song
// replaced its song) is never read: the marker spans the song shown.
TEST_F(BeatMarkerFixture, AStaffThatLeftTheSongNoLongerLimitsTheMarker)
{
    ::SetBeatMarkerTarget(song->staves[1]);
    ::FillBeatMarkerRectArray();
    ASSERT_FALSE(view->beatMarkerRects().empty());
    EXPECT_EQ(view->beatMarkerRects()[0].size.height, 48);
    Staff* gone = song->staves[1];
    song->staves.pop_back();
    delete gone;
    ::FillBeatMarkerRectArray();
    EXPECT_EQ(marker().getTargetStaff(), nullptr);
    EXPECT_EQ(view->beatMarkerRects(), FillBeatMarkerRects(song, nullptr));
}
