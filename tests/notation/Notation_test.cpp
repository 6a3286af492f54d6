// The notation controller against the recording bridge: showing a song and
// where that stops, the transport's events, the pending task handed on,
// kept or dropped, the content size, the hidden top and the play clock.

#include "notation/Notation.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/events/EventTable.h"
#include "framework/timers/Timer.h"
#include "hub/HeadlessSetUp.h"
#include "platform/graphics/RecordingContext.h"
#include "tests/support/RecordedPaths.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace CantavoCore;
using TestSupport::RecordingHub;

namespace {

// Sets up a notation controller and an activity on a recording bridge, so a test can call the
// controller or fire an event and then read the recorded calls, the timer and the fields. Members
// go in reverse order of declaration: the notation first, the activity and its song next, and the
// bridge and clock they use last.
struct NotationFixture : ::testing::Test {
    RecordingHub bridge;
    TestSupport::InstalledManualClock clock;
    HeadlessSetUp headless{bridge};
    Activity activity; // deletes the song it holds
    Notation notation;

    // Showing a song sets up the views only while the bridge has a current activity, so the tests
    // that need none take it away again themselves.
    NotationFixture() { bridge.SetCurrentActivity(&activity); }
    ~NotationFixture() override
    {
        // The notation lets go of the song while it still exists, since the activity deletes it
        // later, when the members are destroyed.
        notation.ClearSong();
        bridge.SetCurrentActivity(nullptr);
        activity.Stop();
    }
    // A song the activity owns, not yet shown.
    Song* NewSong()
    {
        // Replaces the song of an earlier call, so a pointer from that call dangles afterwards.
        // Deleting null on the first call is harmless.
        delete activity.songs.song;
        activity.songs.song = new Song;
        return activity.songs.song;
    }
    // The names of the calls, keeping only those listed, in order.
    std::vector<std::string> CallsAmong(const std::vector<std::string>& names) const
    {
        // Repeats are kept, so comparing the result with a list checks how often each call was
        // made as well as the order.
        std::vector<std::string> kept;
        for (const std::string& name : bridge.CallNames())
            if (std::find(names.begin(), names.end(), name) != names.end())
                kept.push_back(name);
        return kept;
    }
    // The bridge owns the question of which timer delays a task; the tests read its running state
    // and interval instead of waiting for it to fire.
    AppEngine::Timer* DelayedTaskTimer() { return bridge.getDelayedTaskTimer(); }
    void NeedsDisplay(bool needs) { bridge.Script("NotationViewNeedsDisplay", std::optional<bool>(needs)); }
};

// Nanoseconds in a millisecond, the unit of timer intervals and of the manual clock. Being 64 bits
// wide, it keeps products such as 4000 * kMs = 4,000,000,000 from overflowing an int.
constexpr uint64_t kMs = 1'000'000;

} // namespace

// ---- showing a song --------------------------------------------------------------------------------

