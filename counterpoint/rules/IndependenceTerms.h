#pragma once
// Terms the independence checks share: their evaluation marks, voice pairs,
// reduced pairs, motion, following notes that meet, syncopation, outer
// voices and reporting.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/IntervalCodes.h"
#include "core/music/Pitch.h"
#include "core/song/Staff.h"
#include "counterpoint/analyzer/Analyzer.h"
#include "counterpoint/analyzer/IntervalTable.h"
#include "counterpoint/rules/RuleTerms.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace CantavoCore::Independence {

// Bits of the evaluation mark word the independence checks set.
enum IndependenceMark : uint32_t {
    kParallelFifthFirstMark = 1u << 0, // first notes of parallel fifths
    kDirectFifthFirstMark = 1u << 1, // first notes of a direct fifth
    kParallelOctaveFirstMark = 1u << 2, // first notes of parallel octaves
    kDirectOctaveFirstMark = 1u << 3, // first notes of a direct octave
    kSecondToThirdMark = 1u << 7, // similar motion from a second to a third
    kParallelFourthsMark = 1u << 9, // parallel fourths
    kTritoneThirdsMark = 1u << 10, // parallel thirds making a tritone
    kTwoVoiceLeapMark = 1u << 13, // leaps in two voices
    kFifthSecondMark = 1u << 14, // second notes of a parallel or direct fifth
    kOctaveSecondMark = 1u << 15, // second notes of a parallel or direct octave
    kSuccessionMark = 1u << 17, // succession, overlap and crossing faults
    kFifthToAccentMark = 1u << 26, // first notes of fifths to the accent of the next beat
    kOctaveToAccentMark = 1u << 27, // first notes of octaves to the accent of the next beat
    kFifthOnAccentsMark = 1u << 28, // first notes of fifths on or after adjacent accents
    kOctaveOnAccentsMark = 1u << 29, // first notes of octaves on or after adjacent accents
    kUnisonMark = 1u << 31, // unison
};

constexpr uint16_t kNonChordToneMark = 0x8000; // of the 16-bit analysis-mark word

// The simple interval code of two ordered pitches, without its 500.
inline int CodeOf(int lower, int upper)
{
    return PlainIntervalCode(lower, upper);
}

// Two pitches brought within an octave of each other; 0 when they meet in
// one pitch (a unison has no interval), or when one is missing.
// The higher of two pitches lowered by whole octaves while it stands more
// than an octave above the lower.
inline int WithinOctaveAbove(int lower, int upper)
{
    const int apart = upper - lower;
    return apart > kPitchCodesPerOctave ? upper - (apart - 1) / kPitchCodesPerOctave * kPitchCodesPerOctave : upper;
}

inline int ReducedCode(int p, int q)
{
    if (p <= 0 || q <= 0)
        return 0;
    q = WithinOctaveAbove(p, q);
    p = WithinOctaveAbove(q, p);
    if (p == q)
        return 0;
    return CodeOf(std::min(p, q), std::max(p, q));
}

// Ordered only, the higher lowered while more than an octave above: a
// unison keeps its code.
inline int OrderedCode(int p, int q)
{
    int lower = std::min(p, q);
    int upper = std::max(p, q);
    if (lower <= 0)
        return 0;
    return CodeOf(lower, WithinOctaveAbove(lower, upper));
}

inline bool IsStep(int code) { return code == 4 || code == 5 || code == 6 || code == 14 || code == 15; }

inline int Motion(int from, int to) { return from == 0 || to == 0 ? 0 : (to > from ? 1 : (to < from ? -1 : 0)); }
inline bool SimilarIntoNext(const SliceVoice& a, const SliceVoice& b)
{
    const int m = Motion(a.pitch, a.pitchAfter);
    return m != 0 && m == Motion(b.pitch, b.pitchAfter);
}
inline bool SimilarIntoCurrent(const SliceVoice& a, const SliceVoice& b)
{
    const int m = Motion(a.pitchBefore, a.pitch);
    return m != 0 && m == Motion(b.pitchBefore, b.pitch);
}

inline int64_t EndOf(const SliceVoice& v) { return int64_t{v.startTick} + v.durationTicks; }
inline bool IsNote(const StaffItem* item) { return item && item->kind == kStaffItemNote; }
inline int64_t NextEndOf(const SliceVoice& v)
{
    return EndOf(v) + (v.nextItem ? int64_t{v.nextItem->GetDurationTicks()} : 0);
}

