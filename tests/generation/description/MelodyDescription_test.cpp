// The melody description's defaults, its scale choice and its copy.

#include "generation/description/MelodyDescription.h"

#include "framework/system/Random.h"

#include <gtest/gtest.h>

#include <set>

TEST(MelodyDescription, StartsWithItsDefaults)
{
    MelodyDescription description;
    EXPECT_EQ(description.version, 4);
    EXPECT_EQ(description.flags, 0x0410);
    EXPECT_EQ(description.allowedScales, 1u);
    EXPECT_EQ(description.scale, 1);
    EXPECT_EQ(description.rhythm, 0x4002);
    EXPECT_EQ(description.motion, 3);
    EXPECT_EQ(description.range, RangeDefinition{});
    EXPECT_EQ(description.reservedFlag, 1);
    EXPECT_EQ(description.withChords, 1);
    EXPECT_EQ(description.length, 4);
    EXPECT_EQ(description.noteDisplay, 1);
    EXPECT_EQ(description.harmonyLevel, 2);
    EXPECT_EQ(description.customPitches[11], 0);
}

TEST(MelodyDescription, TheScaleIsChosenAmongTheAllowedOnes)
{
    struct Case {
        uint32_t mask;
        std::set<uint16_t> scales;
    } cases[] = {
        {0x100, {7}},         // whole tone
        {0x200, {8}},         // octatonic
        {0x2, {1}},           // "one note" alone: major
        {0, {1}},
        {0x8 | 0x8000, {13, 14}}, // Aeolian, Locrian
        {0x20000, {18}},
    };
    for (const Case& c : cases) {
        MelodyDescription description;
        description.allowedScales = c.mask;
        std::set<uint16_t> seen;
        for (int round = 0; round < 40; ++round) {
            description.ChooseScale();
            seen.insert(description.scale);
        }
        EXPECT_EQ(seen, c.scales) << c.mask;
    }
    MelodyDescription unchosen;
    unchosen.allowedScales = 0x100;
    unchosen.scale = 0;
    EXPECT_EQ(unchosen.GetScale(), 7);
}

TEST(MelodyDescription, AssignCopiesTheSettingsButNotTheClefsMetersOrMode)
{
    MelodyDescription source;
    source.flags = 0x1000;
    source.allowedScales = 0x100;
    source.allowedKeys = 0x6;
    source.allowedClefs = 5;
    source.allowedMeters = 0x100;
    source.performanceMode = 3;
    source.rhythm = 6;
    source.range = RangeDefinition{1, 2, 3, 4};
    source.length = 9;
    source.harmonyLevel = 3;
    source.customPitches[0] = 180;
    source.noteLabels = 2;

    MelodyDescription target;
    target.Assign(source);
    EXPECT_EQ(target.flags, 0x1000 | MelodyDescription::kScalesAreMask);
    EXPECT_EQ(target.reservedFlag, 0) << "flag 0x1000 clears it";
    EXPECT_EQ(target.allowedScales, 0x100u);
    EXPECT_EQ(target.scale, 7) << "chosen again from the new scales";
    EXPECT_EQ(target.allowedKeys, 0x6u);
    EXPECT_EQ(target.allowedClefs, 0u);
    EXPECT_EQ(target.allowedMeters, 0u);
    EXPECT_EQ(target.performanceMode, 0);
    EXPECT_EQ(target.rhythm, 6);
    EXPECT_EQ(target.range, (RangeDefinition{1, 2, 3, 4}));
    EXPECT_EQ(target.length, 9);
    EXPECT_EQ(target.harmonyLevel, 3);
    EXPECT_EQ(target.customPitches[0], 180);
    EXPECT_EQ(target.noteLabels, 2);

    MelodyDescription plain;
    plain.flags = 0;
    target.Assign(plain);
    EXPECT_EQ(target.reservedFlag, 0) << "left as it was without flag 0x1000";
}
