#pragma once
// The rhythmic rule family: the note values of the voices, by the rhythmic
// rule word w2 and its exception word w3. How passages begin, rapid notes
// and ties live in RhythmicChecks.cpp; the species rhythms of bits 10 to 14
// in RhythmicSpecies.cpp.

#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/rules/RuleTerms.h"

#include <cstdint>
#include <vector>

namespace CantavoCore {

// One entry per w2 bit that has a check.
std::vector<RuleEntry> RhythmicRuleChecks();

namespace Rhythmic {

// Bits of the evaluation mark word.
constexpr uint32_t kOpeningMark = 1u << 19;
constexpr uint32_t kLeapMark = 1u << 20;
constexpr uint32_t kRhythmMark = 1u << 21;
constexpr uint32_t kTieMark = 1u << 22;

// w2 bits 0 to 9 (RhythmicChecks.cpp).
void CheckOpeningNoteLength(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSimultaneousEntries(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckRapidNotesByStep(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckRapidNotesOffbeat(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckOpeningAnapest(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckRapidNotes(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckTieSameOrDouble(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckTieFirstLonger(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckTiedNoteLength(Analyzer& analyzer, AnalyzerSlice& slice);

// w2 bits 10 to 14 (RhythmicSpecies.cpp); the duple checks run the triple
// variant themselves in triple meter.
void CheckFirstSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSecondSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckThirdSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckFourthSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckFifthSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSecondSpeciesRhythmTriple(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckThirdSpeciesRhythmTriple(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckFourthSpeciesRhythmTriple(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckFifthSpeciesRhythmTriple(Analyzer& analyzer, AnalyzerSlice& slice);

// Shared by both files.
bool IsEditable(const SliceVoice& record);
// Marks the mark record's note (when its staff may be edited; -1 marks
// nothing) and reports the code at the target record's note, or for a
// target on an edit-locked staff at the slice's sounding note; repair and
// silent mode only mark.
void MarkAndReport(Analyzer& analyzer, const AnalyzerSlice& slice, int target, int mark, uint32_t code,
                   uint32_t markBit);

} // namespace Rhythmic
} // namespace CantavoCore