TEST_F(NotationFixture, ShowingASongSetsTheViewsFromItsStoredState)
{
    Song* song = NewSong();
    song->layout.zoom = 1.5f;
    song->layout.scrollOffset = 240;
    song->playback.soundingPitchOffset = -1;
    song->playback.tempoPeriod = 500;
    // Drops what the setup recorded, so the counts and order below belong to SetSong alone.
    bridge.ClearCalls();

    notation.SetSong(song);

    const std::vector<std::string> steps = {"SetCurrentSong", "SetNotationZoomFactor", "ScrollDocumentToPoint",
                                            "SetContentXOffset", "SetPitchOffset", "HeaderViewConfigure",
                                            "TopHeaderViewConfigure", "SetTempoMSecsPerQNote",
                                            "SetKeyboardKeyContext", "SetTopHeaderTitle"};
    // The whole list must match: a missing, repeated or reordered step fails here. The document
    // goes to the origin before the stored offset of 240 is applied, so the offset is not undone
    // by the scroll.
    EXPECT_EQ(CallsAmong(steps), steps);
    EXPECT_EQ(notation.song, song);
    EXPECT_EQ(activity.songs.song, song);
    EXPECT_FLOAT_EQ(notation.zoom, 1.5f);
    EXPECT_TRUE(notation.pageImagesStale);
    EXPECT_EQ(bridge.CallsTo("SetNotationZoomFactor").at(0).args, (std::vector<std::string>{"1.5"}));
    EXPECT_EQ(bridge.CallsTo("ScrollDocumentToPoint").at(0).args, (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(bridge.CallsTo("SetContentXOffset").at(0).args, (std::vector<std::string>{"240"}));
    EXPECT_EQ(bridge.CallsTo("SetPitchOffset").at(0).args, (std::vector<std::string>{"-1"}));
    EXPECT_EQ(bridge.CallsTo("SetTempoMSecsPerQNote").at(0).args, (std::vector<std::string>{"500"}));
    EXPECT_EQ(bridge.CountOf("ResetScroll"), 0u);
}

TEST_F(NotationFixture, APageViewSongResetsTheScrollInsteadOfRestoringIt)
{
    Song* song = NewSong();
    // View mode 2 is the page view, where a stored horizontal offset is not put back; the scroll
    // is reset instead.
    song->layout.viewMode = 2;
    bridge.ClearCalls();
    notation.SetSong(song);
    EXPECT_EQ(bridge.CountOf("SetContentXOffset"), 0u);
    EXPECT_EQ(bridge.CountOf("ResetScroll"), 1u);
}

TEST_F(NotationFixture, NoSongKeepsTheOldSongsScrollAndTellsOnlyTheHub)
{
    Song* old = NewSong();
    notation.SetSong(old);
    // The offset saved for the outgoing song is read from the bridge at the moment of the change:
    // the scripted 120 must end up in its scrollOffset.
    bridge.Script("GetLeftHidden", int32_t{120});
    bridge.ClearCalls();

    notation.SetSong(nullptr);

    EXPECT_EQ(old->layout.scrollOffset, 120u);
    EXPECT_EQ(notation.song, nullptr);
    EXPECT_EQ(bridge.CallsTo("SetCurrentSong").size(), 1u);
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), 0u);
    EXPECT_EQ(bridge.CountOf("SetNotationZoomFactor"), 0u);
    // Showing no song leaves ownership alone; the activity still holds the old song and will
    // delete it.
    EXPECT_EQ(activity.songs.song, old);
}

TEST_F(NotationFixture, WithoutAnActivityOnlyTheHubLearnsTheSong)
{
    bridge.SetCurrentActivity(nullptr);
    // A zoom of 3 differs from the controller's 1, so the check below shows that the song's zoom
    // is not taken over without an activity.
    Song song;
    song.layout.zoom = 3.0f;
    bridge.ClearCalls();

    notation.SetSong(&song);

    EXPECT_EQ(notation.song, &song);
    EXPECT_EQ(bridge.CallsTo("SetCurrentSong").size(), 1u);
    EXPECT_EQ(bridge.CountOf("SetNotationZoomFactor"), 0u);
    EXPECT_EQ(bridge.CountOf("HeaderViewConfigure"), 0u);
    EXPECT_FLOAT_EQ(notation.zoom, 1.0f);
    // The song is a local and goes before the fixture does, so the notation must drop its pointer
    // here.
    notation.ClearSong();
}

TEST_F(NotationFixture, TheControllerAnswersTheBridgeAndADestroyedSongDetachesItself)
{
    Song* song = NewSong();
    // The global functions take no controller, yet the checks read this fixture's notation: the
    // calls find their way to it through what it has registered.
    EXPECT_TRUE(::SetNotationSong(song));
    EXPECT_EQ(::GetNotationSong(), song);
    ::SetNotationPlayMode(9);
    EXPECT_EQ(notation.playMode.load(), 9u);
    ::SetNotationPlayStartPoint(30, 40);
    EXPECT_EQ(notation.playScrollPoint.x, 30);
    EXPECT_EQ(notation.playScrollPoint.y, 40);
    // Deleted while still shown, to check that destruction alone clears the notation's pointer.
    // The activity's own pointer is then set to null, or the activity would delete the song a
    // second time.
    delete activity.songs.song;
    activity.songs.song = nullptr;
    EXPECT_EQ(notation.song, nullptr);
}

