// The circumstance condition codes: names, masks and bits both ways, and the
// condition test.

#include "activity/engine/Circumstances.h"
#include "activity/messages/CircumstanceMessage.h"

#include <gtest/gtest.h>

#include <string>

using namespace CantavoCore;

namespace {

// One row of the expected table. Codes come in pairs that share a bit, the odd one requiring it
// and the even one excluding it. For codes 1 to 62 the bit is (code - 1) / 2 and for 63 to 126 it
// is (code - 63) / 2, rounded down: 61 and 62 both give bit 30, and 126 gives bit 31.
struct CodeRow {
    int code;
    // The name also tells which of the four masks the code belongs to; the test derives the mask
    // from it, so the row does not store one.
    const char* name;
    int bit;
    // The bit as a mask value, written out beside its number so that the test can check one
    // against the other.
    uint32_t value;
};

// The two tables of bit names, required and excluded forms, as the
// conditions are written by activity authors.
const CodeRow kCodes[] = {
        {1, "kC3NoLevelChosenYet", 0, 0x1u},
        {2, "kNotC3NoLevelChosenYet", 0, 0x1u},
        {3, "kC3PresentingExample", 1, 0x2u},
        {4, "kNotC3PresentingExample", 1, 0x2u},
        {5, "kC3DisplayingScore", 2, 0x4u},
        {6, "kNotC3DisplayingScore", 2, 0x4u},
        {7, "kC3ShowingAnswer", 3, 0x8u},
        {8, "kNotC3ShowingAnswer", 3, 0x8u},
        {9, "kC3WaitingForClick", 4, 0x10u},
        {10, "kNotC3WaitingForClick", 4, 0x10u},
        {11, "kC3RecordingRealTimeInput", 5, 0x20u},
        {12, "kNotC3RecordingRealTimeInput", 5, 0x20u},
        {13, "kC3DoingTimedExercise", 6, 0x40u},
        {14, "kNotC3DoingTimedExercise", 6, 0x40u},
        {15, "kC3ThisIsARetry", 7, 0x80u},
        {16, "kNotC3ThisIsARetry", 7, 0x80u},
        {17, "kC3LevelPassed", 8, 0x100u},
        {18, "kNotC3LevelPassed", 8, 0x100u},
        {19, "kC3ScoreIsZero", 9, 0x200u},
        {20, "kNotC3ScoreIsZero", 9, 0x200u},
        {21, "kC3NextScoreCouldPassLevel", 10, 0x400u},
        {22, "kNotC3NextScoreCouldPassLevel", 10, 0x400u},
        {23, "kC3PerfectScoreForProblem", 11, 0x800u},
        {24, "kNotC3PerfectScoreForProblem", 11, 0x800u},
        {25, "kC3PerfectScoreForLastFive", 12, 0x1000u},
        {26, "kNotC3PerfectScoreForLastFive", 12, 0x1000u},
        {27, "kC3PerfectScoreForLevel", 13, 0x2000u},
        {28, "kNotC3PerfectScoreForLevel", 13, 0x2000u},
        {29, "kC3ImprovedExampleScore", 14, 0x4000u},
        {30, "kNotC3ImprovedExampleScore", 14, 0x4000u},
        {31, "kC3OnlyOneErrorInProblem", 15, 0x8000u},
        {32, "kNotC3OnlyOneErrorInProblem", 15, 0x8000u},
        {33, "kC3MostlyWrongForProblem", 16, 0x10000u},
        {34, "kNotC3MostlyWrongForProblem", 16, 0x10000u},
        {35, "kC3MostlyRightForProblem", 17, 0x20000u},
        {36, "kNotC3MostlyRightForProblem", 17, 0x20000u},
        {37, "kC3MostlyWrongForLastFive", 18, 0x40000u},
        {38, "kNotC3MostlyWrongForLastFive", 18, 0x40000u},
        {39, "kC3MostlyRightForLastFive", 19, 0x80000u},
        {40, "kNotC3MostlyRightForLastFive", 19, 0x80000u},
        {41, "kC3OnlyErrorsWereDuration", 20, 0x100000u},
        {42, "kNotC3OnlyErrorsWereDuration", 20, 0x100000u},
        {43, "kC3StudentEnteredNothing", 21, 0x200000u},
        {44, "kNotC3StudentEnteredNothing", 21, 0x200000u},
        {45, "kC3SequentialListFinished", 22, 0x400000u},
        {46, "kNotC3SequentialListFinished", 22, 0x400000u},
        {47, "kC3RequestingPastLastExample", 23, 0x800000u},
        {48, "kNotC3RequestingPastLastExample", 23, 0x800000u},
        {49, "kC3SubactivityJustAdvanced", 24, 0x1000000u},
        {50, "kNotC3SubactivityJustAdvanced", 24, 0x1000000u},
        {51, "kC3ExampleWasPreviouslyAttempted", 25, 0x2000000u},
        {52, "kNotC3ExampleWasPreviouslyAttempted", 25, 0x2000000u},
        {53, "kC3IsFirstQuestion", 26, 0x4000000u},
        {54, "kNotC3IsFirstQuestion", 26, 0x4000000u},
        {55, "kC3SubactivityJustRetreated", 27, 0x8000000u},
        {56, "kNotC3SubactivityJustRetreated", 27, 0x8000000u},
        {57, "kC3InPracticeMode", 28, 0x10000000u},
        {58, "kNotC3InPracticeMode", 28, 0x10000000u},
        {59, "kC3ReachedLayerLimit", 29, 0x20000000u},
        {60, "kNotC3ReachedLayerLimit", 29, 0x20000000u},
        {61, "kC3RequestedChordIsAnAug6", 30, 0x40000000u},
        {62, "kNotC3RequestedChordIsAnAug6", 30, 0x40000000u},
        {63, "kC4AnswerHasNoError", 0, 0x1u},
        {64, "kNotC4AnswerHasNoError", 0, 0x1u},
        {65, "kC4AnswerIsIncomplete", 1, 0x2u},
        {66, "kNotC4AnswerIsIncomplete", 1, 0x2u},
        {67, "kC4CorrectButForEnharmonic", 2, 0x4u},
        {68, "kNotC4CorrectButForEnharmonic", 2, 0x4u},
        {69, "kC4CorrectButForOctave", 3, 0x8u},
        {70, "kNotC4CorrectButForOctave", 3, 0x8u},
        {71, "kC4CorrectButForRhythm", 4, 0x10u},
        {72, "kNotC4CorrectButForRhythm", 4, 0x10u},
        {73, "kC4CorrectButForPitch", 5, 0x20u},
        {74, "kNotC4CorrectButForPitch", 5, 0x20u},
        {75, "kC4CorrectButForDirection", 6, 0x40u},
        {76, "kNotC4CorrectButForDirection", 6, 0x40u},
        {77, "kC4CorrectButForStartNote", 7, 0x80u},
        {78, "kNotC4CorrectButForStartNote", 7, 0x80u},
        {79, "kC4StartNoteIsCorrect", 8, 0x100u},
        {80, "kNotC4StartNoteIsCorrect", 8, 0x100u},
        {81, "kC4WantedUpGotDown", 9, 0x200u},
        {82, "kNotC4WantedUpGotDown", 9, 0x200u},
        {83, "kC4WantedDownGotUp", 10, 0x400u},
        {84, "kNotC4WantedDownGotUp", 10, 0x400u},
        {85, "kC4WantedMinorGotMajor", 11, 0x800u},
        {86, "kNotC4WantedMinorGotMajor", 11, 0x800u},
        {87, "kC4WantedMajorGotMinor", 12, 0x1000u},
        {88, "kNotC4WantedMajorGotMinor", 12, 0x1000u},
        {89, "kC4WantedPerfectGotAugOrDim", 13, 0x2000u},
        {90, "kNotC4WantedPerfectGotAugOrDim", 13, 0x2000u},
        {91, "kC4WantedAugOrDimGotPerfect", 14, 0x4000u},
        {92, "kNotC4WantedAugOrDimGotPerfect", 14, 0x4000u},
        {93, "kC4BarlineErrorFound", 15, 0x8000u},
        {94, "kNotC4BarlineErrorFound", 15, 0x8000u},
        {95, "kC4WrongAccidental", 16, 0x10000u},
        {96, "kNotC4WrongAccidental", 16, 0x10000u},
        {97, "kC4DurationErrorsFound", 17, 0x20000u},
        {98, "kNotC4DurationErrorsFound", 17, 0x20000u},
        {99, "kC4StartTimeErrorsFound", 18, 0x40000u},
        {100, "kNotC4StartTimeErrorsFound", 18, 0x40000u},
        {101, "kC4ChordCorrectButForType", 19, 0x80000u},
        {102, "kNotC4ChordCorrectButForType", 19, 0x80000u},
        {103, "kC4ChordCorrectButForRoot", 20, 0x100000u},
        {104, "kNotC4ChordCorrectButForRoot", 20, 0x100000u},
        {105, "kC4ChordCorrectButForInversion", 21, 0x200000u},
        {106, "kNotC4ChordCorrectButForInversion", 21, 0x200000u},
        {107, "kC4CorrectButForKeySig", 22, 0x400000u},
        {108, "kNotC4CorrectButForKeySig", 22, 0x400000u},
        {109, "kC4KeySignatureWrong", 23, 0x800000u},
        {110, "kNotC4KeySignatureWrong", 23, 0x800000u},
        {111, "kC4PitchErrorsFound", 24, 0x1000000u},
        {112, "kNotC4PitchErrorsFound", 24, 0x1000000u},
        {113, "kC4TimeWithinMargin", 25, 0x2000000u},
        {114, "kNotC4TimeWithinMargin", 25, 0x2000000u},
        {115, "kC4TimeWithinDoubleMargin", 26, 0x4000000u},
        {116, "kNotC4TimeWithinDoubleMargin", 26, 0x4000000u},
        {117, "kC4TimeBeyondDoubleMargin", 27, 0x8000000u},
        {118, "kNotC4TimeBeyondDoubleMargin", 27, 0x8000000u},
        {119, "kC4PointsSubtractedForRehearing", 28, 0x10000000u},
        {120, "kNotC4PointsSubtractedForRehearing", 28, 0x10000000u},
        {121, "kC4AnyCounterpointError", 29, 0x20000000u},
        {122, "kNotC4AnyCounterpointError", 29, 0x20000000u},
        {123, "kC4ParallelOrDirectFound", 30, 0x40000000u},
        {124, "kNotC4ParallelOrDirectFound", 30, 0x40000000u},
        {125, "kC4DissonanceErrorFound", 31, 0x80000000u},
        {126, "kNotC4DissonanceErrorFound", 31, 0x80000000u},
};

} // namespace

