// The species rhythms of w2 bits 10 to 14: note against note, two (in
// triple time three) or four (six) notes to one, syncopation, and florid
// values, each judged against the longest value sounding in the slice. The
// first faults of a pass may be forgiven by the analyzer's rhythm
// allowance. None of these checks changes the song.

#include "counterpoint/rules/RhythmicRules.h"

#include "core/items/StaffItem.h"
#include "core/music/MeterDefinition.h"
#include "core/song/Staff.h"

#include <algorithm>

namespace CantavoCore::Rhythmic {

namespace {

constexpr int kNone = -1;

// What every species check reads of a slice.
struct Lengths {
    int32_t length[kSliceVoiceCount] = {};
    bool sounding[kSliceVoiceCount] = {};
    int32_t longest = 0;
    int longestVoice = 0;
    bool hasNext[kSliceVoiceCount] = {};
    bool hasBefore[kSliceVoiceCount] = {};
    bool attacked[kSliceVoiceCount] = {};

    explicit Lengths(const AnalyzerSlice& slice)
    {
        for (int v = 0; v < kSliceVoiceCount; ++v) {
            const SliceVoice& r = slice.voices[v];
            sounding[v] = r.pitch != 0 && r.item;
            if (!sounding[v])
                continue;
            length[v] = std::max(0, r.item->GetDurationTicks());
            hasNext[v] = r.pitchAfter != 0;
            hasBefore[v] = r.pitchBefore != 0;
            attacked[v] = r.IsAttacked();
            if (length[v] > longest) {
                longest = length[v];
                longestVoice = v;
            }
        }
    }
    // The sounding records of exactly the length; `last` the last of them.
    int Count(int32_t value, int* last) const
    {
        int count = 0;
        *last = kNone;
        for (int v = 0; v < kSliceVoiceCount; ++v)
            if (sounding[v] && length[v] == value) {
                ++count;
                *last = v;
            }
        return count;
    }
    // The last record shorter than the longest value, else the longest voice.
    int LastShorterOrLongest() const
    {
        int last = longestVoice;
        for (int v = 0; v < kSliceVoiceCount; ++v)
            if (sounding[v] && length[v] < longest)
                last = v;
        return last;
    }
    bool HasNext(int v) const { return v >= 0 && v < kSliceVoiceCount && hasNext[v]; }
};

struct Fault {
    uint32_t code = 0;
    int target = kNone;
    int mark = kNone;
    explicit operator bool() const { return code != 0; }
};

// Lowers the allowance instead of reporting while it lasts.
bool Forgiven(Analyzer& analyzer)
{
    if (analyzer.rhythmAllowance == 0)
        return false;
    --analyzer.rhythmAllowance;
    return true;
}

void Report(Analyzer& analyzer, const AnalyzerSlice& slice, const Fault& fault)
{
    if (fault)
        MarkAndReport(analyzer, slice, fault.target, fault.mark, fault.code, kRhythmMark);
}

void SpendAndReport(Analyzer& analyzer, const AnalyzerSlice& slice, const Fault& fault)
{
    if (fault && !Forgiven(analyzer))
        Report(analyzer, slice, fault);
}

bool IsTripleMeter(const AnalyzerSlice& slice)
{
    StaffItem* note = slice.voices[0].item;
    if (slice.voices[0].pitch == 0 || !note)
        return false;
    MeterDefinition meter;
    note->GetMeter(&meter);
    return meter.beatsPerMeasure != 0 && meter.beatsPerMeasure % 3 == 0;
}

// The main fault of the "n to one" species: the voices moving in 1/n of
// the longest value. `single` is the code when the only such voice opens
// the piece with the others.
Fault RatioFault(const Lengths& l, uint32_t sliceNumber, int divisor, uint32_t code, uint32_t single)
{
    if (l.longest == 0)
        return sliceNumber <= 1 ? Fault{} : Fault{code, 0, 0};
    int last = kNone;
    const int count = l.Count(l.longest / divisor, &last);
    if (count >= 2)
        return Fault{code, last, last};
    if (count == 1)
        return !l.hasBefore[last] && sliceNumber == 1 ? Fault{single, 0, kNone} : Fault{};
    if (sliceNumber <= 1)
        return Fault{};
    const int s = l.LastShorterOrLongest();
    return Fault{code, s, s};
}

// The faults of the triple-time "n to one" species, which need a next pitch.
void CheckTripleRatio(Analyzer& analyzer, AnalyzerSlice& slice, int divisor, uint32_t code, uint32_t single)
{
    const Lengths l(slice);
    const Fault fault = RatioFault(l, analyzer.sliceNumber, divisor, code, single);
    if (fault && l.HasNext(fault.target))
        SpendAndReport(analyzer, slice, fault);
}

// The fifth species: one voice shorter than the longest, in an allowed part of it.
void CheckFloridValues(Analyzer& analyzer, AnalyzerSlice& slice, const int divisors[3], bool needsUpperNext)
{
    const Lengths l(slice);
    int shorter = 0;
    int z = kNone;
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        if (!l.sounding[v] || l.length[v] >= l.longest)
            continue;
        ++shorter;
        if (z == kNone || l.length[v] < l.length[z])
            z = v;
    }
    Fault fault;
    if (shorter >= 2) {
        fault = Fault{RhythmicError::kFifthSpeciesVoices, z, z};
    } else if (shorter == 1 && l.attacked[z]) {
        const bool allowed = std::any_of(divisors, divisors + 3,
                                         [&](int d) { return l.length[z] == l.longest / d; });
        if (!allowed)
            fault = Fault{RhythmicError::kFifthSpeciesValue, z, z};
    }
    if (!fault || analyzer.sliceNumber == 1 || !l.HasNext(z))
        return;
    if (needsUpperNext && !(l.hasNext[0] || l.hasNext[1] || l.hasNext[2] || l.hasNext[3]))
        return;
    SpendAndReport(analyzer, slice, fault);
}

} // namespace

void CheckFirstSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const Lengths l(slice);
    bool anyAttacked = false;
    int lastHeld = kNone;
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        if (!l.sounding[v])
            continue;
        if (l.attacked[v])
            anyAttacked = true;
        else
            lastHeld = v;
    }
    if (lastHeld == kNone)
        return;
    const int target = anyAttacked ? 0 : lastHeld;
    const SliceVoice& r = slice.voices[target];
    if (!r.item || !r.staff)
        return;
    if (!r.staff->IsEditLocked()) {
        MarkAndReport(analyzer, slice, target, target, RhythmicError::kFirstSpecies, kRhythmMark);
        return;
    }
    // A given part cannot change: the error goes to a note sounding where
    // the held note began.
    AnalyzerSlice atNote;
    analyzer.BuildSliceAtNote(&atNote, r.staff, r.item);
    StaffItem* item = analyzer.FindSoundingNote(&atNote, nullptr);
    if (item && analyzer.Reports())
        item->ReportError(RhythmicError::kFirstSpecies);
}

void CheckSecondSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (IsTripleMeter(slice)) {
        CheckSecondSpeciesRhythmTriple(analyzer, slice);
        return;
    }
    const Lengths l(slice);
    Fault main =
        RatioFault(l, analyzer.sliceNumber, 2, RhythmicError::kSecondSpecies, RhythmicError::kOneVoiceInSmallerValue);
    const bool counts = main && l.HasNext(main.target);
    // A voice entering again after a rest counts only without the main fault.
    bool reentry = false;
    if (!counts && analyzer.sliceNumber > 2)
        for (int v = 0; v < kSliceVoiceCount && !reentry; ++v)
            reentry = l.sounding[v] && (slice.voices[v].flags & kSliceNothingBefore);
    Fault fault;
    if (counts)
        fault = main;
    else if (reentry)
        fault = Fault{RhythmicError::kReentryAfterRest, main ? main.target : 0, main ? main.mark : kNone};
    SpendAndReport(analyzer, slice, fault);
}

void CheckSecondSpeciesRhythmTriple(Analyzer& analyzer, AnalyzerSlice& slice)
{
    CheckTripleRatio(analyzer, slice, 3, RhythmicError::kSecondSpeciesTriple, RhythmicError::kOneVoiceInSmallerValue);
}

void CheckThirdSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (IsTripleMeter(slice)) {
        CheckThirdSpeciesRhythmTriple(analyzer, slice);
        return;
    }
    const Lengths l(slice);
    const uint32_t number = analyzer.sliceNumber;
    Fault fault;
    int q = kNone;
    const int quarters = l.longest == 0 ? 0 : l.Count(l.longest / 4, &q);
    if (l.longest == 0 || quarters == 0) {
        const int target = l.longest == 0 ? 0 : l.LastShorterOrLongest();
        if (number > 1 && l.HasNext(target))
            fault = Fault{RhythmicError::kThirdSpecies, target, target};
    } else if (quarters >= 2 && l.HasNext(q)) {
        fault = Fault{RhythmicError::kThirdSpecies, q, q};
    } else {
        // The voice in quarters enters together with the longest voice, or
        // halfway through its note.
        const int s = l.LastShorterOrLongest();
        const SliceVoice& longest = slice.voices[l.longestVoice];
        if (!l.hasBefore[s] && number != 1 && longest.item && longest.staff) {
            const int64_t d = int64_t{slice.time} - longest.staff->GetItemTime(longest.item);
            if (d == 0 || d == l.longest / 2)
                fault = Fault{RhythmicError::kSmallerValueEntry, q, l.longestVoice};
        }
    }
    SpendAndReport(analyzer, slice, fault);
}

