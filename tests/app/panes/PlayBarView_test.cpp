// The transport bar: its stop and play buttons mirroring the transport, a
// play run's end reaching a bar that may have gone, the activity's buttons
// laid out in the bar's two halves, their presses, and the level chooser.

#include "app/panes/PlayBarView.h"

#include "activity/engine/Activity.h"
#include "core/song/Song.h"
#include "framework/events/EventTable.h"
#include "hub/HeadlessSetUp.h"
#include "ui/hub/Cantavo.h"
#include "ui/widgets/OSXButton.h"
#include "ui/widgets/OSXDrawnButton.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestPaths.h"

#include <QImage>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using TestSupport::RecordingHub;

namespace {

// The activity and the song are declared after the bridge that is given their addresses, so they
// are destroyed before it. The destructor takes those pointers back while both objects still
// exist, and deletes the window with its bar before that.
struct PlayBarFixture : ::testing::Test {
    RecordingHub bridge;
    HeadlessSetUp headless{bridge, TestSupport::BuiltResourceDir()};
    CantavoCore::Activity activity;
    CantavoCore::Song song;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    PlayBarView* bar = new PlayBarView(QRect(0, 22, 1200, 34), window.get());

    PlayBarFixture()
    {
        bridge.SetCurrentActivity(&activity);
        bridge.SetCurrentSong(&song);
    }
    ~PlayBarFixture() override
    {
        window.reset();
        bridge.SetCurrentSong(nullptr);
        bridge.SetCurrentActivity(nullptr);
        bridge.setMessagedActivity(nullptr);
    }

    QRgb PlayPixel() const
    {
        // grab() draws the button into an image without the window being shown. The middle pixel
        // of the 24 x 24 button tells which picture it carries.
        const QImage image = bar->playButton()->grab().toImage();
        return image.pixel(12, 12);
    }
};

// The activity buttons the bar holds, in its slots or not.
int DrawnButtons(const PlayBarView& bar)
{
    int count = 0;
    // A failed cast gives null and adds 0. The stop and play buttons are not counted, as the tests
    // that expect 0 and 1 show.
    for (QObject* child : bar.children())
        count += dynamic_cast<OSXDrawnButton*>(child) != nullptr;
    return count;
}

QRgb ImagePixel(const char* name)
{
    // Scaled to the button's size first, so that the same point of the picture is compared.
    return Cantavo::getImageByName(name).scaled(24, 24).toImage().pixel(12, 12);
}

} // namespace

TEST_F(PlayBarFixture, StopAndPlaySitInTheMiddleWithTheirTagsAndTooltips)
{
    // The bar's middle is at 600. Stop ends at 594 and play begins at 606, six points to either
    // side.
    EXPECT_EQ(bar->stopButton()->geometry(), QRect(570, 4, 24, 24));
    EXPECT_EQ(bar->playButton()->geometry(), QRect(606, 4, 24, 24));
    EXPECT_EQ(bar->stopButton()->tag(), 1021);
    EXPECT_EQ(bar->playButton()->tag(), 1020);
    EXPECT_EQ(bar->stopButton()->toolTip(), "Stop button");
    EXPECT_EQ(bar->playButton()->toolTip(), "Play button");
    EXPECT_EQ(bridge.receiver<PlayBarReceiver>(), bar);
    // Deleting the bar by hand takes it out of the window's children, so the fixture does not
    // delete it a second time. The bar must also take itself off the bridge, or the bridge would
    // keep a dangling receiver.
    delete bar;
    EXPECT_EQ(bridge.receiver<PlayBarReceiver>(), nullptr);
}