// Whether the next notes can sound together: neither voice's next note
// ends by the time the other's current note ends.
inline bool NextNotesMeet(const SliceVoice& a, const SliceVoice& b)
{
    if (a.pitchAfter != 0 && a.nextItem && NextEndOf(a) <= EndOf(b))
        return false;
    if (b.pitchAfter != 0 && b.nextItem && NextEndOf(b) <= EndOf(a))
        return false;
    return true;
}

// Whether the two voices move at one moment: both go on to a next note and
// the two next notes begin together, so that they sound together in the
// sonority after this one. Parallel motion and leaps made together compare
// these successive sonorities only.
inline bool MoveTogether(const SliceVoice& a, const SliceVoice& b)
{
    return a.pitchAfter != 0 && b.pitchAfter != 0 && IsNote(a.nextItem) && IsNote(b.nextItem) &&
           a.nextItem->GetTime() == b.nextItem->GetTime();
}

inline bool Syncopated(const SliceVoice& a, const SliceVoice& b)
{
    return a.startTick != b.startTick || a.durationTicks != b.durationTicks;
}

inline bool NonChordMarked(const StaffItem* note) { return note && (note->alternateBits & kNonChordToneMark); }

inline bool EditLocked(const SliceVoice& v) { return v.staff && v.staff->IsEditLocked(); }

// A pair holds the outer voices when one of its pitches is the highest of
// the records and one the lowest (up to the first empty record).
inline bool HoldsOuterVoices(const AnalyzerSlice& slice, int p, int q)
{
    int highest = 0;
    for (const SliceVoice& v : slice.voices)
        highest = std::max<int>(highest, v.pitch);
    int lowest = kHighestPitchCode;
    for (const SliceVoice& v : slice.voices) {
        if (v.pitch == 0)
            break;
        lowest = std::min<int>(lowest, v.pitch);
    }
    return (p == highest || q == highest) && (p == lowest || q == lowest);
}

// The time of an item on its own staff.
inline int64_t TimeOf(StaffItem* item)
{
    if (!item)
        return 0;
    return item->staff ? item->staff->GetItemTime(item) : item->GetTime();
}

using MarkList = std::initializer_list<std::pair<StaffItem*, uint32_t>>;

// Sets the mark bits on the named notes and reports the code at the note
// given. With `repairs` in repair mode the record is handed to the repair
// instead, and nothing is marked.
inline void MarkAndReportAt(Analyzer& analyzer, AnalyzerSlice& slice, int a, uint32_t code, bool repairs,
                            StaffItem* reportAt, MarkList marks)
{
    if (repairs && analyzer.InRepairMode()) {
        analyzer.RepairNote(&slice, a, static_cast<int>(code));
        return;
    }
    for (const auto& [note, bits] : marks)
        if (note)
            note->EditMarks().highlight |= bits;
    if (reportAt && analyzer.Reports())
        reportAt->ReportError(code);
}

// A fault of this sonority: reported at the note the slice's errors go to.
inline void ReportPair(Analyzer& analyzer, AnalyzerSlice& slice, int a, uint32_t code, bool repairs, MarkList marks)
{
    MarkAndReportAt(analyzer, slice, a, code, repairs, analyzer.FindSoundingNote(&slice, nullptr), marks);
}

// The note that completes a motion of voices a and b into the notes
// `arrivalA` and `arrivalB` (of the same voices): the arrival struck last,
// of the two the first on a staff the student may edit; when that moment's
// arriving notes are given parts only, the note the errors of that moment
// go to.
inline StaffItem* ArrivalNote(Analyzer& analyzer, const SliceVoice& a, StaffItem* arrivalA, const SliceVoice& b,
                              StaffItem* arrivalB)
{
    const int64_t timeA = arrivalA ? TimeOf(arrivalA) : -1;
    const int64_t timeB = arrivalB ? TimeOf(arrivalB) : -1;
    const int64_t last = std::max(timeA, timeB);
    if (last < 0)
        return nullptr;
    if (timeA == last && !EditLocked(a))
        return arrivalA;
    if (timeB == last && !EditLocked(b))
        return arrivalB;
    Staff* staff = timeA == last ? a.staff : b.staff;
    return staff && staff->song ? analyzer.FindSoundingNoteAt(staff->song, static_cast<uint32_t>(last)) : nullptr;
}

// A faulty motion out of this sonority: reported where it arrives.
inline void ReportMotion(Analyzer& analyzer, AnalyzerSlice& slice, int a, int b, StaffItem* arrivalA,
                         StaffItem* arrivalB, uint32_t code, bool repairs, MarkList marks)
{
    StaffItem* at =
        analyzer.Reports() ? ArrivalNote(analyzer, slice.voices[a], arrivalA, slice.voices[b], arrivalB) : nullptr;
    MarkAndReportAt(analyzer, slice, a, code, repairs, at, marks);
}

