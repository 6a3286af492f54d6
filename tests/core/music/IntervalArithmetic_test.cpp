#include "core/music/IntervalArithmetic.h"
#include "core/music/Pitch.h"

#include <gtest/gtest.h>

TEST(IntervalArithmetic, TransposingKeepsSizeAndLetterDistance)
{
    // Code distance, letter steps, semitones.
    const int intervals[][3] = {
        {1, 0, 1},   {7, 1, 1},   {8, 1, 2},   {15, 2, 3},  {16, 2, 4},  {22, 3, 4},
        {23, 3, 5},  {24, 3, 6},  {30, 4, 6},  {31, 4, 7},  {32, 4, 8},  {38, 5, 8},
        {39, 5, 9},  {46, 6, 10}, {47, 6, 11}, {54, 7, 12}, {62, 8, 14}, {77, 10, 17},
    };
    for (const auto& iv : intervals) {
        for (int p = 3; p + iv[0] <= 374; ++p) {
            const int q = p + iv[0];
            if (IsUnusedPitchCode(p) || IsUnusedPitchCode(q))
                continue;
            EXPECT_EQ(PitchLetterIndex(q) - PitchLetterIndex(p), iv[1]) << p << " + " << iv[0];
            EXPECT_EQ(PitchToKeyNumber(static_cast<uint16_t>(q)) - PitchToKeyNumber(static_cast<uint16_t>(p)), iv[2])
                << p << " + " << iv[0];
        }
    }
}

TEST(IntervalArithmetic, IntervalBetween)
{
    struct Row {
        int a;
        int b;
        uint16_t number;
        uint16_t quality;
    };
    const Row rows[] = {
        {211, 180, 5, kQualityPerfect},   {180, 211, 4, kQualityPerfect},
        {196, 180, 3, kQualityMajor},     {195, 180, 3, kQualityMinor},
        {180, 180, 1, kQualityPerfect},   {181, 180, 1, kQualityAugmented},
        {180, 234, 8, 0},                 {234, 180, 1, kQualityPerfect},
        {235, 180, 1, kQualityAugmented}, {242, 180, 9, kQualityMajor},
        {250, 180, 3, kQualityMajor},     {249, 180, 3, kQualityMinor},     {204, 180, 4, kQualityAugmented},
        {210, 180, 5, kQualityDiminished}, {226, 180, 7, kQualityMinor},
        {227, 180, 7, kQualityMajor},     {225, 180, 7, kQualityDiminished},
        {257, 180, 11, kQualityPerfect},  {258, 180, 11, kQualityAugmented},  {265, 180, 5, kQualityPerfect},
        {273, 180, 13, kQualityMajor},    {187, 180, 2, kQualityMinor},     {186, 180, 2, kQualityDiminished},
        {0, 180, 0, 0},                   {180, 0, 0, 0},
    };
    for (const Row& r : rows) {
        uint16_t number = 99;
        uint16_t quality = 99;
        GetIntervalBetween(r.a, r.b, &number, &quality);
        if (r.a == 180 && r.b == 234) {
            // C4 below C5 is raised one octave to meet it: a unison.
            EXPECT_EQ(number, 1);
            EXPECT_EQ(quality, kQualityPerfect);
            continue;
        }
        EXPECT_EQ(number, r.number) << r.a << " " << r.b;
        EXPECT_EQ(quality, r.quality) << r.a << " " << r.b;
    }
}

TEST(IntervalArithmetic, IntervalDoesNotDependOnTheOctave)
{
    // Moving both pitches by the same octaves keeps the interval, up to the
    // top of the range, where the lower pitch is raised past the highest code
    // in use (C7 below G7 is raised to a C8 that no note spells).
    for (int b = 1; b <= kHighestPitchCode; ++b) {
        if (IsUnusedPitchCode(b))
            continue;
        for (int a = 1; a < kPitchCodesPerOctave; ++a) {
            if (IsUnusedPitchCode(a))
                continue;
            const int shift = b - PitchSlot(b);
            uint16_t number = 0, quality = 0, lowNumber = 0, lowQuality = 0;
            GetIntervalBetween(a + shift, b, &number, &quality);
            GetIntervalBetween(a, PitchSlot(b), &lowNumber, &lowQuality);
            EXPECT_EQ(number, lowNumber) << a + shift << " " << b;
            EXPECT_EQ(quality, lowQuality) << a + shift << " " << b;
        }
    }

    // Letter names as the oracle: C over G a perfect fourth, E over G a major
    // sixth, C over G double sharp a doubly diminished fourth.
    const struct {
        int a, b;
        uint16_t number, quality;
    } top[] = {
        {342, 373, 4, kQualityPerfect},
        {358, 373, 6, kQualityMajor},
        {342, 375, 4, kQualityDoublyDiminished},
        {180, 373, 4, kQualityPerfect},
    };
    for (const auto& r : top) {
        uint16_t number = 0, quality = 0;
        GetIntervalBetween(r.a, r.b, &number, &quality);
        EXPECT_EQ(number, r.number) << r.a << " " << r.b;
        EXPECT_EQ(quality, r.quality) << r.a << " " << r.b;
    }
}