void CheckThirdSpeciesRhythmTriple(Analyzer& analyzer, AnalyzerSlice& slice)
{
    CheckTripleRatio(analyzer, slice, 6, RhythmicError::kThirdSpeciesTriple, RhythmicError::kSmallerValueEntry);
}

void CheckFourthSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (IsTripleMeter(slice)) {
        CheckFourthSpeciesRhythmTriple(analyzer, slice);
        return;
    }
    const Lengths l(slice);
    const uint32_t number = analyzer.sliceNumber;
    const bool longestAttacked = l.attacked[l.longestVoice];
    int h = kNone;
    const int halves = l.longest == 0 ? 0 : l.Count(l.longest / 2, &h);
    if (halves == 0) {
        const int target = l.longest == 0 ? 0 : l.LastShorterOrLongest();
        if (number > 1 && l.HasNext(target) && longestAttacked)
            Report(analyzer, slice, Fault{RhythmicError::kFourthSpecies, target, target});
        return;
    }
    if (halves >= 2) {
        if (!Forgiven(analyzer) && l.HasNext(h) && longestAttacked)
            Report(analyzer, slice, Fault{RhythmicError::kFourthSpecies, h, h});
        return;
    }
    if (!l.HasNext(0) || !longestAttacked)
        return;
    const bool opening = !l.hasBefore[h] && number == 1;
    const Fault fault{opening ? RhythmicError::kOneVoiceInSmallerValue : RhythmicError::kFourthSpecies, 0, kNone};
    if (l.attacked[h]) {
        // No syncopation: a consonant half note may be forgiven, a dissonant one never.
        if (analyzer.rhythmAllowance > 0 && !analyzer.ClassifyDissonance(&slice, h, nullptr, nullptr)) {
            --analyzer.rhythmAllowance;
            return;
        }
        Report(analyzer, slice, fault);
    } else if (opening) {
        Report(analyzer, slice, fault);
    }
}

void CheckFourthSpeciesRhythmTriple(Analyzer& analyzer, AnalyzerSlice& slice)
{
    const Lengths l(slice);
    const uint32_t number = analyzer.sliceNumber;
    if (!l.attacked[l.longestVoice])
        return;
    int t = kNone;
    const int thirds = l.longest == 0 ? 0 : l.Count(l.longest / 3, &t);
    if (thirds == 0) {
        const int target = l.longest == 0 ? 0 : l.LastShorterOrLongest();
        if (number > 1 && l.HasNext(target))
            Report(analyzer, slice, Fault{RhythmicError::kFourthSpeciesTriple, target, target});
        return;
    }
    if (thirds >= 2) {
        if (l.HasNext(t))
            Report(analyzer, slice, Fault{RhythmicError::kFourthSpeciesTriple, t, t});
        else
            Forgiven(analyzer);
        return;
    }
    if (!l.HasNext(0))
        return;
    if (!l.hasBefore[t] && number == 1)
        Report(analyzer, slice, Fault{RhythmicError::kOneVoiceInSmallerValue, 0, kNone});
    else if (l.attacked[t])
        Report(analyzer, slice, Fault{RhythmicError::kFourthSpeciesTriple, 0, kNone});
}

void CheckFifthSpeciesRhythm(Analyzer& analyzer, AnalyzerSlice& slice)
{
    if (IsTripleMeter(slice)) {
        CheckFifthSpeciesRhythmTriple(analyzer, slice);
        return;
    }
    static constexpr int kDuple[3] = {2, 4, 8};
    CheckFloridValues(analyzer, slice, kDuple, true);
}

void CheckFifthSpeciesRhythmTriple(Analyzer& analyzer, AnalyzerSlice& slice)
{
    static constexpr int kTriple[3] = {3, 6, 12};
    CheckFloridValues(analyzer, slice, kTriple, false);
}

} // namespace CantavoCore::Rhythmic