// ---- the transport's events ----------------------------------------------------------------------

TEST_F(NotationFixture, APlayRequestQueuesTheExampleOrWaitsForTheScrollFromBeat31)
{
    Song* song = NewSong();
    notation.SetSong(song);

    // Beat 30 is the last that queues task 1 at once. From 31 on nothing is queued and the delayed
    // task timer starts with 250 ms instead.
    song->playback.playFromBeat = 30;
    AppEngine::FireEvent(AppEngine::kEventPlayRequested);
    EXPECT_EQ(activity.timers.pendingTasks, (std::vector<uint32_t>{1}));
    EXPECT_FALSE(DelayedTaskTimer()->IsRunning());

    // Without this the task queued for beat 30 would still be there and hide the result for beat
    // 31.
    activity.timers.pendingTasks.clear();
    song->playback.playFromBeat = 31;
    AppEngine::FireEvent(AppEngine::kEventPlayRequested);
    EXPECT_TRUE(activity.timers.pendingTasks.empty());
    EXPECT_TRUE(DelayedTaskTimer()->IsRunning());
    EXPECT_EQ(DelayedTaskTimer()->interval, 250 * kMs);
}

TEST_F(NotationFixture, EventsWithoutASongDoNothing)
{
    bridge.ClearCalls();
    for (AppEngine::EventId id : {AppEngine::kEventPlayRequested, AppEngine::kEventPlayStudentWork,
                                  AppEngine::kEventNextPage})
        AppEngine::FireEvent(id);
    EXPECT_TRUE(activity.timers.pendingTasks.empty());
    EXPECT_FALSE(DelayedTaskTimer()->IsRunning());
    EXPECT_EQ(bridge.CountOf("SetPageNumber"), 0u);
}

TEST_F(NotationFixture, TheNextPageEventTurnsToThePlayPageOnlyBeforeTheLastPage)
{
    Song* song = NewSong();
    notation.SetSong(song);
    song->layout.pageCount = 3;
    // Page 3 of 3 is the last, so the event must not turn the page even though playPage names
    // another one. With page 1 current, the same event goes to page 2.
    song->layout.currentPage = 3;
    notation.playPage = 2;
    bridge.ClearCalls();
    AppEngine::FireEvent(AppEngine::kEventNextPage);
    EXPECT_EQ(bridge.CountOf("SetPageNumber"), 0u);

    song->layout.currentPage = 1;
    AppEngine::FireEvent(AppEngine::kEventNextPage);
    EXPECT_EQ(song->layout.currentPage, 2);
    // Stops the test if nothing was recorded, since back() on an empty list is undefined.
    ASSERT_FALSE(bridge.CallsTo("SetPageNumber").empty());
    EXPECT_EQ(bridge.CallsTo("SetPageNumber").back().args, (std::vector<std::string>{"2"}));
}

TEST_F(NotationFixture, ADestroyedControllerHearsNoMoreEvents)
{
    {
        Song* song = NewSong();
        // This second controller is destroyed at the end of the block, while the song lives on in
        // the activity. Had it stayed subscribed, beat 1 would lead it to queue a task.
        Notation second(nullptr);
        second.SetSong(song);
        song->playback.playFromBeat = 1;
    }
    // The fixture's own controller still listens, but without a song it ignores the event, so a
    // queued task could only come from the destroyed one.
    notation.ClearSong();
    AppEngine::FireEvent(AppEngine::kEventPlayRequested);
    EXPECT_TRUE(activity.timers.pendingTasks.empty());
}

// ---- the pending task ---------------------------------------------------------------------------------