// Takes each row through every conversion: code to name and back, code to mask and bit and back,
// then into a set of masks and out again. A new code needs a row here as well as its place in the
// tested tables.
TEST(CircumstanceCodes, EveryNameGivesItsCodeMaskAndBitAndBack)
{
    // 31 C3 bits and 32 C4 bits with two codes each make 126. The check stops the test when a row
    // is missing, since the loop alone would not notice it.
    ASSERT_EQ(std::size(kCodes), 126u);
    for (const CodeRow& row : kCodes) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CircumstanceCodeName(row.code), row.name);
        EXPECT_EQ(CircumstanceCodeFromName(row.name), row.code);
        // The expected mask comes from the name alone, independent of the code's number. "C4" adds
        // 2 and a leading "kNot" adds 1, so kNotC4WrongAccidental belongs in mask 3 and
        // kC3LevelPassed in mask 0.
        const bool answer = std::string(row.name).find("C4") != std::string::npos;
        // Searching backwards from position 0 can only match at the start, which makes this a
        // prefix test.
        const bool excluded = std::string(row.name).rfind("kNot", 0) == 0;
        const int expectedMask = (answer ? 2 : 0) + (excluded ? 1 : 0);
        // Neither -1 is a valid result, so a call that reports success without filling in both
        // outputs fails the comparisons below.
        int mask = -1;
        int bit = -1;
        ASSERT_TRUE(CircumstanceCodeToMaskAndBit(row.code, &mask, &bit));
        EXPECT_EQ(mask, expectedMask);
        EXPECT_EQ(bit, row.bit);
        EXPECT_EQ(1u << bit, row.value);
        // The way back must give this very code and not its partner, which has the same bit in the
        // neighbouring mask.
        EXPECT_EQ(CircumstanceCodeFor(mask, bit), row.code);
        uint32_t masks[4] = {};
        AddCircumstanceCode(masks, row.code);
        // Looks at all four masks, so that a bit set in a second mask is caught too.
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(masks[m], m == expectedMask ? row.value : 0u);
        // The mask held nothing but this bit, so removing the code must bring it back to 0.
        RemoveCircumstanceCode(masks, row.code);
        EXPECT_EQ(masks[expectedMask], 0u);
    }
}