TEST_F(PlayBarFixture, TheButtonsShowPlayPauseAndResumeAsThePlayButtonIsClicked)
{
    // The pixel checks mean something only if the two pictures differ at that point.
    ASSERT_NE(ImagePixel("playbutton.png"), ImagePixel("pausebuttonactive.png"));
    EXPECT_EQ(PlayPixel(), ImagePixel("playbutton.png"));
    bar->playButton()->click();
    EXPECT_TRUE(bar->playing());
    EXPECT_EQ(PlayPixel(), ImagePixel("pausebuttonactive.png"));
    EXPECT_TRUE(bar->stopButton()->isDown());
    bar->playButton()->click();
    EXPECT_TRUE(bar->paused());
    EXPECT_EQ(PlayPixel(), ImagePixel("playresumebutton.png"));
    EXPECT_TRUE(bar->stopButton()->isDown());
    bar->stopButton()->click();
    EXPECT_FALSE(bar->playing());
    EXPECT_FALSE(bar->paused());
    EXPECT_EQ(PlayPixel(), ImagePixel("playbutton.png"));
    EXPECT_FALSE(bar->stopButton()->isDown());
    EXPECT_EQ(bar->stopButton()->state(), 0);
    // Pausing must not have sent a stop of its own, so the count is exactly one.
    EXPECT_EQ(bridge.CountOf("NotationStop"), 1u);
}

TEST_F(PlayBarFixture, AnEndFiredByAWorkerIsShownAfterThePumpAndSkipsABarThatWent)
{
    bar->pressPlay();
    // Hidden on purpose, so that the end of the run has to bring the button back.
    bar->setPlayButtonHidden(true);
    std::thread([] { AppEngine::FireEvent(AppEngine::kEventPlayEnded); }).join();
    // The thread has been joined, so the event has fired, but the bar still shows playing: the
    // change waits in the main queue until the pump runs on this thread.
    EXPECT_TRUE(bar->playing());
    headless.mainQueue().Pump();
    EXPECT_FALSE(bar->playing());
    // isVisibleTo asks whether the button would show if the bar did. isVisible would be false
    // here, since the window is never shown.
    EXPECT_TRUE(bar->playButton()->isVisibleTo(bar));
    EXPECT_EQ(bar->playButton()->state(), 0);

    bar->pressPlay();
    std::thread([] { AppEngine::FireEvent(AppEngine::kEventPlayEnded); }).join();
    // The bar goes while its end notice is still queued, so the queued work must find out for
    // itself that the bar is gone.
    delete bar;
    bar = nullptr;
    // Listeners of the play request may post work of their own to the main
    // queue: at least the end fired above runs, and finds no bar.
    EXPECT_GE(headless.mainQueue().Pump(), 1);
}

TEST_F(PlayBarFixture, SixButtonsAtWidth1200AndTheirRelayout)
{
    for (int n = 1; n <= 6; ++n)
        bar->createButton(n, 6, L"B" + std::to_wstring(n));
    const QRectF six = bar->buttonFrame(PlayBarView::kButton6);
    // Each half of the bar has 560 points for buttons, the right one from 635 to 1195. The sixth
    // button starts at 1011.67 and is 183.33 wide, so it ends exactly at 1195.
    EXPECT_NEAR(six.x(), 1011.67, 0.01);
    EXPECT_NEAR(six.width(), 183.33, 0.01);
    // The widget takes whole points, 1011.67 to 1012 and 183.33 to 183, while buttonFrame() keeps
    // the fractions.
    EXPECT_EQ(bar->button(PlayBarView::kButton6)->geometry(), QRect(1012, 4, 183, 24));
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton4of6).x(), 635, 0.01);
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton5of6).x(), 823.33, 0.01);
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton2of5or6).width(), 180, 0.001);
    bar->resizeButtons();
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton6).x(), 1014.67, 0.01);
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton6).width(), 179.33, 0.01);
    // Buttons 4, 5 and 6 move 8, 5 and 3 points right.
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton4of6).x(), 643, 0.01);
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton5of6).x(), 828.33, 0.01);
    // The second button is 180 wide when created and 560 / 3 - 6 = 180.67 after the re-layout, so
    // the two layouts must not be merged into one formula.
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton2of5or6).width(), 560.0f / 3.0f - 6.0f, 0.001);
}

