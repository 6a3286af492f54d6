// Accented dissonance: where a note is struck on an accent, a dissonance
// passes only as an allowed suspension, appoggiatura, accented passing or
// neighbour tone, or another figure of the exception word; an allowed one
// must then resolve as asked and last long enough.

#include "counterpoint/rules/DissonanceRules.h"

#include "core/items/StaffItem.h"
#include "core/music/IntervalArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "counterpoint/rules/DissonanceTerms.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace CantavoCore {

using namespace DissonanceTerms;

namespace {

// The code a fault carries before any figure test names one.
uint32_t StartingCode(uint32_t w5)
{
    if ((w5 & kDissonanceAllowSuspension) &&
        !(w5 & (kDissonanceAllowAppoggiatura | kDissonanceAllowAccentedPassingOrNeighbor)))
        return DissonanceError::kAccentedOnlySuspensions;
    if ((w5 & kDissonanceAllowSuspension) && (w5 & kDissonanceAllowAccentedPassingOrNeighbor))
        return DissonanceError::kAccentedSuspensionsAndPassing;
    return 0;
}

// One accented dissonance and what its figures decide.
struct AccentedCase {
    int v = 0;
    int k = 0;       // the voice whose note is to blame
    int partner = -1; // the last voice dissonant with k (0 for none); -1 until a figure asks
    StaffItem* target = nullptr;
    uint32_t code = 0;
    int bass = kBassCeiling;
    // The slice at k's next note, when a figure first asks for it: the one
    // the walk keeps there, lent in place, or one built here.
    const AnalyzerSlice* next = nullptr;
};

class AccentedDissonance {
public:
    AccentedDissonance(Analyzer& analyzer, AnalyzerSlice& slice)
        : analyzer(analyzer), slice(slice), figures(analyzer), w4(analyzer.Word(Analyzer::kDissonanceRules)),
          w5(analyzer.Word(Analyzer::kDissonanceExceptions))
    {
    }

    void Run()
    {
        const int bass = LowestPitch(slice, kBassCeiling);
        for (int v = 0; v < kSliceVoiceCount; ++v) {
            const SliceVoice& record = slice.voices[v];
            if (record.pitch == 0 || record.pitch == suspensionPitches[0] || record.pitch == suspensionPitches[1])
                continue;
            StaffItem* culprit = nullptr;
            if (!record.item || !analyzer.ClassifyDissonance(&slice, v, &culprit, nullptr))
                continue;
            AccentedCase c;
            c.v = v;
            c.bass = bass;
            c.code = StartingCode(w5);
            if (!record.IsAttacked())
                lastHeld = record.item;
            c.target = culprit ? culprit : record.item;
            c.k = culprit ? RecordOfNote(slice, culprit) : v;
            if (c.k < 0)
                c.k = v;

            bool accepted = Accepts(c);
            if (accepted)
                accepted = ResolvesAndLasts(c);
            if (!accepted)
                Report(c);
        }
    }

private:
    // Steps of the figures, in their order; true when one accepts.
    bool Accepts(AccentedCase& c)
    {
        const SliceVoice& record = slice.voices[c.v];
        if (w5 & kDissonanceAllowSuspension) {
            if (record.IsAttacked() && record.pitchBefore != record.pitch) {
                if (figures.AccompaniesSuspension(slice, c.v, &c.code))
                    return true;
            } else {
                StaffItem* against = slice.voices[Partner(c)].item;
                if (figures.CheckSuspension(slice, c.v, against, &c.code)) {
                    suspensionPitches[0] = record.pitch;
                    suspensionPitches[1] = slice.voices[c.partner].pitch;
                    return true;
                }
            }
            if (c.code == DissonanceError::kSuspensionResolvesUpward) {
                // The upward resolution is the held note's fault.
                if (lastHeld)
                    c.target = lastHeld;
                else
                    c.code = 0;
            }
        }
        if ((w5 & kDissonanceAllowAppoggiatura) && figures.CheckAppoggiatura(slice, c.k, &c.code))
            return true;
        if (!(w5 & kDissonanceAllowAccentedPassingOrNeighbor))
            return false;
        return InStepSet(slice.voices[c.k].intervalFromPrevious) ? AcceptsStepwiseFigure(c) : AcceptsLeapInto(c);
    }

