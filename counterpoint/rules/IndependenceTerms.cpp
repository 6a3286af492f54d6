// The judged slice's pair table and pair facts, filled once for all the
// pair checks that ask.

#include "counterpoint/rules/IndependenceTerms.h"

namespace CantavoCore::Independence {

void FillPairTable(const AnalyzerSlice& slice, int16_t* codes)
{
    int pairs = 0;
    ForEachPair(slice, [&](int a, int b) {
        codes[pairs] = static_cast<int16_t>(ReducedCode(slice.voices[a].pitch, slice.voices[b].pitch));
        codes[kMostPairs + pairs] = static_cast<int16_t>(a | (b << 8));
        ++pairs;
    });
    codes[kPairCountEntry] = static_cast<int16_t>(pairs);
}

void FillPairFacts(const AnalyzerSlice& slice, const int16_t* table, uint32_t* facts)
{
    // What each record brings, once.
    enum : uint8_t { kGoesOn = 1, kStruck = 2, kUp = 4, kDown = 8, kLeapsIn = 16, kLeapsOut = 32 };
    uint8_t bits[kSliceVoiceCount] = {};
    uint8_t slot[kSliceVoiceCount] = {};
    uint8_t slotAfter[kSliceVoiceCount] = {};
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
            slotAfter[v] = static_cast<uint8_t>(PitchSlot(V.pitchAfter));
        }
        bits[v] = b;
        slot[v] = static_cast<uint8_t>(PitchSlot(V.pitch));
    }
    uint32_t word[kPairFactCount] = {};
    const int pairs = table[kPairCountEntry];
    for (int k = 0; k < pairs; ++k) {
        const int a = table[kMostPairs + k] & 0xff;
        const int b = table[kMostPairs + k] >> 8;
        const uint32_t bit = 1u << k;
        const uint8_t both = bits[a] & bits[b];
        if (slot[a] == slot[b])
            word[kPairSameClass] |= bit;
        if ((both & kLeapsIn) && slice.voices[a].pitchBefore != 0)
            word[kPairLeapInTogether] |= bit;
        if (!(both & kGoesOn))
            continue;
        if ((bits[a] | bits[b]) & kStruck)
            word[kPairMovesOn] |= bit;
        if ((both & kLeapsOut) && ((bits[a] ^ bits[b]) & kUp) == 0)
            word[kPairLargeLeapsSameWay] |= bit;
        if (both & (kUp | kDown)) {
            if (slotAfter[a] == slotAfter[b])
                word[kPairSimilarIntoSameClass] |= bit;
            else if (ReducedCode(slice.voices[a].pitchAfter, slice.voices[b].pitchAfter) == kReducedFifth)
                word[kPairSimilarIntoFifth] |= bit;
        }
    }
    std::copy(std::begin(word), std::end(word), facts);
}

} // namespace CantavoCore::Independence
