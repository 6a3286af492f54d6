// The melody description's defaults, its scale and key choices, its fitting
// to a key and its copies.

#include "generation/description/MelodyDescription.h"

#include "core/music/KeyDefinition.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/system/Random.h"
#include "tests/generation/CountedDraws.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <vector>

// Exercises MelodyDescription, first by itself and at the end through a recording hub. The allowed
// scales and keys are bit masks: ChooseScale and ChooseKeySignature pick one candidate from a
// mask, while SetFromKey goes the other way and writes the masks from a key. Assign carries
// settings from one description to another and chooses the copy's scale anew from the copied mask.
// The tests that count random draws build on CountedDraws, whose Seed also empties the record of
// earlier draws.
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
    // Index 11 is the last of the twelve custom pitch slots.
    EXPECT_EQ(description.customPitches[11], 0);
}

TEST(MelodyDescription, TheScaleIsChosenAmongTheAllowedOnes)
{
    // A bit's position is not the scale's number: bit 3 (0x8) stands for scale 13 and bit 17
    // (0x20000) for scale 18. An empty mask falls back to scale 1.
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
        // Comparing whole sets demands both that nothing outside the mask was picked and that each
        // candidate turned up. The mask with two scales relies on the 40 rounds for this: at even
        // odds, one of the two stays unseen in about 1 of 2^39 runs.
        EXPECT_EQ(seen, c.scales) << c.mask;
    }
    MelodyDescription unchosen;
    unchosen.allowedScales = 0x100;
    // Scale 0 stands for "none chosen yet", and GetScale then finds one from the mask. With a
    // single candidate the result does not hang on a draw.
    unchosen.scale = 0;
    EXPECT_EQ(unchosen.GetScale(), 7);
}

TEST(MelodyDescription, AssignCopiesTheSettingsButNotTheClefsMetersOrMode)
{
    MelodyDescription source;
    source.flags = 0x1000;
    source.allowedScales = 0x100;
    source.allowedKeys = 0x6;
    // These clefs, meters and performance mode are nonzero so that a copy of them would show in
    // the target, which is expected to hold 0 for all three.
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
    // The source's own reservedFlag still has its default 1, so the 0 comes from the flag and not
    // from copying the field.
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

    // This source also has reservedFlag 1. The target keeps its 0, which shows that Assign neither
    // copies the field nor sets it back to 1.
    MelodyDescription plain;
    plain.flags = 0;
    target.Assign(plain);
    EXPECT_EQ(target.reservedFlag, 0) << "left as it was without flag 0x1000";
}

namespace {

// The counting tests need a suite name of their own, since googletest does not let TEST and TEST_F
// share one suite.
struct MelodyDraws : TestSupport::CountedDraws {};

// Returns the distinct signatures seen over 60 choices from one mask, and through draws how many
// random draws those choices took. Each round starts with a fresh key, so a signature left by an
// earlier round cannot pass for a new choice.
std::set<int> KeySignaturesDrawn(uint32_t allowedKeys, size_t* draws)
{
    MelodyDescription description;
    description.allowedKeys = allowedKeys;
    std::set<int> seen;
    TestSupport::CountedDraws::Seed(7);
    for (int round = 0; round < 60; ++round) {
        KeyDefinition key;
        key.keySignature = 40; // no signature: shows when the key is left alone
        description.ChooseKeySignature(&key);
        seen.insert(key.keySignature);
    }
    *draws = TestSupport::CountedDraws::Count();
    return seen;
}

} // namespace

TEST_F(MelodyDraws, AKeySignatureIsDrawnAmongTheAllowedOnes)
{
    // Bits 0 to 7 stand for the signature of the same number, and the bits from 8 up for one more,
    // because signature 8 is skipped: bit 8 gives 9, bit 12 gives 13 and bit 14 gives 15.
    struct Case {
        uint32_t keys;
        std::set<int> signatures;
        size_t draws; // over 60 rounds
    } cases[] = {
        {1u << 3, {3}, 60}, // one key still draws
        {(1u << 2) | (1u << 12), {2, 13}, 60},
        {1u << 8, {9}, 60},
        {1u << 14, {15}, 60},
        {0, {40}, 0},
        {1u << 20, {40}, 60}, // a bit that names no signature leaves the key
        {(1u << 0) | (1u << 31), {0}, 60}, // bit 31 is not counted
    };
    for (const Case& c : cases) {
        size_t draws = 0;
        EXPECT_EQ(KeySignaturesDrawn(c.keys, &draws), c.signatures) << std::hex << c.keys;
        EXPECT_EQ(draws, c.draws) << std::hex << c.keys;
    }
}

