#pragma once
// The dissonance family: the checks of the dissonance rule word and the
// figure tests (suspension, appoggiatura, cambiata ...) that let a
// dissonance pass. The checks mark and report faults; the figure tests only
// answer, writing the code that explains a failure for their caller.

#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/rules/RuleTerms.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace CantavoCore {

class Staff;
class StaffItem;

// Bits of the evaluation mark word the dissonance checks set.
constexpr uint32_t kDissonanceMark = 1u << 31;
constexpr uint32_t kDissonanceMotionMark = 1u << 5;
constexpr uint32_t kDissonanceResolutionMark = 1u << 4;

// The checks, one per rule bit (word 4 bits 3, 4, 5, 6, 14, 16, 19, 20 and 21).
void CheckNoDissonance(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckLeapToDissonance(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSimultaneousDissonance(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckAccentedDissonance(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckStepResolution(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckSeventhResolution(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckOnlyEssentialDissonance(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckUpperNeighbour(Analyzer& analyzer, AnalyzerSlice& slice);
void CheckResolutionByOtherVoice(Analyzer& analyzer, AnalyzerSlice& slice);

// The family's entries for the analyzer's rule table.
std::vector<RuleEntry> DissonanceRuleChecks();

// Marks the voice's note (when its staff may be edited) and reports the code
// there, or, for a voice on an edit-locked staff, at the note the slice's
// errors go to. Repair and silent mode mark only.
void ReportDissonanceAtVoice(Analyzer& analyzer, const AnalyzerSlice& slice, int voice, uint32_t code,
                             uint32_t markBit);
// The same with the mark on another note, the target (when `markTarget`);
// the reported note is marked only when the target was not.
void ReportDissonanceWithTarget(Analyzer& analyzer, const AnalyzerSlice& slice, int voice, StaffItem* target,
                                bool markTarget, uint32_t code, uint32_t markBit);

// A leap from a rapid chord tone: the note before is rapid, no non-chord
// tone, and the pitch lies less than 14 codes from the pitch two before.
bool LeapsFromRapidChordTone(const Analyzer& analyzer, const SliceVoice& record);

// The figure tests. Each builds the slices it needs in buffers of its own
// and leaves the analyzer's slices, search ticks and guess state as it found
// them. A code variable is written only by a step that names a code.
class DissonanceFigures {
public:
    explicit DissonanceFigures(Analyzer& analyzer) : analyzer(analyzer) {}

    // Resolution kinds of ClassifyDissonanceResolution.
    enum Resolution {
        kIntoNonChordDissonance = 0,
        kResolved = 1,
        kImperfect = 2,
        kNineToEight = 3,
        kSevenToEight = 4,
        kFourToFive = 5,
        kTwoToOne = 6
    };

    bool StaysDissonantWhileHeld(const AnalyzerSlice& slice, int voice);
    bool ReachesImperfectConsonance(const AnalyzerSlice& slice, int voice);
    int ClassifyDissonanceResolution(const AnalyzerSlice& slice, int voice, int other);
    int ClassifyNextConsonance(const AnalyzerSlice& slice, int voice);
    bool IsAcceptableResolution(Staff* staff, StaffItem* note);
    bool IsConsonantFourthFigure(const AnalyzerSlice& slice, int voice);
    bool CheckSuspension(const AnalyzerSlice& slice, int voice, StaffItem* other, uint32_t* code);
    bool AccompaniesSuspension(const AnalyzerSlice& slice, int voice, uint32_t* code);
    bool CheckAppoggiatura(const AnalyzerSlice& slice, int voice, uint32_t* code);
    bool IsCambiataFigure(const AnalyzerSlice& slice, int voice);
    bool IsDoubleAuxiliaryFigure(const AnalyzerSlice& slice, int voice);
    // Whether an allowed dissonance resolving by this kind passes the
    // resolve-to-imperfect rule; a failure writes its code.
    static bool ResolutionKindPasses(int kind, uint32_t exceptions, uint32_t* code);
    // The indirect resolution of a fourth over the bass: the chord-tone
    // fourth moves to a chord tone while another voice takes the third
    // above the bass. `next` is the slice at the voice's next note.
    bool IsIndirectFourthResolution(const AnalyzerSlice& slice, int voice, int bassPitch, const AnalyzerSlice& next);

private:
    // The slice where the note begins; with the chord of its moment when
    // asked (a chord is needed wherever the chord-tone flag is read).
    int SliceWhereNoteBegins(StaffItem* note, AnalyzerSlice* slice, bool withChord);
    // Each following slice from the tick while the note sounds; true at the
    // first one holding a third or sixth.
    bool ThirdOrSixthWhileSounding(Song* song, uint32_t tick, StaffItem* note);
    bool IsShortFigure(const AnalyzerSlice& slice, int voice);
    // The slice where the note begins lent and let go: what lending it
    // writes into the notes, without a question asked of it.
    void LendSliceAt(Staff* staff, StaffItem* note);

    Analyzer& analyzer;
    // Where a lent slice is built when the walk keeps none at its moment:
    // read only within the test that asked for it.
    std::optional<AnalyzerSlice> scratch;
};

} // namespace CantavoCore