TEST_F(NotationFixture, APendingTaskIsHandedOnOnceTheScoreIsOnScreen)
{
    Song* song = NewSong();
    // A staff is needed: a pass over a song without staves ends before the pending task is handed
    // on.
    song->AddStaff(0);
    notation.SetSong(song);
    // The task is held back while the view reports another redraw due, so the answer is scripted
    // as no.
    NeedsDisplay(false);
    notation.SetPendingTask(&activity, 88);

    notation.Draw({{0, 0}, {800, 600}});

    EXPECT_EQ(notation.pendingTask, 0);
    EXPECT_TRUE(DelayedTaskTimer()->IsRunning());
    // Task 88 is handed on with a delay of 4000 ms, not run within the draw.
    EXPECT_EQ(DelayedTaskTimer()->interval, 4000 * kMs);
    EXPECT_TRUE(song->layout.drawnOnce);
    EXPECT_FALSE(notation.drawing);
}

TEST_F(NotationFixture, AnActivityHandsTheNotationATaskForItself)
{
    Song* song = NewSong();
    song->AddStaff(0);
    notation.SetSong(song);
    NeedsDisplay(false);
    activity.SetNotationPendingTask(88);
    EXPECT_EQ(notation.pendingTask, 88);

    // Handed on only to the activity that asked, when it is still current.
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(notation.pendingTask, 0);
    EXPECT_TRUE(DelayedTaskTimer()->IsRunning());
    EXPECT_EQ(DelayedTaskTimer()->interval, 4000 * kMs);
    // Stops the timer started by the first task, so the last check can only see a start caused by
    // the second.
    DelayedTaskTimer()->Stop();

    // An activity that is not the current one asked for itself: dropped.
    Activity other;
    other.SetNotationPendingTask(89);
    EXPECT_EQ(notation.pendingTask, 89);
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(notation.pendingTask, 0);
    EXPECT_FALSE(DelayedTaskTimer()->IsRunning());
}

TEST_F(NotationFixture, APendingTaskWaitsForTheRedrawAlreadyAskedFor)
{
    Song* song = NewSong();
    song->AddStaff(0);
    notation.SetSong(song);
    notation.SetPendingTask(&activity, 88);

    // With a redraw still due, the pass keeps the task; the next pass, with none due, hands it on.
    NeedsDisplay(true);
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(notation.pendingTask, 88);
    EXPECT_FALSE(DelayedTaskTimer()->IsRunning());

    NeedsDisplay(false);
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(notation.pendingTask, 0);
    EXPECT_TRUE(DelayedTaskTimer()->IsRunning());
}

TEST_F(NotationFixture, APendingTaskOfAnActivityNoLongerCurrentIsDropped)
{
    Song* song = NewSong();
    song->AddStaff(0);
    notation.SetSong(song);
    NeedsDisplay(false);
    {
        // Destroyed before the draw, so the notation must drop the task without reaching into the
        // activity that asked. The second half repeats this with an activity that is alive but not
        // current.
        Activity gone;
        notation.SetPendingTask(&gone, 88);
    }
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(notation.pendingTask, 0);
    EXPECT_FALSE(DelayedTaskTimer()->IsRunning());

    Activity other;
    notation.SetPendingTask(&other, 88);
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(notation.pendingTask, 0);
    EXPECT_FALSE(DelayedTaskTimer()->IsRunning());
}

TEST_F(NotationFixture, InPageViewTheTaskGoesOnOnlyWhenThePageWasDrawn)
{
    Song* song = NewSong();
    song->AddStaff(0);
    notation.SetSong(song);
    song->layout.viewMode = 2;
    // A page view pass sets this back to 0, even when the page was not drawn.
    song->layout.currentMeasureNumber = 12;
    NeedsDisplay(false);
    notation.SetPendingTask(&activity, 88);

    // The answer of DrawPage decides: false keeps task 88 for a later pass, true lets it go on.
    bridge.Script("DrawPage", false);
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(song->layout.currentMeasureNumber, 0);
    EXPECT_EQ(notation.pendingTask, 88);
    ASSERT_EQ(bridge.CallsTo("DrawPage").size(), 1u);
    EXPECT_EQ(bridge.CallsTo("DrawPage")[0].args.at(1), "1");

    bridge.Script("DrawPage", true);
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(notation.pendingTask, 0);
    EXPECT_TRUE(DelayedTaskTimer()->IsRunning());
}

