#pragma once
// The harmonic family: each sonority judged by the harmonic rule word w6
// and its exception word w7. The intervals at the beginning and the end,
// empty fifths, doubling, pitch-class counts and the leading tone live in
// HarmonicChecks.cpp; cross relations, accented harmonies, the written
// chord symbols, the mode and the pace of chord changes in
// HarmonicRelations.cpp.

#include "core/music/KeyDefinition.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/rules/RuleTerms.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace CantavoCore {

class StaffItem;

// One entry per w6 bit that has a check.
std::vector<RuleEntry> HarmonicRuleChecks();

// Evaluation mark of a measure with too few chord changes; the only mark
// the family leaves.
constexpr uint32_t kChordChangeMark = 1u << 30;

namespace Harmonic {

// w6, bits 0 to 10 and 18.
void CheckPerfectAtTerminals(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckFifthBelowCantusFirmus(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckEmptyFifths(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckThirdInClosing(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckFifthOrFourthPresent(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckDoubling(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckDoubledMajorThird(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckPitchClassCount(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckDoubledLeadingTone(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckLeadingToneResolution(Analyzer& analyzer, AnalyzerSlice& slice);

// w6, bits 11 to 17.
void CheckCrossRelation(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckTritoneCrossRelation(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckAccentedHarmonies(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSpecifiedHarmony(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckRemainInMode(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckChordChanges(Analyzer& analyzer, AnalyzerSlice& slice);

// Shared by the checks of both files.
// The record with the lowest pitch, the first of equals; -1 for none.
inline int BassRecord(const AnalyzerSlice& slice)
{
    int bass = -1;
    int lowest = 0;
    for (int i = 0; i < kSliceVoiceCount; ++i) {
        const int p = slice.voices[i].pitch;
        if (p != 0 && (bass < 0 || p < lowest)) {
            bass = i;
            lowest = p;
        }
    }
    return bass;
}
// The interval code from the bass up to the pitch brought within an octave
// above it; 0 when either is missing. Inline: the sonority checks ask it
// of every record of every slice.
inline int CodeAboveBass(int bass, int pitch)
{
    if (bass <= 0 || pitch <= 0)
        return 0;
    // Whole octaves off at once, leaving the pitch at most an octave above.
    const int apart = pitch - bass;
    if (apart > kPitchCodesPerOctave)
        pitch -= (apart - 1) / kPitchCodesPerOctave * kPitchCodesPerOctave;
    return std::max(0, PlainIntervalCode(bass, pitch));
}
// Whether some record sounds the pitch class.
bool SoundsClass(const AnalyzerSlice& slice, int pitchClass);
// Reports the code at the note when the analyzer reports.
void ReportAt(Analyzer& analyzer, StaffItem* note, int code);
// At the voice's note, or at the note the slice's errors go to when the
// voice has none or its staff is edit-locked.
void ReportAtVoice(Analyzer& analyzer, const AnalyzerSlice& slice, int voice, int code);
void ReportAtSoundingNote(Analyzer& analyzer, const AnalyzerSlice& slice, int code);
// The slice row being checked: in the end pass the last slice's row.
const SliceChordInfo* CurrentRow(const Analyzer& analyzer);
// The pitch class of entry i of the piece's scale degrees; 0 when none.
int DegreeClass(const Analyzer& analyzer, int i);
// The key in force at the first record's note; C major without one.
KeyDefinition KeyOfFirstRecord(const AnalyzerSlice& slice);

} // namespace Harmonic
} // namespace CantavoCore