    // An accented passing or neighbour tone reached by step.
    bool AcceptsStepwiseFigure(AccentedCase& c)
    {
        const SliceVoice& blamed = slice.voices[c.k];
        if (InStepSet(blamed.intervalToNext)) {
            const int kind = figures.ClassifyDissonanceResolution(slice, c.k, Partner(c));
            if (kind == DissonanceFigures::kIntoNonChordDissonance) {
                c.code = DissonanceError::kResolution;
                if (!(w5 & kDissonanceAllow2SuccessiveIfShortStepwise) || !blamed.item || !IsNote(blamed.nextItem))
                    return false;
                return IsShorterThanBeat(analyzer, blamed.item) && IsShorterThanBeat(analyzer, blamed.nextItem);
            }
            if (kind == DissonanceFigures::kImperfect || !(w4 & kDissonanceAccentedResolvesToImperfect))
                return true;
            return DissonanceFigures::ResolutionKindPasses(kind, w5, &c.code);
        }
        // Left by a leap (or not left at all).
        c.code = DissonanceError::kResolution;
        if (w5 & kDissonanceAllow2SuccessiveIfAnticipation) {
            c.target = IsNote(blamed.nextItem) ? blamed.nextItem : c.target;
            c.code = DissonanceError::kSuccessiveDissonance;
        }
        if (w5 & kDissonanceAllowInterveningEssentialTone) {
            c.code = DissonanceError::kResolution;
            if (IsNote(blamed.nextItem) && IsNote(blamed.itemTwoAfter) && blamed.pitchTwoAfter != 0 &&
                analyzer.IsChordTone(blamed.pitchAfter, NextSlice(c).root, NextSlice(c).chordType)) {
                const int d = PitchClassDistance(blamed.pitchTwoAfter, blamed.pitch);
                if ((d == 0 || d == 1 || d == 7 || d == 8) &&
                    !analyzer.ClassifyDissonanceOfNote(blamed.staff, blamed.itemTwoAfter))
                    return true;
            }
        }
        if ((w5 & kDissonanceAllowIndirectResolutionOf4th) &&
            figures.IsIndirectFourthResolution(slice, c.k, c.bass, NextSlice(c)))
            return true;
        if ((w5 & kDissonanceAllowCambiataLeapTo) && blamed.beatOffset != 0 && InStepSet(blamed.intervalFromPrevious) &&
            IsThird(blamed.intervalToNext) && blamed.pitchTwoAfter == blamed.pitchBefore && blamed.pitchBefore != 0) {
            const bool above = blamed.pitch > blamed.pitchBefore && blamed.pitchAfter < blamed.pitch;
            const bool below = blamed.pitch < blamed.pitchBefore && blamed.pitchAfter > blamed.pitch;
            if (above || below)
                return true;
        }
        return false;
    }

    // An accented dissonance leapt into.
    bool AcceptsLeapInto(AccentedCase& c)
    {
        const SliceVoice& blamed = slice.voices[c.k];
        if ((w5 & kDissonanceAllowLeapFromRapidChordTone) && LeapsFromRapidChordTone(analyzer, blamed))
            return true;
        if (w5 & kDissonanceAllowLeapBetweenEssentials) {
            if (!blamed.item)
                return false;
            StaffItem* previous = IsNote(blamed.previousItem) ? blamed.previousItem : nullptr;
            if (previous && IsNonChordMarked(previous))
                return false;
            return !IsNonChordMarked(blamed.item);
        }
        return false;
    }

    // The resolution and length sub-rules for an accepted dissonance.
    bool ResolvesAndLasts(AccentedCase& c)
    {
        if (w4 & kDissonanceAccentedResolvesToImperfect) {
            // The first other record dissonant with it.
            const uint32_t clashing = analyzer.ClashingRecords(&slice, c.v) & ~(1u << c.v);
            const int j = clashing != 0 ? std::countr_zero(clashing) : 0;
            if (!DissonanceFigures::ResolutionKindPasses(figures.ClassifyDissonanceResolution(slice, c.v, j), w5,
                                                         &c.code)) {
                ForgetSuspension();
                return false;
            }
        }
        const SliceVoice& blamed = slice.voices[c.k];
        if ((w4 & kDissonanceAccentedMinimum1Beat) && IsShorterThanBeat(analyzer, blamed.item)) {
            if (w5 & kDissonanceAccentedUnder1BeatIfWeak) {
                Song* song = blamed.staff ? blamed.staff->song : nullptr;
                if (Analyzer::IsWeakBeatAt(song, std::max<int>(0, blamed.item->beatNumber)) || blamed.beatOffset != 0)
                    return true;
                c.code = DissonanceError::kAccentedShortOnStrongBeat;
            } else {
                c.code = DissonanceError::kAccentedShort;
            }
            ForgetSuspension();
            return false;
        }
        return true;
    }

    // The last record dissonant with the blamed one, found when a figure
    // first asks: most cases are decided without it.
    int Partner(AccentedCase& c)
    {
        if (c.partner < 0) {
            const uint32_t clashing = analyzer.ClashingRecords(&slice, c.k);
            c.partner = clashing != 0 ? 31 - std::countl_zero(clashing) : 0;
        }
        return c.partner;
    }

    const AnalyzerSlice& NextSlice(AccentedCase& c)
    {
        if (!c.next) {
            const SliceVoice& blamed = slice.voices[c.k];
            Song* song = blamed.staff ? blamed.staff->song : nullptr;
            if (IsNote(blamed.nextItem) && song) {
                c.next = &analyzer.SliceAt(static_cast<uint32_t>(std::max<int32_t>(0, blamed.nextItem->GetTime())),
                                           song, scratch);
            } else {
                c.next = &scratch.emplace();
            }
        }
        return *c.next;
    }

    void ForgetSuspension() { suspensionPitches[0] = suspensionPitches[1] = 0; }

    void Report(const AccentedCase& c)
    {
        uint32_t code = c.code;
        if (code == 0)
            code = StartingCode(w5) == DissonanceError::kAccentedOnlySuspensions ? DissonanceError::kAccentedOnlySuspensions
                                                                                  : DissonanceError::kAccented;
        const SliceVoice& record = slice.voices[c.v];
        const bool editable = record.staff && !record.staff->IsEditLocked();
        ReportDissonanceWithTarget(analyzer, slice, c.k, c.target, editable, code, kDissonanceMotionMark);
    }

    Analyzer& analyzer;
    AnalyzerSlice& slice;
    DissonanceFigures figures;
    const uint32_t w4;
    const uint32_t w5;
    int suspensionPitches[2] = {0, 0};
    StaffItem* lastHeld = nullptr;
    // Where a case's next slice is built when the walk keeps none there.
    std::optional<AnalyzerSlice> scratch;
};

} // namespace

void CheckAccentedDissonance(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (!analyzer.FindAccentedAttack(&slice))
        return;
    AccentedDissonance(analyzer, slice).Run();
}

} // namespace CantavoCore
