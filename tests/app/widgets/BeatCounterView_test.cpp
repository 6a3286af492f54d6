// The beat counter: beats step 1, 2, 3, 1 with the marker one beat wide at
// each beat's place; a measure of no beats counts as one beat; a hidden
// counter stays where it is.

#include "app/widgets/BeatCounterView.h"

#include <gtest/gtest.h>

TEST(BeatCounterView, ThreeBeatsStepOneTwoThreeOneWithTheMarkerOneBeatWide)
{
    BeatCounterView counter(QRect(0, 0, 210, 50));
    EXPECT_TRUE(counter.isHidden());
    counter.setBeatsPerMeasure(3);
    counter.begin(3, false);
    EXPECT_EQ(counter.currentBeat(), 0);
    const int expected[][2] = {{1, 0}, {2, 70}, {3, 140}, {1, 0}};
    for (const auto& [beat, x] : expected) {
        counter.changeBeat();
        EXPECT_EQ(counter.currentBeat(), beat);
        EXPECT_EQ(counter.marker()->geometry(), QRect(x, 0, 70, 50)) << beat;
    }
}

TEST(BeatCounterView, SixBeatsGiveAMarkerOneSixthWide)
{
    // A marker kept at a quarter of the strip would cover the next beat too.
    BeatCounterView counter(QRect(0, 0, 240, 50));
    counter.setBeatsPerMeasure(6);
    counter.begin(6, false);
    counter.changeBeat();
    counter.changeBeat();
    EXPECT_EQ(counter.marker()->geometry(), QRect(40, 0, 40, 50));
}

TEST(BeatCounterView, NoBeatsPerMeasureCountAsOne)
{
    for (int beats : {0, -3}) {
        BeatCounterView counter(QRect(0, 0, 200, 50));
        counter.setBeatsPerMeasure(beats);
        counter.begin(beats, false);
        for (int i = 0; i < 3; ++i) {
            counter.changeBeat();
            EXPECT_EQ(counter.currentBeat(), 1) << beats;
            EXPECT_EQ(counter.marker()->geometry(), QRect(0, 0, 200, 50)) << beats;
        }
    }
}

TEST(BeatCounterView, AHiddenCounterDoesNotMove)
{
    BeatCounterView counter(QRect(0, 0, 200, 50));
    counter.changeBeat();
    EXPECT_EQ(counter.currentBeat(), 0);
    counter.begin(4, false);
    counter.changeBeat();
    counter.hideCounter();
    const QRect marker = counter.marker()->geometry();
    counter.changeBeat();
    EXPECT_EQ(counter.currentBeat(), 1);
    EXPECT_EQ(counter.marker()->geometry(), marker);
    // A new start counts from before the first beat again.
    counter.begin(4, false);
    EXPECT_EQ(counter.currentBeat(), 0);
}