// Code 0 stands for having no condition: it has a name, but no mask and no bit. The tests here fix
// what each lookup answers when there is no match, and those answers differ from one function to
// the next.
TEST(CircumstanceCodes, TheEmptyConditionAndCodesOutsideTheTable)
{
    EXPECT_EQ(CircumstanceCodeName(0), "No circumstance");
    EXPECT_EQ(CircumstanceCodeFromName("No circumstance"), 0);
    // An unknown name gives -1, because 0 is already the answer for the empty condition.
    EXPECT_EQ(CircumstanceCodeFromName("kC3Nothing"), -1);
    // The empty condition, the first code past the table, a negative code and a far larger one.
    // Adding such a code leaves the masks alone, so a caller need not filter them beforehand.
    for (int code : {0, 127, -1, 1000}) {
        uint32_t masks[4] = {};
        AddCircumstanceCode(masks, code);
        EXPECT_EQ(masks[0] | masks[1] | masks[2] | masks[3], 0u) << code;
        // Null outputs are passed on purpose: for these codes the function has to return false
        // without writing through them.
        EXPECT_FALSE(CircumstanceCodeToMaskAndBit(code, nullptr, nullptr)) << code;
    }
    // The name is empty past the end of the table, unlike code 0, which has a text of its own.
    EXPECT_TRUE(CircumstanceCodeName(127).empty());
    // No code names C3 bit 31.
    EXPECT_EQ(CircumstanceCodeFor(0, 31), 0);
    EXPECT_EQ(CircumstanceCodeFor(1, 31), 0);
    // Masks are numbered 0 to 3. One past the last gives 0, the same answer as a bit without a
    // code, where the lookup by name would give -1.
    EXPECT_EQ(CircumstanceCodeFor(4, 0), 0);
}

