#pragma once
// The independence family: how the voices move against each other, by the
// independence rule word w8 and its exception word w9. Parallel motion
// between adjacent notes lives in IndependenceParallels.cpp; direct motion,
// leaps, overlapping, crossing and unisons in IndependenceMotion.cpp;
// parallels across beats and accents in IndependenceAccents.cpp.

#include "counterpoint/analyzer/Analyzer.h"

#include <vector>

namespace CantavoCore {

// One entry per w8 bit that has a check.
std::vector<RuleEntry> IndependenceRuleChecks();

namespace Independence {

void CheckParallelFifths(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckParallelOctaves(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckParallelFourths(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckParallelThirdsTritone(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSuccessiveSameIntervals(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSuccessivePerfectIntervals(Analyzer& analyzer, AnalyzerSlice& slice);

void CheckDirectFifths(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckDirectOctaves(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckLeapsToPerfectInterval(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSimilarLargeLeaps(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSimilarSecondToThird(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckOverlappingVoices(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckCrossingVoices(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckUnisons(Analyzer& analyzer, AnalyzerSlice& slice);

void CheckParallelsToNextAccent(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckParallelsOnAdjacentAccents(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckParallelsAfterAdjacentAccents(Analyzer& analyzer, AnalyzerSlice& slice);

} // namespace Independence
} // namespace CantavoCore
