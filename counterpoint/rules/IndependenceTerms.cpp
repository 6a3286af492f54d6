// The judged slice's pair table and pair facts, filled once for all the
// pair checks that ask.

#include "counterpoint/rules/IndependenceTerms.h"

namespace CantavoCore::Independence {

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
    int k = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const int a = sounding[i];
        const SliceVoice& A = slice.voices[a];
        for (int j = i + 1; j < count; ++j, ++k) {
            const int b = sounding[j];
            const SliceVoice& B = slice.voices[b];
            codes[k] = static_cast<int16_t>(ReducedCode(A.pitch, B.pitch));
            codes[kMostPairs + k] = static_cast<int16_t>(a | (b << 8));
            const uint32_t bit = 1u << k;
            const uint8_t both = bits[i] & bits[j];
            if (slot[i] == slot[j])
                word[kPairSameClass] |= bit;
            if ((both & kLeapsIn) && A.pitchBefore != 0)
                word[kPairLeapInTogether] |= bit;
            if (!(both & kGoesOn))
                continue;
            if ((bits[i] | bits[j]) & kStruck)
                word[kPairMovesOn] |= bit;
            if ((both & kLeapsOut) && ((bits[i] ^ bits[j]) & kUp) == 0)
                word[kPairLargeLeapsSameWay] |= bit;
            if (both & (kUp | kDown)) {
                if (slotAfter[i] == slotAfter[j])
                    word[kPairSimilarIntoSameClass] |= bit;
                else if (ReducedCode(A.pitchAfter, B.pitchAfter) == kReducedFifth)
                    word[kPairSimilarIntoFifth] |= bit;
            }
        }
    }
    codes[kPairCountEntry] = static_cast<int16_t>(k);
    std::copy(std::begin(word), std::end(word), facts);
}

} // namespace CantavoCore::Independence