TEST_F(NotationFixture, APassWithoutStavesDrawsTheChordRowAndStops)
{
    Song* song = NewSong();
    notation.SetSong(song);
    notation.SetPendingTask(&activity, 88);
    // The early end of the pass must still clear the drawing flag and leave the task pending, as
    // checked below.
    bridge.ClearCalls();
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(bridge.CountOf("DrawChords"), 1u);
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 0u);
    EXPECT_EQ(notation.pendingTask, 88);
    EXPECT_FALSE(notation.drawing);
}

TEST_F(NotationFixture, ThePanoramaPassRecordsTheHiddenLeftAndDrawsTheRubberBandWhenNotPlaying)
{
    Song* song = NewSong();
    song->AddStaff(0);
    notation.SetSong(song);
    bridge.Script("GetLeftHidden", int32_t{64});
    notation.selectionRectShown = true;
    // Origin and size, which the bridge records as one text, "(10,20,30,40)".
    notation.selectionRect = {{10, 20}, {30, 40}};
    bridge.ClearCalls();
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(bridge.CallsTo("SetLeftHiddenAtLastDraw").at(0).args, (std::vector<std::string>{"64"}));
    EXPECT_EQ(bridge.CallsTo("DrawSelectionRectangle").at(0).args, (std::vector<std::string>{"(10,20,30,40)"}));
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 1u);

    // While playing, the same pass leaves out both the selection rectangle and the header's
    // redraw, though selectionRectShown is still set.
    notation.playing = true;
    bridge.ClearCalls();
    notation.Draw({{0, 0}, {800, 600}});
    EXPECT_EQ(bridge.CountOf("DrawSelectionRectangle"), 0u);
    EXPECT_EQ(bridge.CountOf("HeaderViewRequestRedraw"), 0u);
    // Puts the flag back before the fixture's destructor clears the song.
    notation.playing = false;
}

TEST_F(NotationFixture, ThePanoramaPassDrawsEveryStaffTopToBottomBeforeTheStartBar)
{
    Song* song = NewSong();
    Staff* top = song->AddStaff(0);
    Staff* below = song->AddStaff(0);
    notation.SetSong(song);
    song->layout.viewMode = 1;
    song->layout.systemHeights = {200};
    top->yPosition = 100;
    below->yPosition = 400;
    Platform::RecordingContext context;
    bridge.setCurrentDrawingContext(&context);
    bridge.ClearCalls();
    notation.Draw({{0, 0}, {800, 600}});
    // The context is a local, so the bridge must not keep pointing at it after the test.
    bridge.setCurrentDrawingContext(nullptr);

    // The first line of a staff lies 91 above its y below system 0's top.
    std::vector<double> firstLines;
    for (const TestSupport::PathPoints& stroke : TestSupport::PathsOf(context).strokes)
        if (stroke.size() == 10 && stroke[0].second == stroke[1].second)
            firstLines.push_back(stroke[0].second);
    // With system 0 at 200, the staves give 100 + 200 - 91 = 209 and 400 + 200 - 91 = 509. The
    // order of the list also shows that the upper staff is drawn first.
    EXPECT_EQ(firstLines, (std::vector<double>{209, 509}));
    // Gives 137 here and 437 for the lower staff, each 72 above that staff's first line.
    EXPECT_EQ(top->drawingBaseline, 100 - 163 + 200);
    EXPECT_EQ(below->drawingBaseline, 400 - 163 + 200);
    const std::vector<std::string> order = CallsAmong({"GetUnscaledContentXOffset", "DrawStartBar"});
    // One offset read for each of the two staves, and the start bar only after both.
    EXPECT_EQ(order, (std::vector<std::string>{"GetUnscaledContentXOffset", "GetUnscaledContentXOffset", "DrawStartBar"}));
}

// ---- geometry and the clock ----------------------------------------------------------------------------