TEST_F(MelodyDraws, TheScaleIsDrawnOnlyAmongTwoOrMore)
{
    MelodyDescription description;
    description.allowedScales = 0x100;
    description.ChooseScale();
    EXPECT_EQ(Count(), 0u);
    description.allowedScales = 0x2 | 0x100; // "one note" is no candidate
    description.ChooseScale();
    EXPECT_EQ(Count(), 0u);
    description.allowedScales = 0x1 | 0x100;
    description.ChooseScale();
    // Two candidates, scales 1 and 7, cost one draw. Its range is recorded as 1, the highest
    // index, and not as the count 2.
    EXPECT_EQ(ranges, (std::vector<int16_t>{1}));

    MelodyDescription target;
    // Seeding clears the record, so the single entry expected below belongs to Assign alone and
    // not to the ChooseScale call above.
    Seed(1);
    target.Assign(description);
    EXPECT_EQ(ranges, (std::vector<int16_t>{1})) << "the copy chooses its scale again";
    description.allowedScales = 0x4;
    Seed(1);
    target.Assign(description);
    EXPECT_EQ(Count(), 0u);
}

TEST(MelodyDescription, FittingToAKeyNarrowsTheMasks)
{
    // The expected masks follow the bit order of the scales, which is not numeric throughout:
    // scale 14 gives bit 15 (0x8000), but scale 15 gives bit 14 (0x4000). Signatures 0, 8 and 32
    // empty the key mask, and 9 gives bit 8.
    struct Case {
        uint8_t scale, signature;
        uint32_t keys, scales;
    } cases[] = {
        {1, 0, 0, 0x1},         {1, 3, 1u << 3, 0x1},    {2, 7, 1u << 7, 0x4},     {1, 8, 0, 0x1},
        {3, 9, 1u << 8, 0x10},  {5, 15, 1u << 14, 0x40}, {7, 1, 1u << 1, 0x100},   {8, 0, 0, 0x200},
        {12, 2, 1u << 2, 0x2000}, {14, 0, 0, 0x8000},    {15, 0, 0, 0x4000},
        {13, 4, 1u << 4, 0xABCD}, // Aeolian leaves the scales as they were
        {17, 0, 0, 0xABCD},     {18, 0, 0, 0xABCD},      {32 - 1, 32, 0, 0xABCD},
    };
    for (const Case& c : cases) {
        MelodyDescription description;
        description.allowedKeys = 0xFFFF;
        // The mask is replaced and not intersected: 0xABCD lacks bit 4, yet scale 3 leaves exactly
        // 0x10. Starting from a mixed value also tells "left alone" apart from "cleared".
        description.allowedScales = 0xABCD;
        KeyDefinition key;
        key.scale = c.scale;
        key.keySignature = c.signature;
        description.SetFromKey(&key);
        EXPECT_EQ(description.allowedKeys, c.keys) << int(c.scale) << " " << int(c.signature);
        EXPECT_EQ(description.allowedScales, c.scales) << int(c.scale) << " " << int(c.signature);
        // The scale is taken over even in the rows where the scale mask stays 0xABCD.
        EXPECT_EQ(description.scale, c.scale);
    }
}

