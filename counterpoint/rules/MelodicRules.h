#pragma once
// The melodic rule family: each voice judged as a line of its own, by the
// melodic rule word w0 and its exception word w1. Leaps and the range live
// in MelodicLeapRules.cpp; compensation, chromatic motion, outlines and
// repetition in MelodicLineRules.cpp.

#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/analyzer/IntervalTable.h"
#include "counterpoint/rules/RuleTerms.h"

#include <span>
#include <vector>

namespace CantavoCore {

// One entry per w0 bit that has a check.
std::vector<RuleEntry> MelodicRuleChecks();

// The range rule over one staff (w0 bits 15 to 17), edit-locked staves too.
void CheckVoiceRange(Analyzer& analyzer, Staff* staff);

namespace Melodic {

void CheckLeapsBeyondFifth(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckLeapsBeyondOctave(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckOctaveLeapFrame(Analyzer& analyzer, AnalyzerSlice& slice);
// w0 bit 3: successive leaps, or with w1 bit 7 those in one direction only.
void CheckSuccessiveLeapRule(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSuccessiveLeaps(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSameDirectionLeaps(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSuccessiveLeapCount(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckLeapOrder(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckLeapFromAccent(Analyzer& analyzer, AnalyzerSlice& slice);

void CheckFifthCompensation(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSixthCompensation(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckChromaticMotion(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckOutlinedTritone(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckRepeatedPitch(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckPitchPairs(Analyzer& analyzer, AnalyzerSlice& slice);

// Shared by the checks of both files.
// The interval code of two pitches without its 500; 0 when one is missing.
inline int IntervalCode(int a, int b)
{
    if (a <= 0 || b <= 0)
        return 0;
    const int code = PlainIntervalCode(a, b);
    return code > 0 ? code : 0;
}
inline bool IsLeap(int code) { return code >= 16; }
// The records a check walks: to the judged slice's last sounding one.
inline std::span<SliceVoice> RecordsToWalk(const Analyzer& analyzer, AnalyzerSlice& slice)
{
    return {slice.voices, static_cast<size_t>(analyzer.RecordEnd(&slice))};
}
bool IsLocked(const SliceVoice& voice);
// The note lasts at least one beat (a species' beat under a species); a
// missing note counts as long when `missingIsLong`.
bool LastsABeat(const Analyzer& analyzer, StaffItem* note, bool missingIsLong = true);
// Sets the evaluation mark bit on the note, then reports the code there, or
// at `reportAt` when given, when the analyzer reports. A leap's mark stays
// on the note it leaves (the staff draws it to the next note); its report
// goes to the note that completes the faulty motion.
void MarkAndReport(Analyzer& analyzer, StaffItem* note, int markBit, int code, StaffItem* reportAt = nullptr);
KeyDefinition KeyAt(const StaffItem* item);

} // namespace Melodic
} // namespace CantavoCore