// A condition matches when every required bit is set and no excluded bit is. An empty mask asks
// for nothing, and a bit both required and excluded can never match: set, it breaks the exclusion,
// and clear, it breaks the requirement.
TEST(CircumstanceCodes, TheConditionTest)
{
    struct Case {
        const char* what;
        // In the order the functions use: required C3, excluded C3, required C4, excluded C4.
        uint32_t masks[4];
        // The two words of current circumstances. They are tested apart, so bit 0 set in c3 does
        // not meet a requirement for bit 0 in the C4 mask.
        uint32_t c3, c4;
        bool matches;
    } cases[] = {
        {"all-zero masks match anything", {0, 0, 0, 0}, 0xFFFFFFFFu, 0x12345678u, true},
        {"all-zero masks match nothing set", {0, 0, 0, 0}, 0, 0, true},
        {"required and excluded C3 bit", {kC3LevelPassed, kC3LevelPassed, 0, 0}, kC3LevelPassed, 0, false},
        {"required and excluded C3 bit, clear", {kC3LevelPassed, kC3LevelPassed, 0, 0}, 0, 0, false},
        {"required and excluded C4 bit", {0, 0, kC4AnswerHasNoError, kC4AnswerHasNoError}, 0, kC4AnswerHasNoError, false},
        // Nothing sets kC3NoLevelChosenYet: requiring it never matches, excluding it never restricts.
        {"requires a bit nothing sets", {kC3NoLevelChosenYet, 0, 0, 0}, kC3PresentingExample, 0, false},
        {"excludes a bit nothing sets", {0, kC3NoLevelChosenYet, 0, 0}, kC3PresentingExample, 0, true},
        {"every required bit", {kC3PresentingExample | kC3ThisIsARetry, 0, 0, 0}, kC3PresentingExample, 0, false},
        {"required bits among others", {kC3PresentingExample, 0, kC4DissonanceErrorFound, 0},
         kC3PresentingExample | kC3ScoreIsZero, kC4DissonanceErrorFound | 1u, true},
        {"an excluded C4 bit set", {0, 0, 0, kC4DissonanceErrorFound}, 0, kC4DissonanceErrorFound, false},
        {"C3 bits do not satisfy C4 masks", {0, 0, 1u, 0}, 1u, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CircumstancesSatisfy(c.masks, c.c3, c.c4), c.matches) << c.what;
        // The same case goes through a message record, whose four named fields stand for masks 0
        // to 3 in that order. Both ways of asking must agree, or a message could be shown where
        // its condition codes say otherwise.
        CircumstanceMessage record;
        record.requiredStateMask = c.masks[0];
        record.excludedStateMask = c.masks[1];
        record.requiredAnswerMask = c.masks[2];
        record.excludedAnswerMask = c.masks[3];
        EXPECT_EQ(record.Matches(c.c3, c.c4), c.matches) << c.what;
    }
}

// Adds three codes to one set of masks, as a condition with several parts would, with the results
// written out by hand from the pairing of codes and bits.
TEST(CircumstanceCodes, CodesSetTheirBitInTheirMask)
{
    uint32_t masks[4] = {};
    // The last C3 code pair, the first C4 pair and the very last code. 61 gives (61 - 1) / 2 = bit
    // 30 of mask 0, 63 gives bit 0 of mask 2, and the even 126 gives bit 31 of mask 3.
    AddCircumstanceCode(masks, 61);
    AddCircumstanceCode(masks, 63);
    AddCircumstanceCode(masks, 126);
    EXPECT_EQ(masks[0], 1u << 30);
    // No excluded C3 code was added, so this mask stays 0 between two that changed.
    EXPECT_EQ(masks[1], 0u);
    EXPECT_EQ(masks[2], 1u << 0);
    // The shift has to be unsigned, because bit 31 does not fit a signed 32-bit value.
    EXPECT_EQ(masks[3], 1u << 31);
}