TEST(MelodyDescription, LengthCustomPitchesAndCounts)
{
    MelodyDescription description;
    description.flags = 0x0C10;
    description.SetLengthInNotes(12);
    EXPECT_EQ(description.length, 12);
    // Setting a length in notes drops 0x0400 and leaves the other flags, 0x0800 and 0x0010, in
    // place.
    EXPECT_EQ(description.flags, 0x0810);
    EXPECT_TRUE(description.IsFlag12Clear());

    // The 0 in slot 3 ends the count at 3, although slot 4 holds 210. The copying does not stop
    // there: 210 comes back out in slot 4.
    const uint16_t pitches[12] = {180, 188, 196, 0, 210};
    description.SetCustomPitches(pitches);
    EXPECT_EQ(description.CountCustomPitches(), 3);
    uint16_t out[12] = {};
    description.GetCustomPitches(out);
    EXPECT_EQ(out[4], 210);
    // A null target is accepted and does nothing, whereas a null source empties the slots,
    // including slot 4 behind the earlier gap.
    description.GetCustomPitches(nullptr);
    description.SetCustomPitches(nullptr);
    EXPECT_EQ(description.CountCustomPitches(), 0);
    EXPECT_EQ(description.customPitches[4], 0);

    description.allowedScales = 0xFFFFFFFF;
    description.allowedKeys = 0x5;
    description.allowedMeters = 0;
    // One of the 32 bits is left out of the count, so a full mask gives 31.
    EXPECT_EQ(description.CountAllowedScales(), 31);
    EXPECT_EQ(description.CountAllowedKeys(), 2);
    EXPECT_EQ(description.CountAllowedMeters(), 0);
}

TEST(MelodyDescription, HandedToTheHubAndFetchedBackItKeepsWhatACopyTakes)
{
    TestSupport::RecordingHub bridge;
    // The free functions below take no hub argument. They reach this one because it is installed
    // for the length of the test.
    ScopedBridgeHub installed{&bridge};
    MelodyDescription edited;
    edited.version = 6;
    edited.flags = 0x1C98;
    edited.allowedScales = 0x200;
    edited.allowedKeys = 0x1F;
    edited.rhythm = 0x0888;
    edited.motion = 9;
    edited.range = RangeDefinition{1, 2, 10, 0};
    edited.allowRests = 1;
    edited.allowTies = 1;
    edited.allowTriplets = 1;
    edited.withChords = 0;
    edited.length = 16;
    edited.minErrors = 1;
    edited.maxErrors = 3;
    edited.errorOption = 2;
    edited.maxErrorSize = 4;
    edited.noteDisplay = 0;
    edited.harmonyLevel = 4;
    // The pitches run from 100 to 177 and are all different, so a shifted or swapped slot would
    // show.
    for (int i = 0; i < 12; ++i)
        edited.customPitches[i] = static_cast<uint16_t>(100 + 7 * i);
    edited.noteLabels = 4;
    ::SetMelodyDescription(&edited);

    MelodyDescription fetched;
    ::GetMelodyDescription(&fetched);
    EXPECT_EQ(fetched.version, 6);
    EXPECT_EQ(fetched.flags, 0x1C98 | MelodyDescription::kScalesAreMask);
    EXPECT_EQ(fetched.allowedScales, 0x200u);
    // The edited description still has its default scale 1. The 8 is chosen from the mask 0x200 on
    // the way, and with one candidate it is certain.
    EXPECT_EQ(fetched.scale, 8);
    EXPECT_EQ(fetched.allowedKeys, 0x1Fu);
    EXPECT_EQ(fetched.rhythm, 0x0888);
    EXPECT_EQ(fetched.motion, 9);
    EXPECT_EQ(fetched.range, (RangeDefinition{1, 2, 10, 0}));
    EXPECT_EQ(fetched.allowRests, 1);
    EXPECT_EQ(fetched.allowTies, 1);
    EXPECT_EQ(fetched.allowTriplets, 1);
    EXPECT_EQ(fetched.withChords, 0);
    EXPECT_EQ(fetched.length, 16);
    EXPECT_EQ(fetched.minErrors, 1);
    EXPECT_EQ(fetched.maxErrors, 3);
    EXPECT_EQ(fetched.errorOption, 2);
    EXPECT_EQ(fetched.maxErrorSize, 4);
    EXPECT_EQ(fetched.noteDisplay, 0);
    EXPECT_EQ(fetched.harmonyLevel, 4);
    EXPECT_EQ(std::vector<uint16_t>(std::begin(fetched.customPitches), std::end(fetched.customPitches)),
              std::vector<uint16_t>(std::begin(edited.customPitches), std::end(edited.customPitches)));
    EXPECT_EQ(fetched.noteLabels, 4);
    // 0x1C98 contains flag 0x1000, which clears this field in the copy.
    EXPECT_EQ(fetched.reservedFlag, 0);
}
