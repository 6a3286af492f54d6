// The judged slice's pair table and pair facts, filled once for all the
// pair checks that ask.

#include "counterpoint/rules/IndependenceTerms.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace CantavoCore::Independence {

// Works out, for one slice, the interval code of each pair of sounding records and, beside it, one
// word per fact with a bit for each pair. FillPairTableAndFacts first boils every sounding record
// down to a byte of bits and its pitch slots, then combines these for each pair. The pair number k
// ties the outputs together: entry k of the table and bit k of a fact word mean the same pair.
// FillJudgedPairTable stands before it and copies the result kept under the slice number while the
// records still read the same.
void FillPairTableAndFacts(const AnalyzerSlice& slice, int16_t* codes, uint32_t* facts)
{
    // What each sounding record brings, in one look at the records.
    enum : uint8_t { kGoesOn = 1, kStruck = 2, kUp = 4, kDown = 8, kLeapsIn = 16, kLeapsOut = 32 };
    int8_t sounding[kSliceVoiceCount];
    uint8_t bits[kSliceVoiceCount] = {};
    uint8_t slot[kSliceVoiceCount] = {};
    uint8_t slotAfter[kSliceVoiceCount] = {};
    int count = 0;
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        const SliceVoice& V = slice.voices[v];
        if (V.pitch == 0)
            continue;
        uint8_t b = 0;
        if (V.IsAttacked())
            b = V.intervalFromPrevious >= kLeapInCode ? kStruck | kLeapsIn : kStruck;
        if (V.pitchAfter != 0) {
            b |= kGoesOn | (V.pitchAfter > V.pitch ? kUp : (V.pitchAfter < V.pitch ? kDown : 0));
            if (V.intervalToNext >= kLargeLeapCode)
                b |= kLeapsOut;
            slotAfter[count] = static_cast<uint8_t>(PitchSlot(V.pitchAfter));
        }
        bits[count] = b;
        slot[count] = static_cast<uint8_t>(PitchSlot(V.pitch));
        sounding[count++] = static_cast<int8_t>(v);
    }
    // Every pair A before B in slice order, as ForEachPair walks them.
    uint32_t word[kPairFactCount] = {};
    // Numbers the pairs: with records 0, 1 and 3 sounding, k = 0, 1, 2 stand for (0,1), (0,3),
    // (1,3), and the last is stored as 1 | 3 << 8 = 769.
    int k = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const int a = sounding[i];
        const SliceVoice& A = slice.voices[a];
        for (int j = i + 1; j < count; ++j, ++k) {
            const int b = sounding[j];
            const SliceVoice& B = slice.voices[b];
            const int code = ReducedCode(A.pitch, B.pitch);
            codes[k] = static_cast<int16_t>(code);
            codes[kMostPairs + k] = static_cast<int16_t>(a | (b << 8));
            const uint32_t bit = 1u << k;
            if (const int fact = ReducedCodeFact(code); fact >= 0)
                word[fact] |= bit;
            const uint8_t both = bits[i] & bits[j];
            if (slot[i] == slot[j])
                word[kPairSameClass] |= bit;
            if ((both & kLeapsIn) && A.pitchBefore != 0)
                word[kPairLeapInTogether] |= bit;
            // The facts above need no following pitch, those below do; a record without one has
            // slotAfter 0, which must not be compared.
            if (!(both & kGoesOn))
                continue;
            if ((bits[i] | bits[j]) & kStruck)
                word[kPairMovesOn] |= bit;
            if ((both & kLeapsOut) && ((bits[i] ^ bits[j]) & kUp) == 0)
                word[kPairLargeLeapsSameWay] |= bit;
            // A bit left in both means the two voices move the same way; a repeated pitch sets
            // neither and drops out here.
            if (both & (kUp | kDown)) {
                if (slotAfter[i] == slotAfter[j])
                    word[kPairSimilarIntoSameClass] |= bit;
                else if (ReducedCode(A.pitchAfter, B.pitchAfter) == kReducedFifth)
                    word[kPairSimilarIntoFifth] |= bit;
            }
        }
    }
    // Entries past the k-th pair are not written, so readers must go by this count.
    codes[kPairCountEntry] = static_cast<int16_t>(k);
    std::copy(std::begin(word), std::end(word), facts);
}

namespace {

// What FillPairTableAndFacts reads of a record (its pitches around, its
// attack and its intervals) lies in its leading 16 bytes.
constexpr size_t kReadFields = 16;
// A field read by the fill but lying beyond these bytes could change unnoticed, and a stale table
// would be copied.
static_assert(offsetof(SliceVoice, intervalFromPrevious) + sizeof(uint16_t) <= kReadFields &&
              offsetof(SliceVoice, intervalToNext) + sizeof(uint16_t) <= kReadFields &&
              offsetof(SliceVoice, pitchBefore) + sizeof(uint16_t) <= kReadFields &&
              offsetof(SliceVoice, pitchAfter) + sizeof(uint16_t) <= kReadFields &&
              offsetof(SliceVoice, pitch) + sizeof(uint16_t) <= kReadFields &&
              offsetof(SliceVoice, attackCode) + sizeof(uint16_t) <= kReadFields,
              "a field the pair table reads is to be kept with it");
static_assert(sizeof(Analyzer::KeptPairTable::fields) == kSliceVoiceCount * kReadFields);

} // namespace

void FillJudgedPairTable(Analyzer& analyzer, const AnalyzerSlice& slice, int16_t* codes, uint32_t* facts)
{
    std::vector<Analyzer::KeptPairTable>& kept = analyzer.keptPairTables;
    const size_t number = analyzer.sliceNumber;
    if (number >= kept.size())
        kept.resize(number + 1);
    // Taken after the resize, which may move the entries.
    Analyzer::KeptPairTable& entry = kept[number];
    // An entry never filled starts as different, so its initial fields cannot pass for a match.
    uint64_t differ = entry.filled ? 0 : 1;
    for (int v = 0; v < kSliceVoiceCount; ++v) {
        uint64_t read[2];
        std::memcpy(read, &slice.voices[v], kReadFields);
        // Gathers every differing bit of all records; a change in a byte the table does not read
        // costs only a refill.
        differ |= (read[0] ^ entry.fields[2 * v]) | (read[1] ^ entry.fields[2 * v + 1]);
    }
    if (differ == 0) {
        std::copy(std::begin(entry.table), std::end(entry.table), codes);
        std::copy(entry.facts, entry.facts + kPairFactCount, facts);
        return;
    }
    FillPairTableAndFacts(slice, codes, facts);
    for (int v = 0; v < kSliceVoiceCount; ++v)
        std::memcpy(&entry.fields[2 * v], &slice.voices[v], kReadFields);
    std::copy(codes, codes + kSliceVoiceCount * kSliceVoiceCount, entry.table);
    std::copy(facts, facts + kPairFactCount, entry.facts);
    entry.filled = true;
}

} // namespace CantavoCore::Independence
