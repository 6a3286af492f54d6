#pragma once
// The circumstance bits of the activity's two words: C3, the activity's
// state, and C4, the state of the answer. Bit n has the value 2 to the n.
// A feedback message states its conditions as condition codes: each bit has
// a required form (kC3..., kC4...) and an excluded form (kNotC3...,
// kNotC4...), numbered together 1 to 126; 0 is the empty condition.

#include <cstdint>
#include <string>

namespace CantavoCore {

constexpr uint32_t kC3NoLevelChosenYet = 1u << 0;
constexpr uint32_t kC3PresentingExample = 1u << 1;
constexpr uint32_t kC3DisplayingScore = 1u << 2;
constexpr uint32_t kC3ShowingAnswer = 1u << 3;
constexpr uint32_t kC3WaitingForClick = 1u << 4;
constexpr uint32_t kC3RecordingRealTimeInput = 1u << 5;
constexpr uint32_t kC3DoingTimedExercise = 1u << 6;
constexpr uint32_t kC3ThisIsARetry = 1u << 7;
constexpr uint32_t kC3LevelPassed = 1u << 8;
constexpr uint32_t kC3ScoreIsZero = 1u << 9;
constexpr uint32_t kC3NextScoreCouldPassLevel = 1u << 10;
constexpr uint32_t kC3PerfectScoreForProblem = 1u << 11;
constexpr uint32_t kC3PerfectScoreForLastFive = 1u << 12;
constexpr uint32_t kC3PerfectScoreForLevel = 1u << 13;
constexpr uint32_t kC3ImprovedExampleScore = 1u << 14;
constexpr uint32_t kC3OnlyOneErrorInProblem = 1u << 15;
constexpr uint32_t kC3MostlyWrongForProblem = 1u << 16;
constexpr uint32_t kC3MostlyRightForProblem = 1u << 17;
constexpr uint32_t kC3MostlyWrongForLastFive = 1u << 18;
constexpr uint32_t kC3MostlyRightForLastFive = 1u << 19;
constexpr uint32_t kC3OnlyErrorsWereDuration = 1u << 20;
constexpr uint32_t kC3StudentEnteredNothing = 1u << 21;
constexpr uint32_t kC3SequentialListFinished = 1u << 22;
constexpr uint32_t kC3RequestingPastLastExample = 1u << 23;
constexpr uint32_t kC3SubactivityJustAdvanced = 1u << 24;
constexpr uint32_t kC3ExampleWasPreviouslyAttempted = 1u << 25;
constexpr uint32_t kC3IsFirstQuestion = 1u << 26;
constexpr uint32_t kC3SubactivityJustRetreated = 1u << 27;
constexpr uint32_t kC3InPracticeMode = 1u << 28;
constexpr uint32_t kC3ReachedLayerLimit = 1u << 29;
constexpr uint32_t kC3RequestedChordIsAnAug6 = 1u << 30;
// C3 bit 31 has no name and is never set.

constexpr uint32_t kC4AnswerHasNoError = 1u << 0;
constexpr uint32_t kC4AnswerIsIncomplete = 1u << 1;
constexpr uint32_t kC4CorrectButForEnharmonic = 1u << 2;
constexpr uint32_t kC4CorrectButForOctave = 1u << 3;
constexpr uint32_t kC4CorrectButForRhythm = 1u << 4;
constexpr uint32_t kC4CorrectButForPitch = 1u << 5;
constexpr uint32_t kC4CorrectButForDirection = 1u << 6;
constexpr uint32_t kC4CorrectButForStartNote = 1u << 7;
constexpr uint32_t kC4StartNoteIsCorrect = 1u << 8;
constexpr uint32_t kC4WantedUpGotDown = 1u << 9;
constexpr uint32_t kC4WantedDownGotUp = 1u << 10;
constexpr uint32_t kC4WantedMinorGotMajor = 1u << 11;
constexpr uint32_t kC4WantedMajorGotMinor = 1u << 12;
constexpr uint32_t kC4WantedPerfectGotAugOrDim = 1u << 13;
constexpr uint32_t kC4WantedAugOrDimGotPerfect = 1u << 14;
constexpr uint32_t kC4BarlineErrorFound = 1u << 15;
constexpr uint32_t kC4WrongAccidental = 1u << 16;
constexpr uint32_t kC4DurationErrorsFound = 1u << 17;
constexpr uint32_t kC4StartTimeErrorsFound = 1u << 18;
constexpr uint32_t kC4ChordCorrectButForType = 1u << 19;
constexpr uint32_t kC4ChordCorrectButForRoot = 1u << 20;
constexpr uint32_t kC4ChordCorrectButForInversion = 1u << 21;
constexpr uint32_t kC4CorrectButForKeySig = 1u << 22;
constexpr uint32_t kC4KeySignatureWrong = 1u << 23;
constexpr uint32_t kC4PitchErrorsFound = 1u << 24;
constexpr uint32_t kC4TimeWithinMargin = 1u << 25;
constexpr uint32_t kC4TimeWithinDoubleMargin = 1u << 26;
constexpr uint32_t kC4TimeBeyondDoubleMargin = 1u << 27;
constexpr uint32_t kC4PointsSubtractedForRehearing = 1u << 28;
constexpr uint32_t kC4AnyCounterpointError = 1u << 29;
constexpr uint32_t kC4ParallelOrDirectFound = 1u << 30;
constexpr uint32_t kC4DissonanceErrorFound = 1u << 31;

// ---- condition codes --------------------------------------------------------
constexpr int kNoCircumstance = 0;
constexpr int kLastCircumstanceCode = 126;
constexpr int kFirstC4Code = 63;

// The four masks of a condition, in their stored order.
enum CircumstanceMask : int {
    kRequiredStateMask = 0, // C3 bits that must be set
    kExcludedStateMask = 1, // C3 bits that must be clear
    kRequiredAnswerMask = 2, // C4 bits that must be set
    kExcludedAnswerMask = 3, // C4 bits that must be clear
};

// The mask and bit number a code names; false for 0 and codes outside 1-126.
bool CircumstanceCodeToMaskAndBit(int code, int* mask, int* bit);
// The code of a bit in a mask; 0 when no code names it (C3 bit 31, a mask
// outside 0-3, a bit outside 0-31).
int CircumstanceCodeFor(int mask, int bit);
// "No circumstance" for 0, the bit's name ("kC3PresentingExample",
// "kNotC4AnswerHasNoError" ...) for 1-126, empty otherwise.
std::string CircumstanceCodeName(int code);
// The code of a name as CircumstanceCodeName gives it; -1 for an unknown name.
int CircumstanceCodeFromName(const std::string& name);
// Sets the code's bit in its mask of `masks`; code 0 and unknown codes add nothing.
void AddCircumstanceCode(uint32_t masks[4], int code);
void RemoveCircumstanceCode(uint32_t masks[4], int code);
// The condition test: every required bit set, no excluded bit set.
bool CircumstancesSatisfy(const uint32_t masks[4], uint32_t c3, uint32_t c4);

} // namespace CantavoCore
