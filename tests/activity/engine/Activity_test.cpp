// The running activity's own state and generator, and the services that
// score items, chord symbols and random draws take from it.

#include "activity/engine/Activity.h"
#include "framework/system/Random.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

using namespace CantavoCore;
using TestSupport::RecordingHub;

TEST(Activity, StartsEmpty)
{
    Activity activity;
    EXPECT_EQ(activity.identity.activityType, 0);
    EXPECT_EQ(activity.answerBoxes.chosenBox, 0u);
    EXPECT_EQ(activity.exercise.compareByKey, 0);
    EXPECT_TRUE(activity.answerBoxes.choiceTexts.empty());
    EXPECT_TRUE(activity.practice.practiceIntervalList.empty());
    EXPECT_TRUE(activity.practice.practiceChordList.empty());
    EXPECT_TRUE(activity.practice.practiceSongNumbers.empty());
    EXPECT_EQ(activity.songs.choiceSongs[0], nullptr);
    EXPECT_EQ(activity.songs.choiceSongs[1], nullptr);
    EXPECT_NE(activity.music.randomGenerator, nullptr); // made by the constructor
}

TEST(Activity, OnlyType20RefusesChordDrags)
{
    for (uint16_t type : {0, 1, 2, 19, 21, 28, 37, 20}) {
        Activity activity;
        activity.identity.activityType = type;
        EXPECT_EQ(activity.IsNotType20(), type != 20) << type;
    }
}

TEST(Activity, RandomUpToDrawsFromItsOwnSeededGenerator)
{
    Activity activity;
    EXPECT_EQ(activity.RandomUpTo(0), 0);
    ASSERT_NE(activity.music.randomGenerator, nullptr);
    activity.music.randomGenerator->SetSeed(4242);
    RandomGenerator reference;
    reference.SetSeed(4242);
    for (int n : {6, 1, 0, -3, 11, 100, 1, 65535}) {
        const int expected = reference.Random(n);
        const int drawn = activity.RandomUpTo(n);
        EXPECT_EQ(drawn, expected) << n; // below 1 still advances: the next draws stay in step
        EXPECT_GE(drawn, 0);
        EXPECT_LE(drawn, std::max(n, 0));
    }
}

TEST(Activity, FrameworkDrawsGoToTheRunningActivity)
{
    RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Activity activity;
    activity.RandomUpTo(0);
    activity.music.randomGenerator->SetSeed(99);
    RandomGenerator reference;
    reference.SetSeed(99);
    bridge.Script("GetCurrentActivity", &activity);
    // n is taken as its low 16 bits, signed.
    struct Case {
        int32_t n;
        int reference;
    } cases[] = {{5, 5}, {0x10005, 5}, {12, 12}, {0x18000, -32768}, {-1, -1}, {40000, -25536}, {3, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(ActivityRandom(c.n), reference.Random(c.reference)) << c.n;

    // Without a running activity the activity's generator is left alone.
    bridge.Script("GetCurrentActivity", static_cast<Activity*>(nullptr));
    const int32_t state = activity.music.randomGenerator->state;
    for (int i = 0; i < 5; ++i)
        EXPECT_LE(ActivityRandom(4), 4);
    EXPECT_EQ(activity.music.randomGenerator->state, state);
}