TEST_F(PlayBarFixture, FiveButtonsAndTheFirstHasNoTooltip)
{
    activity.playBar.playBarButtonCount = 5;
    // The five buttons get the same task, so the first one's missing tooltip comes from its place
    // and not from its task.
    for (int n = 0; n < 5; ++n)
        activity.playBar.playBarTasks[n] = 6;
    for (int n = 1; n <= 5; ++n)
        bar->createButton(n, 5, L"B");
    // The width of one half, from 5 to 565 on the left. A third less a gap of 6 gives 180.67, and
    // half of it less 6 gives 274.
    const float A = 560;
    const struct {
        PlayBarView::Slot slot;
        float x, width;
    } expected[] = {
        {PlayBarView::kButton1of5or6, 5, A / 3 - 6},
        {PlayBarView::kButton2of5or6, 11 + 180, 180},
        {PlayBarView::kButton3of5or6, 5 + 0.6666f * A, A / 3 - 6},
        {PlayBarView::kButton4of5, 635, A / 2 - 6},
        {PlayBarView::kButton5of5, 920, A / 2 - 6},
    };
    for (const auto& e : expected) {
        EXPECT_FLOAT_EQ(static_cast<float>(bar->buttonFrame(e.slot).x()), e.x) << e.slot;
        EXPECT_FLOAT_EQ(static_cast<float>(bar->buttonFrame(e.slot).width()), e.width) << e.slot;
        EXPECT_EQ(bar->buttonFrame(e.slot).y(), 4);
        EXPECT_EQ(bar->buttonFrame(e.slot).height(), 24);
    }
    EXPECT_TRUE(bar->button(PlayBarView::kButton1of5or6)->toolTip().isEmpty());
    EXPECT_FALSE(bar->button(PlayBarView::kButton2of5or6)->toolTip().isEmpty());
    // The fifth of five is 2.5 points narrower and 0.5 further left after a re-layout.
    bar->resizeButtons();
    EXPECT_FLOAT_EQ(static_cast<float>(bar->buttonFrame(PlayBarView::kButton5of5).width()), A / 2 - 6 - 2.5f);
    EXPECT_FLOAT_EQ(static_cast<float>(bar->buttonFrame(PlayBarView::kButton5of5).x()), 919.5f);
}