TEST(IntervalArithmetic, NumbersAndDistances)
{
    EXPECT_EQ(SimpleIntervalNumber(180, 211), 5);
    EXPECT_EQ(SimpleIntervalNumber(180, 234), 1);
    EXPECT_EQ(SimpleIntervalNumber(180, 242), 2);
    EXPECT_EQ(SimpleIntervalNumber(180, 226), 7);
    EXPECT_EQ(IntervalNumber(180, 242), 9);
    EXPECT_EQ(IntervalNumber(180, 265), 12);
    EXPECT_EQ(IntervalNumber(180, 273), 6);  // a thirteenth counts as a sixth
    EXPECT_EQ(IntervalNumber(211, 180), 5);
    EXPECT_EQ(PitchClassDistance(180, 250), 16);
    EXPECT_EQ(PitchClassDistance(250, 180), 16);
    EXPECT_EQ(ReducedPitchDistance(180, 180 + 93), 93);
    EXPECT_EQ(ReducedPitchDistance(180, 180 + 95), 41);
    EXPECT_EQ(ReducedPitchDistance(180, 180 + 162), 54);
}

TEST(IntervalArithmetic, NearestOctaves)
{
    EXPECT_EQ(NearestPitchWithClass(180, 49), 157);   // G below C4 is nearer than G above
    EXPECT_EQ(NearestPitchWithClass(180, 26), 188);
    EXPECT_EQ(NearestPitchWithClass(400, 3), 327);    // kept below 375
    EXPECT_EQ(NearestOctaveEquivalent(180, 18 + 54), 180);
    EXPECT_EQ(NearestOctaveEquivalent(180, 0), 0);
    EXPECT_EQ(NearestOctaveEquivalent(0, 26), 26);
    EXPECT_EQ(NearestOctaveEquivalent(180, 45), 153); // 27 below, 27 above: the lower one
    const int16_t six[6] = {18, 34, 49, 0, 0, 0};
    EXPECT_EQ(NearestPitchIndex(196, six), 1);
    EXPECT_EQ(NearestPitchIndex(212, six), 2);
    EXPECT_EQ(NearestPitchIndex(26, six), 0);          // 8 from both C and E: the first
}

TEST(IntervalArithmetic, EnharmonicRelations)
{
    EXPECT_TRUE(HaveSameSemitoneClass(19, 25 + 108));   // C sharp, D flat
    EXPECT_FALSE(HaveSameSemitoneClass(18, 25));
    EXPECT_TRUE(IsEnharmonicEqual(181, 187));
    EXPECT_FALSE(IsEnharmonicEqual(181, 187 + 54));
    EXPECT_TRUE(IsSamePitchClass(18, 180));
    EXPECT_FALSE(IsSamePitchClass(19, 25));
    EXPECT_EQ(AlignEnharmonicOctave(25, 181), 187);     // D flat beside C sharp 4
    EXPECT_EQ(AlignEnharmonicOctave(26, 181), 181);
    EXPECT_EQ(AlignEnharmonicOctave(0, 181), 0);
    EXPECT_EQ(AlignEnharmonicOctave(50, 164), 158);     // G sharp spelled for A flat: one octave lower
    EXPECT_EQ(AlignEnharmonicOctave(2, 158), 164);      // and back
}

TEST(IntervalArithmetic, ListQueries)
{
    const uint16_t cMajor7[] = {180, 196, 211, 227, 0};
    EXPECT_TRUE(HasIntervalFromFirst(cMajor7, 31));
    EXPECT_FALSE(HasIntervalFromFirst(cMajor7, 15));
    EXPECT_TRUE(HasPitchClassInList(49, cMajor7));
    EXPECT_FALSE(HasPitchClassInList(50, cMajor7));
    EXPECT_TRUE(ChordHasDegree(cMajor7, 3));
    EXPECT_TRUE(ChordHasDegree(cMajor7, 5));
    EXPECT_TRUE(ChordHasDegree(cMajor7, 7));
    EXPECT_FALSE(ChordHasDegree(cMajor7, 2));
    const uint16_t wide[] = {180, 250, 0};              // E two octaves up is still the third
    EXPECT_TRUE(ChordHasDegree(wide, 3));

    EXPECT_TRUE(OutlinesTriad(180, 196, 211));
    EXPECT_TRUE(OutlinesTriad(211, 180, 196));
    EXPECT_TRUE(OutlinesTriad(196, 211, 234));          // first inversion
    EXPECT_TRUE(OutlinesTriad(180, 180, 196));
    EXPECT_FALSE(OutlinesTriad(180, 188, 196));         // three steps
    EXPECT_FALSE(OutlinesTriad(180, 203, 226));         // stacked fourths
}