// The sounding records of a slice in slice order: the pair walks visit
// these alone, not every place of the slice.
struct SoundingRecords {
    int8_t index[kSliceVoiceCount];
    int count = 0;
    explicit SoundingRecords(const AnalyzerSlice& slice)
    {
        for (int v = 0; v < kSliceVoiceCount; ++v)
            if (slice.voices[v].pitch != 0)
                index[count++] = static_cast<int8_t>(v);
    }
};

// Every pair of sounding records, A before B in slice order. A visit may
// move a pitch (a repair), never sound an empty record: a record silenced
// on the way is passed over as the slice then stands.
template <typename Visit>
void ForEachPair(const AnalyzerSlice& slice, Visit visit)
{
    const SoundingRecords sounding(slice);
    for (int i = 0; i + 1 < sounding.count; ++i) {
        const int a = sounding.index[i];
        if (slice.voices[a].pitch == 0)
            continue;
        for (int j = i + 1; j < sounding.count; ++j) {
            const int b = sounding.index[j];
            if (slice.voices[b].pitch != 0)
                visit(a, b);
        }
    }
}

// The judged slice's table of its sounding pairs, filled on first asking:
// entry k the pair's code (ReducedCode), its records a and b in the low and
// high byte of entry kMostPairs + k; the last entry counts the pairs. Null
// for any other slice and in repair mode.
constexpr int kPairCountEntry = kSliceVoiceCount * kSliceVoiceCount - 1;
constexpr int kMostPairs = kSliceVoiceCount * (kSliceVoiceCount - 1) / 2;
static_assert(2 * kMostPairs < kPairCountEntry);

// Facts of a pair of records A before B that the pair checks ask first; a
// walk given some of them visits only the pairs that hold all.
enum PairFact : int {
    kPairMovesOn,              // both voices go on to a next pitch, at least one struck now
    kPairSameClass,            // the two pitches are of one pitch class (unison or octaves)
    kPairSimilarIntoSameClass, // SimilarIntoNext, into two pitches of one class
    kPairSimilarIntoFifth,     // SimilarIntoNext, into a pair that reduces to a fifth
    kPairLeapInTogether,       // both struck now, arriving by a third or more, A from a pitch before
    kPairLargeLeapsSameWay,    // both leap a fourth or more to a next pitch, in one direction
    // The pair reduces (ReducedCode) to the code: those the pair walks ask.
    kPairReducedToUnison,     // 0, one pitch
    kPairReducedToMinorThird, // 24
    kPairReducedToMajorThird, // 25
    kPairReducedToFourth,     // 34
    kPairReducedToFifth,      // 43
    kPairReducedToOctave,     // 72
    kPairFactCount,
};
static_assert(kPairFactCount <= Analyzer::kPairFactWords);
static_assert(kMostPairs <= 32);

constexpr uint32_t FactBits(std::initializer_list<PairFact> facts)
{
    uint32_t bits = 0;
    for (PairFact fact : facts)
        bits |= 1u << fact;
    return bits;
}

// The fact of a pair reducing to the code; -1 for a code without one.
constexpr int ReducedCodeFact(int code)
{
    switch (code) {
    case 0: return kPairReducedToUnison;
    case 24: return kPairReducedToMinorThird;
    case 25: return kPairReducedToMajorThird;
    case 34: return kPairReducedToFourth;
    case 43: return kPairReducedToFifth;
    case 72: return kPairReducedToOctave;
    default: return -1;
    }
}

constexpr int kLeapInCode = 24;      // a minor third or more
constexpr int kLargeLeapCode = 27;   // a fourth or more
constexpr int kReducedFifth = 43;

// The judged slice's pair table and its pair facts (one word per fact and a
// bit per pair of the table), worked out together in one walk over the
// pairs on the first asking of either: every preset's pair checks ask both
// of every slice. Null for any other slice and in repair mode.
void FillPairTableAndFacts(const AnalyzerSlice& slice, int16_t* codes, uint32_t* facts);

// The same for the slice the analyzer judges: copied from the table kept for
// its slice number when that was filled from records that read as these
// do, else filled and kept.
void FillJudgedPairTable(Analyzer& analyzer, const AnalyzerSlice& slice, int16_t* codes, uint32_t* facts);

inline const int16_t* FilledPairTable(Analyzer& analyzer, const AnalyzerSlice& slice)
{
    bool fresh = false;
    int16_t* codes = analyzer.JudgedPairTable(&slice, &fresh);
    if (!codes || !fresh)
        return codes;
    bool freshFacts = false;
    FillJudgedPairTable(analyzer, slice, codes, analyzer.JudgedPairFacts(&slice, &freshFacts));
    return codes;
}