TEST_F(PlayBarFixture, WhichSlotACountAndButtonChoose)
{
    const struct {
        int button, count;
        std::optional<PlayBarView::Slot> slot;
    } cases[] = {
        {1, 1, PlayBarView::kButton1of1or2}, {3, 1, PlayBarView::kButton1of1or2},
        {2, 2, PlayBarView::kButton2of2},    {3, 2, std::nullopt},
        {3, 4, PlayBarView::kButton3of4},    {4, 4, PlayBarView::kButton4},
        {5, 4, std::nullopt},                {6, 6, PlayBarView::kButton6},
        {1, 0, std::nullopt},                {1, 7, std::nullopt},
        {0, 3, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlayBarView::SlotFor(c.button, c.count), c.slot) << c.button << " of " << c.count;
    // 3 of 2 has no slot and creates nothing, so the count below finds just the button made by the
    // next call.
    bar->createButton(3, 2, L"none");
    bar->createButton(3, 1, L"one");
    EXPECT_EQ(DrawnButtons(*bar), 1);
    EXPECT_EQ(bar->button(PlayBarView::kButton1of1or2)->getTitle(), "one");
    EXPECT_NEAR(bar->buttonFrame(PlayBarView::kButton1of1or2).width(), 560, 0.001);
}

TEST_F(PlayBarFixture, APressPutsTheToolDownBeforeItsEventAndRetitlingKeepsToTheSlot)
{
    bar->createButton(1, 2, L"Practice");
    bar->createButton(2, 2, L"Next");
    std::vector<size_t> unselectsAtEvent;
    // The listener notes how many unselect calls the bridge had recorded when the event fired. A 1
    // proves that the tool was put down first. A check after the click could not tell the order.
    std::unique_ptr<AppEngine::ListenerBase> listener(AppEngine::MakeListener(
        [&] { unselectsAtEvent.push_back(bridge.CountOf("UnselectCurrentTool")); }));
    AppEngine::EventListenerTable::AddListener(AppEngine::kEventPlayBarButton2, listener.get());
    bar->button(PlayBarView::kButton2of2)->click();
    // The table was given a plain pointer, so the listener is taken out before its owner deletes
    // it at the end of the test.
    AppEngine::EventListenerTable::RemoveListener(AppEngine::kEventPlayBarButton2, listener.get());
    EXPECT_EQ(unselectsAtEvent, std::vector<size_t>{1});

    bar->setButtonTitle(1, 2, L"Stop practice");
    EXPECT_EQ(bar->button(PlayBarView::kButton1of1or2)->getTitle(), "Stop practice");
    // Retitling leaves the selected title as it was at creation.
    EXPECT_EQ(bar->button(PlayBarView::kButton1of1or2)->selectedTitle(), "Practice");
    // No button was made for a count of four, so the call has none to retitle. The same goes for
    // number 7 below.
    bar->setButtonTitle(1, 4, L"nothing");
    bar->changeButtonTitle(2, "Again");
    EXPECT_EQ(bar->button(PlayBarView::kButton2of2)->getTitle(), "Again");
    bar->changeButtonTitle(7, "nothing");

    bar->clearPreviousButtons();
    EXPECT_EQ(DrawnButtons(*bar), 0);
    EXPECT_EQ(bar->button(PlayBarView::kButton2of2), nullptr);
}

TEST_F(PlayBarFixture, TheLevelChooserOpensOnlyThroughItsMakerAndClosesWithItsActivity)
{
    // The program's start-up registers the activity panels' maker; this test has none.
    PlayBarView::setLevelChooserMaker({});
    bar->showLevelChooser(&activity);
    EXPECT_EQ(bar->levelChooserPanel(), nullptr);
    std::vector<CantavoCore::Activity*> madeFor;
    // The maker receives a weak token and not the activity itself, so a chooser can ask later
    // whether its activity still lives.
    PlayBarView::setLevelChooserMaker([&madeFor](std::weak_ptr<CantavoCore::ActivityToken> token) {
        madeFor.push_back(CantavoCore::LiveActivity(token));
        return new QWidget;
    });
    bar->showLevelChooser(&activity);
    QPointer<QWidget> first = bar->levelChooserPanel();
    ASSERT_TRUE(first);
    bar->showLevelChooser(&activity);
    // A QPointer turns null when its widget is deleted, so this shows that the second request
    // replaced the first chooser and did not merely cover it.
    EXPECT_FALSE(first);
    EXPECT_EQ(madeFor, (std::vector<CantavoCore::Activity*>{&activity, &activity}));
    // The same activity setting up its buttons again keeps it.
    QPointer<QWidget> second = bar->levelChooserPanel();
    bar->clearPreviousButtons();
    EXPECT_TRUE(second);
    {
        // The activity ends with this block while its chooser stays open. The chooser goes at the
        // next clearPreviousButtons(), not at the activity's end.
        auto ended = std::make_unique<CantavoCore::Activity>();
        bar->showLevelChooser(ended.get());
    }
    QPointer<QWidget> orphan = bar->levelChooserPanel();
    ASSERT_TRUE(orphan);
    bar->clearPreviousButtons();
    EXPECT_FALSE(orphan);
    // Dismissing closes the open one, and with none open does nothing.
    bar->showLevelChooser(&activity);
    QPointer<QWidget> shown = bar->levelChooserPanel();
    ASSERT_TRUE(shown);
    bar->dismissLevelChooser();
    EXPECT_FALSE(shown);
    bar->dismissLevelChooser();
    // The maker is static and its lambda refers to the local madeFor, so it must be cleared before
    // this test returns.
    PlayBarView::setLevelChooserMaker({});
}

TEST_F(PlayBarFixture, ThePlayAndStopSquaresSitRightAndLeftOfTheMiddle)
{
    bar->resize(600, 44);
    // The middle is at 300: play begins 8 to the right of it and stop ends 8 to the left, at 292.
    // Vertically, (44 - 30) / 2 = 7.
    EXPECT_EQ(bar->playRect(), QRectF(308, 7, 30, 30));
    EXPECT_EQ(bar->stopRect(), QRectF(262, 7, 30, 30));
}

TEST_F(PlayBarFixture, HideAndShowButtonsTakeEverySubview)
{
    bar->createButton(1, 1, L"One");
    bar->hideButtons();
    // findChildren also goes into nested children, so the stop and play buttons and whatever they
    // contain are checked along with the new button.
    for (QWidget* child : bar->findChildren<QWidget*>())
        EXPECT_FALSE(child->isVisibleTo(bar));
    bar->showButtons();
    for (QWidget* child : bar->findChildren<QWidget*>())
        EXPECT_TRUE(child->isVisibleTo(bar));
}