TEST_F(NotationFixture, ContentSizeIsTheMusicPlusRoomTimesTheZoom)
{
    EXPECT_EQ(notation.GetContentSize().width, 0);
    Song* song = NewSong();
    notation.SetSong(song);
    // No zoom from the scroll view counts as 1, never as 0.
    Platform::CGSize size = notation.GetContentSize();
    // Without staves the music has no extent, so only the room of 500 is left, and a zoom of 2
    // makes it 1000.
    EXPECT_EQ(size.width, 500);
    EXPECT_EQ(size.height, 500);
    bridge.Script("GetZoomFactor", 2.0f);
    size = notation.GetContentSize();
    EXPECT_EQ(size.width, 1000);
    EXPECT_EQ(size.height, 1000);
    // Asking for the size also stores the scroll view's zoom in the controller.
    EXPECT_FLOAT_EQ(notation.zoom, 2.0f);

    Staff* staff = song->AddStaff(0);
    staff->layoutWidth = 700;
    bridge.Script("GetZoomFactor", 1.0f);
    size = notation.GetContentSize();
    // (700 + 500) * 1, with the width taken from the staff's layoutWidth.
    EXPECT_EQ(size.width, 1200);
    EXPECT_EQ(size.height, staff->GetOriginPoint().y + 48 + 500);

    // In page view the size comes from the page: its width as it is and one and a half times its
    // height, without the room of 500.
    song->layout.viewMode = 2;
    size = notation.GetContentSize();
    EXPECT_EQ(size.width, song->GetPageWidthAndZoom().width);
    EXPECT_EQ(size.height, song->GetPageHeight() * 1.5);
}

TEST_F(NotationFixture, GeometryWithAndWithoutASong)
{
    // Without a song this must be harmless, and the getters fall back to view mode 1 and width 0.
    notation.SetTopHidden(12.7f);
    EXPECT_EQ(notation.GetViewMode(), 1);
    EXPECT_EQ(notation.GetScoreWidth(), 0);
    Song* song = NewSong();
    notation.SetSong(song);
    notation.SetTopHidden(12.7f);
    // The fraction is cut off, not rounded: 12.7 becomes 12, where rounding would give 13.
    EXPECT_FLOAT_EQ(song->layout.topHidden, 12.0f);
    notation.SetZoom(0.75f);
    EXPECT_FLOAT_EQ(song->layout.zoom, 0.75f);
    song->layout.viewMode = 2;
    EXPECT_EQ(notation.GetViewMode(), 2);
}

TEST_F(NotationFixture, ThePlayClockRestartsAtAPosition)
{
    const uint64_t now = clock.NowNs() / kMs;
    // Values other than zero, so the checks show that the reset clears both pause fields.
    notation.pausedTotal = 50;
    notation.pauseStart = 7;
    // The start is put 300 ms into the past, so the time since the start reads 300 at once.
    EXPECT_EQ(notation.ResetPlayClock(300), now - 300);
    EXPECT_EQ(notation.startTime, now - 300);
    EXPECT_EQ(notation.lastTick, now);
    EXPECT_EQ(notation.pausedTotal, 0u);
    EXPECT_EQ(notation.pauseStart, 0u);
    EXPECT_EQ(notation.offlineSteps, 300u);

    clock.Advance(40 * kMs);
    ::SetNotationPlayTime(100);
    // The clock has moved on 40 ms and the position is 100, so the start lies 60 ms before the
    // first reading.
    EXPECT_EQ(notation.startTime, now + 40 - 100);

    // Takes a start time as given, without working it out from the clock.
    notation.SetPlayStartTime(77);
    EXPECT_EQ(notation.startTime, 77u);
}

TEST_F(NotationFixture, TheTimersAreNamedAndIdle)
{
    EXPECT_EQ(notation.beatTimer->name, "org.melvane.beattimer");
    EXPECT_EQ(notation.liveChordTimer->name, "org.melvane.livechordtimer");
    EXPECT_FALSE(notation.beatTimer->IsRunning());
    // The largest signed 32-bit value: until a real first beat is stored, no beat held in an int
    // can lie beyond it.
    EXPECT_EQ(notation.nextPageFirstBeat, 2147483647);
}
