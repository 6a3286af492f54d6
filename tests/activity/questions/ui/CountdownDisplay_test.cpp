// The countdown panel: the numerals, the time up with its sound and empty
// column, the penalty line up to its cap, a restart, the seconds used, and
// the timer's ticks reaching the panel only while it lives.

#include "activity/questions/ui/CountdownDisplay.h"

#include "activity/questions/ui/ActivityPanels.h"
#include "framework/resources/MidiResource.h"
#include "hub/HeadlessSetUp.h"
#include "ui/widgets/NSLabel.h"
#include "tests/support/LoggingSampler.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/TestClock.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using TestSupport::RecordingHub;

namespace {

constexpr uint64_t kMs = 1'000'000;

struct Countdown : ::testing::Test {
    TestSupport::InstalledManualClock clock;
    RecordingHub bridge;
    HeadlessSetUp headless{bridge};
    TestSupport::LoggingSampler sampler;
    std::unique_ptr<CountdownDisplay> panel = std::make_unique<CountdownDisplay>();
    CountdownDisplayView* view = panel->view();

    Countdown() { bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(&sampler)); }
    ~Countdown() override
    {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        headless.mainQueue().Pump();
        bridge.Script("GetMusicSynth", static_cast<AppEngine::MidiResource*>(nullptr));
    }
    void Start(int limit, int penalty, int cap)
    {
        panel->setTimeLimit(limit);
        panel->setPointsPenalty(penalty);
        panel->setPenaltyLimit(cap);
        panel->startCountdown();
        // The ticks of the test are its own.
        panel->stopCountdown();
    }
    // The clock moves on and the panel takes a tick.
    void TickAfter(uint64_t ms)
    {
        clock.Advance(ms * kMs);
        view->tick();
    }
    QString Numerals() const { return view->numerals()->text(); }
    QString Penalty() const { return view->penaltyLabel()->text(); }
    bool PenaltyShown() const { return !view->penaltyLabel()->isHidden(); }
    size_t Sounds() const
    {
        return static_cast<size_t>(std::count_if(sampler.log.begin(), sampler.log.end(),
                                                 [](const std::string& line) { return line.rfind("start 81 ", 0) == 0; }));
    }
    QColor ColumnCentre() const
    {
        const QImage image = view->grab().toImage();
        const QRectF column = view->columnRect();
        return image.pixelColor(static_cast<int>(column.center().x()), static_cast<int>(column.center().y()));
    }
};

TEST_F(Countdown, TheNumeralsCountTheWholeSecondsLeft)
{
    Start(30, 0, 5);
    EXPECT_EQ(Numerals(), "30");
    EXPECT_EQ(view->columnRect(), QRectF(20, 20, 50, 200));
    EXPECT_EQ(view->numerals()->geometry(), QRect(10, 230, 70, 30));
    EXPECT_EQ(view->penaltyLabel()->geometry(), QRect(10, 255, 70, 25));
    EXPECT_EQ(ColumnCentre(), QColor(0, 0, 255));
    TickAfter(9200);
    EXPECT_EQ(Numerals(), "21");
    TickAfter(20799);
    EXPECT_EQ(Numerals(), "1");
    EXPECT_EQ(Sounds(), 0u);
}

TEST_F(Countdown, TheTimeUpSoundsOnceAndEmptiesTheColumn)
{
    Start(30, 0, 5);
    TickAfter(30000);
    EXPECT_EQ(Numerals(), "0");
    EXPECT_EQ(Sounds(), 1u);
    ASSERT_FALSE(sampler.log.empty());
    EXPECT_EQ(sampler.log[0], "start 81 #1");
    EXPECT_NE(ColumnCentre(), QColor(0, 0, 255));
    TickAfter(5000);
    EXPECT_EQ(Sounds(), 1u);
    EXPECT_EQ(Numerals(), "0");
    // Without points per second over the line stays hidden.
    EXPECT_FALSE(PenaltyShown());
    // The triangle stops after half a second.
    EXPECT_TRUE(QTest::qWaitFor([this] { return sampler.log.size() >= 2; }, 3000));
    EXPECT_EQ(sampler.log[1], "stop #1");
}

TEST_F(Countdown, ThePenaltyGrowsWithTheSecondsOverUpToItsCap)
{
    Start(5, 2, 5);
    EXPECT_FALSE(PenaltyShown());
    TickAfter(5000);
    EXPECT_TRUE(PenaltyShown());
    EXPECT_EQ(Penalty(), "penalty: 0");
    struct Step {
        uint64_t ms;
        const char* text;
    } steps[] = {{1500, "penalty: 2"}, {1400, "penalty: 4"}, {100, "penalty: 5"}, {4000, "penalty: 5"}};
    for (const Step& s : steps) {
        TickAfter(s.ms);
        EXPECT_EQ(Penalty(), s.text) << s.ms;
    }
    // The next question starts from the full time, the line hidden at 0.
    Start(5, 2, 5);
    EXPECT_FALSE(PenaltyShown());
    EXPECT_EQ(Penalty(), "penalty: 0");
    EXPECT_EQ(Numerals(), "5");
    TickAfter(5000);
    EXPECT_EQ(Sounds(), 2u) << "the sound comes again";
}

TEST_F(Countdown, SecondsUsedAreWholeSecondsOfTheLastTick)
{
    Start(30, 0, 5);
    TickAfter(12999);
    EXPECT_EQ(panel->getSecondsUsed(), 12.0f);
    // The clock moved on without a tick: the last tick counts.
    clock.Advance(5000 * kMs);
    EXPECT_EQ(panel->getSecondsUsed(), 12.0f);
    EXPECT_NEAR(panel->getSecondsRemaining(), 17.001f, 0.001f);
}

TEST_F(Countdown, TheTimerTicksThePanelThroughTheMainThread)
{
    panel->setTimeLimit(30);
    panel->startCountdown();
    EXPECT_TRUE(view->isRunning());
    clock.Advance(9200 * kMs);
    EXPECT_TRUE(headless.mainQueue().PumpUntil([this] { return Numerals() == "21"; }));
    panel->stopCountdown();
    EXPECT_FALSE(view->isRunning());
}

TEST_F(Countdown, AHandleStartsStopsAndClosesItsPanel)
{
    const CountdownHandle handle = ActivityPanels::CreateCountdown();
    CountdownDisplay* made = ActivityPanels::CountdownOf(handle);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->size(), QSize(90, 280));
    EXPECT_TRUE(made->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(made->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    ActivityPanels::StartCountdown(handle, 30, 2, 5);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->view()->numerals()->text(), "30");
    // A second section's limit shows at its start.
    ActivityPanels::StartCountdown(handle, 10, 2, 5);
    EXPECT_EQ(made->view()->numerals()->text(), "10");
    // A tick in flight at the close finds the panel gone and does nothing.
    clock.Advance(2000 * kMs);
    ActivityPanels::CloseCountdown(handle);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    headless.mainQueue().Pump();
    EXPECT_EQ(ActivityPanels::CountdownOf(handle), nullptr);
    // The handle no longer reaches anything.
    ActivityPanels::StartCountdown(handle, 30, 2, 5);
    ActivityPanels::StopCountdown(handle);
    EXPECT_EQ(ActivityPanels::CountdownSecondsUsed(handle), 0.0f);
    ActivityPanels::CloseCountdown(handle);
}

} // namespace