// The facts of the table FilledPairTable gave: filled with it.
inline const uint32_t* FilledPairFacts(Analyzer& analyzer, const AnalyzerSlice& slice, const int16_t*)
{
    bool fresh = false;
    return analyzer.JudgedPairFacts(&slice, &fresh);
}

// The pairs of the table that hold every fact of `factBits`, as a bit set.
inline uint32_t PairsHolding(const int16_t* table, const uint32_t* facts, uint32_t factBits)
{
    const int pairs = table[kPairCountEntry];
    uint32_t held = pairs >= 32 ? ~0u : (1u << pairs) - 1;
    for (; factBits != 0; factBits &= factBits - 1)
        held &= facts[std::countr_zero(factBits)];
    return held;
}

// Every pair of sounding records that holds the facts of `factBits`, in
// ForEachPair's order. Without the judged slice's facts (another slice,
// repair mode) every pair is visited: the facts only spare visits that
// would end at once, and a visit still asks what it needs.
template <typename Visit>
void ForEachPairWith(Analyzer& analyzer, const AnalyzerSlice& slice, uint32_t factBits, Visit visit)
{
    const int16_t* table = FilledPairTable(analyzer, slice);
    const uint32_t* facts = table ? FilledPairFacts(analyzer, slice, table) : nullptr;
    if (!facts) {
        ForEachPair(slice, visit);
        return;
    }
    for (uint32_t held = PairsHolding(table, facts, factBits); held != 0; held &= held - 1) {
        const int entry = table[kMostPairs + std::countr_zero(held)];
        visit(entry & 0xff, entry >> 8);
    }
}

// Every pair of sounding records whose pitches reduce (ReducedCode) to a
// code `accept` takes, in ForEachPair's order, visited with the code; with
// `factBits`, of those the pairs that hold the facts as ForEachPairWith
// takes them. The judged slice's codes are worked out once for all the
// checks that ask, and kept as a list of its sounding pairs. `codeFacts`,
// the reduced-code facts of every code `accept` takes (or 0), spares the
// judged slice's walk the pairs that reduce to none of them.
template <typename Accept, typename Visit>
void ForEachPairByCode(Analyzer& analyzer, const AnalyzerSlice& slice, Accept accept, Visit visit,
                       uint32_t factBits = 0, uint32_t codeFacts = 0)
{
    const int16_t* codes = FilledPairTable(analyzer, slice);
    if (!codes) {
        ForEachPair(slice, [&](int a, int b) {
            const int code = ReducedCode(slice.voices[a].pitch, slice.voices[b].pitch);
            if (accept(code))
                visit(a, b, code);
        });
        return;
    }
    const int pairs = codes[kPairCountEntry];
    uint32_t held = pairs >= 32 ? ~0u : (1u << pairs) - 1;
    if (factBits != 0)
        held = PairsHolding(codes, FilledPairFacts(analyzer, slice, codes), factBits);
    if (codeFacts != 0) {
        const uint32_t* facts = FilledPairFacts(analyzer, slice, codes);
        uint32_t reducing = 0;
        for (; codeFacts != 0; codeFacts &= codeFacts - 1)
            reducing |= facts[std::countr_zero(codeFacts)];
        held &= reducing;
    }
    for (; held != 0; held &= held - 1) {
        const int k = std::countr_zero(held);
        const int code = codes[k];
        if (code >= 0 && accept(code))
            visit(codes[kMostPairs + k] & 0xff, codes[kMostPairs + k] >> 8, code);
    }
}

// Whether some sounding pair may reduce to `code`: false only when the
// judged slice's table shows that none does.
inline bool MayHoldPairReducedTo(Analyzer& analyzer, const AnalyzerSlice& slice, int code)
{
    const int16_t* codes = FilledPairTable(analyzer, slice);
    if (!codes)
        return true;
    if (const int fact = ReducedCodeFact(code); fact >= 0)
        return FilledPairFacts(analyzer, slice, codes)[fact] != 0;
    const int pairs = codes[kPairCountEntry];
    return std::find(codes, codes + pairs, code) != codes + pairs;
}

template <typename Visit>
void ForEachPairReducedTo(Analyzer& analyzer, const AnalyzerSlice& slice, int code, Visit visit,
                          uint32_t factBits = 0)
{
    const int fact = ReducedCodeFact(code);
    ForEachPairByCode(
        analyzer, slice, [code](int found) { return found == code; }, [&](int a, int b, int) { visit(a, b); },
        factBits, fact >= 0 ? 1u << fact : 0u);
}

} // namespace CantavoCore::Independence
