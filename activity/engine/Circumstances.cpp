/*
 * Converts condition codes to a mask and bit number and back, names them, and tests two state
 * words against a set of four masks. CircumstanceCodeToMaskAndBit holds the numbering that naming,
 * adding and removing go through; CircumstanceCodeFor spells out the same numbering in reverse, so
 * the two must change together. A condition is built by adding codes to the caller's array of
 * masks, which CircumstancesSatisfy then compares with C3 and C4. Nothing is kept between calls.
 */
#include "activity/engine/Circumstances.h"

namespace CantavoCore {

namespace {

// The word of each bit; a name is "kC3"/"kC4" or "kNotC3"/"kNotC4" and the word.
constexpr const char* kStateWords[31] = {
    "NoLevelChosenYet", "PresentingExample", "DisplayingScore", "ShowingAnswer",
    "WaitingForClick", "RecordingRealTimeInput", "DoingTimedExercise", "ThisIsARetry",
    "LevelPassed", "ScoreIsZero", "NextScoreCouldPassLevel", "PerfectScoreForProblem",
    "PerfectScoreForLastFive", "PerfectScoreForLevel", "ImprovedExampleScore", "OnlyOneErrorInProblem",
    "MostlyWrongForProblem", "MostlyRightForProblem", "MostlyWrongForLastFive", "MostlyRightForLastFive",
    "OnlyErrorsWereDuration", "StudentEnteredNothing", "SequentialListFinished", "RequestingPastLastExample",
    "SubactivityJustAdvanced", "ExampleWasPreviouslyAttempted", "IsFirstQuestion", "SubactivityJustRetreated",
    "InPracticeMode", "ReachedLayerLimit", "RequestedChordIsAnAug6",
};

// The position in the list is the bit number of the matching kC4 constant, so a word moved here
// gives its code another bit's name.
constexpr const char* kAnswerWords[32] = {
    "AnswerHasNoError", "AnswerIsIncomplete", "CorrectButForEnharmonic", "CorrectButForOctave",
    "CorrectButForRhythm", "CorrectButForPitch", "CorrectButForDirection", "CorrectButForStartNote",
    "StartNoteIsCorrect", "WantedUpGotDown", "WantedDownGotUp", "WantedMinorGotMajor",
    "WantedMajorGotMinor", "WantedPerfectGotAugOrDim", "WantedAugOrDimGotPerfect", "BarlineErrorFound",
    "WrongAccidental", "DurationErrorsFound", "StartTimeErrorsFound", "ChordCorrectButForType",
    "ChordCorrectButForRoot", "ChordCorrectButForInversion", "CorrectButForKeySig", "KeySignatureWrong",
    "PitchErrorsFound", "TimeWithinMargin", "TimeWithinDoubleMargin", "TimeBeyondDoubleMargin",
    "PointsSubtractedForRehearing", "AnyCounterpointError", "ParallelOrDirectFound", "DissonanceErrorFound",
};

} // namespace

bool CircumstanceCodeToMaskAndBit(int code, int* mask, int* bit)
{
    if (code < 1 || code > kLastCircumstanceCode)
        return false;
    int m = 0;
    int b = 0;
    // Codes run in pairs, required form first, and both ranges start on an odd number, so odd
    // means required in each. Code 5 gives C3 bit 2, required; code 64 gives (64 - 63) / 2 = C4
    // bit 0, excluded.
    if (code < kFirstC4Code) {
        b = (code - 1) / 2;
        m = code % 2 ? kRequiredStateMask : kExcludedStateMask;
    } else {
        b = (code - kFirstC4Code) / 2;
        m = code % 2 ? kRequiredAnswerMask : kExcludedAnswerMask;
    }
    if (mask)
        *mask = m;
    if (bit)
        *bit = b;
    return true;
}

int CircumstanceCodeFor(int mask, int bit)
{
    if (bit < 0 || bit > 31)
        return 0;
    switch (mask) {
    case kRequiredStateMask:
        // Bit 31 has to be refused for C3: 2 * 31 + 1 is 63, which is already the first C4 code.
        return bit < 31 ? 2 * bit + 1 : 0;
    case kExcludedStateMask:
        return bit < 31 ? 2 * bit + 2 : 0;
    case kRequiredAnswerMask:
        return kFirstC4Code + 2 * bit;
    case kExcludedAnswerMask:
        return kFirstC4Code + 1 + 2 * bit;
    default:
        return 0;
    }
}

std::string CircumstanceCodeName(int code)
{
    if (code == kNoCircumstance)
        return "No circumstance";
    int mask = 0;
    int bit = 0;
    if (!CircumstanceCodeToMaskAndBit(code, &mask, &bit))
        return {};
    const bool excluded = mask == kExcludedStateMask || mask == kExcludedAnswerMask;
    const bool state = mask == kRequiredStateMask || mask == kExcludedStateMask;
    std::string name = excluded ? "kNot" : "k";
    name += state ? "C3" : "C4";
    name += state ? kStateWords[bit] : kAnswerWords[bit];
    return name;
}

// Builds and compares the name of every code in turn, so the spelling rules live in
// CircumstanceCodeName alone. An empty name gives -1, since no code from 0 to 126 has one.
int CircumstanceCodeFromName(const std::string& name)
{
    for (int code = kNoCircumstance; code <= kLastCircumstanceCode; ++code)
        if (CircumstanceCodeName(code) == name)
            return code;
    return -1;
}

void AddCircumstanceCode(uint32_t masks[4], int code)
{
    int mask = 0;
    int bit = 0;
    if (masks && CircumstanceCodeToMaskAndBit(code, &mask, &bit))
        masks[mask] |= 1u << bit;
}

void RemoveCircumstanceCode(uint32_t masks[4], int code)
{
    int mask = 0;
    int bit = 0;
    if (masks && CircumstanceCodeToMaskAndBit(code, &mask, &bit))
        masks[mask] &= ~(1u << bit);
}

// Four zero masks are satisfied by any state. A bit that is both required and excluded can never
// be satisfied. Unlike the add and remove functions, this one needs a non-null array.
bool CircumstancesSatisfy(const uint32_t masks[4], uint32_t c3, uint32_t c4)
{
    return (c3 & masks[kRequiredStateMask]) == masks[kRequiredStateMask] && !(c3 & masks[kExcludedStateMask])
        && (c4 & masks[kRequiredAnswerMask]) == masks[kRequiredAnswerMask] && !(c4 & masks[kExcludedAnswerMask]);
}

} // namespace CantavoCore
