#include "core/music/ChordArithmetic.h"
#include "core/music/Pitch.h"
#include "core/items/chords/ChordTypes.h"

#include <gtest/gtest.h>

TEST(ChordArithmetic, BuildChordPitches)
{
    struct Row {
        int type;
        uint16_t root;
        uint16_t expected[6];
    };
    const Row rows[] = {
        {1, 180, {180, 196, 211, 0, 0, 0}},
        {5, 211, {211, 227, 242, 257, 0, 0}},     // G7: G B D F
        {7, 181, {181, 196, 211, 226, 0, 0}},     // a diminished seventh stacks minor thirds: C# E G Bb
        {21, 180, {180, 196, 211, 226, 242, 273}},
        {24, 18, {19, 34, 49, 64, 0, 0}},         // "C#-7" is the diminished seventh on C#
        {4, 66, {66, 82, 104, 0, 0, 0}},          // B#+: the fifth F triple sharp is written G#
        {26, 180, {165, 181, 196, 205, 0, 0}},    // an augmented sixth over the note a minor third down
        {28, 10, {49, 65, 89, 0, 0, 0}},          // too low to go down: up a major sixth instead
    };
    for (const Row& r : rows) {
        uint16_t pitches[6] = {r.root, 7, 7, 7, 7, 7};
        BuildChordPitches(r.type, pitches);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pitches[i], r.expected[i]) << "type " << r.type << " entry " << i;
    }
    uint16_t untouched[6] = {180, 1, 2, 3, 4, 5};
    BuildChordPitches(0, untouched);
    BuildChordPitches(73, untouched);
    EXPECT_EQ(untouched[5], 5);
}

TEST(ChordArithmetic, ChordTypeMembership)
{
    EXPECT_TRUE(IsExtendedCode(1));
    EXPECT_TRUE(IsExtendedCode(72));
    EXPECT_TRUE(IsExtendedCode(1000));
    EXPECT_FALSE(IsExtendedCode(0));
    EXPECT_FALSE(IsExtendedCode(73));
    EXPECT_FALSE(IsExtendedCode(999));
    for (int type = 1; type <= kChordTypeCount; ++type) {
        uint16_t pitches[6] = {162 + 26};
        BuildChordPitches(type, pitches);
        if (type >= 26 && type <= 29)
            continue; // spelled from another note
        for (int i = 0; i < 6 && pitches[i] != 0; ++i)
            EXPECT_TRUE(IsPitchInChordType(pitches[i], type, 26)) << type;
    }
    EXPECT_FALSE(IsPitchInChordType(19, 1, 18));
    EXPECT_FALSE(IsPitchInChordType(18, 0, 18));
}

TEST(ChordArithmetic, RealizeChordChoice)
{
    CantavoCore::ChordEntry record;
    record.chordType = 5;
    record.root = 49 + 54;
    RealizeChordChoicePitches(&record);
    // A root of 55 or more is brought into the first octave.
    const int16_t expected[6] = {157, 173, 188, 203, 0, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(record.pitches[i], expected[i]) << i;
    CantavoCore::ChordEntry defaultRoot;
    defaultRoot.chordType = 1;
    RealizeChordChoicePitches(&defaultRoot);
    EXPECT_EQ(defaultRoot.pitches[0], 126);
    EXPECT_EQ(defaultRoot.pitches[2], 157);
    CantavoCore::ChordEntry byHand;
    byHand.chordType = CantavoCore::kChordTypeByPitches;
    byHand.pitches[0] = 77;
    RealizeChordChoicePitches(&byHand);
    EXPECT_EQ(byHand.pitches[0], 77);
}

TEST(ChordArithmetic, StackChordInThirds)
{
    // D, F sharp and C spread over octaves, with E two octaves up: the ninth.
    const int16_t pitches[8] = {250, 134, 96, 72, 0, 0, 0, 0};
    int16_t stacked[8];
    StackChordInThirds(pitches, 134, stacked);
    EXPECT_EQ(stacked[0], 134);
    EXPECT_EQ(stacked[1], 150); // F sharp above D
    EXPECT_EQ(stacked[2], 0);
    EXPECT_EQ(stacked[3], 180); // C
    EXPECT_EQ(stacked[4], 196); // E an octave and a step above D: the ninth
    EXPECT_EQ(stacked[5], 0);
    EXPECT_EQ(stacked[6], 0);
    EXPECT_EQ(stacked[7], 0);
}
